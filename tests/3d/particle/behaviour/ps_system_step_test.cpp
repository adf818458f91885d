#include "ps_fixture.h"
#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/3d/particle/behaviour/ps_zone_kinds.h"
#include "wyx/3d/particle/system/particle_system_shape.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

using namespace KV3D;
using KVMISC::CVector;
using KVTEST::CTestSystem;

namespace
{

/// A fountain: located 0 holds one source 1 m up that emits straight up into located 1, which falls under gravity
/// onto the plane z = 0 of located 2.
struct CFountain
{
    explicit CFountain(CPSZone::CollisionBehaviour behaviour) : System(3, 1024)
    {
        CPSLocated &source = *System.Locateds[0];
        CPSLocated &drops = *System.Locateds[1];
        drops.setInitialLife(10);
        System.addParticle(0, {0, 0, 1});

        emitter->setEmitPeriod(0.1f);
        emitter->setEmitteeSpeed(2);
        source.bind(emitter);
        EXPECT_TRUE(emitter->setEmittedType(&drops));

        source.bind(gravity);
        gravity->attachTarget(&drops);
        zone->setCollisionBehaviour(behaviour);
        System.addParticle(2, CVector::Null);
        System.Locateds[2]->bind(zone);
        zone->attachTarget(&drops);
    }

    void run(float seconds, float step)
    {
        for (float done = 0; done < seconds - 1e-4f; done += step)
            System.System.step(PSPassSimulate, step, Shape, nullptr);
    }

    CTestSystem System;
    CParticleSystemShape Shape;
    CPSEmitterDirectionnal *emitter = new CPSEmitterDirectionnal;
    CPSGravity *gravity = new CPSGravity;
    CPSZonePlane *zone = new CPSZonePlane;
};

} // namespace

TEST(ParticleSystemStep, FountainDropsStayAboveTheGroundOrDieThere)
{
    {
        CFountain fountain(CPSZone::bounce);
        fountain.run(3, 0.05f);
        const CPSLocated &drops = *fountain.System.Locateds[1];
        EXPECT_NEAR(double(drops.getSize()), 30, 2);
        for (uint32 k = 0; k < drops.getSize(); ++k)
            EXPECT_GT(drops.getPos()[k].z, -1e-3f) << k;
    }
    {
        // A drop thrown up at 2 m/s from 1 m falls back to the ground after about 0.68 s.
        CFountain fountain(CPSZone::destroy);
        fountain.run(3, 0.05f);
        const CPSLocated &drops = *fountain.System.Locateds[1];
        EXPECT_NEAR(double(drops.getSize()), 7, 2);
        for (uint32 k = 0; k < drops.getSize(); ++k)
            EXPECT_GT(drops.getPos()[k].z, 0.f) << k;
    }
}

TEST(ParticleSystemStep, ADropBornInAStepMeetsTheGroundOnItsWayOut)
{
    // Thrown down at 20 m/s from 1 m, a drop emitted early in a step of 0.25 s crosses the ground before it ends.
    CFountain fountain(CPSZone::destroy);
    fountain.emitter->setDirection({0, 0, -1});
    fountain.emitter->setEmitteeSpeed(20);
    fountain.run(1, 0.25f);
    const CPSLocated &drops = *fountain.System.Locateds[1];
    for (uint32 k = 0; k < drops.getSize(); ++k)
        EXPECT_GT(drops.getPos()[k].z, 0.f) << k;
}

TEST(ParticleSystemStep, DropsThatCanCollideMoveLikeAnyOther)
{
    CTestSystem system(2, 64);
    system.addParticle(0, CVector::Null);
    auto *ground = new CPSZonePlane;
    system.Locateds[0]->bind(ground);
    ground->attachTarget(system.Locateds[1]);
    system.addParticle(1, {0, 0, 10}, {1, 2, -3});
    system.addParticle(1, {5, 0, 10}, {-1, 0, -2});

    CParticleSystemShape shape;
    for (int k = 0; k < 5; ++k)
        system.System.step(PSPassSimulate, 0.1f, shape, nullptr);
    const CPSLocated &drops = *system.Locateds[1];
    ASSERT_EQ(drops.getSize(), 2u);
    EXPECT_NEAR((drops.getPos()[0] - CVector(0.5f, 1, 8.5f)).norm(), 0, 1e-4f);
    EXPECT_NEAR((drops.getPos()[1] - CVector(4.5f, 0, 9)).norm(), 0, 1e-4f);
}

TEST(ParticleSystemStep, AGravityAloneMovesDropsInClosedForm)
{
    CTestSystem system(2, 64);
    CPSLocated &source = *system.Locateds[0];
    CPSLocated &drops = *system.Locateds[1];
    system.addParticle(0, CVector::Null);
    auto *gravity = new CPSGravity;
    source.bind(gravity);
    gravity->attachTarget(&drops);
    system.addParticle(1, {0, 0, 5}, {1, 0, 0});
    drops.enableParametricMotion(true);

    CParticleSystemShape shape;
    for (int k = 0; k < 10; ++k)
        system.System.step(PSPassSimulate, 0.1f, shape, nullptr);
    ASSERT_TRUE(drops.isParametricMotionEnabled());
    EXPECT_NEAR(drops.getPos()[0].x, 1, 1e-4f);
    EXPECT_NEAR(drops.getPos()[0].z, 5 - 4.9f, 1e-4f);
}

namespace
{

/// A source seen from 1 km, whose system thins emission down to `emitRatio`; it emits into a located of 256
/// particles that live 100 s.
struct CDistantSource
{
    explicit CDistantSource(float emitRatio) : System(2, 256)
    {
        CParticleSystem &system = System.System;
        system.setAutoLOD(true);
        system.setupAutoLOD(0.1f, 1);
        system.setMinAutoLODEmitRatio(emitRatio);
        KVMISC::CMatrix view;
        view.setPos({0, -1000, 0});
        system.setViewMat(view);
        System.Locateds[1]->setInitialLife(100);
        System.addParticle(0, CVector::Null);
        System.Locateds[0]->bind(emitter);
        EXPECT_TRUE(emitter->setEmittedType(System.Locateds[1]));
        emitter->setEmitPeriod(0.1f);
    }

    /// The particles emitted after `seconds` more, in steps of 0.05 s.
    uint32 run(float seconds)
    {
        for (int k = 0; k < int(seconds / 0.05f + 0.5f); ++k)
            System.System.step(PSPassSimulate, 0.05f, Shape, nullptr);
        return System.Locateds[1]->getSize();
    }

    CTestSystem System;
    CParticleSystemShape Shape;
    CPSEmitterDirectionnal *emitter = new CPSEmitterDirectionnal;
};

} // namespace

TEST(ParticleSystemStep, AutomaticLevelOfDetailSpacesEmissions)
{
    EXPECT_NEAR(double(CDistantSource(1).run(1)), 10, 1);
    EXPECT_NEAR(double(CDistantSource(0.5f).run(1)), 5, 1);
    {
        SCOPED_TRACE("without LOD for this emitter");
        CDistantSource source(0.5f);
        source.emitter->setBypassAutoLOD(true);
        EXPECT_NEAR(double(source.run(1)), 10, 1);
    }
    {
        SCOPED_TRACE("a ratio of 0 emits nothing and leaves the phase");
        CDistantSource source(0);
        EXPECT_EQ(source.run(1), 0u);
        EXPECT_EQ(source.emitter->getPhases()[0], 0.f);
    }
}

TEST(ParticleSystemStep, AThinnedEmissionOfNoParticleSpawnsNone)
{
    for (const bool consistent : {true, false})
    {
        SCOPED_TRACE(consistent ? "consistent" : "one emission a step");
        CDistantSource source(0.5f);
        source.emitter->enableConsistenEmission(consistent);
        source.emitter->setParticlesPerEmission(0);
        EXPECT_EQ(source.run(1), 0u);
    }
}

TEST(ParticleSystemStep, AutomaticLevelOfDetailLetsTheDelayRunAtFullSpeed)
{
    CDistantSource source(0.5f);
    source.emitter->setEmitPeriod(0.5f);
    source.emitter->setStartDelay(1);
    // The delay takes 1 s, the first period 1 s more.
    EXPECT_EQ(source.run(1.9f), 0u);
    EXPECT_EQ(source.run(0.2f), 1u);
    EXPECT_EQ(source.run(1), 2u);
}

TEST(ParticleSystemStep, AThinningThatSpacesEmissionsWithoutEndStillPlacesTheLatestOnItsSource)
{
    // At this ratio a period of 0.1 s spaces two emissions by an infinite time; a phase left at 1 owes one, made
    // where the source stands at the end of the step.
    for (const int motion : {0, 1, 2})
    {
        SCOPED_TRACE(motion == 0 ? "integrated" : motion == 1 ? "closed form" : "closed form under gravity");
        CDistantSource source(1e-40f);
        CPSLocated &sources = *source.System.Locateds[0];
        if (motion == 2)
        {
            auto *gravity = new CPSGravity;
            sources.bind(gravity);
            gravity->attachTarget(&sources);
        }
        if (motion != 0)
            sources.enableParametricMotion(true);
        source.emitter->getPhases()[0] = 1;
        ASSERT_EQ(source.run(0.05f), 1u);
        EXPECT_NEAR((source.System.Locateds[1]->getPos()[0] - sources.getPos()[0]).norm(), 0, 1e-5f);
    }
}

TEST(ParticleSystemStep, AParticleThatReachedAThinnedLimitStaysFinished)
{
    CDistantSource source(0.5f);
    ASSERT_TRUE(source.emitter->setMaxEmissionCount(3));
    EXPECT_EQ(source.run(1), 1u);
    EXPECT_EQ(source.emitter->getEmissionCounts()[0], 3);
    source.System.System.setMinAutoLODEmitRatio(1);
    EXPECT_EQ(source.run(1), 1u);
}

TEST(ParticleSystemStep, EmissionOnceIsThinnedByTheLevelOfDetail)
{
    // At a ratio of 0.1, 4 particles an emission become trunc(0.4) = 0: at least 1 from a constant, none from a
    // scheme.
    for (const bool scheme : {false, true})
    {
        SCOPED_TRACE(scheme ? "scheme" : "constant");
        CDistantSource source(0.1f);
        ASSERT_TRUE(source.emitter->setEmissionType(CPSEmitter::once));
        if (scheme)
            source.emitter->setParticlesPerEmissionScheme(std::make_unique<KVTEST::CTestScheme<uint32>>(4u));
        else
            source.emitter->setParticlesPerEmission(4);
        EXPECT_EQ(source.run(0.05f), scheme ? 0u : 1u);
    }
}

TEST(ParticleSystemStep, ACollidingParticleEmitsOnlyBeforeItsCollisionPoint)
{
    // A particle falls onto a plane during a step: the emissions it made before the hit are taken, and those beyond
    // it are not even drawn, however many are due.
    const struct
    {
        const char *Name;
        float Height, Speed, Period, Step;
        uint32 Kept;
    } cases[] = {
        // At 10 m/s from 5.5 cm it hits 0.0145 s before the end of a step of 0.02 s: five of its nineteen emissions,
        // every millisecond, come before.
        {"fast", 0.055f, 10, 0.001f, 0.02f, 5},
        // At 0.08 m/s from 4 mm it hits half way through a step of 0.1 s: two of its emissions every 0.02 s come
        // before, though the point where the collision puts it, 1 cm off the plane, lies above them all.
        {"slow", 0.004f, 0.08f, 0.02f, 0.1f, 2},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.Name);
        CTestSystem system(3, 256);
        system.addParticle(0, {0, 0, c.Height}, {0, 0, -c.Speed});
        system.addParticle(2, CVector::Null);
        auto *zone = new CPSZonePlane;
        system.Locateds[2]->bind(zone);
        zone->attachTarget(system.Locateds[0]);
        auto *emitter = new KVTEST::CCountingEmitter;
        system.Locateds[0]->bind(emitter);
        ASSERT_TRUE(emitter->setEmittedType(system.Locateds[1]));
        emitter->setEmitPeriod(c.Period);
        CParticleSystemShape shape;
        system.System.step(PSPassSimulate, c.Step, shape, nullptr);
        for (const CVector &pos : system.Locateds[1]->getPos())
            EXPECT_GT(pos.z, 0) << pos.z;
        EXPECT_EQ(system.Locateds[1]->getSize(), c.Kept);
        EXPECT_EQ(emitter->Draws, c.Kept);
    }
}

TEST(ParticleSystemStep, AKindThatPlacesAwayFromItsSourceKeepsWhatItPlacesBeforeTheCollisionPoint)
{
    // The fast particle of the test above, from 5 cm, emitting from a sphere of 1 m: a particle placed on the sphere is
    // kept when it lies before the plane it hit, also when the emitting particle was beyond it, regularly or when
    // triggered at the end of the step.
    for (const bool triggered : {false, true})
    {
        SCOPED_TRACE(triggered ? "triggered" : "regular");
        std::srand(7);
        CTestSystem system(3, 1024);
        system.addParticle(0, {0, 0, 0.05f}, {0, 0, -10});
        system.addParticle(2, CVector::Null);
        auto *zone = new CPSZonePlane;
        system.Locateds[2]->bind(zone);
        zone->attachTarget(system.Locateds[0]);
        auto *emitter = new CPSSphericalEmitter;
        system.Locateds[0]->bind(emitter);
        ASSERT_TRUE(emitter->setEmittedType(system.Locateds[1]));
        emitter->setEmitteeSpeed(0);
        if (triggered)
        {
            ASSERT_TRUE(emitter->setEmissionType(CPSEmitter::externEmit));
            emitter->setParticlesPerEmission(100);
            emitter->setEmitTrigger();
        }
        else
        {
            emitter->setEmitPeriod(0.001f);
            emitter->setParticlesPerEmission(10);
        }
        CParticleSystemShape shape;
        system.System.step(PSPassSimulate, 0.02f, shape, nullptr);
        // The sphere puts about 40 of the 100 triggered particles on the near side; of the 190 emitted regularly,
        // only 40 come from before the plane, and about 60 more of those from beyond it lie on the near side.
        EXPECT_GT(system.Locateds[1]->getSize(), triggered ? 20u : 40u);
        for (const CVector &pos : system.Locateds[1]->getPos())
            EXPECT_GE(pos.z, 0) << pos.z;
    }
}

TEST(ParticleSystemStep, EmissionsIntoALocatedOutsideTheSystemReachNoLocatedOfIt)
{
    // The located taken out keeps the index it had, which now names the located that followed it.
    CTestSystem system(3);
    const std::unique_ptr<CParticleSystemProcess> detached = system.System.detach(1);
    auto &outside = static_cast<CPSLocated &>(*detached);
    const CPSLocated &follower = *system.Locateds[2];
    auto *emitter = new CPSEmitterDirectionnal;
    system.Locateds[0]->bind(emitter);
    ASSERT_TRUE(emitter->setEmittedType(&outside));
    emitter->setEmitPeriod(0.01f);
    system.addParticle(0, {0, 0, 0});
    CParticleSystemShape shape;
    for (int k = 0; k < 5; ++k)
        system.System.step(PSPassSimulate, 0.05f, shape, nullptr);
    EXPECT_EQ(follower.getSize(), 0u);
    EXPECT_EQ(system.Locateds[0]->getSize(), 1u);
}

TEST(ParticleSystemStep, ALocatedThatEmitsOutsideTheSystemStillSteps)
{
    // The located outside was never in a system; the index it keeps is that of the first process.
    CTestSystem system(1);
    system.Locateds[0]->setInitialLife(0.1f);
    CPSLocated outside;
    auto *emitter = new CPSEmitterDirectionnal;
    system.Locateds[0]->bind(emitter);
    ASSERT_TRUE(emitter->setEmittedType(&outside));
    system.addParticle(0, {0, 0, 0});
    std::vector<uint32> order;
    system.System.getSortingByEmitterPrecedence(order);
    EXPECT_EQ(order, std::vector<uint32>{0});
    CParticleSystemShape shape;
    for (int k = 0; k < 5; ++k)
        system.System.step(PSPassSimulate, 0.05f, shape, nullptr);
    EXPECT_EQ(system.Locateds[0]->getSize(), 0u);
}

TEST(ParticleSystemStep, AParticleThatEndsItsLifeExactlyAtTheEndOfAStepEmitsOnDeath)
{
    // Eight steps of 0.125 s, each below the system's threshold and so taken whole, bring an age of 1 s to exactly 1.
    for (const bool withScheme : {false, true})
    {
        CTestSystem system(3, 8);
        CParticleSystemShape shape;
        CPSLocated &source = *system.Locateds[0];
        if (withScheme)
            source.setLifeScheme(std::make_unique<KVTEST::CTestScheme<float>>(1.f, false, 1.f, 1.f));
        else
            source.setInitialLife(1);
        system.Locateds[1]->setInitialLife(10);
        auto *emitter = new CPSEmitterOmni;
        source.bind(emitter);
        ASSERT_TRUE(emitter->setEmissionType(CPSEmitter::onDeath));
        ASSERT_TRUE(emitter->setEmittedType(system.Locateds[1]));
        // A particle takes its life from the scheme only when an emitting particle makes it.
        system.addParticle(2, CVector::Null);
        ASSERT_EQ(source.newElement(CVector::Null, CVector::Null, system.Locateds[2], 0, PSSystemBasis), 0);

        for (int step = 0; step < 7; ++step)
            system.System.step(PSPassSimulate, 0.125f, shape, nullptr);
        EXPECT_EQ(source.getSize(), 1u) << withScheme;
        system.System.step(PSPassSimulate, 0.125f, shape, nullptr);
        EXPECT_EQ(source.getSize(), 0u) << withScheme;
        EXPECT_EQ(system.Locateds[1]->getSize(), 1u) << withScheme;
    }
}

TEST(ParticleSystemStep, AParticleOfNoLifeEmitsOnceAndOnDeathWhetherALifeOrASchemeGivesItNone)
{
    // A source 1 m up emits one particle of no life every 0.1 s, whose emitter sends one particle on into located 1.
    const auto emittedOver = [](CPSEmitter::EmissionType type, bool withScheme)
    {
        CTestSystem system(3, 64);
        CParticleSystemShape shape;
        CPSLocated &brief = *system.Locateds[0];
        if (withScheme)
            brief.setLifeScheme(std::make_unique<KVTEST::CTestScheme<float>>(0.f));
        else
            brief.setInitialLife(0);
        system.Locateds[1]->setInitialLife(10);
        auto *emitter = new CPSEmitterOmni;
        brief.bind(emitter);
        EXPECT_TRUE(emitter->setEmissionType(type));
        EXPECT_TRUE(emitter->setEmittedType(system.Locateds[1]));

        system.Locateds[2]->setInitialLife(100);
        system.addParticle(2, {0, 0, 1});
        auto *feeder = new CPSEmitterOmni;
        system.Locateds[2]->bind(feeder);
        feeder->setEmitPeriod(0.1f);
        EXPECT_TRUE(feeder->setEmittedType(&brief));
        for (int step = 0; step < 10; ++step)
            system.System.step(PSPassSimulate, 0.1f, shape, nullptr);
        return system.Locateds[1]->getSize();
    };
    for (const CPSEmitter::EmissionType type : {CPSEmitter::onDeath, CPSEmitter::once})
    {
        const uint32 byScheme = emittedOver(type, true);
        EXPECT_GE(byScheme, 9u) << type;
        EXPECT_EQ(emittedOver(type, false), byScheme) << type;
    }
}

TEST(ParticleSystemStep, AParticleOfNoLifeDiesWhereItIsBornAndBouncesOnNothingWhetherALifeOrASchemeGivesItNone)
{
    // A source 5 cm above the plane z = 0 sends one particle of no life down at 10 m/s every 0.1 s; each would cross
    // the plane 5 ms into its first step. It dies at its birth: it neither bounces nor dies 1 m further down.
    for (const bool withScheme : {false, true})
    {
        CTestSystem system(5, 64);
        CParticleSystemShape shape;
        CPSLocated &brief = *system.Locateds[0];
        CPSLocated &deaths = *system.Locateds[1];
        CPSLocated &bounces = *system.Locateds[2];
        if (withScheme)
            brief.setLifeScheme(std::make_unique<KVTEST::CTestScheme<float>>(0.f));
        else
            brief.setInitialLife(0);
        deaths.setInitialLife(10);
        bounces.setInitialLife(10);
        auto *onDeath = new CPSEmitterDirectionnal;
        brief.bind(onDeath);
        onDeath->setEmitteeSpeed(0);
        ASSERT_TRUE(onDeath->setEmissionType(CPSEmitter::onDeath));
        ASSERT_TRUE(onDeath->setEmittedType(&deaths));
        auto *onBounce = new CPSEmitterOmni;
        brief.bind(onBounce);
        ASSERT_TRUE(onBounce->setEmissionType(CPSEmitter::onBounce));
        ASSERT_TRUE(onBounce->setEmittedType(&bounces));

        system.Locateds[3]->setInitialLife(100);
        system.addParticle(3, {0, 0, 0.05f});
        auto *feeder = new CPSEmitterDirectionnal;
        system.Locateds[3]->bind(feeder);
        feeder->setDirection({0, 0, -1});
        feeder->setEmitteeSpeed(10);
        feeder->setEmitPeriod(0.1f);
        feeder->enableConsistenEmission(false);
        ASSERT_TRUE(feeder->setEmittedType(&brief));
        system.addParticle(4, CVector::Null);
        auto *ground = new CPSZonePlane;
        system.Locateds[4]->bind(ground);
        ground->attachTarget(&brief);

        for (int step = 0; step < 4; ++step)
            system.System.step(PSPassSimulate, 0.1f, shape, nullptr);
        ASSERT_GE(deaths.getSize(), 2u) << withScheme;
        for (uint32 k = 0; k < deaths.getSize(); ++k)
            EXPECT_NEAR(deaths.getPos()[k].z, 0.05f, 1e-3f) << withScheme << " death " << k;
        EXPECT_EQ(bounces.getSize(), 0u) << withScheme;
    }
}

TEST(ParticleSystemStep, WhatAParticleEmitsAsItDiesSeesItAtTheEndOfItsLife)
{
    // A source sends a particle into located 1 every 0.03 s; each emits on its death into located 2, whose life
    // scheme notes the emitter's age that it is given. A particle that dies during a step is put back where it died,
    // at the end of its life, whether it lived for no time, for less than a step or for several.
    struct CAgeProbe : KVTEST::CTestScheme<float>
    {
        CAgeProbe() : CTestScheme<float>(10.f, false, 10.f, 10.f) {}
        float get(const CPSEmitterSnapshot &emitter) const override
        {
            Ages.push_back(emitter.Life);
            return Value;
        }
        mutable std::vector<float> Ages;
    };
    for (const float life : {0.f, 0.01f, 0.5f})
    {
        CTestSystem system(3, 64);
        CParticleSystemShape shape;
        CPSLocated &brief = *system.Locateds[1];
        brief.setInitialLife(life);
        auto probe = std::make_unique<CAgeProbe>();
        const CAgeProbe &ages = *probe;
        system.Locateds[2]->setLifeScheme(std::move(probe));
        auto *onDeath = new CPSEmitterOmni;
        brief.bind(onDeath);
        ASSERT_TRUE(onDeath->setEmissionType(CPSEmitter::onDeath));
        ASSERT_TRUE(onDeath->setEmittedType(system.Locateds[2]));
        system.Locateds[0]->setInitialLife(100);
        system.addParticle(0, CVector::Null);
        auto *feeder = new CPSEmitterOmni;
        system.Locateds[0]->bind(feeder);
        feeder->setEmitPeriod(0.03f);
        ASSERT_TRUE(feeder->setEmittedType(&brief));

        for (int step = 0; step < 10; ++step)
            system.System.step(PSPassSimulate, 0.1f, shape, nullptr);
        ASSERT_GE(ages.Ages.size(), 10u) << life;
        for (const float age : ages.Ages)
            EXPECT_NEAR(age, 1.f, 1e-3f) << "life " << life;
    }
}

TEST(ParticleSystemStep, AParticleThatBouncesAndThenDiesInAStepOfSlowedTimeStillEmitsAsItDies)
{
    // Frames of 0.2 s simulated as one step of 0.1 s, with lives counted in real time: a particle of 0.9 s falling at
    // 1 m/s meets the plane z = -0.42 in its fifth step, alive, and dies later in that step. Its emitter on death
    // sends one particle into located 0, as it does where simulated and real time agree.
    for (const bool realTimeForLife : {false, true})
    {
        CTestSystem system(3, 16);
        CParticleSystemShape shape;
        system.System.setTimeThreshold(0.1f);
        system.System.setMaxIntegrationSteps(1);
        system.System.setCanSlowDown(true);
        system.System.setKeepRealTimeForLife(realTimeForLife);
        CPSLocated &faller = *system.Locateds[1];
        faller.setInitialLife(realTimeForLife ? 0.9f : 0.45f);
        auto *onDeath = new CPSEmitterOmni;
        faller.bind(onDeath);
        ASSERT_TRUE(onDeath->setEmissionType(CPSEmitter::onDeath));
        ASSERT_TRUE(onDeath->setEmittedType(system.Locateds[0]));
        system.Locateds[0]->setInitialLife(100);
        system.addParticle(2, {0, 0, -0.42f});
        auto *ground = new CPSZonePlane;
        system.Locateds[2]->bind(ground);
        ground->attachTarget(&faller);
        system.addParticle(1, CVector::Null, {0, 0, -1});

        for (int step = 0; step < 5; ++step)
            system.System.step(PSPassSimulate, 0.2f, shape, nullptr);
        EXPECT_EQ(faller.getSize(), 0u) << realTimeForLife;
        EXPECT_EQ(system.Locateds[0]->getSize(), 1u) << realTimeForLife;
    }
}

TEST(ParticleSystemStep, AParticleOfALifeBelowZeroOrNotANumberDiesAsOneOfNoLife)
{
    // A source emits one particle into located 1 every 0.1 s for 1 s, then stops: by then every particle of a life
    // that cannot be lived must have died, whether the life comes from the located or from a scheme. 1e-40 s is too
    // short for its inverse to be a float.
    const float lives[] = {-1.f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                           1e-40f};
    for (const float life : lives)
    {
        for (const bool withScheme : {false, true})
        {
            CTestSystem system(2, 64);
            CParticleSystemShape shape;
            CPSLocated &brief = *system.Locateds[1];
            if (withScheme)
                brief.setLifeScheme(std::make_unique<KVTEST::CTestScheme<float>>(life, false, life, life));
            else
            {
                brief.setInitialLife(life);
                EXPECT_EQ(brief.getInitialLife(), 0.f) << life;
            }
            system.Locateds[0]->setInitialLife(100);
            system.addParticle(0, CVector::Null);
            auto *feeder = new CPSEmitterOmni;
            system.Locateds[0]->bind(feeder);
            feeder->setEmitPeriod(0.1f);
            ASSERT_TRUE(feeder->setEmittedType(&brief));
            for (int step = 0; step < 10; ++step)
                system.System.step(PSPassSimulate, 0.1f, shape, nullptr);
            feeder->setActive(false);
            system.System.step(PSPassSimulate, 0.1f, shape, nullptr);
            EXPECT_EQ(brief.getSize(), 0u) << life << (withScheme ? " by a scheme" : "");
        }
    }
}

TEST(ParticleSystemStep, AParticleThatLastedForeverStartsItsLifeWhenItsLocatedIsGivenOne)
{
    // A particle 5 s old, moving along x at 1 m/s, whose located is then given a life of 2 s, by a constant or by a
    // scheme: it lives on from where it is, as a life now begins for it, and is not taken back to the place of a
    // death long past.
    for (const bool withScheme : {false, true})
    {
        CTestSystem system(1, 4);
        CParticleSystemShape shape;
        CPSLocated &located = *system.Locateds[0];
        system.addParticle(0, CVector::Null, {1, 0, 0});
        for (int step = 0; step < 100; ++step)
            system.System.step(PSPassSimulate, 0.05f, shape, nullptr);
        ASSERT_NEAR(located.getPos()[0].x, 5, 1e-3);
        if (withScheme)
            located.setLifeScheme(std::make_unique<KVTEST::CTestScheme<float>>(2.f, false, 2.f, 2.f));
        else
            located.setInitialLife(2);
        system.System.step(PSPassSimulate, 0.05f, shape, nullptr);
        ASSERT_EQ(located.getSize(), 1u) << withScheme;
        EXPECT_NEAR(located.getPos()[0].x, 5.05, 1e-3) << withScheme;
        EXPECT_LT(located.getTime()[0], 0.1f) << withScheme;
    }
}

TEST(ParticleSystemStep, AParticleThatASchemeGivesNoMassTakesItsLocatedsMass)
{
    // A fluid friction slows the particles by their inverse mass, so that a mass of 0 would send them nowhere.
    const float masses[] = {0.f, -1.f, std::numeric_limits<float>::quiet_NaN()};
    for (const float mass : masses)
    {
        CTestSystem system(2, 16);
        CParticleSystemShape shape;
        CPSLocated &drops = *system.Locateds[1];
        drops.setInitialLife(10);
        drops.setInitialMass(2);
        drops.setMassScheme(std::make_unique<KVTEST::CTestScheme<float>>(mass, false, mass, mass));
        system.addParticle(0, CVector::Null);
        auto *emitter = new CPSEmitterOmni;
        system.Locateds[0]->bind(emitter);
        ASSERT_TRUE(emitter->setEmissionType(CPSEmitter::once));
        ASSERT_TRUE(emitter->setEmittedType(&drops));
        auto *friction = new CPSFluidFriction;
        system.Locateds[0]->bind(friction);
        friction->attachTarget(&drops);
        for (int step = 0; step < 5; ++step)
            system.System.step(PSPassSimulate, 0.05f, shape, nullptr);
        ASSERT_EQ(drops.getSize(), 1u) << mass;
        EXPECT_EQ(drops.getInvMass()[0], 0.5f) << mass;
        const CVector position = drops.getPos()[0];
        EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z)) << mass;
    }
}

TEST(ParticleSystemStep, AnEmitterOnBounceOrTriggerStopsAtItsLimit)
{
    // A ball that lasts forever bounces without end on the plane z = 0 under gravity, or has its emitter triggered in
    // every step: with a limit of 3, the system that its bypass of the step limit lets run must still end.
    for (const CPSEmitter::EmissionType type : {CPSEmitter::onBounce, CPSEmitter::externEmit})
    {
        CTestSystem system(3, 64);
        system.addParticle(0, CVector::Null);
        auto *floor = new CPSZonePlane;
        system.Locateds[0]->bind(floor);
        floor->setBounceFactor(1);
        floor->attachTarget(system.Locateds[1]);
        auto *gravity = new CPSGravity;
        system.Locateds[0]->bind(gravity);
        gravity->attachTarget(system.Locateds[1]);

        system.addParticle(1, {0, 0, 1});
        auto *emitter = new CPSEmitterOmni;
        system.Locateds[1]->bind(emitter);
        EXPECT_TRUE(emitter->setEmittedType(system.Locateds[2]));
        EXPECT_TRUE(emitter->setEmissionType(type));
        EXPECT_TRUE(emitter->setMaxEmissionCount(3));
        system.Locateds[2]->setInitialLife(100);
        system.System.setBypassMaxNumIntegrationSteps(true);
        ASSERT_TRUE(system.System.getBypassMaxNumIntegrationSteps()) << CPSEmitter::toString(type);

        CParticleSystemShape shape;
        for (int step = 0; step < 500; ++step)
        {
            if (type == CPSEmitter::externEmit)
                emitter->setEmitTrigger();
            system.System.step(PSPassSimulate, 0.02f, shape, nullptr);
        }
        EXPECT_LT(system.Locateds[1]->getPos()[0].z, 1.5f) << "the ball stays over the plane";
        EXPECT_EQ(system.Locateds[2]->getSize(), 3u) << CPSEmitter::toString(type);
    }
}
