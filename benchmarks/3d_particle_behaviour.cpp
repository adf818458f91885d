/*
 * Runs particle systems of different sizes and bounds how the time grows with particles, force
 * instances, emitters and deaths, and what is allocated once births balance deaths. The two
 * fixtures are stepped again and again and keep their state between runs, whereas the goal on
 * deaths builds a new system in each run, because the measured act uses it up. The goal on reading
 * writes its records to memory beforehand, so only reading and destroying a system are timed.
 */
#include "3d/particle/behaviour/ps_fixture.h"
#include "support/goal.h"
#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/3d/particle/behaviour/ps_zone_kinds.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/misc/stream/mem_stream.h"

#include <memory>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

namespace
{

/// Located 0 holds `instances` force instances and the zones, which act on the `particles` of located 1; a regular
/// emitter on located 1 feeds located 2, whose particles live 0.1 s.
struct CBusySystem
{
    CBusySystem(uint32 particles, uint32 instances) : System(3, 2)
    {
        CPSLocated &forces = *System.Locateds[0];
        CPSLocated &cloud = *System.Locateds[1];
        CPSLocated &sparks = *System.Locateds[2];
        forces.resize(instances);
        cloud.resize(particles);
        // Room for a spark from each of 40,000 cloud particles in a single step. At one emission a
        // second and a life of 0.1 s, about 4,000 are alive on average.
        sparks.resize(60000);
        sparks.setInitialLife(0.1f);
        for (uint32 k = 0; k < instances; ++k)
            System.addParticle(0, {0, 0, -50.f - float(k)});
        // Rows of 200, 0.1 apart: particle 401 starts at x 0.1, y 0.2.
        for (uint32 k = 0; k < particles; ++k)
            System.addParticle(1, {float(k % 200) * 0.1f, float(k / 200) * 0.1f, 10}, {0.1f, 0, 1});

        const auto target = [&](CPSTargetLocatedBindable *bindable)
        {
            forces.bind(bindable);
            bindable->attachTarget(&cloud);
        };
        target(new CPSGravity);
        target(new CPSFluidFriction);
        target(new CPSCylindricVortex);
        target(new CPSZonePlane);
        target(new CPSZoneSphere);

        auto *emitter = new CPSEmitterOmni;
        emitter->setEmitPeriod(1);
        cloud.bind(emitter);
        emitter->setEmittedType(&sparks);
    }

    void step(float seconds = 0.02f) { System.System.step(PSPassSimulate, seconds, Shape, nullptr); }

    CTestSystem System;
    CParticleSystemShape Shape;
};

} // namespace

WYX_GOAL(ParticleStep)
{
    CBusySystem few(4000, 1);
    CBusySystem many(40000, 1);
    CBusySystem forced(4000, 4);
    // The systems take turns, so that a moment's load on the machine falls on all three.
    const std::vector<double> seconds =
        bestSecondsInTurns({[&] { few.step(); }, [&] { many.step(); }, [&] { forced.step(); }}, 5);
    const double small = seconds[0];
    reportFigure("milliseconds for a step of 4,000 particles", small * 1e3);
    reportAtMost("a step of 40,000 particles over one of 4,000", seconds[1] / small, 12);
    reportAtMost("4 force instances over 1", seconds[2] / small, 5);
}

WYX_GOAL(ParticleSteadyState)
{
    CBusySystem busy(2000, 1);
    // 200 steps of 0.02 s make 4 s, forty times a spark's life and four emission periods, so the
    // first fill is over before the count starts.
    for (int k = 0; k < 200; ++k)
        busy.step();
    reportAtMost("allocations of 1,000 steps once births equal deaths",
                 double(allocationsOf(
                     [&]
                     {
                         for (int k = 0; k < 1000; ++k)
                             busy.step();
                     })),
                 0);
}

WYX_GOAL(ParametricMotion)
{
    CTestSystem system(2, 50000);
    // The one particle of located 0 is the force instance through which gravity acts on located 1.
    system.addParticle(0, CVector::Null);
    auto *gravity = new CPSGravity;
    system.Locateds[0]->bind(gravity);
    gravity->attachTarget(system.Locateds[1]);
    for (uint32 k = 0; k < 50000; ++k)
        system.addParticle(1, {float(k), 0, 0}, {0, 0, 1});
    system.Locateds[1]->enableParametricMotion(true);
    const double early = bestSeconds([&] { system.Locateds[1]->performParametricMotion(1); }, 10);
    const double late = bestSeconds([&] { system.Locateds[1]->performParametricMotion(1000); }, 10);
    // A motion worked out in small steps would cost about a thousand times as much at 1,000 s; the
    // work of a closed form does not depend on the time.
    reportAtMost("closed-form motion at 1,000 s over 1 s", late / early, 1.2);
}

namespace
{

/// A system of `rungs` locateds in which each emits every later one, as its record.
KVMISC::CMemStream ladderRecord(uint32 rungs)
{
    // Linked before they join the system, which then checks the graph once for each located rather than each link.
    std::vector<CPSLocated *> locateds;
    for (uint32 k = 0; k < rungs; ++k)
        locateds.push_back(new CPSLocated);
    for (uint32 from = 0; from < rungs; ++from)
    {
        // Links run only from an earlier located to a later one, so the graph has no cycle. n
        // rungs give n(n - 1)/2 emitters: 40 give 780 and 160 give 12,720.
        for (uint32 to = from + 1; to < rungs; ++to)
        {
            auto *emitter = new CPSEmitterOmni;
            locateds[from]->bind(emitter);
            emitter->setEmittedType(locateds[to]);
        }
    }
    CParticleSystem system;
    for (CPSLocated *located : locateds)
        system.attach(located);
    KVMISC::CMemStream stream;
    CParticleSystem *written = &system;
    stream.serialPlainPtr(written);
    return stream;
}

void readSystem(const KVMISC::CMemStream &record)
{
    // Each run opens a new stream on the bytes, so it reads from the start and leaves the record
    // as it was for the next run.
    KVMISC::CMemStream stream{record.bytes()};
    CParticleSystem *read = nullptr;
    stream.serialPlainPtr(read);
    delete read;
}

} // namespace

WYX_GOAL(EmissionGraphReading)
{
    registerParticleClassesOnce();
    // Four times the rungs, sixteen times the emitters and about the bytes.
    const KVMISC::CMemStream small = ladderRecord(40);
    const KVMISC::CMemStream large = ladderRecord(160);
    const std::vector<double> seconds = bestSecondsInTurns({[&] { readSystem(small); }, [&] { readSystem(large); }}, 3);
    reportFigure("bytes of the larger record over the smaller", double(large.bytes().size()) / small.bytes().size());
    // The emitters grow 16.3 times, so cost in proportion to them passes. Going over the whole
    // graph again for each of four times as many locateds would give about 65.
    reportAtMost("reading a system of 12,720 emitters over one of 780", seconds[1] / seconds[0], 40);
}

namespace
{

/// `particles` particles that each owe far more emissions than the located they emit holds, which the first fills.
struct CFloodingEmitters
{
    explicit CFloodingEmitters(uint32 particles) : System(2, particles)
    {
        for (uint32 k = 0; k < particles; ++k)
            System.addParticle(0, CVector::Null, {1, 0, 0});
        System.Locateds[0]->bind(Emitter);
        Emitter->setEmittedType(System.Locateds[1]);
        // A step of 0.02 s owes each particle about 2e28 emissions, far above what 32 bits can
        // count, while located 1 holds just `particles`.
        Emitter->setEmitPeriod(1e-30f);
    }

    void step()
    {
        // Named so that it lasts until the function returns; an unnamed temporary would end before
        // computeSpawns runs.
        const CSimulationStep step(System, 0.02f);
        Emitter->computeSpawns(0);
    }

    CTestSystem System;
    CPSEmitterOmni *Emitter = new CPSEmitterOmni;
};

} // namespace

WYX_GOAL(RegularEmissionIntoAFullLocated)
{
    CFloodingEmitters few(2000);
    CFloodingEmitters many(20000);
    const std::vector<double> seconds = bestSecondsInTurns({[&] { few.step(); }, [&] { many.step(); }}, 5);
    reportFigure("milliseconds for a step of 2,000 flooding emitters", seconds[0] * 1e3);
    reportAtMost("a step of 20,000 flooding emitters over one of 2,000", seconds[1] / seconds[0], 20);
}

WYX_GOAL(DeathsIntoAFullLocated)
{
    // Each death outside the step asks for as many particles as can be, of a located that is already full.
    const auto shrink = [](uint32 particles)
    {
        // Captured by value, as shrink's parameter is gone when the function runs.
        return [particles]
        {
            CTestSystem system(2, particles);
            for (uint32 k = 0; k < particles; ++k)
            {
                system.addParticle(0, CVector::Null);
                system.addParticle(1, CVector::Null);
            }
            auto *emitter = new CPSEmitterOmni;
            system.Locateds[0]->bind(emitter);
            emitter->setEmittedType(system.Locateds[1]);
            emitter->setEmissionType(CPSEmitter::onDeath);
            // The largest uint32: adding even 1 to it in 32 bits wraps to 0, so a wrapped sum of
            // requests would say nothing about the room left.
            emitter->setParticlesPerEmission(4294967295u);
            // Shrinking to 1 kills all but one particle, 1,999 of 2,000, with the emitter already
            // in place to answer each death.
            system.Locateds[0]->resize(1);
        };
    };
    const std::vector<double> seconds = bestSecondsInTurns({shrink(2000), shrink(20000)}, 3);
    reportAtMost("20,000 deaths into a full located over 2,000, with their set-up", seconds[1] / seconds[0], 30);
}

WYX_GOAL(BrownianTables)
{
    reportFigure("milliseconds that the Brownian tables add to registration",
                 bestSeconds([] { CPSBrownianForce::initPrecalc(); }) * 1e3);
}
