#include "zone_lighting.h"

#include "wyx/3d/landscape/zone_info.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

CZoneLighting::CZoneLighting(const CZone &zone, const CTerrainIlluminator::CLightDesc &description,
                             const CWorkerTeam &team)
    : _Zone(zone), _Description(description), _Team(team), _SunDirection(description.SunDirection.normalized()),
      _Sun(description, zone.ZoneBB), _Sky(description, zone.ZoneBB.getCenter())
{
    // A zone of 25 patches of 16 x 16 tiles has 800 slices. The workers take the last patch's last, and with 144 suns
    // a slice of 128 lumels takes a few milliseconds, so there they are shorter, and the workers end closer together.
    constexpr size_t lumelsPerSlice = 128;
    constexpr size_t lumelsPerLastSlice = 32;
    for (const CPatch &patch : zone.Patchs)
    {
        _Patches.emplace_back(patch);
        _FirstSlices.push_back(_Slices.size());
        const size_t count = patch.OrderS * patch.OrderT * LumelsPerBlock;
        const size_t length =
            team.getWorkerCount() > 1 && &patch == &zone.Patchs.back() ? lumelsPerLastSlice : lumelsPerSlice;
        for (size_t first = 0; first < count; first += length)
            _Slices.push_back({patch.PatchId, first, _LumelCount + first, std::min(length, count - first), {}});
        _LumelCount += count;
    }
    _FirstSlices.push_back(_Slices.size());
}

CZoneLighting::~CZoneLighting()
{
    if (!_LandscapeRunsStarted)
        return;
    try
    {
        _Team.finishBackground();
    }
    catch (...)
    {
        // Whatever ended the lighting early is what the run reports.
    }
}

std::span<const CLumelRecord> CZoneLighting::getRecords(const CSlice &slice) const
{
    return std::span(_Patches[slice.Patch].getRecords()).subspan(slice.FirstInPatch, slice.Count);
}

void CZoneLighting::forEachPatch(const char *step, void (CPatchLumels::*pass)())
{
    _Team.run(step, _Patches.size(), [&](size_t patch) { (_Patches[patch].*pass)(); });
}

void CZoneLighting::placeLumels()
{
    const CWorkerTeam::CStep last = beginPlacingLumels();
    _Team.run(std::span(&last, 1));
}

CWorkerTeam::CStep CZoneLighting::beginPlacingLumels()
{
    if (!std::exchange(_LumelPositionsSummed, false))
        forEachPatch(SumPositionsStep, &CPatchLumels::accumulatePositions);
    return {"Finalize lumel positions", _Patches.size(), [this](size_t patch) { _Patches[patch].finalizePositions(); }};
}

void CZoneLighting::addObstacles(std::span<TObstacle> obstacles)
{
    const size_t buffers = _Description.Shadow ? _Sun.layOutBuffers() : 0;
    addRuns("Build quadtree and heightfield", obstacles, CSunShadows::All, buffers);
    if (_Description.Shadow)
        _Sun.render(obstacles, _Team);
}

CWorkerTeam::CStep CZoneLighting::clearingBuffers()
{
    if (!_Description.Shadow)
        return {};
    return {nullptr, _Sun.layOutBuffers(), [this](size_t buffer) { _Sun.clearBuffer(buffer); }};
}

void CZoneLighting::addShapes(std::span<TObstacle> obstacles, CWorkerTeam &team, const std::function<void()> &meanwhile)
{
    addRuns(nullptr, obstacles, CSunShadows::Shapes, 0);
    if (!_Description.Shadow)
        return meanwhile();
    std::vector<CSunShadows::CCasters> casters;
    _Sun.startRenderingShapes(obstacles, team, casters);
    try
    {
        meanwhile();
    }
    catch (...)
    {
        try
        {
            team.finishBackground();
        }
        catch (...)
        {
            // What the caller met first is what it reports.
        }
        throw;
    }
    team.finishBackground();
}

// The run that has just made the planes of its faces sorts them for the sun's buffers too.
void CZoneLighting::addLandscapeInBackground(std::span<TObstacle> obstacles, CWorkerTeam &team)
{
    _LandscapeCasters.assign(_Description.Shadow ? countRuns(obstacles) : 0, {});
    team.startInBackground(countRuns(obstacles),
                           [this, obstacles, makePlanes = makeRunJob(obstacles, CSunShadows::Landscape)](size_t job)
                           {
                               makePlanes(job);
                               if (job < _LandscapeCasters.size())
                                   _LandscapeCasters[job] =
                                       _Sun.sortCasters(getRun(obstacles, job), CSunShadows::Landscape);
                           });
    _LandscapeRunsStarted = true;
}

void CZoneLighting::addLandscape(std::span<TObstacle> obstacles)
{
    constexpr const char *step = "Build quadtree and heightfield";
    const bool sorted = std::exchange(_LandscapeRunsStarted, false);
    if (sorted)
    {
        _Team.finishBackground();
        _Team.report(step, 1.f);
    }
    else
        addRuns(step, obstacles, CSunShadows::Landscape, 0);
    // The refine that the lumels' positions need ends long before the landscape is drawn, so the workers that run out
    // of buffers to draw sum them instead of waiting for the last buffers.
    const CSunShadows::CLaterJobs sumPositions{.Step = SumPositionsStep,
                                               .Count = _Patches.size(),
                                               .Job = [this](size_t patch) { _Patches[patch].accumulatePositions(); }};
    if (_Description.Shadow && sorted)
        _Sun.render(std::exchange(_LandscapeCasters, {}), _Team, CSunShadows::Landscape, "Render triangles",
                    sumPositions);
    else if (_Description.Shadow)
        _Sun.render(obstacles, _Team, CSunShadows::Landscape, "Render triangles", sumPositions);
    else
        _Team.runThenAfterAside(nullptr, 0, {}, sumPositions.Step, sumPositions.Count, sumPositions.Job);
    _LumelPositionsSummed = true;
}

size_t CZoneLighting::countRuns(std::span<const TObstacle> obstacles)
{
    return (obstacles.size() + ObstaclesPerRun - 1) / ObstaclesPerRun;
}

std::span<CZoneLighting::TObstacle> CZoneLighting::getRun(std::span<TObstacle> obstacles, size_t run)
{
    const std::span<TObstacle> rest = obstacles.subspan(run * ObstaclesPerRun);
    return rest.first(std::min(rest.size(), ObstaclesPerRun));
}

// Each job makes the planes of a run of obstacles and raises the sky's height field by them.
CWorkerTeam::TJob CZoneLighting::makeRunJob(std::span<TObstacle> obstacles, CSunShadows::TCasters kinds)
{
    return [this, obstacles, kinds](size_t job)
    {
        for (TObstacle &obstacle : getRun(obstacles, job))
        {
            const bool landscape = obstacle.has(TObstacle::Landscape);
            if (!(kinds & (landscape ? CSunShadows::Landscape : CSunShadows::Shapes)))
                continue;
            obstacle.Plane.make(obstacle.Triangle.V0, obstacle.Triangle.V1, obstacle.Triangle.V2);
            if (landscape)
                _Sky.addObstacle(obstacle);
        }
    };
}

// Jobs past the runs empty a buffer of the sun's each.
void CZoneLighting::addRuns(const char *step, std::span<TObstacle> obstacles, CSunShadows::TCasters kinds,
                            size_t buffers)
{
    const size_t runs = countRuns(obstacles);
    const CWorkerTeam::TJob run = makeRunJob(obstacles, kinds);
    _Team.run(step, runs + buffers,
              [&](size_t job)
              {
                  if (job >= runs)
                      return _Sun.clearBuffer(job - runs);
                  run(job);
              });
}

// The refine to the lumels ends long before the lighting, so the workers that run out of slices sum the faces'
// normals for a patch each instead of waiting for the last slices.
void CZoneLighting::lookAtSunAndSkyThenSumNormals(size_t firstCount, const CWorkerTeam::TJob &first)
{
    _Team.runThenAfterAside(
        "Lighting patches", firstCount + _Slices.size(),
        [&](size_t job) { job < firstCount ? first(job) : lookFrom(_Slices[job - firstCount]); },
        "Precompute tesselation", _Patches.size(), [this](size_t patch) { _Patches[patch].accumulateNormals(); });
    if (_Sun.hasOverflowed())
        kvwarning("Error : zbuffer overflow");
}

// The exposures grow in a vector of the worker's own: the slices lie side by side, and a vector in its slice would
// share the line of its end with the slices that the other workers are filling.
void CZoneLighting::lookFrom(CSlice &slice) const
{
    CRandom jitter = _Sun.getJitter(slice.FirstInZone);
    std::vector<CExposure> exposures;
    exposures.reserve(slice.Count);
    for (const CLumelRecord &lumel : getRecords(slice))
    {
        CExposure &exposure = exposures.emplace_back();
        if (_Description.Shadow)
            exposure.Shadow = floorToByte(_Sun.computeSunVisibility(lumel.Position, jitter) * 255);
        if (_Description.SkyContribution)
            exposure.Sky = _Sky.lookFrom(lumel.Position);
    }
    slice.Exposures = std::move(exposures);
}

// A slice needs only the normals of its own patch, so the workers that run out of patches to finish store the slices
// of the patches that are finished instead of waiting for the last ones.
void CZoneLighting::orientAndStoreLumels(CZoneInfo &info, const CWorkerTeam::CStep &after)
{
    std::vector<std::atomic<bool>> oriented(_Patches.size());
    const auto orient = [&](size_t patch)
    {
        // Also when it throws: the hand-out then ends on that exception, and no slice may wait for it.
        const struct CSignal
        {
            std::atomic<bool> &Done;
            ~CSignal()
            {
                Done.store(true, std::memory_order_release);
                Done.notify_all();
            }
        } signal{oriented[patch]};
        _Patches[patch].finalizeNormals();
    };
    const auto store = [&](size_t index)
    {
        const CSlice &slice = _Slices[index];
        oriented[slice.Patch].wait(false, std::memory_order_acquire);
        storeSlice(slice, info);
    };
    const CWorkerTeam::CStep steps[] = {
        {"Finalize patches", _Patches.size(), orient}, {"Lighting patches", _Slices.size(), store}, after};
    _Team.run(steps);
}

// The refine to the lumels ends long before the lighting when there are many suns, and the thread aside would then
// idle until the end; with few suns the team catches it up. Either way nobody waits for the normals at the end, and
// most slices are stored by the worker that has just lit them.
void CZoneLighting::lookAtSunAndSkyThenStoreLumels(size_t firstCount, const CWorkerTeam::TJob &first,
                                                   const CWorkerTeam::CStep &after,
                                                   const std::function<bool()> &waitForRefine, CZoneInfo &info,
                                                   CWorkerTeam &team)
{
    // By the time the slices are all taken, the first jobs are nearly always done.
    std::atomic<size_t> firstLeft = firstCount;
    const auto runFirst = [&](size_t job)
    {
        // Also when it throws: the hand-out then ends on that exception, and no job after may wait for it.
        const struct CCount
        {
            std::atomic<size_t> &Left;
            ~CCount()
            {
                if (--Left == 0)
                    Left.notify_all();
            }
        } count{firstLeft};
        first(job);
    };
    const auto runAfter = [&](size_t job)
    {
        for (size_t left; (left = firstLeft) > 0;)
            firstLeft.wait(left);
        after.Job(job);
    };

    // Each slice counts its two halves: its exposures, and its patch's normals.
    const auto halves = std::make_unique<std::atomic<uint8>[]>(_Slices.size());
    const auto storeWhenWhole = [&](size_t slice)
    {
        if (halves[slice].fetch_add(1, std::memory_order_acq_rel) == 1)
            storeSlice(_Slices[slice], info);
    };
    std::atomic<size_t> nextPatch = 0;
    const auto orient = [&](size_t patch)
    {
        _Patches[patch].accumulateNormals();
        _Patches[patch].finalizeNormals();
        for (size_t slice = _FirstSlices[patch]; slice < _FirstSlices[patch + 1]; ++slice)
            storeWhenWhole(slice);
    };

    team.startAside(
        [&]
        {
            for (size_t patch; (patch = nextPatch++) < _Patches.size();)
                orient(patch);
        });
    // Neighbouring slices look up much the same pixels of the sun's buffers and cells of the sky's field.
    const CWorkerTeam::CStep steps[] = {{nullptr, firstCount, runFirst},
                                        {"Lighting patches", _Slices.size(),
                                         [&](size_t slice)
                                         {
                                             lookFrom(_Slices[slice]);
                                             storeWhenWhole(slice);
                                         },
                                         true},
                                        {after.Name, after.Count, runAfter},
                                        {"Precompute tesselation", _Patches.size(),
                                         [&](size_t)
                                         {
                                             if (!waitForRefine())
                                                 return;
                                             if (const size_t patch = nextPatch++; patch < _Patches.size())
                                                 orient(patch);
                                         }}};
    try
    {
        team.run(steps);
    }
    catch (...)
    {
        // The task aside uses what this frame holds.
        nextPatch = _Patches.size();
        try
        {
            team.finishAside();
        }
        catch (...)
        {
            // The hand-out's own exception is the one that the run reports.
        }
        throw;
    }
    team.finishAside();
    team.report("Finalize patches", 1.f);
    if (_Sun.hasOverflowed())
        kvwarning("Error : zbuffer overflow");
}

void CZoneLighting::storeSlice(const CSlice &slice, CZoneInfo &info) const
{
    const std::span<const CLumelRecord> records = getRecords(slice);
    uint8 *const lumels = &info.Patchs[slice.Patch].Lumels[slice.FirstInPatch];
    for (size_t lumel = 0; lumel < slice.Count; ++lumel)
        lumels[lumel] = computeLumel(records[lumel].Normal, slice.Exposures[lumel]);
}

// The sun only adds what the sky has not given already: in full sun a lumel has the greater of the two.
uint8 CZoneLighting::computeLumel(const CVector &normal, const CExposure &exposure) const
{
    const float sky = _Description.SkyContribution ? _Sky.getSkyContribution(exposure.Sky, normal) : 0;
    const float sun = _Description.SunContribution ? std::clamp(-normal.dot(_SunDirection) - sky, 0.f, 1.f) : 0;
    return floorToByte((sky + sun * exposure.Shadow / 255) * 255);
}

} // namespace KV3D
