/*
 * Checks that frozen instances out of sight add little to a frame, and that warm frames with a
 * moving lit model and its light allocate nothing. furnish fills both kinds of scene with the same
 * number of instances in view, so that a larger count adds just distant ones.
 */
#include "support/3d/probe_scene.h"
#include "support/goal.h"
#include "wyx/3d/light/point_light_model.h"
#include "wyx/misc/math/random.h"

#include <vector>

using namespace KV3D;
using namespace KVTEST;

namespace
{

constexpr int NumFrames = 1000;

/// Two hundred lit instances in view, and the others all around beyond it.
void furnish(CProbeScene &world, int count)
{
    constexpr int NumInView = 200;

    KVMISC::CRandom random;
    const auto within = [&](int reach) { return static_cast<float>(random.next() % (2 * reach) - reach); };
    world.Scene.enableLighting(true);
    for (int index = 0; index < count; ++index)
    {
        CVector position(within(20), 50 + within(25), 0);
        // The first position lies less than 80 units from the origin, so each instance after the
        // first 200 is drawn again, until it is at least 150 away.
        while (index >= NumInView && position.norm() < 150)
            position = {within(1400), within(1400), 0};
        CTransformShape *model = world.addProbe(position);
        model->setIsLightable(true);
        model->freezeHRC();
    }
}

} // namespace

WYX_GOAL(FrozenInstancesOutOfSight)
{
    CProbeScene fewWorld;
    furnish(fewWorld, 1000);
    CProbeScene manyWorld;
    furnish(manyWorld, 10000);
    // The scenes take turns, so that a moment's load on the machine falls on both.
    const std::vector<double> seconds =
        bestSecondsInTurns({[&] { fewWorld.renderFrames(NumFrames); }, [&] { manyWorld.renderFrames(NumFrames); }}, 7);
    const double few = seconds[0] / NumFrames;
    reportFigure("microseconds for a frame among 1,000 instances", few * 1e6);
    // Ten times the instances may at most double the frame, which fails if hidden ones cost nearly
    // as much as visible ones.
    reportAtMost("cost of a frame among 10,000 instances over one among 1,000", seconds[1] / NumFrames / few, 2);
}

WYX_GOAL(WarmFrame)
{
    CProbeScene world;
    furnish(world, 1000);
    CTransformShape *walker = world.addProbe({});
    walker->setIsLightable(true);
    // As a son of the walker, the light moves along with it.
    walker->hrcLinkSon(world.Scene.createModel(PointLightModelId));

    const auto walk = [&]
    {
        for (int frame = 0; frame < 100; ++frame)
        {
            walker->setPos({0, static_cast<float>(frame), 0});
            world.Scene.animate(frame);
            world.renderFrames();
        }
    };
    // Runs the same 100 positions once uncounted, so that buffers have grown to what the counted
    // walk needs.
    walk();
    reportAtMost("allocations in 100 frames with a moving model and light", allocationsOf(walk), 0);
}
