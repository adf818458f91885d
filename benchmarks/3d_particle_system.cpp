/*
 * Checks how the cost of particle work grows with its amount, and that warm simulation steps
 * allocate nothing. One goal steps two systems that are refilled to full size after each step, the
 * other refreshes managers of many and of few models. Both time their two sizes in turns and limit
 * the ratio, which depends far less on the machine than a plain time does.
 */
#include "support/3d/probe_scene.h"
#include "support/goal.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/particle_system_manager.h"
#include "wyx/3d/particle/system/particle_system_model.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/scene/register_3d.h"

#include <memory>
#include <string>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

namespace
{

constexpr float StepSeconds = 0.01f;

/// A located that holds `count` particles of a one-second life, each step as many born as die.
struct CSteadySystem
{
    explicit CSteadySystem(uint32 count)
    {
        Located = new CPSLocated;
        Located->resize(count);
        Located->setInitialLife(1);
        System.attach(Located);
        System.setSysMat(&Matrix);
        for (uint32 k = 0; k < count; ++k)
            born(float(k % 100));
        // 100 steps of 0.01 s add up to the one-second life, so the warm-up spans a whole life
        // before anything is timed.
        for (int k = 0; k < 100; ++k)
            step();
    }

    void born(float speed) { Located->newElement(CVector::Null, CVector(speed, 1, 0), nullptr, 0, PSSystemBasis); }

    void step()
    {
        System.step(PSPassSimulate, StepSeconds, Shape, nullptr);
        // Refills the slots that deaths left free. With 10,000 slots and 9,900 survivors, k runs
        // from 9,900 to 9,999 and the new speeds from 0 to 99.
        for (uint32 k = Located->getSize(); k < Located->getMaxSize(); ++k)
            born(float(k % 100));
    }

    void steps()
    {
        for (int k = 0; k < 50; ++k)
            step();
    }

    CParticleSystem System;
    CParticleSystemShape Shape;
    CMatrix Matrix;
    CPSLocated *Located = nullptr;
};

} // namespace

WYX_GOAL(ParticleSystemStep)
{
    CSteadySystem small(10000);
    CSteadySystem large(60000);
    // The sizes take turns, so that a moment's load on the machine falls on both.
    const std::vector<double> seconds = bestSecondsInTurns({[&] { large.steps(); }, [&] { small.steps(); }}, 9);
    // Both sides run 50 steps, so a cost linear in the particles gives 60,000 / 10,000 = 6; the
    // limit leaves one sixth on top.
    reportAtMost("particle system: a step of 60,000 particles over one of 10,000", seconds[0] / seconds[1], 7);
    reportAtMost("particle system: allocations in warm steps", allocationsOf([&] { large.steps(); }), 0);
}

/// `modelCount` instances of one shared particle system in a scene of their own.
struct CManagedModels
{
    CProbeScene Probe;
    CParticleSystem System;
    CCountedPtr<CParticleSystemShape> Shape = new CParticleSystemShape;
    const std::vector<CPlane> NoPlanes;

    explicit CManagedModels(int modelCount)
    {
        System.setShareInstance(true);
        System.attach(new CPSLocated);
        Shape->buildFromPS(System);
        for (int k = 0; k < modelCount; ++k)
        {
            auto *model = static_cast<CParticleSystemModel *>(Shape->createInstance(Probe.Scene));
            model->ensureInstance();
        }
    }

    void refresh()
    {
        CParticleSystemManager &manager = Probe.Scene.getParticleSystemManager();
        for (int k = 0; k < 10000; ++k)
            manager.refreshModels(NoPlanes, CVector::Null);
    }
};

WYX_GOAL(ParticleSystemManager)
{
    register3dSerialClasses();
    CManagedModels many(10000);
    CManagedModels few(100);
    const std::vector<double> seconds = bestSecondsInTurns({[&] { many.refresh(); }, [&] { few.refresh(); }}, 45);
    // One timed refresh() makes 10,000 calls of refreshModels, so dividing by 30,000 counts three
    // checks to a call.
    reportFigure("particle system: nanoseconds a check among 10000 models", seconds[0] * 1e9 / 30000);
    reportFigure("particle system: nanoseconds a check among 100 models", seconds[1] * 1e9 / 30000);
    // There are 100 times as many models, yet a refresh may take just half as long again: one that
    // walked through all models would fail here.
    reportAtMost("particle system: refreshing 10,000 models over 100", seconds[0] / seconds[1], 1.5);
}
