/*
 * Finds which zones can shade which by sweeping each casting box along the light and testing it
 * against receiving boxes. A quad grid first picks candidates with a sweep down to the lowest
 * level of all, then canShade repeats the sweep for each candidate's own level.
 */
#include "shadow_reach.h"

#include "wyx/3d/container/quad_grid.h"
#include "wyx/misc/runtime/progress_bar.h"

#include <algorithm>
#include <limits>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// In metres: how far a shadow is followed when the sun stands on the horizon.
constexpr float LevelShadowLength = 500;

/// Around the box and its shadow on the ground at `level`.
CAxisBox sweepDownTo(const CAxisBox &box, float level, const CVector &sun)
{
    const CVector min = box.getMin();
    const CVector max = box.getMax();
    // With the top at 100, a level of 20 and sun.z at -0.5, the factor is (20 - 100) / -0.5 = 160,
    // which lowers the top corners by 80, just to the level.
    const CVector shift = sun * (sun.z == 0 ? LevelShadowLength : (level - max.z) / sun.z);

    CAxisBox swept = box;
    for (const CVector &corner : {CVector(min.x, min.y, max.z), {max.x, min.y, max.z}, max, {min.x, max.y, max.z}})
        swept.extend(corner + shift);
    return swept;
}

bool canShade(const CZoneDependencyInfo &caster, const CZoneDependencyInfo &receiver, const CVector &sun)
{
    const float level = receiver.CastingBox.getMin().z;
    // The height test also guards the sweep: under a descending light, a level above the caster's
    // top would move the corners back towards the sun.
    return level < caster.CastingBox.getMax().z &&
           receiver.ReceivingBox.intersect(sweepDownTo(caster.CastingBox, level, sun));
}

} // namespace

void computeDependencies(std::vector<CZoneDependencyInfo> &zones, const CVector &sunDirection)
{
    CQuadGrid<CZoneDependencyInfo *> receivers;
    receivers.create(256, 100);
    float lowestLevel = std::numeric_limits<float>::max();
    for (CZoneDependencyInfo &zone : zones)
    {
        // The grid keeps pointers into the vector, which must not grow while the grid is in use.
        receivers.insert(zone.ReceivingBox.getMin(), zone.ReceivingBox.getMax(), &zone);
        lowestLevel = std::min(lowestLevel, zone.ReceivingBox.getMin().z);
    }

    for (size_t index = 0; index < zones.size(); ++index)
    {
        printProgressBar("Compute dependencies", float(index) / float(zones.size()));
        const CZoneDependencyInfo &caster = zones[index];
        const CAxisBox reach = sweepDownTo(caster.CastingBox, lowestLevel, sunDirection);
        receivers.select(reach.getMin(), reach.getMax());
        for (CZoneDependencyInfo *receiver : receivers)
            if (receiver != &caster && canShade(caster, *receiver, sunDirection))
                receiver->Dependencies.insert(caster.Coord);
    }
}

} // namespace KV3D
