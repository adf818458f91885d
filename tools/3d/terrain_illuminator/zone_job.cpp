/*
 * Lights one landscape zone, or only renews the water states of a zone lit before, depending on
 * whether a backup directory is given. CZoneJob::run checks the paths, then hands over to a
 * CZoneRun, which gathers parameters, surroundings and shapes in its members, feeds them to the
 * illuminator and writes the zone. When lighting, the refining of the landscape starts before the
 * shapes are read and has to be finished before the obstacles are used. An Exception on the way is
 * logged and comes back as false.
 */
#include "zone_job.h"

#include "surroundings.h"
#include "wyx/3d/bake/shape_cache.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/progress_bar.h"
#include "wyx/misc/runtime/time.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/console.h"
#include "wyx/platform/huge_pages.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

class CMyTerrainIlluminator : public CTerrainIlluminator
{
public:
    void progress(const char *step, float fraction) override { printProgressBar(step, fraction); }
};

/// `action` names the failure in the log.
bool writeZone(const std::string &path, CZone &zone, const char *action)
{
    COFile file;
    if (!file.openTemporary(path))
    {
        kvwarning("ERROR Can't open %s for writing\n", path.c_str());
        return false;
    }
    try
    {
        zone.serial(file);
        // Closing stands inside the try as well, so an error raised there is also logged and
        // turned into false.
        file.close();
        return true;
    }
    catch (const Exception &error)
    {
        kvwarning("ERROR %s %s: %s\n", action, path.c_str(), error.what());
        return false;
    }
}

void readLitZone(const std::string &path, CZone &zone)
{
    // A file that can't be opened gets its own message. Both failures leave by an exception, so
    // the caller goes on only with a zone that was read.
    if (!CIFile(path).isOpen())
    {
        kvwarning("ERROR Can't open %s for reading\n", path.c_str());
        throw Exception("ERROR Can't open the zonel for tile water patching. abort");
    }
    try
    {
        readRecord(path, zone);
    }
    catch (const Exception &error)
    {
        kvwarning("ERROR reading %s: %s\n", path.c_str(), error.what());
        throw;
    }
}

/// Room that is not used costs nothing, whereas growing would copy tens of megabytes.
void reserveObstacles(std::vector<CTerrainIlluminator::CTriangle> &obstacles)
{
    obstacles.reserve(2'000'000);
    KVPLATFORM::preferHugePages(obstacles.data(), obstacles.capacity() * sizeof(obstacles[0]));
}

bool castsOnLandscape(const CInstanceGroup::CInstance &instance)
{
    // An empty name is ruled out before anything looks at it, and the flags are tested before
    // reportIfCollisionPrimitive is called. The extension is compared without case, so "fire.PS"
    // is left out like "fire.ps".
    return !instance.ShapeName.empty() && !instance.DontCastShadow && !instance.Flag6 &&
           !reportIfCollisionPrimitive(instance.ShapeName) &&
           !equalsNoCase(CFile::getExtension(instance.ShapeName), "ps");
}

/// Whether `output` is one of `inputs`, which it would replace.
bool refuseOutputOver(const std::string &output, const std::vector<std::string> &inputs)
{
    for (const std::string &input : inputs)
    {
        // With an error code, equivalent gives false instead of throwing when a path does not
        // exist, so a first run, whose output is not there yet, passes. It compares the files
        // themselves, so another spelling of the same path is caught too.
        if (std::error_code missing; std::filesystem::equivalent(output, input, missing))
        {
            kvwarning("ERROR %s would be written over %s\n", output.c_str(), input.c_str());
            return true;
        }
    }
    return false;
}

class CZoneRun
{
public:
    // The job is copied, because this object stays alive after the caller's CZoneJob may be gone.
    explicit CZoneRun(const CZoneJob &job) : _Job(job) {}

    bool run()
    {
        _Parameters.load(_Job.ParameterFile, _Job.DependencyFile);
        if (isLighting())
            _Parameters.Light.check();
        // The callback runs inside load and reads _Parameters, which therefore has to be filled
        // first.
        _World.load(_Job.ZoneIn, _Parameters, [this](const CZone &zone) { prepareTessellation(zone); });
        // The paths in _World are known only after load, so this check can't join the one in
        // CZoneJob::run.
        if (refuseOutputOver(_Job.ZoneOut, _World.DependencyPaths))
            return false;
        if (_World.FilesAreMissing)
        {
            kvwarning("ERROR Abort: files are missing.\n");
            return false;
        }

        _Illuminator.init();
        reserveObstacles(_Obstacles);
        // The shapes are read while the landscape refines, and their triangles come after its faces.
        if (isLighting())
            _Illuminator.startAddingTriangles(_World.Landscape, _World.ZoneIds, 0, _Obstacles);
        try
        {
            for (const CSurroundings::CGroup &group : _World.Groups)
                addGroup(*group.Group, group.Role);
        }
        catch (...)
        {
            // The refine begun above may still be working on the landscape on a thread of the team: wait for it, so
            // that nothing runs on while the error ends the program. What stopped the run first is what it reports.
            if (isLighting())
            {
                try
                {
                    _Illuminator.finishAddingTriangles(_Obstacles);
                }
                catch (...)
                {
                }
            }
            // The inner handler has been left by now, so the bare throw passes on the first
            // exception and not one from finishAddingTriangles.
            throw;
        }
        if (isLighting())
            _Illuminator.finishAddingTriangles(_Obstacles);

        const bool written = isLighting() ? light() : patchWater();
        // A damaged file that was left out does not stop the output: the zone is written all the
        // same, and only the result becomes false.
        return written && !_World.MetDamagedFile;
    }

private:
    using TRole = CSurroundings::TRole;

    bool isLighting() const { return !_Job.WaterPatchBackupDir; }

    void prepareTessellation(const CZone &zone)
    {
        // The zone itself counts as one more than its dependencies: eight of them give 9.
        if (isLighting())
            _Illuminator.prepareTessellation(_World.Landscape, zone, 1 + _Parameters.Dependencies.size(),
                                             _Parameters.Light);
    }

    void addGroup(const CInstanceGroup &group, TRole role)
    {
        // With Shadow off the loop ends before its first instance, so no shape is looked up and no
        // water registered. The point lights below are added all the same.
        for (uint32 index = 0; _Parameters.Light.Shadow && index < group.getNumInstance(); ++index)
        {
            const CInstanceGroup::CInstance &instance = group.getInstance(index);
            if (const IShape *shape = castsOnLandscape(instance) ? _Shapes.find(instance.ShapeName) : nullptr)
            {
                CMatrix matrix;
                group.getInstanceMatrix(index, matrix);
                addShape(*shape, matrix, role);
            }
        }
        if (role != TRole::Extra)
            for (const CPointLightNamed &light : group.getPointLights())
                _Illuminator.addStaticPointLight(light);
    }

    void addShape(const IShape &shape, const CMatrix &matrix, TRole role)
    {
        // Water is registered in both modes, since patchWater depends on it. Obstacles and
        // lightable shapes serve only the lighting.
        _Illuminator.registerWaterShape(&shape, matrix);
        if (!isLighting())
            return;
        _Illuminator.addTriangles(shape, matrix, _Obstacles);
        if (role == TRole::Own && CTerrainIlluminator::isLightableShape(shape))
            _Illuminator.registerLightableShape(&shape, matrix);
    }

    bool light()
    {
        CZone zone;
        const bool waterIsLit = _Illuminator.light(_World.Landscape, zone, _World.ZoneIds.front(), _Parameters.Light,
                                                   _Obstacles, _World.ZoneIds);
        // writeOutput comes first in the condition, so the zone is written even when light
        // returned false.
        return writeOutput(zone) && waterIsLit;
    }

    bool patchWater()
    {
        // Without water the lit zone is neither read nor written, no backup is made, and the run
        // counts as a success.
        if (!_Illuminator.hasWaterShapes())
        {
            kvinfo("NO WATER INTERSECTION FOUND: don't patch at all");
            return true;
        }

        CZone zone;
        readLitZone(_Job.ZoneOut, zone);
        // A ZoneOut of "lit/a.zonel" with the directory "old" gives "old/a.zonel".
        const std::string backup = *_Job.WaterPatchBackupDir + '/' + CFile::getFilename(_Job.ZoneOut);
        // The backup would be written over the lit zone, which the patched zone then replaces, or over the zone that
        // the lighting reads.
        for (const auto &[file, what] :
             {std::pair{&_Job.ZoneOut, "the zone to patch"}, {&_Job.ZoneIn, "the input zone"}})
        {
            if (std::error_code missing; std::filesystem::equivalent(backup, *file, missing))
            {
                kvwarning("ERROR backuping %s: it is %s itself\n", backup.c_str(), what);
                return false;
            }
        }
        // The backup has to be written before computeTileFlagsOnly gets the zone. If it fails, the
        // run stops while the lit zone on disk is still untouched.
        if (!writeZone(backup, zone, "backuping"))
            return false;
        _Illuminator.computeTileFlagsOnly(_World.Landscape, zone, _World.ZoneIds.front(), _Parameters.Light,
                                          _World.ZoneIds);
        return writeOutput(zone);
    }

    bool writeOutput(CZone &zone) const
    {
        const bool written = writeZone(_Job.ZoneOut, zone, "writing");
        // The time is printed even after a failed write. Ending in '\r', it shows only on a
        // terminal.
        printComputeTime(_Job.StartTime, '\r');
        return written;
    }

    CZoneJob _Job;
    CIlluminatorParameters _Parameters;
    CSurroundings _World;
    CShapeCache _Shapes;
    CMyTerrainIlluminator _Illuminator;
    std::vector<CTerrainIlluminator::CTriangle> _Obstacles;
};

/// Left to the end of the process: taking the tessellation apart would cost a good part of the time spent lighting it.
CZoneRun *volatile LastRun = nullptr;

} // namespace

void printComputeTime(sint64 startTime, char lineEnd)
{
    // The difference is taken in 64 bits and then narrowed; an int holds about 24 days of
    // milliseconds.
    const int elapsed = int(CTime::getLocalTime() - startTime);
    if (KVPLATFORM::isTerminal())
        std::printf("\rCompute time: %d ms%54s%c", elapsed, "", lineEnd);
    else if (lineEnd == '\n')
        std::printf("Compute time: %d ms\n", elapsed);
}

bool CZoneJob::run() const
{
    // These two files are compared before anything is loaded; the inputs found by loading are
    // compared in CZoneRun::run.
    if (refuseOutputOver(ZoneOut, {ParameterFile, DependencyFile}))
        return false;
    if (!CIFile(ZoneIn).isOpen())
    {
        kvwarning("ERROR Can't open %s for reading\n", ZoneIn.c_str());
        return false;
    }
    try
    {
        // Nothing deletes this object, so each call keeps its landscape, shapes and obstacles in
        // memory until the process ends.
        LastRun = new CZoneRun(*this);
        return LastRun->run();
    }
    catch (const Exception &error)
    {
        kvwarning("ERROR %s\n", error.what());
        return false;
    }
}

} // namespace KV3D
