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

/// A world of `side` x `side` zones, and retrievals with short moves at random among its first `used` x `used`.
class CQueries
{
public:
    CQueries(uint32 side, uint32 used) : _Flat(side, side, makeRockyZone()), _Used(used), _Side(side) {}

    void retrieveAndMove() const
    {
        CRandom random;
        const auto coordinate = [&] { return float(random.next()) / CRandom::Max * 160 * float(_Used); };
        for (int i = 0; i < QueryCount; ++i)
        {
            const float x = coordinate();
            benchmark::DoNotOptimize(
                _Flat.World.doMove(_Flat.at(x, -coordinate()), {0.5f, 0.25f, 0}, 1, _Flat.World.getScratch(), true));
        }
    }

    /// Reports the microseconds of a retrieval and a move, which took `seconds` for all of them, and their allocations.
    void report(double seconds) const
    {
        const std::string zones = std::to_string(_Used * _Used) + " of " + std::to_string(_Side * _Side) + " zones";
        reportFigure("microseconds for a retrieval and a move in " + zones, seconds / QueryCount * 1e6);
        reportAtMost("allocations of warm retrievals and moves in " + zones, allocationsOf([&] { retrieveAndMove(); }),
                     0);
    }

private:
    const CFlatWorld _Flat;
    const uint32 _Used;
    const uint32 _Side;
};

} // namespace

WYX_GOAL(RetrievalAndMove)
{
    DisableKVDebug = true;
    const CQueries few(2, 2);
    const CQueries near(16, 2);
    // Jumping all over the world does the same work, but on data that the processor's caches no longer hold.
    const CQueries scattered(16, 16);

    // The small world's figure is the divisor of both ratios. The worlds take turns, so that a moment's load or a
    // neighbour's use of the shared cache falls on all three, and each timed run follows an untimed one of its own.
    constexpr int Rounds = 15;
    const std::vector<double> seconds = bestSecondsInTurns(
        {[&] { few.retrieveAndMove(); }, [&] { near.retrieveAndMove(); }, [&] { scattered.retrieveAndMove(); }},
        Rounds);

    few.report(seconds[0]);
    near.report(seconds[1]);
    reportAtMost("cost in 16 x 16 zones over that in 2 x 2", seconds[1] / seconds[0], 1.5);
    scattered.report(seconds[2]);
    reportAtMost("the same, scattered over all the zones", seconds[2] / seconds[0], 1.5);
}
