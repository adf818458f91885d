/*
 * Runs particle emitters through simulation steps and compares the spawns they queue, the
 * particles they create at once and the bytes they store with worked-out results. In most tests an
 * emitter bound to located 0 emits into located 1. During a CSimulationStep, regular and triggered
 * emissions become spawn requests there, while births and deaths create particles directly. The
 * emitter keeps a phase for each particle of its owner, and a counter when it has a limit, and
 * both carry over between steps. The record tests leave the simulation aside and build serialized
 * emitters byte by byte, in several versions.
 */
#include "ps_fixture.h"
#include "support/bytes.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/makers/makers_int.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace KV3D;
using KVMISC::CVector;
using KVTEST::CBytes;
using KVTEST::CSimulationStep;
using KVTEST::CTestScheme;
using KVTEST::CTestSystem;

namespace
{

/// A directional emitter of speed 1 along z on located 0, with one particle, into located 1.
struct CEmitterScene
{
    // The particle is added before the emitter is bound, so binding has to give the emitter a
    // phase for a particle that already exists. The system's located owns the emitter from bind()
    // on, and the raw pointer is good for as long as it stays bound.
    explicit CEmitterScene(uint32 emittedMaxSize = 256) : System(2, 256)
    {
        System.Locateds[1]->resize(emittedMaxSize);
        System.addParticle(0, {0, 0, 0}, {1, 0, 0});
        System.Locateds[0]->bind(emitter);
        EXPECT_TRUE(emitter->setEmittedType(System.Locateds[1]));
        emitter->setEmitPeriod(0.1f);
    }

    /// One step of `dt` seconds: the times since emission of the spawns it queued.
    std::vector<float> step(float dt)
    {
        // The requests are read while the step object is alive. The phases are kept in the
        // emitter, so successive calls continue one another.
        const CSimulationStep step(System, dt);
        emitter->computeSpawns(0);
        std::vector<float> times;
        for (const CPSSpawnRequest &request : CSimulationStep::spawns(*System.Locateds[1]))
            times.push_back(request.TimeSinceEmission);
        return times;
    }

    float phase() const { return emitter->getPhases()[0]; }

    CTestSystem System;
    CPSEmitterDirectionnal *emitter = new CPSEmitterDirectionnal;
};

void expectTimes(const std::vector<float> &actual, const std::vector<float> &expected)
{
    // A failure here leaves this helper but not the calling test, and it keeps the loop from
    // reading past the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t k = 0; k < actual.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-5f) << k;
}

} // namespace

TEST(RegularEmission, SchedulesBackDatedEmissionsWithinOneStep)
{
    {
        SCOPED_TRACE("0.35 s at a period of 0.1 s, consistent");
        CEmitterScene scene;
        // The phase grows from 0 to 0.35, which holds three whole periods and a rest of 0.05. The
        // rest is the time since the latest emission, and each earlier one lies a period further
        // back.
        expectTimes(scene.step(0.35f), {0.05f, 0.15f, 0.25f});
        EXPECT_NEAR(scene.phase(), 0.05f, 1e-5f);
    }
    {
        SCOPED_TRACE("the same, one emission a step");
        CEmitterScene scene;
        scene.emitter->enableConsistenEmission(false);
        // One of the three due emissions is made, at the end of the step, yet the phase drops to
        // the same rest of 0.05: the other two are not made up later.
        expectTimes(scene.step(0.35f), {0});
        EXPECT_NEAR(scene.phase(), 0.05f, 1e-5f);
    }
    {
        SCOPED_TRACE("a phase left at 1 is clamped to one step and one period");
        CEmitterScene scene;
        // 1 + 0.05 is cut to 0.1 + 0.05 = 0.15, which is one period and a rest of 0.05. Without
        // the clamp ten emissions would be due.
        scene.emitter->getPhases()[0] = 1;
        expectTimes(scene.step(0.05f), {0.05f});
        EXPECT_NEAR(scene.phase(), 0.05f, 1e-5f);
    }
    {
        SCOPED_TRACE("every other step at half the period");
        CEmitterScene scene;
        for (const size_t expected : {0u, 1u, 0u, 1u})
            EXPECT_EQ(scene.step(0.05f).size(), expected);
    }
}

TEST(RegularEmission, WaitsForItsDelayThenEmitsEveryPeriod)
{
    CEmitterScene scene;
    scene.emitter->setEmitPeriod(0.5f);
    scene.emitter->setStartDelay(1);
    // The phase runs through 0.5, 1 and 1.5: the first emission falls due at the delay plus one
    // period, not at the delay. Each emission then takes the phase back by a period to 1, where it
    // ends.
    for (const size_t expected : {0u, 0u, 1u, 1u, 1u})
        EXPECT_EQ(scene.step(0.5f).size(), expected);
    EXPECT_NEAR(scene.phase(), 1, 1e-5f);
}

TEST(RegularEmission, CountsEveryDueEmissionUpToItsLimit)
{
    CEmitterScene scene;
    scene.emitter->setEmitPeriod(0.01f);
    ASSERT_TRUE(scene.emitter->setMaxEmissionCount(250));
    // Two seconds hold 200 periods. The next second holds 100, of which the limit of 250 leaves
    // 50.
    EXPECT_EQ(scene.step(2).size(), 200u);
    EXPECT_EQ(scene.emitter->getEmissionCounts()[0], 200);
    EXPECT_EQ(scene.step(1).size(), 50u);
    EXPECT_EQ(scene.emitter->getEmissionCounts()[0], 250);
    EXPECT_TRUE(scene.step(1).empty());
}

TEST(RegularEmission, UsesAtMostAsManyBackDatedPositionsAsTheEmittedLocatedHolds)
{
    CEmitterScene scene(2);
    scene.emitter->setEmitPeriod(0.1f);
    ASSERT_TRUE(scene.emitter->setMaxEmissionCount(10));
    // Of the three due emissions the two latest find room. The counter still goes up by three, so
    // those without room use up the limit as well.
    expectTimes(scene.step(0.35f), {0.05f, 0.15f});
    EXPECT_EQ(scene.emitter->getEmissionCounts()[0], 3);
}

TEST(RegularEmission, FillsThePendingListsRoomFromEarlierEmissionsWhenTheLatestAreDropped)
{
    // Particle 0 leaves room for one spawn; particle 1 died 0.2 s before the end of the step, so that only its
    // earliest emission (0.25 s before the end) is still taken.
    CEmitterScene scene(4);
    scene.System.Locateds[0]->setInitialLife(1);
    scene.System.addParticle(0, {0, 0, 0}, {1, 0, 0});
    // Ages are those at the end of the step. Particle 1 was 1.2 - 0.25 = 0.95 old at its earliest
    // emission and 1.05 at the next, past its life of 1. Particle 0 has taken three of the four
    // places by then.
    scene.System.Locateds[0]->getTime()[0] = 0.35f;
    scene.System.Locateds[0]->getTime()[1] = 1.2f;
    expectTimes(scene.step(0.35f), {0.05f, 0.15f, 0.25f, 0.25f});
}

TEST(RegularEmission, PlacesOnlyTheEmissionsMadeWhileTheParticleLived)
{
    // Eight emissions are due in the step from each particle, 0 to 0.4375 s before its end. Particle 1 died 0.25 s
    // before the end and lived for the three earliest; particle 2 died before the step and lived for none. Those it
    // did not live for are not even drawn, however many are due.
    CTestSystem system(2, 256);
    CPSLocated &owner = *system.Locateds[0];
    owner.setInitialLife(1);
    for (const float age : {0.5f, 1.25f, 2.f})
        owner.getTime()[system.addParticle(0, {0, 0, 0}, {1, 0, 0})] = age;
    auto *emitter = new KVTEST::CCountingEmitter;
    owner.bind(emitter);
    ASSERT_TRUE(emitter->setEmittedType(system.Locateds[1]));
    // One sixteenth is exact in binary, so 0.5 s is exactly eight periods with no rest. Particle 1
    // was therefore exactly 1 old at 0.25 s before the end, which already counts as dead.
    emitter->setEmitPeriod(0.0625f);

    const CSimulationStep step(system, 0.5f);
    emitter->computeSpawns(0);
    std::vector<float> times;
    for (const CPSSpawnRequest &request : CSimulationStep::spawns(*system.Locateds[1]))
        times.push_back(request.TimeSinceEmission);
    expectTimes(times, {0, 0.0625f, 0.125f, 0.1875f, 0.25f, 0.3125f, 0.375f, 0.4375f, 0.3125f, 0.375f, 0.4375f});
    // Eight draws for the living particle, three for the one that died during the step and none
    // for the last.
    EXPECT_EQ(emitter->Draws, 11u);
}

TEST(RegularEmission, FillsALocatedOfTheLargestCapacity)
{
    // The capacity bounds the number of spawns, and one just below PSMaxArraySize must give the
    // same three emissions as a small one.
    CEmitterScene scene(PSMaxArraySize - 1);
    EXPECT_EQ(scene.step(0.35f).size(), 3u);
}

TEST(RegularEmission, ReplacesZeroPeriodsOnlyUnderTheThreshold)
{
    const struct
    {
        bool Threshold;
        bool Scheme;
        bool OwnTable;
        size_t Spawns;
    } cases[] = {
        // 0.05 s at 1/75 s: three emissions.
        {true, false, false, 3},  {true, true, false, 3}, {true, true, true, 3},
        {false, false, false, 1}, {false, true, true, 1},
    };
    for (const auto &[threshold, useScheme, ownTable, spawns] : cases)
    {
        SCOPED_TRACE(testing::Message() << threshold << useScheme << ownTable);
        CEmitterScene scene;
        scene.System.System.setEmitThreshold(threshold);
        scene.emitter->setEmitPeriod(0);
        CTestScheme<float> *scheme = nullptr;
        if (useScheme)
        {
            auto owned = std::make_unique<CTestScheme<float>>(0.f, false, -1.f, 1.f);
            if (ownTable)
                owned->OwnTable.assign(1, 0.f);
            // The raw pointer stays valid after the move, since the emitter then holds the same
            // object.
            scheme = owned.get();
            scene.emitter->setEmitPeriodScheme(std::move(owned));
        }
        // Without the threshold a period of zero stands and gives one emission a step, whatever
        // the length of the step.
        EXPECT_EQ(scene.step(0.05f).size(), spawns);
        if (scheme && ownTable)
        {
            // The period put in place of the zero must not be written into the scheme's own table,
            // or the scheme would no longer hold the value it was given.
            EXPECT_EQ(scheme->OwnTable[0], 0.f);
        }
    }
}

TEST(RegularEmission, SpawnsAboutTheSameCountWhateverTheStep)
{
    // Each pair covers 1.05 s, or 10.5 periods. The tolerance of 1.5 leaves room for the half
    // period and for an emission that rounding moves over a step's end.
    for (const auto &[dt, steps] : {std::pair{0.01f, 105}, std::pair{0.05f, 21}, std::pair{0.15f, 7}})
    {
        CEmitterScene scene;
        size_t total = 0;
        for (int k = 0; k < steps; ++k)
            total += scene.step(dt).size();
        EXPECT_NEAR(double(total), 10.5, 1.5) << dt;
    }
    CEmitterScene scene;
    scene.emitter->enableConsistenEmission(false);
    size_t total = 0;
    for (int k = 0; k < 7; ++k)
        total += scene.step(0.15f).size();
    // Each step is longer than a period, so at least one emission is due in it and just one is
    // made: seven, against about ten in the consistent case.
    EXPECT_EQ(total, 7u);
}

TEST(RegularEmission, AbsurdSettingsCostBoundedWork)
{
    CEmitterScene scene(64);
    // 0.02 / 1e-30 makes 2e28 emissions due, far more than 32 bits can count, before multiplying
    // by the particles per emission. The 64 places must bound the work, and the phase must not end
    // as infinity or NaN.
    scene.emitter->setEmitPeriod(1e-30f);
    scene.emitter->setParticlesPerEmission(4294967295u);
    EXPECT_EQ(scene.step(0.02f).size(), 64u);
    EXPECT_TRUE(std::isfinite(scene.phase()));
}

TEST(Emitter, SpawnsAtMostWhatTheEmittedLocatedHoldsWhateverTheType)
{
    {
        SCOPED_TRACE("trigger");
        CEmitterScene scene(64);
        scene.emitter->setParticlesPerEmission(4294967295u);
        const CSimulationStep step(scene.System, 0.02f);
        // This raises a flag; the emission itself is made by updateEmitTrigger().
        scene.emitter->setEmitTrigger();
        scene.emitter->updateEmitTrigger();
        EXPECT_EQ(CSimulationStep::spawns(*scene.System.Locateds[1]).size(), 64u);
    }
    {
        SCOPED_TRACE("death, outside the loop");
        CEmitterScene scene(64);
        scene.emitter->setEmissionType(CPSEmitter::onDeath);
        scene.emitter->setParticlesPerEmission(4294967295u);
        // With no step running, the spawns become particles of the emitted located straight away,
        // under the same bound of 64.
        scene.System.Locateds[0]->deleteElement(0);
        EXPECT_EQ(scene.System.Locateds[1]->getSize(), 64u);
    }
}

TEST(Emitter, SpawnsAlongItsDirectionWithTheInheritedSpeed)
{
    CEmitterScene scene;
    scene.emitter->setSpeedInheritanceFactor(0.5f);
    const CSimulationStep step(scene.System, 0.1f);
    scene.emitter->setEmitTrigger();
    scene.emitter->updateEmitTrigger();
    const auto &spawns = CSimulationStep::spawns(*scene.System.Locateds[1]);
    ASSERT_EQ(spawns.size(), 1u);
    // Half the particle's speed of (1, 0, 0) is added to the emitter's own speed of 1 along z.
    EXPECT_EQ(spawns[0].Speed, CVector(0.5f, 0, 1));
    EXPECT_EQ(spawns[0].SpeedMatrixMode, PSSystemBasis);
    EXPECT_FALSE(scene.emitter->getEmitTrigger());
}

TEST(Emitter, EmitsInTheSpeedBasisOfTheEmittingParticle)
{
    CEmitterScene scene;
    scene.emitter->setEmitInSpeedBasis(true);
    const CSimulationStep step(scene.System, 0.1f);
    scene.emitter->setEmitTrigger();
    scene.emitter->updateEmitTrigger();
    const auto &spawns = CSimulationStep::spawns(*scene.System.Locateds[1]);
    ASSERT_EQ(spawns.size(), 1u);
    // The particle moves along x, so the emitter's z direction is turned onto x and the spawn
    // flies the way its emitting particle does.
    EXPECT_NEAR(spawns[0].Speed.x, 1, 1e-6f);
    EXPECT_NEAR(spawns[0].Speed.y, 0, 1e-6f);
    EXPECT_NEAR(spawns[0].Speed.z, 0, 1e-6f);
}

TEST(Emitter, DrawsNoneOfAnEmissionThatTheEmittedLocatedWouldDropWhole)
{
    // Triggered, particle 0 emits a hundred particles at the end of a step in which it died, particle 1 from beyond
    // the point where it collided: the emitted located would drop every one, and none is drawn.
    CTestSystem system(2, 256);
    CPSLocated &owner = *system.Locateds[0];
    owner.setInitialLife(1);
    system.addParticle(0, {0, 0, 0});
    // Half a second old, moving down 2 in the step, it met a plane at z = 0 half way.
    system.addParticle(0, {0, 0, -1}, {0, 0, -20});
    owner.getTime()[0] = 1.5f;
    owner.getTime()[1] = 0.5f;
    auto *emitter = new KVTEST::CCountingEmitter;
    owner.bind(emitter);
    ASSERT_TRUE(emitter->setEmittedType(system.Locateds[1]));
    emitter->setParticlesPerEmission(100);
    emitter->setEmitTrigger();
    // The collision records belong to the class, not to one located, so they are asked for before
    // the step and given back at the end of the test. In between, resetCollisions(2) prepares a
    // record for each of the two particles before the hit is entered.
    owner.queryCollisionInfo();
    const CSimulationStep step(system, 0.1f);
    owner.resetCollisions(2);
    CPSCollisionRecord hit;
    // The path of the step is 20 x 0.1 = 2, from z = 1 to z = -1, so a hit after a distance of 1
    // comes before the end of the step, where the trigger emits.
    hit.Distance = 1;
    hit.NewPosition = {0, 0, 0.01f};
    CPSLocated::_Collisions[1].update(hit);
    emitter->updateEmitTrigger();
    EXPECT_TRUE(CSimulationStep::spawns(*system.Locateds[1]).empty());
    EXPECT_EQ(emitter->Draws, 0u);
    owner.releaseCollisionInfo();
}

TEST(Emitter, DropsATriggerWithoutEmittedType)
{
    CEmitterScene scene;
    ASSERT_TRUE(scene.emitter->setEmittedType(nullptr));
    scene.emitter->setEmitTrigger();
    const CSimulationStep step(scene.System, 0.1f);
    scene.emitter->updateEmitTrigger();
    EXPECT_FALSE(scene.emitter->getEmitTrigger());
    ASSERT_TRUE(scene.emitter->setEmittedType(scene.System.Locateds[1]));
    // The first update used up the trigger, so an emitted type set afterwards does not receive a
    // late emission.
    scene.emitter->updateEmitTrigger();
    EXPECT_TRUE(CSimulationStep::spawns(*scene.System.Locateds[1]).empty());
}

TEST(Emitter, RefusesALoopOfEmittedTypes)
{
    CEmitterScene scene;
    auto *back = new CPSEmitterOmni;
    scene.System.Locateds[1]->bind(back);
    // Located 0 already emits into located 1, and the way back would close the circle. The refusal
    // leaves this emitter without an emitted type and the first one as it was.
    EXPECT_FALSE(back->setEmittedType(scene.System.Locateds[0]));
    EXPECT_EQ(back->getEmittedType(), nullptr);
    EXPECT_FALSE(scene.emitter->checkLoop());
    EXPECT_FALSE(scene.System.System.hasEmissionLoop());
}

TEST(Emitter, KeepsOnePhaseAndCounterForEachParticle)
{
    CEmitterScene scene;
    scene.System.addParticle(0, {1, 0, 0});
    scene.System.addParticle(0, {2, 0, 0});
    // The limit is set once the particles exist, so it has to create a counter for each of the
    // three and not just for those born later.
    ASSERT_TRUE(scene.emitter->setMaxEmissionCount(5));
    EXPECT_EQ(scene.emitter->getEmissionCounts().getSize(), 3u);
    scene.emitter->getPhases()[2] = 0.75f;
    scene.System.Locateds[0]->deleteElement(1);
    EXPECT_EQ(scene.emitter->getPhases().getSize(), 2u);
    // The phase of the old particle 2 must follow it to index 1, or the particle would go on with
    // another one's timing.
    EXPECT_EQ(scene.emitter->getPhases()[1], 0.75f);
    EXPECT_EQ(scene.emitter->getEmissionCounts().getSize(), 2u);
}

TEST(Emitter, EmitsOnDeathOutsideTheLoopAtOnce)
{
    CEmitterScene scene;
    scene.emitter->setEmissionType(CPSEmitter::onDeath);
    scene.emitter->setParticlesPerEmission(3);
    scene.System.Locateds[0]->deleteElement(0);
    EXPECT_EQ(scene.System.Locateds[1]->getSize(), 3u);
    // The dead particle's speed along x does not show, because no inheritance factor is set.
    EXPECT_EQ(scene.System.Locateds[1]->getSpeed()[0], CVector(0, 0, 1));
}

TEST(Emitter, EmitsOnDeathInsideTheLoopAtOnceMoreThanTheStepHasSpawnPositionsFor)
{
    CEmitterScene scene(8192);
    scene.emitter->setEmissionType(CPSEmitter::onDeath);
    scene.emitter->setParticlesPerEmission(5000);
    const CSimulationStep step(scene.System, 0.1f);
    // A death during the step is served at once too, so the particles are in the emitted located
    // without any pass over the pending spawns.
    scene.System.Locateds[0]->deleteElement(0);
    const CPSLocated &emitted = *scene.System.Locateds[1];
    ASSERT_EQ(emitted.getSize(), 5000u);
    // The last particle must also stand where the parent died, at the origin, although its index
    // lies past the spawn positions of the step.
    EXPECT_EQ(emitted.getPos()[4999], CVector::Null);
}

TEST(Emitter, EmitsAtOnceIntoItsOwnLocatedOutsideASystemNoMore)
{
    // A system refuses such a loop; a located outside one holds it until it is attached.
    {
        SCOPED_TRACE("once, at birth");
        CPSLocated located;
        located.resize(100);
        auto *emitter = new CPSEmitterOmni;
        located.bind(emitter);
        ASSERT_TRUE(emitter->setEmissionType(CPSEmitter::once));
        ASSERT_TRUE(emitter->setEmittedType(&located));
        // The last argument asks for the emission at birth. Served here, it would add a second
        // particle to the located that is still creating the first.
        located.newElement({0, 0, 0}, {}, nullptr, 0, PSSystemBasis, true);
        EXPECT_EQ(located.getSize(), 1u);
        EXPECT_EQ(located.getPos().getSize(), 1u);
    }
    {
        SCOPED_TRACE("on death, while shrinking");
        CPSLocated located;
        located.resize(8);
        auto *emitter = new CPSEmitterOmni;
        located.bind(emitter);
        ASSERT_TRUE(emitter->setEmissionType(CPSEmitter::onDeath));
        ASSERT_TRUE(emitter->setEmittedType(&located));
        for (int k = 0; k < 3; ++k)
            located.newElement({0, 0, 0}, {}, nullptr, 0, PSSystemBasis);
        // Shrinking from three to one removes two particles, and each death asks for an emission
        // into the very located being shrunk. A birth there would push the count and the arrays
        // past the new size.
        located.resize(1);
        EXPECT_EQ(located.getSize(), 1u);
        EXPECT_EQ(located.getPos().getSize(), 1u);
        EXPECT_EQ(emitter->getPhases().getSize(), 1u);
    }
    {
        SCOPED_TRACE("on death, one particle removed");
        CPSLocated located;
        located.resize(8);
        auto *emitter = new CPSEmitterOmni;
        located.bind(emitter);
        ASSERT_TRUE(emitter->setEmissionType(CPSEmitter::onDeath));
        ASSERT_TRUE(emitter->setEmittedType(&located));
        // Of the same priority and bound later, so told of the death first.
        auto *second = new CPSEmitterOmni;
        located.bind(second);
        for (int k = 0; k < 3; ++k)
            located.newElement({float(k), 0, 0}, {}, nullptr, 0, PSSystemBasis);
        // The x coordinate is copied into the phase as a label, so that after the removal each
        // phase can be matched with its particle. A birth in the middle of the removal would put
        // the two out of step.
        for (uint32 k = 0; k < 3; ++k)
            second->getPhases()[k] = located.getPos()[k].x;
        located.deleteElement(0);
        ASSERT_EQ(located.getSize(), 2u);
        ASSERT_EQ(second->getPhases().getSize(), 2u);
        for (uint32 k = 0; k < 2; ++k)
            EXPECT_EQ(second->getPhases()[k], located.getPos()[k].x) << k;
    }
}

TEST(Emitter, BoundToALocatedWithParticlesKeepsOneSchemeValueForEach)
{
    CTestSystem system(2);
    for (float x : {1.f, 2.f, 3.f})
        system.addParticle(0, {x, 0, 0});
    auto *emitter = new CPSEmitterDirectionnal;
    system.Locateds[1]->bind(emitter);
    ASSERT_TRUE(emitter->setMaxEmissionCount(5));
    // The schemes are set while the emitter has no owner, so their entries must be made when it is
    // bound to located 0 and its three particles. unbind() gives up the ownership, and release()
    // passes it on to bind().
    std::unique_ptr<CPSLocatedBindable> unbound = system.Locateds[1]->unbind(0);
    auto *period = new CTestScheme<float>(0.1f, true);
    emitter->setEmitPeriodScheme(std::unique_ptr<CPSAttribMaker<float>>(period));
    auto *perEmission = new CTestScheme<uint32>(1, true);
    emitter->setParticlesPerEmissionScheme(std::unique_ptr<CPSAttribMaker<uint32>>(perEmission));
    ASSERT_TRUE(system.Locateds[0]->bind(unbound.release()));
    EXPECT_EQ(emitter->getPhases().getSize(), 3u);
    EXPECT_EQ(emitter->getEmissionCounts().getSize(), 3u);
    EXPECT_EQ(period->Entries.size(), 3u);
    EXPECT_EQ(perEmission->Entries.size(), 3u);
}

TEST(Emitter, EmitsOnceForAParticleCreatedAtOnce)
{
    CTestSystem system(2);
    auto *emitter = new CPSEmitterDirectionnal;
    system.Locateds[0]->bind(emitter);
    ASSERT_TRUE(emitter->setEmissionType(CPSEmitter::once));
    ASSERT_TRUE(emitter->setEmittedType(system.Locateds[1]));
    emitter->setParticlesPerEmission(2);
    // Once the system has run: before, its first step makes the particle emit.
    system.System.setSystemDate(1);
    // The new particle is not counted yet when its emitters are told, but it stands at its index.
    system.Locateds[0]->newElement({1, 2, 3}, {}, nullptr, 0, PSSystemBasis, true);
    ASSERT_EQ(system.Locateds[1]->getSize(), 2u);
    EXPECT_EQ(system.Locateds[1]->getPos()[0], CVector(1, 2, 3));
    // With the last argument false the birth emits nothing, so the count stays at two.
    system.Locateds[0]->newElement({4, 5, 6}, {}, nullptr, 0, PSSystemBasis, false);
    EXPECT_EQ(system.Locateds[1]->getSize(), 2u);

    // A scheme is asked for the count of the particle being created.
    emitter->setParticlesPerEmissionScheme(std::make_unique<CPSUIntBlender>(3, 3));
    system.Locateds[0]->newElement({7, 8, 9}, {}, nullptr, 0, PSSystemBasis, true);
    // Both ends of the blender are 3, so it gives 3 for any input, and 2 + 3 = 5.
    EXPECT_EQ(system.Locateds[1]->getSize(), 5u);
}

TEST(Emitter, EmitsOnceForAParticleCreatedAtOnceBeforeTheFirstStep)
{
    // The first step makes every particle that it finds emit once, whether or not it was created at once.
    for (const bool atOnce : {true, false})
    {
        CTestSystem system(2);
        auto *emitter = new CPSEmitterDirectionnal;
        system.Locateds[0]->bind(emitter);
        ASSERT_TRUE(emitter->setEmissionType(CPSEmitter::once));
        ASSERT_TRUE(emitter->setEmittedType(system.Locateds[1]));
        system.Locateds[0]->newElement({1, 2, 3}, {}, nullptr, 0, PSSystemBasis, atOnce);
        CParticleSystemShape shape;
        for (int step = 0; step < 2; ++step)
            system.System.step(PSPassSimulate, 0.01f, shape, nullptr);
        // Two steps are run so that an emission made twice, at creation and in the first step or
        // again in the second, would show as a size of 2.
        EXPECT_EQ(system.Locateds[1]->getSize(), 1u) << atOnce;
    }
}

TEST(Emitter, SwitchedOffSpawnsNothingAtOnce)
{
    // A particle created at once asks its emitters to emit once, and one removed outside the step its emitters on
    // death: neither is an emission of an emitter that is switched off.
    for (const CPSEmitter::EmissionType type : {CPSEmitter::once, CPSEmitter::onDeath})
    {
        CTestSystem system(2);
        auto *emitter = new CPSEmitterDirectionnal;
        system.Locateds[0]->bind(emitter);
        ASSERT_TRUE(emitter->setEmissionType(type));
        ASSERT_TRUE(emitter->setEmittedType(system.Locateds[1]));
        emitter->setActive(false);
        // At date 0 a birth emits nothing by itself even when the emitter is active, so the date
        // is moved on to let the check on the once type mean something.
        system.System.setSystemDate(1);
        system.Locateds[0]->newElement({1, 2, 3}, {}, nullptr, 0, PSSystemBasis, true);
        system.Locateds[0]->deleteElement(0);
        EXPECT_EQ(system.Locateds[1]->getSize(), 0u) << CPSEmitter::toString(type);
    }
}

namespace
{

/// A bare directional emitter's record, from its first field to its direction.
CBytes directionalRecord(uint8 emitterVersion, uint32 emissionType)
{
    // The fields carry no tags, so they must be appended in the order in which they are stored.
    // What follows the emission type depends on the version and is left to the callers.
    CBytes bytes;
    bytes.u8(1);                              // directional version
    bytes.u8(emitterVersion);                 // emitter version
    bytes.u8(4).u64(0).u32(0).str("").u32(0); // bindable: version, no owner, LOD, name, extern id
    bytes.u64(0);                             // no emitted type
    bytes.u8(5).u32(1, 0);                    // phases: version, max size, count
    bytes.f32(0).u8(0).u32(emissionType);     // inherited speed, speed basis, type
    return bytes;
}

} // namespace

TEST(EmitterRecord, IsStoredFieldByField)
{
    CBytes expected = directionalRecord(7, 0);
    expected.u8(0).f32(0.02f).f32(0).u8(0); // no period scheme, period, delay, limit
    expected.u8(0).u32(1);                  // no count scheme, one particle
    expected.u8(1, 0, 0).u32(0);            // consistent, LOD bypass, direction basis and its mode
    expected.u8(0).f32(1);                  // no speed scheme, speed
    expected.f32(0, 0, 1);                  // direction
    // A fresh emitter is enough, as the expected bytes are its defaults, such as a period of 0.02
    // s and one particle per emission.
    CPSEmitterDirectionnal emitter;
    EXPECT_EQ(KVTEST::storedBytes(emitter), expected.bytes());

    // Every type holds the fields of regular emission: a bounce or trigger emitter stops at its limit too.
    for (const CPSEmitter::EmissionType type : {CPSEmitter::onBounce, CPSEmitter::externEmit})
    {
        SCOPED_TRACE(CPSEmitter::toString(type));
        CBytes limited = directionalRecord(7, uint32(type));
        // The layout is the one of the regular emitter above, with a limit of 3 as the fourth
        // field here. Storing the emitter again must give the same bytes, so nothing is lost for
        // these types.
        limited.u8(0).f32(0.02f).f32(0).u8(3).u8(0).u32(1).u8(1, 0, 0).u32(0).u8(0).f32(1).f32(0, 0, 1);
        CPSEmitterDirectionnal read;
        KVTEST::loadFromBytes(read, limited.bytes());
        EXPECT_EQ(read.getMaxEmissionCount(), 3);
        EXPECT_EQ(KVTEST::storedBytes(read), limited.bytes());
    }
}

TEST(EmitterRecord, ReadsOlderVersions)
{
    {
        SCOPED_TRACE("version 3: delay and limit, no consistency flag");
        CBytes bytes = directionalRecord(3, 0);
        bytes.u8(0).f32(0.5f).f32(2).u8(7).u8(0).u32(4);
        bytes.u8(1); // speeds in the owner's basis
        bytes.u8(0).f32(3).f32(1, 0, 0);
        CPSEmitterDirectionnal emitter;
        // Switched on beforehand because the record has no field for it: reading must leave it on.
        emitter.enableConsistenEmission(true);
        KVTEST::loadFromBytes(emitter, bytes);
        EXPECT_EQ(emitter.getEmitPeriod(), 0.5f);
        EXPECT_EQ(emitter.getStartDelay(), 2);
        EXPECT_EQ(emitter.getMaxEmissionCount(), 7);
        EXPECT_EQ(emitter.getParticlesPerEmission(), 4u);
        EXPECT_TRUE(emitter.isConsistentEmissionEnabled());
        // The old flag has the opposite sense: 1, in the owner's basis, reads as no direction
        // basis, while the 0 in the version 5 record below turns the direction basis on with the
        // system basis.
        EXPECT_FALSE(emitter.isDirectionBasisEnabled());
        EXPECT_EQ(emitter.getDirection(), CVector(1, 0, 0));
    }
    {
        SCOPED_TRACE("version 5 of a death emitter: no period, speeds in another basis");
        CBytes bytes = directionalRecord(5, 1);
        bytes.u8(0).u32(2);
        bytes.u8(0);    // not in the owner's basis
        bytes.u8(0, 1); // not consistent, LOD bypassed
        bytes.u8(0).f32(1).f32(0, 0, 1);
        CPSEmitterDirectionnal emitter;
        KVTEST::loadFromBytes(emitter, bytes);
        EXPECT_EQ(emitter.getEmissionType(), CPSEmitter::onDeath);
        // The record goes from the emission type straight to the particle count, so the period
        // keeps its default.
        EXPECT_EQ(emitter.getEmitPeriod(), 0.02f);
        EXPECT_FALSE(emitter.isConsistentEmissionEnabled());
        EXPECT_TRUE(emitter.getBypassAutoLOD());
        EXPECT_TRUE(emitter.isDirectionBasisEnabled());
        EXPECT_EQ(emitter.getDirectionBasis(), PSSystemBasis);
    }
    {
        SCOPED_TRACE("version 6 of a bounce emitter: no limit");
        CBytes bytes = directionalRecord(6, 3);
        bytes.u8(0).u32(1).u8(1, 0, 0).u32(0).u8(0).f32(1).f32(0, 0, 1);
        CPSEmitterDirectionnal emitter;
        KVTEST::loadFromBytes(emitter, bytes);
        EXPECT_EQ(emitter.getEmissionType(), CPSEmitter::onBounce);
        // Version 6 holds no regular emission fields for this type, so the limit stays at 0, which
        // stands for none.
        EXPECT_EQ(emitter.getMaxEmissionCount(), 0);
    }
}

TEST(EmitterRecord, RefusesEnumerationsOutOfRange)
{
    {
        // The record can end at the type, because the refusal has to come before any later field
        // is read.
        const KVTEST::Bytes bytes = directionalRecord(7, 5);
        CPSEmitterDirectionnal emitter;
        KVMISC::CMemStream stream{std::span(bytes)};
        EXPECT_THROW(stream.serial(emitter), KVMISC::EInvalidDataStream);
    }
    {
        // Here the fields are valid up to the direction basis, which is switched on and followed
        // by the mode 3. The bytes are kept in a named variable because the span given to the
        // stream does not own them.
        const KVTEST::Bytes bytes =
            directionalRecord(7, 0).u8(0).f32(0.02f).f32(0).u8(0).u8(0).u32(1).u8(1, 0, 1).u32(3);
        CPSEmitterDirectionnal emitter;
        KVMISC::CMemStream stream{std::span(bytes)};
        EXPECT_THROW(stream.serial(emitter), KVMISC::EInvalidDataStream);
    }
}

TEST(RegularEmission, PlacesBackDatedSpawnsOnTheOwnersPath)
{
    for (const bool parametric : {false, true})
    {
        SCOPED_TRACE(parametric ? "in closed form" : "stepped");
        CEmitterScene scene;
        CPSLocated &owner = *scene.System.Locateds[0];
        if (parametric)
            owner.enableParametricMotion(true);
        // Stepped, the particle stands at the end of the step; in closed form it started at the origin at date 0.
        const CSimulationStep step(scene.System, 0.35f);
        scene.emitter->computeSpawns(0);
        const auto &spawns = CSimulationStep::spawns(*scene.System.Locateds[1]);
        ASSERT_EQ(spawns.size(), 3u);
        for (const CPSSpawnRequest &spawn : spawns)
        {
            // At speed 1, the emission 0.05 s before the end lies at 0.35 - 0.05 = 0.3 in closed
            // form and at -0.05 when stepped, where the end position is the origin.
            const float x = parametric ? 0.35f - spawn.TimeSinceEmission : -spawn.TimeSinceEmission;
            EXPECT_NEAR(spawn.SpawnPos.x, x, 1e-5f) << spawn.TimeSinceEmission;
        }
    }
}

TEST(RegularEmission, AgesEachBackDatedEmissionOneSpacingMoreThanTheLast)
{
    // The time since each emission grows by one period from the latest to the earliest, in single precision, also
    // past the latest emissions of a particle that died within the step, which are not handed over.
    CTestSystem system(2, 256);
    CPSLocated &owner = *system.Locateds[0];
    owner.setInitialLife(1);
    for (const float age : {0.5f, 1.03f})
        owner.getTime()[system.addParticle(0, {0, 0, 0}, {1, 0, 0})] = age;
    auto *emitter = new KVTEST::CCountingEmitter;
    owner.bind(emitter);
    ASSERT_TRUE(emitter->setEmittedType(system.Locateds[1]));
    // 0.1 / 0.0031 makes 32 emissions due and leaves a rest of about 0.0008. The period has no
    // exact binary form, so a different way of adding up the times would show in the last bits.
    const float period = 0.0031f;
    emitter->setEmitPeriod(period);

    const CSimulationStep step(system, 0.1f);
    emitter->computeSpawns(0);
    std::vector<float> expected;
    for (const float age : {0.5f, 1.03f})
    {
        // The phase starts at 0, so the bound of one period plus one step does not take effect
        // here.
        float phase = std::min(0.1f, period + 0.1f);
        const float due = std::floor(phase / period);
        phase -= due * period;
        float time = phase;
        // The time is summed through the dropped emissions as well. At age 1.03 the first ten, up
        // to about 0.0287 s, come after the death, and the eleventh, at about 0.0318 s, is the
        // first one kept. Taking it as the rest plus 10 x period could round differently.
        for (uint32 n = 0; n < uint32(due); ++n, time += period)
        {
            if (age - time < 1)
                expected.push_back(time);
        }
    }
    std::vector<float> times;
    for (const CPSSpawnRequest &request : CSimulationStep::spawns(*system.Locateds[1]))
        times.push_back(request.TimeSinceEmission);
    ASSERT_EQ(times.size(), expected.size());
    // The times are compared exactly, since a tolerance would hide a sum that was restarted or
    // replaced by a product.
    for (size_t k = 0; k < times.size(); ++k)
        EXPECT_EQ(times[k], expected[k]) << k;
}
