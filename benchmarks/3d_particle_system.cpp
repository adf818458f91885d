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
        for (int k = 0; k < 100; ++k)
            step();
    }

    void born(float speed) { Located->newElement(CVector::Null, CVector(speed, 1, 0), nullptr, 0, PSSystemBasis); }

    void step()
    {
        System.step(PSPassSimulate, StepSeconds, Shape, nullptr);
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
    reportAtMost("particle system: a step of 60,000 particles over one of 10,000", seconds[0] / seconds[1], 7);
    reportAtMost("particle system: allocations in warm steps", allocationsOf([&] { large.steps(); }), 0);
}

WYX_GOAL(ParticleSystemManager)
{
    register3dSerialClasses();
    const auto secondsToRefresh = [](int modelCount)
    {
        CProbeScene probe;
        CParticleSystem system;
        system.setShareInstance(true);
        system.attach(new CPSLocated);
        CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
        shape->buildFromPS(system);
        for (int k = 0; k < modelCount; ++k)
        {
            auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
            model->ensureInstance();
        }
        CParticleSystemManager &manager = probe.Scene.getParticleSystemManager();
        const std::vector<CPlane> noPlanes;
        const double seconds = bestSeconds(
            [&]
            {
                for (int k = 0; k < 10000; ++k)
                    manager.refreshModels(noPlanes, CVector::Null);
            },
            15);
        reportFigure("particle system: nanoseconds a check among " + std::to_string(modelCount) + " models",
                     seconds * 1e9 / 30000);
        return seconds;
    };
    reportAtMost("particle system: refreshing 10,000 models over 100", secondsToRefresh(10000) / secondsToRefresh(100),
                 1.5);
}
