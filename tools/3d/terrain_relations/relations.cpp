/*
 * Turns a configuration and two corner zones into one file per existing zone, listing the zones
 * whose shadows can reach it. The settings are read first because that also adds the search paths
 * through which objects are found. Then villages and zones are measured, computeDependencies
 * relates the boxes, and the results are saved. A zone that cannot be read or written is logged
 * and the others go on, but the final result is then false.
 */
#include "relations.h"

#include "3d/zone_lib/zone_file.h"
#include "object_boxes.h"
#include "shadow_reach.h"
#include "wyx/3d/landscape/zone.h"
#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/progress_bar.h"
#include "wyx/misc/text/string_utils.h"

#include <filesystem>

using namespace KVMISC;

namespace KV3D
{

namespace
{

struct CSettings
{
    CVector SunDirection;
    bool WithObjects = false;
};

/// Adds the search paths as well.
CSettings readSettings(const CConfigFile &config)
{
    const CConfigFile::CVar &sun = config.getVar("sun_direction");
    // The check below is a negated comparison so that a NaN length, which compares false with
    // everything, is refused as well. A usable direction has length 1 by now, which leaves 0.5
    // ample room for rounding.
    const CVector sunDirection = CVector{sun.asFloat(0), sun.asFloat(1), sun.asFloat(2)}.normalized();
    // A sun that comes from nowhere would throw no shadow beyond the zone that casts it.
    if (!(sunDirection.norm() > 0.5f))
        throw Exception("sun_direction must be finite and not 0");

    const CConfigFile::CVar &paths = config.getVar("search_pathes");
    for (uint32 index = 0; index < paths.size(); ++index)
    {
        // A typo would find none of the objects, and relate each zone only to its neighbours.
        const std::string path = paths.asString(static_cast<sint32>(index));
        if (!CFile::pathExists(path))
            throw Exception("search_pathes names '%s', which is not there", path.c_str());
        CPath::addSearchPath(path, false, true);
    }

    return {sunDirection, config.getVar("compute_dependencies_with_igs").asInt() != 0};
}

bool parseZone(const std::string &path, CZoneCoord &zone)
{
    const std::string name = getName(path);
    // The coordinates are filled in before the spelling is checked, so they mean something to the
    // caller only when the result is true.
    if (!getZoneCoordByName(name, zone.X, zone.Y))
    {
        kvwarning("ERROR %s is not a valid zone name.\n", name.c_str());
        return false;
    }
    // The zones are looked for by their own spelling, which a name such as 03_AB is not.
    if (const std::string spelling = getZoneNameByCoord(zone.X, zone.Y); !equalsNoCase(name, spelling))
    {
        kvwarning("ERROR %s is spelt as no zone is looked for, which would be %s.\n", name.c_str(), spelling.c_str());
        return false;
    }
    return true;
}

/// Appends the zones that can be read. `objects` is null when they take no part.
bool measureZones(const std::vector<CZoneCoord> &coords, const std::string &modelPath, CObjectBoxes *objects,
                  std::vector<CZoneDependencyInfo> &zones)
{
    bool allRead = true;
    for (size_t index = 0; index < coords.size(); ++index)
    {
        printProgressBar("Build bounding boxes", float(index) / float(coords.size()));
        const std::string name = getZoneNameByCoord(coords[index].X, coords[index].Y);
        // The model path lends its directory and extension, and its own name is dropped: with
        // land/a.zone as the model, zone b is read from land/b.zone.
        const std::string path = getDir(modelPath) + name + getExt(modelPath);
        try
        {
            CIFile file;
            // The rectangle may have holes: a zone without a file is skipped and does not count as
            // a failed read.
            if (!openIfPresent(file, path))
                continue;
            CZone zone;
            file.serial(zone);

            // The ground both casts and receives, so both halves start as the zone's box and
            // neither is void. That is why the plain boxes can be taken below without looking at
            // IsVoid.
            CLightingBox boxes{{zone.ZoneBB, false}, {zone.ZoneBB, false}};
            if (objects)
                boxes.merge(objects->computeZoneIGBBox(name));
            zones.push_back({coords[index], boxes.CastingBox.Box, boxes.ReceivingBox.Box});
            zones.back().Sources.push_back(CFile::findOnDisk(path).value_or(path));
            if (objects)
                zones.back().Sources.push_back(CPath::lookup(name + ".ig", false, false));
        }
        catch (const Exception &error)
        {
            kvwarning("ERROR in file %s, %s", path.c_str(), error.what());
            allRead = false;
        }
    }
    return allRead;
}

// The separator goes ahead of every entry but the first, so no comma trails the last one. A zone
// that nothing shades still gets its file, with an empty list.
std::string formatDependencies(const std::set<CZoneCoord> &dependencies)
{
    std::string entries;
    for (const CZoneCoord &zone : dependencies)
        entries += (entries.empty() ? "\t\"" : ",\n\t\"") + toLower(getZoneNameByCoord(zone.X, zone.Y)) + '"';
    return "dependencies =\n{\n" + entries + "\n};\n\n";
}

// The zone name and extension are lower-cased but the directory keeps its case, since it may lie
// on a case-sensitive file system. With Out/x.DEP as the model, zone B goes to Out/b.dep.
std::string getOutputPath(const CZoneDependencyInfo &zone, const std::string &outputModel)
{
    return getDir(outputModel) + toLower(getZoneNameByCoord(zone.Coord.X, zone.Coord.Y) + getExt(outputModel));
}

/// Whether an output would be written over the zone or the group that it was computed from.
bool namesASource(const std::vector<CZoneDependencyInfo> &zones, const std::string &outputModel)
{
    for (const CZoneDependencyInfo &zone : zones)
    {
        const std::string output = getOutputPath(zone, outputModel);
        for (const std::string &source : zone.Sources)
        {
            // This compares the files themselves, so a link or another spelling of the same path
            // is caught. With an error code passed in, an output that does not exist yet gives
            // false instead of throwing.
            if (std::error_code missing; std::filesystem::equivalent(output, source, missing))
            {
                kvwarning("ERROR %s would be written over %s: nothing written.\n", output.c_str(), source.c_str());
                return true;
            }
        }
    }
    return false;
}

bool saveDependencies(const std::vector<CZoneDependencyInfo> &zones, const std::string &outputModel)
{
    // Every output is compared with every source before the first is written, so a clash leaves
    // the disk untouched.
    if (namesASource(zones, outputModel))
        return false;
    bool allWritten = true;
    for (size_t index = 0; index < zones.size(); ++index)
    {
        printProgressBar("Save depend files", float(index) / float(zones.size()));
        const CZoneDependencyInfo &zone = zones[index];
        const std::string fileName = getZoneNameByCoord(zone.Coord.X, zone.Coord.Y) + getExt(outputModel);
        try
        {
            writeWholeFile(getOutputPath(zone, outputModel), formatDependencies(zone.Dependencies));
        }
        catch (const EStream &)
        {
            kvwarning("ERROR can't open %s for writing.\n", (getDir(outputModel) + fileName).c_str());
            allWritten = false;
        }
    }
    return allWritten;
}

} // namespace

bool writeRelations(const std::string &configPath, const std::string &firstZonePath, const std::string &lastZonePath,
                    const std::string &outputModel)
{
    CConfigFile config;
    config.load(configPath);
    const CSettings settings = readSettings(config);

    CZoneCoord first;
    CZoneCoord last;
    if (!parseZone(firstZonePath, first) || !parseZone(lastZonePath, last))
        return false;

    CObjectBoxes objects;
    // Runs whatever the setting for objects is, so an unreadable village file makes the result
    // false even when objects take no part.
    objects.computeIGBBoxFromContinent(config);

    std::vector<CZoneDependencyInfo> zones;
    const bool allRead =
        measureZones(listZonesBetween(first, last), firstZonePath, settings.WithObjects ? &objects : nullptr, zones);
    // When nothing was found because reading failed, the errors are logged already: the steps
    // below then have no zones to work on, and allRead makes the result false.
    if (zones.empty() && allRead)
    {
        kvwarning("ERROR no zone from %s to %s was found in %s: nothing written.\n", getName(firstZonePath).c_str(),
                  getName(lastZonePath).c_str(), getDir(firstZonePath).empty() ? "." : getDir(firstZonePath).c_str());
        return false;
    }
    computeDependencies(zones, settings.SunDirection);
    // Saving comes before the results are combined, so the zones that were read get their files
    // even if others failed.
    const bool allWritten = saveDependencies(zones, outputModel);
    return allRead && allWritten && !objects.metDamagedFile();
}

} // namespace KV3D
