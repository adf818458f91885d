/*
 * Times a step of a water pool at two sizes and snaps to the ground of one zone, and requires that
 * the cost of a cell stays level and that repeated snaps allocate nothing. Both goals divide a
 * total time by the cells or snaps done, so the figures are for one item. The pools keep their
 * state from one timed step to the next.
 */
#include "support/3d/zones.h"
#include "support/goal.h"
#include "wyx/3d/visual_collision/visual_collision_entity.h"
#include "wyx/3d/visual_collision/visual_collision_manager.h"
#include "wyx/3d/water/water_height_map.h"

#include <vector>

using namespace KV3D;
using namespace KVTEST;

WYX_GOAL(WaterStep)
{
    constexpr uint32 SmallSize = 128;
    constexpr uint32 LargeSize = 1024;
    CWaterHeightMap small;
    small.setSize(SmallSize);
    CWaterHeightMap large;
    large.setSize(LargeSize);
    // The pools take turns, so that a moment's load on the machine falls on both.
    const std::vector<double> seconds = bestSecondsInTurns({[&] { small.advance(1); }, [&] { large.advance(1); }}, 20);
    const double smallCell = seconds[0] / (SmallSize * SmallSize);
    reportFigure("nanoseconds for a cell of a step", smallCell * 1e9);
    reportAtMost("cost of a cell in a pool of 64 times as many", seconds[1] / (LargeSize * LargeSize) / smallCell, 2);
}

WYX_GOAL(SnappingToTheGround)
{
    constexpr int Side = 100;
    CZoneLayout layout;
    layout.Cell.OrderS = layout.Cell.OrderT = 16;
    layout.Height = rollingHills;
    const auto landscape = landscapeOf({describeZone(zoneIdAt(0, 0), layout)});
    CVisualCollisionManager manager;
    manager.setLandscape(landscape.get());
    CVisualCollisionEntity entity(manager);

    const auto walk = [&]
    {
        for (int row = 0; row < Side; ++row)
        {
            for (int column = 0; column < Side; ++column)
            {
                // 100 x 100 positions 0.09 apart stay within x 75 to 83.91 and y -75 to -83.91.
                // Each snap starts from a new vector at height 0.
                CVector position(75 + 0.09f * float(column), -75 - 0.09f * float(row), 0);
                entity.snapToLandscape(position);
            }
        }
    };
    reportFigure("microseconds for a snap", bestSeconds(walk) * 1e6 / (Side * Side));
    // The timed walks come first, so allocations of the entity's first snap are not counted.
    reportAtMost("allocations of snaps within the cached box", allocationsOf(walk), 0);
}
