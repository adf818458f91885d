#include "support/goal.h"
#include "support/vesk/worlds.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/random.h"

#include <string>
#include <vector>

using namespace KVMISC;
using namespace KVTEST;
using namespace KVVESK;

namespace
{

constexpr int QueryCount = 50000;

CLocalRetriever makeRockyZone()
{
    std::vector<TOutline> rocks;
    for (float y = -75; y < 70; y += 15)
        for (float x = -75; x < 70; x += 15)
            rocks.push_back({{x, y}, {x + 5, y + 1}, {x + 4, y + 5}, {x + 1, y + 4}});
    return makeFlatZone(rocks);
}

/// Returns the seconds that a retrieval and a short move take, at random among `used` x `used` zones of a world.
double measureWorld(uint32 side, uint32 used)
{
    const CFlatWorld flat(side, side, makeRockyZone());
    const auto retrieveAndMove = [&]
    {
        CRandom random;
        const auto coordinate = [&] { return float(random.next()) / CRandom::Max * 160 * float(used); };
        for (int i = 0; i < QueryCount; ++i)
        {
            const float x = coordinate();
            benchmark::DoNotOptimize(
                flat.World.doMove(flat.at(x, -coordinate()), {0.5f, 0.25f, 0}, 1, flat.World.getScratch(), true));
        }
    };

    const std::string zones = std::to_string(used * used) + " of " + std::to_string(side * side) + " zones";
    // The small world's figure is the divisor of both ratios, and a moment's load easily doubles one of three runs.
    const double seconds = bestSeconds(retrieveAndMove, 9) / QueryCount;
    reportFigure("microseconds for a retrieval and a move in " + zones, seconds * 1e6);
    reportAtMost("allocations of warm retrievals and moves in " + zones, allocationsOf(retrieveAndMove), 0);
    return seconds;
}

} // namespace

WYX_GOAL(RetrievalAndMove)
{
    DisableKVDebug = true;
    const double small = measureWorld(2, 2);
    reportAtMost("cost in 16 x 16 zones over that in 2 x 2", measureWorld(16, 2) / small, 1.5);

    // Jumping all over the world does the same work, but on data that the processor's caches no longer hold.
    reportAtMost("the same, scattered over all the zones", measureWorld(16, 16) / small, 1.5);
}
