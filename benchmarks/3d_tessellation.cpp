/*
 * Measures how many leaf faces a second a landscape of nine zones produces when it is first
 * refined, without and with subdivided tiles, and demands a minimum rate.
 */
#include "support/3d/zones.h"
#include "support/goal.h"

#include <algorithm>

using namespace KV3D;
using namespace KVTEST;

namespace
{

/// Of a first refinement, which has to allocate all its faces.
double leavesPerSecond(uint32 subdivision)
{
    const auto zones = describeZones(zoneBlock(0, 0, 3, 3), {.Cells = 5, .Cell = {16, 16}, .Height = rollingHills});
    double best = 0;
    for (int run = 0; run < 3; ++run)
    {
        // A new landscape for each run, since a second refinement would find its faces already
        // allocated; that is also why bestSeconds gets a single round.
        const auto landscape = landscapeOf(zones);
        landscape->setTessellationThreshold(0);
        landscape->setTileMaxSubdivision(subdivision);
        const double seconds = bestSeconds([&] { landscape->refineAll(CVector::Null); }, 1);

        std::vector<const CTessFace *> leaves;
        landscape->collectTessellationLeaves(leaves);
        best = std::max(best, leaves.size() / seconds);
    }
    return best;
}

} // namespace

WYX_GOAL(RefineAll)
{
    reportAtLeast("million leaves a second, of 115,200", leavesPerSecond(0) / 1e6, 3);
    // Eight times the 115,200 leaves of the first case, as three levels of subdivision each double
    // them.
    reportAtLeast("million leaves a second, of 921,600", leavesPerSecond(3) / 1e6, 3);
}
