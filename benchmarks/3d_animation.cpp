/*
 * Evaluates a track and optimises an animation at two key counts each, and bounds the ratio of the
 * times, so that the checks rest on growth and not on the machine's speed. wave supplies the keys
 * for both goals. The timing helper returns its seconds in the order of the functions it is given,
 * so index 0 is the larger case in both.
 */
#include "support/3d/tracks.h"
#include "support/goal.h"
#include "wyx/3d/bake/animation_optimizer.h"

#include <cmath>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

namespace
{

/// One key a second.
std::unique_ptr<ITrack> wave(int keyCount)
{
    auto track = std::make_unique<CTrackKeyFramerTCBVector>();
    for (int key = 0; key < keyCount; ++key)
        track->insertKey(float(key), {{CVector::I * std::sin(float(key))}, {}});
    return track;
}

void evaluateThroughout(const ITrack &track)
{
    constexpr int count = 1000000;
    const float step = track.getEndTime() / count;
    CAnimValueSet values;
    for (int i = 0; i < count; ++i)
        benchmark::DoNotOptimize(&track.eval(float(i) * step, values));
}

} // namespace

WYX_GOAL(TrackEvaluation)
{
    const auto few = wave(100);
    const auto many = wave(10000);
    // The tracks take turns, so that a moment's load on the machine falls on both.
    const std::vector<double> seconds =
        bestSecondsInTurns({[&] { evaluateThroughout(*many); }, [&] { evaluateThroughout(*few); }}, 3);
    // A hundred times the keys may cost twice the time, which is what halving the range gives: log
    // 10,000 / log 100 = 2.
    reportAtMost("track: time of an evaluation among 10,000 keys over one among 100", seconds[0] / seconds[1], 2);
    reportAtMost("track: allocations in a million evaluations", allocationsOf([&] { evaluateThroughout(*many); }), 0);
}

WYX_GOAL(AnimationOptimiser)
{
    const auto many = animationOf("wave", wave(2000));
    const auto few = animationOf("wave", wave(200));
    CAnimation manyResult;
    CAnimation fewResult;
    const std::vector<double> seconds = bestSecondsInTurns({[&] { CAnimationOptimizer().optimize(*many, manyResult); },
                                                            [&] { CAnimationOptimizer().optimize(*few, fewResult); }},
                                                           10);
    // Ten times the keys: linear growth gives about 10, quadratic growth 100.
    reportAtMost("motion_packer: time of 60,000 samples over 6,000", seconds[0] / seconds[1], 13);
}
