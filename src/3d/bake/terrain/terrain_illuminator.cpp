#include "wyx/3d/bake/terrain_illuminator.h"

#include "tile_water_flags.h"
#include "water_light_maps.h"
#include "wyx/3d/bake/landscape_triangles.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/zone_info.h"
#include "wyx/3d/water/water_shape.h"
#include "wyx/misc/log/debug.h"
#include "zone_lighting.h"
#include "zone_point_lights.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// Below the tiles. Each level doubles the faces, so four of them give two faces for each lumel.
constexpr uint32 TileSubdivision = 0;
constexpr uint32 LumelSubdivision = 4;

CZone &findZone(CLandscape &landscape, uint32 zoneId)
{
    CZone *const zone = landscape.findZone(static_cast<uint16>(zoneId));
    if (!zone)
        throw Exception("Zone %u is not in the landscape", zoneId);
    return *zone;
}

void refineOnly(const CZone &zone, const std::vector<uint32> &zoneIds)
{
    excludeZonesFromRefineAll(*zone.Landscape, zoneIds, true);
    excludeZonesFromRefineAll(*zone.Landscape, {zone.ZoneId}, false);
}

void refineTo(CLandscape &landscape, uint32 subdivision)
{
    landscape.setTessellationThreshold(0);
    landscape.setTileMaxSubdivision(subdivision);
    landscape.refineAll(CVector::Null);
}

/// All the faces of a bintree down to `subdivision` levels below the tiles: two leaves for each tile at the tile level,
/// doubled at each level below, and as many faces above the leaves.
uint64 countFaces(const CZone &zone, uint32 subdivision)
{
    uint64 tiles = 0;
    for (const CPatch &patch : zone.Patchs)
        tiles += uint64{patch.OrderS} * patch.OrderT;
    return 4 * tiles << subdivision;
}

/// Lets a task aside wait for some jobs of the team, or learn that not all of them will be done.
class CCountDown
{
public:
    explicit CCountDown(size_t count) : _Left(static_cast<sint64>(count)) {}

    /// Once a job is done.
    void countDown()
    {
        if (--_Left == 0)
            _Left.notify_all();
    }
    /// Once the hand-out has failed.
    void abandon()
    {
        _Left = -1;
        _Left.notify_all();
    }
    /// Whether all the jobs were done.
    bool wait()
    {
        sint64 left;
        while ((left = _Left) > 0)
            _Left.wait(left);
        return left == 0;
    }

private:
    std::atomic<sint64> _Left;
};

/// Whether refineAll refines the patches of `zone` and no other.
bool refinesOnly(const CLandscape &landscape, const CZone &zone)
{
    for (const auto &[zoneId, other] : landscape.getZones())
        for (const CPatch &patch : other->Patchs)
            if (patch.ExcludeFromRefineAll == (&*other == &zone))
                return false;
    return true;
}

/// Waits for the team's tasks aside when the frame that holds it is left by an exception: they use what the caller may
/// destroy as it unwinds. The exception in flight is the one reported, so that of a task is dropped, and the team is
/// left with none for its next run. Leaving normally it does nothing: the frame waits for them itself.
class CAsideGuard
{
public:
    explicit CAsideGuard(CWorkerTeam &team) : _Team(team) {}
    CAsideGuard(const CAsideGuard &) = delete;
    CAsideGuard &operator=(const CAsideGuard &) = delete;
    ~CAsideGuard()
    {
        if (std::uncaught_exceptions() == _Exceptions)
            return;
        try
        {
            _Team.finishAside();
        }
        catch (...)
        {
            // What stopped the frame first is what it reports.
        }
    }

private:
    CWorkerTeam &_Team;
    const int _Exceptions = std::uncaught_exceptions();
};

bool haveSamePatches(const CZone &first, const CZone &second)
{
    return std::ranges::equal(first.Patchs, second.Patchs,
                              [](const CPatch &a, const CPatch &b)
                              { return a.OrderS == b.OrderS && a.OrderT == b.OrderT; });
}

} // namespace

CTerrainIlluminator::CTerrainIlluminator() = default;
CTerrainIlluminator::~CTerrainIlluminator() = default;

CWorkerTeam &CTerrainIlluminator::getTeam(const CLightDesc &description)
{
    if (!_Team || _Team->getWorkerCount() != CWorkerTeam::countWorkers(description.CpuNum))
        _Team =
            std::make_unique<CWorkerTeam>(description.CpuNum, std::bind_front(&CTerrainIlluminator::progress, this));
    return *_Team;
}

// The shadow-casting faces of every zone at the tile level come first, and the zone's own at the lumel level last; the
// second reuses the faces that the first gave back.
void CTerrainIlluminator::prepareTessellation(CLandscape &landscape, const CZone &zone, size_t zoneCount,
                                              const CLightDesc &description)
{
    if (_Lighting)
    {
        // What was begun for an earlier zone is not used, and its buffers may still be being emptied.
        _Team->finishBackground();
        _Lighting.reset();
    }
    _ZoneToLight = zone.ZoneId;
    _LightingDescription = std::make_unique<CLightDesc>(description);
    const uint64 faces = std::max(countFaces(zone, TileSubdivision) * zoneCount, countFaces(zone, LumelSubdivision));
    getTeam(description)
        .startInBackground(landscape.countTessellationBlocks(faces), [&landscape](size_t block)
                           { landscape.prepareTessellationBlock(static_cast<uint32>(block)); });
}

bool CTerrainIlluminator::useLumelPositionsAhead(const CLandscape &landscape, CZone &zone)
{
    std::vector<CPositionsAhead> tables = std::exchange(_LumelPositions, {});
    // They hold what computing them now would give: nothing changed the patches since, and the displacement maps were
    // loaded before they were made.
    if (std::exchange(_LumelPositionsZone, nullptr) != &zone || tables.size() != zone.Patchs.size() ||
        !refinesOnly(landscape, zone))
        return false;
    for (size_t patch = 0; patch < tables.size(); ++patch)
        zone.Patchs[patch].usePositionsAhead(std::move(tables[patch]));
    return true;
}

void CTerrainIlluminator::beginLighting(const CLandscape &landscape)
{
    const CZone *const zone = landscape.findZone(static_cast<uint16>(_ZoneToLight));
    if (_Lighting || !_LightingDescription || !zone || zone->Patchs.empty())
        return;
    try
    {
        _LightingDescription->check();
    }
    catch (const Exception &)
    {
        return;
    }
    // The sun's buffers are named in the log by `light`, after the obstacles, and refused there when too large.
    _Lighting = std::make_unique<CZoneLighting>(*zone, *_LightingDescription, *_Team);
    if (!_Lighting->getSun().fitInMemory())
        return _Lighting.reset();

    // While the groups are read the other workers have little else to do: they make the positions that the refine of
    // the zone to its lumels will look up, which need only the patches and the displacement maps, loaded for the
    // refine to the tiles, and then empty the buffers. The longer jobs go first, so that the workers end together.
    const CWorkerTeam::CStep clearing = _Lighting->clearingBuffers();
    _LumelPositions.assign(zone->Patchs.size(), {});
    _LumelPositionsZone = zone;
    _Team->startInBackground(_LumelPositions.size() + clearing.Count,
                             [this, zone, clearing](size_t job)
                             {
                                 if (job >= _LumelPositions.size())
                                     return clearing.Job(job - _LumelPositions.size());
                                 _LumelPositions[job] = zone->Patchs[job].makePositionsAhead(LumelSubdivision);
                             });
}

std::unique_ptr<CZoneLighting> CTerrainIlluminator::takeBegunLighting(const CZone &zone, const CLightDesc &description,
                                                                      const std::vector<CTriangle> &obstacles)
{
    if (!_Lighting)
        return nullptr;
    // Its buffers may still be being emptied.
    _Team->finishBackground();
    std::unique_ptr<CZoneLighting> lighting = std::exchange(_Lighting, nullptr);
    if (&lighting->getZone() != &zone || !(description == *_LightingDescription) || _LitObstacles != &obstacles ||
        _LitObstacleCount != obstacles.size())
        return nullptr;
    return lighting;
}

void CTerrainIlluminator::coarsenRefinedLandscape()
{
    if (_RefinedLandscape)
        coarsenLandscape(*std::exchange(_RefinedLandscape, nullptr));
}

void CTerrainIlluminator::registerLightableShape(const IShape *shape, const CMatrix &worldMatrix)
{
    const bool lightable = isLightableShape(*shape);
    kvassertAs(lightable, "isLightableShape(* (*shapesToLit)[k].Shape)");
    if (lightable)
        _LightableShapeList.push_back({shape, worldMatrix});
}

void CTerrainIlluminator::registerWaterShape(const IShape *shape, const CMatrix &worldMatrix)
{
    if (dynamic_cast<const CWaterShape *>(shape))
        _WaterShapeList.push_back({shape, worldMatrix});
}

void CTerrainIlluminator::finishWorkOnLandscape()
{
    const auto quietly = [](const std::function<void()> &finish)
    {
        try
        {
            finish();
        }
        catch (...)
        {
            // The refusal is what the run reports.
        }
    };
    if (_Team)
    {
        quietly([this] { _Team->finishBackground(); });
        quietly([this] { _Team->finishAside(); });
    }
}

bool CTerrainIlluminator::light(CLandscape &landscape, CZone &output, uint32 zoneToLight, const CLightDesc &description,
                                std::vector<CTriangle> &obstacles, const std::vector<uint32> &zoneIds)
{
    CZone *found = nullptr;
    try
    {
        description.check();
        found = &findZone(landscape, zoneToLight);
        if (found->Patchs.empty())
            throw Exception("Zone %u has no patch to light", zoneToLight);
    }
    catch (...)
    {
        // The faces of the obstacles may still be merging back, and the lighting begun meanwhile reading the zone.
        finishWorkOnLandscape();
        throw;
    }
    CZone &zone = *found;

    CWorkerTeam &team = getTeam(description);
    kvinfo("Obstacle polygones : %u", uint32(obstacles.size()));
    kvinfo("Number of CPU used: %u", team.getWorkerCount());
    std::unique_ptr<CZoneLighting> begun = takeBegunLighting(zone, description, obstacles);
    const bool shapesAreDrawn = begun != nullptr;
    // What the caller does next, until the refine starts aside, is its own: the other workers make the landscape's
    // planes meanwhile.
    try
    {
        if (shapesAreDrawn)
            begun->addLandscapeInBackground(obstacles, team);
        else
            begun = std::make_unique<CZoneLighting>(zone, description, team);
        // The sun may not see the zone, or its buffers may be too large.
        begun->getSun().report();
    }
    catch (...)
    {
        finishWorkOnLandscape();
        throw;
    }
    CZoneLighting &lighting = *begun;
    CZonePointLights pointLights(_StaticPointLights, zone.ZoneBB);
    CZoneInfo info;
    zone.extractPatches(info);

    // Only one thread can refine a landscape, and this takes long. The team does all that needs no tessellation
    // meanwhile: first the sun's and the sky's views of the obstacles, then the point lights' occluders and what needs
    // only the lumels' positions. With few suns the refine to lumels is what the run waits for, so the occluders wait
    // until it has started.
    team.report("Scan all patches", 0);
    team.report("Refine landscape to shadow accuracy", 0.5f);
    const CAsideGuard asideGuard(team);
    team.startAside(
        [&]
        {
            coarsenRefinedLandscape();
            refineOnly(zone, zoneIds);
            refineTo(landscape, TileSubdivision);
        });
    if (shapesAreDrawn)
        lighting.addLandscape(obstacles);
    else
        lighting.addObstacles(obstacles);
    team.finishAside();
    computeTileWaterFlags(zone, std::exchange(_WaterShapeList, {}), description.VegetableHeight, team);
    const auto refineToLumels = [&landscape]
    {
        refineTo(landscape, LumelSubdivision);
        landscape.dropPositionsAhead();
    };
    if (team.getWorkerCount() > 1)
    {
        // Says whether the refine to lumels succeeded. Shared with the tasks aside.
        const auto refined = std::make_shared<CCountDown>(1);
        const auto refineThenSay = [refined, refineToLumels]
        {
            try
            {
                refineToLumels();
            }
            catch (...)
            {
                refined->abandon();
                throw;
            }
            refined->countDown();
        };
        // A third of the refine to lumels goes to the surface's positions. When the team computed them while the
        // groups were read, that refine starts at once, beside the rest of what the lighting needs of it. Otherwise the
        // team computes them first, in one hand-out with that rest, and with few suns the refine is what the run waits
        // for, so it starts aside as soon as the last position is computed.
        team.report("Refine landscape to lumels", 0.5f);
        const CWorkerTeam::CStep placeLumels = lighting.beginPlacingLumels();
        const CWorkerTeam::CStep listOccluders = pointLights.listOccluders(description, obstacles, team);
        if (shapesAreDrawn && useLumelPositionsAhead(landscape, zone))
        {
            team.startAside(refineThenSay);
            const CWorkerTeam::CStep steps[] = {listOccluders, placeLumels};
            team.run(steps);
        }
        else
        {
            bool refineStarted = false;
            landscape.computePositionsAhead(LumelSubdivision,
                                            [&](size_t count, const std::function<void(size_t)> &job)
                                            {
                                                // Shared with the task, which may still be waking when this returns or
                                                // throws.
                                                const auto positions = std::make_shared<CCountDown>(count);
                                                team.startAside(
                                                    [positions, refined, refineThenSay]
                                                    {
                                                        if (positions->wait())
                                                            refineThenSay();
                                                        else
                                                            refined->abandon();
                                                    });
                                                refineStarted = true;
                                                const CWorkerTeam::CStep steps[] = {{nullptr, count,
                                                                                     [&](size_t patch)
                                                                                     {
                                                                                         job(patch);
                                                                                         positions->countDown();
                                                                                     }},
                                                                                    listOccluders,
                                                                                    placeLumels};
                                                try
                                                {
                                                    team.run(steps);
                                                }
                                                catch (...)
                                                {
                                                    positions->abandon();
                                                    throw;
                                                }
                                            });
            if (!refineStarted)
                team.startAside(refineThenSay);
        }
        // The lights' occluders go first in the lighting's hand-out, so that their last jobs keep nobody waiting, and
        // the corners' lights, which need only them, fill its end.
        lighting.lookAtSunAndSkyThenStoreLumels(
            pointLights.countLights(), [&pointLights](size_t light) { pointLights.buildOccluders(light); },
            pointLights.chooseTileLights(zone), [refined] { return refined->wait(); }, info, team);
    }
    else
    {
        lighting.placeLumels();
        team.report("Refine landscape to lumels", 0.5f);
        team.startAside(refineToLumels);
        const CWorkerTeam::CStep listOccluders = pointLights.listOccluders(description, obstacles, team);
        team.run(std::span(&listOccluders, 1));
        // One worker takes each step in the order of the progress that the program reports.
        lighting.lookAtSunAndSkyThenSumNormals(pointLights.countLights(),
                                               [&pointLights](size_t light) { pointLights.buildOccluders(light); });
        lighting.orientAndStoreLumels(info, pointLights.chooseTileLights(zone));
    }
    pointLights.storeTileLightInfluences(info);

    team.report("Compress the lightmap", 0.6f);
    output.build(info, [&team](size_t count, const std::function<void(size_t)> &job)
                 { team.run("Compress the lightmap", count, job); });
    copyTileFlags(output, zone);

    CWaterLightMaps water(description, lighting.getSun(), lighting.getSky(), team, lighting.countLumels());
    return water.lightLightableShapes(_LightableShapeList);
}

void CTerrainIlluminator::computeTileFlagsOnly(CLandscape &landscape, CZone &litZone, uint32 zoneToLight,
                                               const CLightDesc &description, const std::vector<uint32> &zoneIds)
{
    CZone *found = nullptr;
    try
    {
        found = &findZone(landscape, zoneToLight);
        // The zones of a world are laid out alike, so their patches do not tell them apart.
        if (litZone.ZoneId != found->ZoneId)
            throw Exception("The output zonel is zone %u, not zone %u of the input zonew", uint32(litZone.ZoneId),
                            uint32(found->ZoneId));
        if (!haveSamePatches(*found, litZone))
            throw Exception("The input zonew, and output zonel are too different: not same patchs!!");
    }
    catch (...)
    {
        finishWorkOnLandscape();
        throw;
    }
    CZone &zone = *found;

    const CWorkerTeam team(1, std::bind_front(&CTerrainIlluminator::progress, this));
    team.report("Scan all patches", 0);
    if (_Team)
        _Team->finishAside();
    coarsenRefinedLandscape();
    refineOnly(zone, zoneIds);
    team.report("Refine landscape to maximum", 0.5f);
    refineTo(landscape, TileSubdivision);
    computeTileWaterFlags(zone, std::exchange(_WaterShapeList, {}), description.VegetableHeight, team);
    copyTileFlags(litZone, zone);
}

void CTerrainIlluminator::copyTileFlags(CZone &destZone, const CZone &srcZone)
{
    kvassertAs(destZone.ZoneId == srcZone.ZoneId, "destZone.getZoneId() == srcZone.getZoneId()");
    kvassert(destZone.getNumPatchs() == srcZone.getNumPatchs());
    for (sint32 patch = 0; patch < std::min(destZone.getNumPatchs(), srcZone.getNumPatchs()); ++patch)
        destZone.getPatch(patch)->copyTileFlagsFromPatch(srcZone.getPatch(patch));
}

} // namespace KV3D
