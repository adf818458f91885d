/*
 * Decides which static point lights reach the corners of a zone's tiles, and how strongly, in
 * passes that a worker team shares. The constructor keeps the lights near the zone,
 * `listOccluders` indexes them and finds the obstacles around them, and `buildOccluders` fills one
 * occluder grid per light. The jobs of `chooseTileLights` then test each corner against those
 * grids, and `storeTileLightInfluences` numbers the lights in use and writes the result. Each pass
 * reads what the one before it left, so this order is fixed. Jobs write to slots of their own,
 * except for the lights' use counts, which are raised atomically.
 */
#include "zone_point_lights.h"

#include "wyx/3d/bake/terrain/worker_team.h"
#include "wyx/3d/landscape/zone_info.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constexpr const char *Step = "Compute Influences of PointLights";

/// A corner is tested from this far above the ground, so that its own faces do not hide it.
constexpr float GroundClearance = 0.05f;
/// Noise may push a corner out to the very side of the zone's box.
constexpr float ZoneBoxMargin = 1;
constexpr uint32 OccluderCellsPerSide = 16;
// `NoLight` itself marks an empty slot, so it must never become the number of a light.
constexpr size_t MaxZoneLights = CTileLightInfluence::NoLight - 1;
constexpr size_t ObstaclesPerJob = 4096;

/// A light that reaches without end is not attenuated at all.
float getInfluence(float leftOfReach, float invAttenuationRange)
{
    // With an endless reach, `leftOfReach` is infinite and the inverse range is 0, and their
    // product is NaN. It must not get into the sort, which needs comparable values.
    const float influence = leftOfReach * invAttenuationRange;
    return std::isnan(influence) ? 1.0f : influence;
}

CAxisBox boxOf(const CTerrainIlluminator::CTriangle &obstacle)
{
    CVector min;
    CVector max;
    obstacle.getBounds(min, max);
    CAxisBox box;
    box.setFromMinMax(min, max);
    return box;
}

} // namespace

CZonePointLights::CPointLightRT::CPointLightRT(const CPointLightNamed &light)
    : PointLight(light), BoundSphere(light.getPosition(), light.getAttenuationEnd())
{
    const float range = light.getAttenuationEnd() - light.getAttenuationBegin();
    // When both limits are equal this avoids a division by zero. With a finite reach the influence
    // is then 0, so the light ranks behind those still fading.
    InvAttenuationRange = range > 0 ? 1 / range : 0;
    Box.setCenter(BoundSphere.Center);
    Box.setHalfSize(CVector(1, 1, 1) * BoundSphere.Radius);
}

// Tests run from cheap to costly: the sphere, then the spot's cone, then the obstacles, where the
// first hit ends the search.
bool CZonePointLights::CPointLightRT::isPointLit(const CVector &position) const
{
    if (!BoundSphere.include(position))
        return false;
    if (PointLight.getType() == CPointLight::SpotLight && PointLight.computeAttenuationAt(position) == 0)
        return false;

    CVector hit;
    return std::ranges::none_of(
        OccluderGrid.query(position), [&](const TObstacle *obstacle)
        { return obstacle->Triangle.intersect(BoundSphere.Center, position, hit, obstacle->Plane); });
}

// Compares how far each light has faded rather than how near it is. A light fading from 10 to 20
// has 5 * 0.1 = 0.5 left at distance 15, and one fading from 10 to 30 has 12 * 0.05 = 0.6 at
// distance 18, so the farther one wins. Distance settles ties, such as two lights without
// attenuation, which both give 1.
bool CZonePointLights::CPointLightRT::isStrongerAt(const CVector &position, const CPointLightRT &other) const
{
    const float distance = (BoundSphere.Center - position).norm();
    const float otherDistance = (other.BoundSphere.Center - position).norm();
    const float influence = getInfluence(BoundSphere.Radius - distance, InvAttenuationRange);
    const float otherInfluence = getInfluence(other.BoundSphere.Radius - otherDistance, other.InvAttenuationRange);
    return influence != otherInfluence ? influence > otherInfluence : distance < otherDistance;
}

CZonePointLights::CZonePointLights(std::span<const CPointLightNamed> lights, const CAxisBox &zoneBox)
{
    for (const CPointLightNamed &light : lights)
    {
        // The margin only widens this test; the light itself keeps its true reach.
        const CBoundSphere reach(light.getPosition(), light.getAttenuationEnd() + ZoneBoxMargin);
        if (light.getType() != CPointLight::AmbientLight && zoneBox.intersect(reach))
            _StaticPointLights.emplace_back(light);
    }
}

CWorkerTeam::CStep CZonePointLights::listOccluders(const CTerrainIlluminator::CLightDesc &description,
                                                   std::span<const TObstacle> obstacles, const CWorkerTeam &team)
{
    team.report(Step, 0);
    // `listNearObstacles` starts from the first light's box, so it must not be called without
    // lights.
    if (_StaticPointLights.empty())
        return {Step, 0, {}};

    _StaticPointLightQuadGrid.create(description.GridSize, description.GridCellSize);
    for (CPointLightRT &light : _StaticPointLights)
        _StaticPointLightQuadGrid.insert(light.Box.getMin(), light.Box.getMax(), &light);

    // A zone has few lights: each on its worker runs through this list sooner than one thread could index it.
    return listNearObstacles(description.Shadow ? obstacles : obstacles.first(0));
}

// Each job lists those of a run of the obstacles.
CWorkerTeam::CStep CZonePointLights::listNearObstacles(std::span<const TObstacle> obstacles)
{
    // One box around all the lights lets a job discard most far obstacles with a single test;
    // `buildOccluders` narrows the rest down for each light.
    CAxisBox reach = _StaticPointLights.front().Box;
    for (const CPointLightRT &light : _StaticPointLights)
        reach = CAxisBox::computeAxisBoxUnion(reach, light.Box);

    // Rounded up, so 10000 obstacles make 3 runs, the last of 1808. The lists all exist before the
    // jobs start, so each job can fill its own without a lock.
    _NearObstacles.assign((obstacles.size() + ObstaclesPerJob - 1) / ObstaclesPerJob, {});
    return {Step, _NearObstacles.size(),
            [this, obstacles, reach](size_t job)
            {
                const std::span<const TObstacle> rest = obstacles.subspan(job * ObstaclesPerJob);
                for (const TObstacle &obstacle : rest.first(std::min(rest.size(), ObstaclesPerJob)))
                    if (const CAxisBox box = boxOf(obstacle); box.intersect(reach))
                        _NearObstacles[job].push_back({box, &obstacle});
            }};
}

// As with the sun, only the faces that look away from the light stop it.
void CZonePointLights::buildOccluders(size_t index)
{
    CPointLightRT &light = _StaticPointLights[index];
    // Only this light is written and the near lists are only read, which lets several lights be
    // built at once. A face with the light on or in front of its plane is left out.
    light.OccluderGrid.create(light.BoundSphere.Center, OccluderCellsPerSide);
    for (const std::vector<CNearObstacle> &run : _NearObstacles)
        for (const auto &[box, obstacle] : run)
            if (box.intersect(light.Box) && obstacle->Plane.distance(light.BoundSphere.Center) < 0)
                light.OccluderGrid.insert(obstacle->Triangle, obstacle);
    // Comes after the last insertion and before `isPointLit` queries the grid.
    light.OccluderGrid.compile();
}

CWorkerTeam::CStep CZonePointLights::chooseTileLights(const CZone &zone)
{
    // With several workers the tile bank's noise maps were loaded before the refines, so the positions only read them.
    _Corners.assign(zone.Patchs.size(), {});
    // Sized above, so that no job moves another's slot.
    return {Step, _Corners.size(), [this, &zone](size_t patch) { _Corners[patch] = chooseLights(zone.Patchs[patch]); }};
}

void CZonePointLights::storeTileLightInfluences(CZoneInfo &info)
{
    // Must come first: `storeCorners` reads the numbers given here. The use counts are read
    // without atomics, so the choosing jobs must be done by now.
    info.PointLights = numberUsedLights();
    for (size_t patch = 0; patch < _Corners.size(); ++patch)
        storeCorners(_Corners[patch], info.Patchs[patch].TileLightInfluences);
}

std::vector<CZonePointLights::TCorner> CZonePointLights::chooseLights(const CPatch &patch)
{
    const uint32 columns = patch.OrderS / 2;
    const uint32 rows = patch.OrderT / 2;
    std::vector<CPointLightRT *> candidates;
    std::vector<TCorner> corners;
    for (uint32 y = 0; y <= rows; ++y)
    {
        // Both ends are included: orders of 16 and 8 give 9 by 5 corners, row by row. Orders below
        // 2 would make s or t 0 / 0.
        for (uint32 x = 0; x <= columns; ++x)
        {
            const float s = float(x) / float(columns);
            const float t = float(y) / float(rows);
            corners.push_back(
                chooseLightsAt(patch.computePosition(s, t), patch.getCachedBezier()->evalNormal(s, t), candidates));
        }
    }
    return corners;
}

CZonePointLights::TCorner CZonePointLights::chooseLightsAt(const CVector &position, const CVector &normal,
                                                           std::vector<CPointLightRT *> &candidates)
{
    // A light behind the surface is dropped before the costlier search for obstacles.
    const auto reaches = [&](const CPointLightRT *light)
    {
        return (light->BoundSphere.Center - position).dot(normal) > 0 &&
               light->isPointLit(position + normal * GroundClearance);
    };
    _StaticPointLightQuadGrid.query(position, position, candidates);
    // Hidden lights go before the sort, so that they cannot take a slot from a weaker light that
    // does reach the corner.
    std::erase_if(candidates, std::not_fn(reaches));
    std::ranges::stable_sort(candidates, [&](const CPointLightRT *first, const CPointLightRT *second)
                             { return first->isStrongerAt(position, *second); });

    TCorner corner;
    // With fewer candidates than slots, the rest keep a null light.
    for (size_t slot = 0; slot < std::min(corner.size(), candidates.size()); ++slot)
    {
        CPointLightRT &light = *candidates[slot];
        // Rounding can push the cosine of two unit vectors slightly past 1, hence the upper clamp.
        const float cosine = std::clamp((light.BoundSphere.Center - position).normalized().dot(normal), 0.f, 1.f);
        corner[slot] = {&light, cosine * light.PointLight.computeAttenuationAt(position)};
        // Jobs for different patches may pick the same light at once. Relaxed order is enough,
        // because the count is read only after the jobs.
        std::atomic_ref(light.UseCount).fetch_add(1, std::memory_order_relaxed);
    }
    return corner;
}

std::vector<CPointLightNamed> CZonePointLights::numberUsedLights()
{
    std::vector<CPointLightNamed> used;
    for (CPointLightRT &light : _StaticPointLights)
    {
        if (light.UseCount == 0)
            continue;
        // Checked before adding, so exactly `MaxZoneLights` lights still pass and the next one in
        // use throws.
        if (used.size() == MaxZoneLights)
            throw Exception("Too many Static Point Lights influence the zone!!");
        // Numbers follow the output list, not the input: if the second of three lights is unused,
        // the third gets 1.
        light.OutputId = static_cast<uint8>(used.size());
        used.push_back(light.PointLight);
    }
    return used;
}

void CZonePointLights::storeCorners(const std::vector<TCorner> &corners, std::vector<CTileLightInfluence> &influences)
{
    influences.resize(corners.size());
    for (size_t corner = 0; corner < corners.size(); ++corner)
    {
        for (uint32 slot = 0; slot < CTileLightInfluence::NumLightPerCorner; ++slot)
        {
            const auto &[light, factor] = corners[corner][slot];
            influences[corner].Light[slot] = light ? light->OutputId : CTileLightInfluence::NoLight;
            // An empty slot has no factor to store. A factor of 0.5 gives 127.5, stored as 127.
            if (light)
                influences[corner].setDiffuseLightFactor(slot, floorToByte(factor * 255));
        }
    }
}

} // namespace KV3D
