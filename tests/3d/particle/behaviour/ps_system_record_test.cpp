/*
 * Builds small particle systems in memory, writes them to a byte stream and reads them back,
 * checking which settings and links survive and which damaged records are refused. The helpers
 * split this path: one returns the system read back, one the stored bytes, and one whether reading
 * those bytes throws, so that a test can inspect a copy, alter a record or just judge it. Damage
 * is done to a live object after a valid setup, or to the bytes themselves. Tests that read a
 * system register the particle classes first. Objects made with new pass to their located when
 * bind accepts them.
 */
#include "ps_fixture.h"
#include "support/bytes.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/3d/particle/behaviour/ps_light.h"
#include "wyx/3d/particle/behaviour/ps_sound.h"
#include "wyx/3d/particle/behaviour/ps_zone_kinds.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <span>

using namespace KV3D;
using KVMISC::CVector;
using KVTEST::CTestSystem;

namespace
{

/// The system written and read back.
std::unique_ptr<CParticleSystem> roundTrip(CParticleSystem &system)
{
    KVMISC::CMemStream out;
    CParticleSystem *written = &system;
    // The same call writes and reads, depending on the stream, and works on a pointer variable,
    // which is why the address is put in a local first.
    out.serialPlainPtr(written);
    KVMISC::CMemStream in{out.bytes()};
    CParticleSystem *read = nullptr;
    in.serialPlainPtr(read);
    // The caller takes over the system that the stream created. A refused record throws out of
    // this function, so tests that expect a refusal go through readRefused instead.
    return std::unique_ptr<CParticleSystem>(read);
}

/// The system's record.
KVTEST::Bytes storedBytes(CParticleSystem &system)
{
    KVMISC::CMemStream out;
    CParticleSystem *written = &system;
    out.serialPlainPtr(written);
    // The bytes are copied out because the stream holding them ends with this function; callers
    // may then alter their copy freely.
    return {out.bytes().begin(), out.bytes().end()};
}

/// Whether reading a system's record throws EInvalidDataStream.
bool readRefused(const KVTEST::Bytes &stored)
{
    KVMISC::CMemStream in{std::span(stored)};
    // Stays null when reading fails before the system is created, which makes the delete below do
    // nothing in that case.
    CParticleSystem *read = nullptr;
    // Another kind of exception is not taken for a refusal: it leaves the function and fails the
    // test.
    bool refused = false;
    try
    {
        in.serialPlainPtr(read);
    }
    catch (const KVMISC::EInvalidDataStream &)
    {
        refused = true;
    }
    // The stream creates the system before it reads it, and owns nothing it creates.
    delete read;
    return refused;
}

// Stores the system as it stands now, so a test can damage a live object and ask at once whether
// its record would be refused.
bool readRefused(CParticleSystem &system)
{
    return readRefused(storedBytes(system));
}

// The cast is unchecked: the index must be below getNbProcess() and the process must be a located.
// Tests whose number of processes is in question assert it before calling this.
CPSLocated &locatedOf(CParticleSystem &system, uint32 index)
{
    return static_cast<CPSLocated &>(*system.getProcess(index));
}

/// A gravity that lists its target a second time, as a damaged file may.
struct CGravityNamingItsTargetTwice : CPSGravity
{
    // Needs a target already attached, since it copies the first entry. It goes around
    // attachTarget, so the list grows without a second registration in the target.
    void nameTargetAgain() { _Targets.push_back(_Targets.front()); }
    void forgetSecondName() { _Targets.pop_back(); }
};

} // namespace

TEST(ParticleSystemRecord, RefusesAForceThatNamesItsTargetTwiceBeforeItCountsThere)
{
    // Without a failed check: the force is refused before it registers with its target twice.
    KVTEST::registerParticleClassesOnce();
    CTestSystem system(2);
    system.addParticle(0, CVector::Null);
    auto *gravity = new CGravityNamingItsTargetTwice;
    system.Locateds[0]->bind(gravity);
    // Comes before the duplication, which needs a first entry to copy.
    gravity->attachTarget(system.Locateds[1]);
    gravity->nameTargetAgain();
    const KVTEST::Bytes stored = storedBytes(system.System);
    // The record is already taken. Dropping the duplicate makes the list match the single
    // registration again before the system is torn down.
    gravity->forgetSecondName();
    EXPECT_TRUE(readRefused(stored));
}

// Located 0 owns the object under test and located 1 is its target. After a round trip the target
// must know the object exactly once, which is shown by removing it and finding the target as free
// as if it had never been there.
TEST(ParticleSystemRecord, ForcesAndZonesCountOnceInTheirTargetsAfterReading)
{
    KVTEST::registerParticleClassesOnce();
    const struct
    {
        const char *Name;
        // A plain function pointer, which lambdas without captures convert to; the casts in the
        // table give them all the same return type.
        CPSTargetLocatedBindable *(*Make)();
        // Whether the target still supports closed-form motion while the object acts on it: true
        // for gravity, false for the other three.
        bool Integrable;
    } cases[] = {
        {"gravity", [] { return static_cast<CPSTargetLocatedBindable *>(new CPSGravity); }, true},
        {"spring", [] { return static_cast<CPSTargetLocatedBindable *>(new CPSSpring); }, false},
        {"vortex", [] { return static_cast<CPSTargetLocatedBindable *>(new CPSCylindricVortex); }, false},
        {"plane", [] { return static_cast<CPSTargetLocatedBindable *>(new CPSZonePlane); }, false},
    };
    for (const auto &[name, make, integrable] : cases)
    {
        SCOPED_TRACE(name);
        CTestSystem system(2);
        system.addParticle(0, CVector::Null);
        system.addParticle(1, {1, 2, 3});
        CPSTargetLocatedBindable *bindable = make();
        system.Locateds[0]->bind(bindable);
        bindable->attachTarget(system.Locateds[1]);

        const std::unique_ptr<CParticleSystem> read = roundTrip(system.System);
        // Stops the test before the two locateds are fetched by index, which is not checked there.
        ASSERT_EQ(read->getNbProcess(), 2u);
        CPSLocated &owner = locatedOf(*read, 0);
        CPSLocated &target = locatedOf(*read, 1);
        ASSERT_EQ(owner.getNbBoundObjects(), 1u);
        EXPECT_EQ(target.supportParametricMotion(), integrable);
        EXPECT_EQ(target.getPos()[0], CVector(1, 2, 3));
        // Removing the object leaves no trace of it in its target.
        owner.remove(owner.getBoundObject(0));
        // The spring shows why this matters: support is false while it acts. Had reading
        // registered it twice, one removal would leave a registration behind and support would
        // stay false.
        EXPECT_TRUE(target.supportParametricMotion());
        // Matters for the plane, the one zone in the table: its collision data in the target must
        // go with it.
        EXPECT_FALSE(target.hasCollisionInfo());
    }
}

TEST(ParticleSystemRecord, BoundObjectsKeepTheirLevelOfDetailAndExternalId)
{
    KVTEST::registerParticleClassesOnce();
    const struct
    {
        const char *Name;
        CPSLocatedBindable *(*Make)();
    } cases[] = {
        {"plane", [] { return static_cast<CPSLocatedBindable *>(new CPSZonePlane); }},
        {"sphere", [] { return static_cast<CPSLocatedBindable *>(new CPSZoneSphere); }},
        {"gravity", [] { return static_cast<CPSLocatedBindable *>(new CPSGravity); }},
        {"emitter", [] { return static_cast<CPSLocatedBindable *>(new CPSEmitterOmni); }},
    };
    for (const auto &[name, make] : cases)
    {
        SCOPED_TRACE(name);
        CTestSystem system(1);
        system.addParticle(0, CVector::Null);
        CPSLocatedBindable *bindable = make();
        system.Locateds[0]->bind(bindable);
        bindable->setLOD(2);
        bindable->setExternID(8);

        const std::unique_ptr<CParticleSystem> read = roundTrip(system.System);
        CPSLocated &owner = locatedOf(*read, 0);
        ASSERT_EQ(owner.getNbBoundObjects(), 1u);
        EXPECT_EQ(owner.getBoundObject(0)->getLOD(), 2);
        EXPECT_EQ(owner.getBoundObject(0)->getExternID(), 8u);
        // The lookup by external id belongs to the system, not to the object, so reading has to
        // enter the object there again, and once: a count of 2 would mean a double entry.
        ASSERT_EQ(read->getNumBindablesByExternID(8), 1u);
        EXPECT_EQ(read->getBindableByExternID(8, 0), owner.getBoundObject(0));
    }
}

TEST(ParticleSystemRecord, EmittersKeepTheirEmittedTypeAndSettings)
{
    KVTEST::registerParticleClassesOnce();
    CTestSystem system(2);
    system.addParticle(0, CVector::Null);
    auto *emitter = new CPSEmitterConic;
    system.Locateds[0]->bind(emitter);
    ASSERT_TRUE(emitter->setEmittedType(system.Locateds[1]));
    emitter->setEmitPeriod(0.25f);
    emitter->setConeRadius(0.5f);
    ASSERT_TRUE(emitter->setMaxEmissionCount(3));

    const std::unique_ptr<CParticleSystem> read = roundTrip(system.System);
    CPSLocated &owner = locatedOf(*read, 0);
    ASSERT_EQ(owner.getNbBoundObjects(), 1u);
    const auto *copy = dynamic_cast<const CPSEmitterConic *>(owner.getBoundObject(0));
    ASSERT_NE(copy, nullptr);
    // The link must lead to the located of the system read, not to that of the system written.
    EXPECT_EQ(copy->getEmittedType(), &locatedOf(*read, 1));
    // Exact comparison is sound here: 0.25 and 0.5 have exact float values and are stored without
    // arithmetic.
    EXPECT_EQ(copy->getEmitPeriod(), 0.25f);
    EXPECT_EQ(copy->getConeRadius(), 0.5f);
    EXPECT_EQ(copy->getMaxEmissionCount(), 3);
    // The counters run parallel to the owner's particles: one particle in located 0, so one
    // counter.
    EXPECT_EQ(copy->getEmissionCounts().getSize(), 1u);
}

TEST(ParticleSystemRecord, AnEmitterThatStopsAtALimitKeepsItAndItsSystemEndsWhateverItsType)
{
    KVTEST::registerParticleClassesOnce();
    for (const CPSEmitter::EmissionType type : {CPSEmitter::regular, CPSEmitter::onBounce, CPSEmitter::externEmit})
    {
        SCOPED_TRACE(CPSEmitter::toString(type));
        CTestSystem system(2);
        system.addParticle(0, CVector::Null);
        auto *emitter = new CPSEmitterOmni;
        system.Locateds[0]->bind(emitter);
        ASSERT_TRUE(emitter->setEmittedType(system.Locateds[1]));
        ASSERT_TRUE(emitter->setEmissionType(type));
        ASSERT_TRUE(emitter->setMaxEmissionCount(3));
        // The owner lives forever: the limit alone lets the system end, as its bypass of the step limit requires.
        system.System.applyPreset(PSPresetAlwaysUntilDone);
        ASSERT_TRUE(system.System.getBypassMaxNumIntegrationSteps());

        const std::unique_ptr<CParticleSystem> read = roundTrip(system.System);
        const auto *copy = dynamic_cast<const CPSEmitter *>(locatedOf(*read, 0).getBoundObject(0));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->getEmissionType(), type);
        EXPECT_EQ(copy->getMaxEmissionCount(), 3);
        // The owner's one particle has its counter again, for the types that emit on an event as
        // well as for the regular one.
        EXPECT_EQ(copy->getEmissionCounts().getSize(), 1u);
        EXPECT_TRUE(read->getBypassMaxNumIntegrationSteps());
        EXPECT_TRUE(read->hasFiniteDuration());
    }
}

// Two ways to close a loop of emissions without setEmittedType seeing it whole: binding an emitter
// that already has its emitted type, and attaching a located that already has its emitters. Both
// must be refused, and the system left must still be readable.
TEST(ParticleSystemRecord, NoLoopOfEmissionsIsMadeThatReadingWouldRefuse)
{
    KVTEST::registerParticleClassesOnce();
    {
        SCOPED_TRACE("an emitter given its emitted type before it is bound");
        CTestSystem system(2);
        auto *forth = new CPSEmitterOmni;
        system.Locateds[1]->bind(forth);
        ASSERT_TRUE(forth->setEmittedType(system.Locateds[0]));
        // Located 1 already emits into located 0, so binding this emitter to located 0 would close
        // the loop 0 to 1 to 0. It is held by a unique_ptr because a refused bind leaves it with
        // the caller.
        auto back = std::make_unique<CPSEmitterOmni>();
        ASSERT_TRUE(back->setEmittedType(system.Locateds[1]));
        if (system.Locateds[0]->bind(back.get()))
        {
            // Had the bind succeeded, the located would own the emitter; letting go of it avoids a
            // second deletion when FAIL leaves the test.
            static_cast<void>(back.release());
            FAIL() << "bound";
        }
        EXPECT_EQ(back->getOwner(), nullptr);
        EXPECT_EQ(system.Locateds[0]->getNbBoundObjects(), 0u);
        EXPECT_FALSE(system.System.hasEmissionLoop());
        EXPECT_FALSE(readRefused(system.System));
    }
    {
        SCOPED_TRACE("a located whose emitter was set outside the system");
        CTestSystem system(1);
        auto *located = new CPSLocated;
        auto *forth = new CPSEmitterOmni;
        system.Locateds[0]->bind(forth);
        ASSERT_TRUE(forth->setEmittedType(located));
        auto *back = new CPSEmitterOmni;
        located->bind(back);
        // Accepted although it completes the loop, because half of it lies in a located that the
        // system does not hold yet. The check falls to attach.
        ASSERT_TRUE(back->setEmittedType(system.Locateds[0]));
        EXPECT_FALSE(system.System.attach(located));
        EXPECT_EQ(system.System.getNbProcess(), 1u);
        // The refusal also cuts the link from the system's own emitter to the located, so nothing
        // in the system still points at it.
        EXPECT_EQ(forth->getEmittedType(), nullptr);
        EXPECT_FALSE(readRefused(system.System));
    }
}

TEST(ParticleSystemRecord, LinksToALocatedNotAttachedYetAreNotStored)
{
    // A tool links a located that it has not attached yet: the system emits and acts on nothing there, and its record
    // holds no such link, which a reader would meet outside the system and refuse.
    KVTEST::registerParticleClassesOnce();
    CTestSystem system(1);
    // Declared after the system and therefore destroyed before it, while the emitter and the
    // gravity inside the system still link to it.
    const auto outside = std::make_unique<CPSLocated>();
    auto *emitter = new CPSEmitterOmni;
    system.Locateds[0]->bind(emitter);
    ASSERT_TRUE(emitter->setEmittedType(outside.get()));
    auto *gravity = new CPSGravity;
    system.Locateds[0]->bind(gravity);
    // One target inside the system and one outside: the record must keep the first and drop the
    // second, so the copy is expected to have one target rather than two or none.
    ASSERT_TRUE(gravity->attachTarget(system.Locateds[0]));
    ASSERT_TRUE(gravity->attachTarget(outside.get()));
    auto *feeder = new CPSEmitterOmni;
    outside->bind(feeder);
    ASSERT_TRUE(feeder->setEmittedType(system.Locateds[0]));
    const auto unbound = std::make_unique<CPSEmitterOmni>();
    ASSERT_TRUE(unbound->setEmittedType(system.Locateds[0]));

    // Asserted first because roundTrip would let the exception of a refused record escape.
    ASSERT_FALSE(readRefused(system.System));
    const std::unique_ptr<CParticleSystem> read = roundTrip(system.System);
    ASSERT_EQ(read->getNbProcess(), 1u);
    CPSLocated &located = locatedOf(*read, 0);
    ASSERT_EQ(located.getNbBoundObjects(), 2u);
    const auto *readEmitter = dynamic_cast<const CPSEmitter *>(located.getBoundObject(0));
    const auto *readGravity = dynamic_cast<const CPSGravity *>(located.getBoundObject(1));
    ASSERT_TRUE(readEmitter && readGravity);
    EXPECT_EQ(readEmitter->getEmittedType(), nullptr);
    ASSERT_EQ(readGravity->getNbTargets(), 1u);
    EXPECT_EQ(readGravity->getTarget(0), &located);
    // The original located is also linked to by the feeder and the unbound emitter. Neither
    // belongs to the system, so in the copy the gravity alone observes it.
    ASSERT_EQ(located.getNbDtorObservers(), 1u);
    EXPECT_EQ(located.getDtorObserver(0), readGravity);
    // Storing the copy, which has no outside links, gives the same bytes as storing the original,
    // which still has them: a skipped link leaves no trace in the record.
    EXPECT_EQ(storedBytes(*read), storedBytes(system.System));
}

TEST(ParticleSystemRecord, ALightReadBackKeepsOneValueForEachParticleInItsMemory)
{
    KVTEST::registerParticleClassesOnce();
    CTestSystem system(1);
    auto *light = new CPSLight;
    auto owned = std::make_unique<CPSFloatMemory>();
    // Ownership moves to the light below; this reference is what lets the test change the default
    // value between births.
    CPSFloatMemory &memory = *owned;
    memory.setScheme(std::make_unique<CPSFloatBlender>());
    light->setAttenStartScheme(std::move(owned));
    // Bound before the particles are added, so that each birth also adds a value to the memory: 2
    // for the first, 3 for the second.
    system.Locateds[0]->bind(light);
    memory.setDefaultValue(2);
    system.addParticle(0, CVector::Null);
    memory.setDefaultValue(3);
    system.addParticle(0, CVector::Null);
    // No particle is born with 5. The memory holds 2 and 3, so a value added by a birth after this
    // point can be told from that of particle 1.
    memory.setDefaultValue(5);

    const std::unique_ptr<CParticleSystem> read = roundTrip(system.System);
    CPSLocated &owner = locatedOf(*read, 0);
    ASSERT_EQ(owner.getNbBoundObjects(), 1u);
    const auto *copy = dynamic_cast<const CPSLight *>(owner.getBoundObject(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getLights().getSize(), 2u);
    // Removing particle 0 moves the memory's last value into its place: the value of particle 1, not one that a
    // second birth of each particle would have added.
    owner.deleteElement(0);
    EXPECT_EQ(copy->getAttenStartScheme()->get(&owner, 0), 3);
}

TEST(ParticleSystemRecord, RefusesAMemorySchemeThatDoesNotHoldItsOwnersParticles)
{
    KVTEST::registerParticleClassesOnce();
    // Builds a memory with room for 16 values, the room of the owner in this test, of which the
    // given number are in use.
    const auto memoryOf = [](uint32 values)
    {
        auto memory = std::make_unique<CPSFloatMemory>();
        memory->setScheme(std::make_unique<CPSFloatBlender>());
        memory->resize(16, values);
        return memory;
    };
    const struct
    {
        const char *Name;
        // Binds an object to the owner and hands it the memory, each case through a different
        // scheme setter, so that the check is proven for each of these readers.
        void (*Bind)(CPSLocated &, std::unique_ptr<CPSFloatMemory>);
    } cases[] = {
        {"light",
         [](CPSLocated &owner, std::unique_ptr<CPSFloatMemory> memory)
         {
             auto *light = new CPSLight;
             owner.bind(light);
             light->setAttenEndScheme(std::move(memory));
         }},
        {"emitter speed",
         [](CPSLocated &owner, std::unique_ptr<CPSFloatMemory> memory)
         {
             auto *emitter = new CPSEmitterOmni;
             owner.bind(emitter);
             emitter->setEmitteeSpeedScheme(std::move(memory));
         }},
        {"emitter period",
         [](CPSLocated &owner, std::unique_ptr<CPSFloatMemory> memory)
         {
             auto *emitter = new CPSEmitterOmni;
             owner.bind(emitter);
             emitter->setEmitPeriodScheme(std::move(memory));
         }},
        {"force intensity",
         [](CPSLocated &owner, std::unique_ptr<CPSFloatMemory> memory)
         {
             auto *spring = new CPSSpring;
             owner.bind(spring);
             spring->setIntensityScheme(std::move(memory));
         }},
    };
    for (const auto &[name, bind] : cases)
    {
        SCOPED_TRACE(name);
        CTestSystem system(1);
        system.addParticle(0, CVector::Null);
        system.addParticle(0, CVector::Null);
        // Setting the scheme fits it to the particles; the damage is done afterwards.
        auto memory = memoryOf(2);
        // The object bound below owns the memory; the reference gives access to it for the damage.
        CPSFloatMemory &kept = *memory;
        bind(*system.Locateds[0], std::move(memory));
        // The undamaged record must pass, or the refusals below would prove nothing.
        EXPECT_FALSE(readRefused(system.System));
        // Room for fewer than the owner's 16: the third birth would be dropped.
        kept.resize(2, 2);
        EXPECT_TRUE(readRefused(system.System));
        // The opposite damage: room enough for 16, but one value for two particles, so the second
        // would have none.
        kept.resize(16, 1);
        EXPECT_TRUE(readRefused(system.System));
    }
}

TEST(ParticleSystemRecord, RefusesAnEmitterWhosePhasesCannotTakeItsOwnersParticles)
{
    KVTEST::registerParticleClassesOnce();
    CTestSystem system(1);
    system.addParticle(0, CVector::Null);
    system.addParticle(0, CVector::Null);
    auto *emitter = new CPSEmitterOmni;
    system.Locateds[0]->bind(emitter);
    // Shows that the emitter's record is accepted before its phases are cut down.
    EXPECT_FALSE(readRefused(system.System));
    // Full at two particles of an owner that holds 16: its third particle would have no phase.
    emitter->getPhases().resize(2);
    EXPECT_TRUE(readRefused(system.System));
}

TEST(ParticleSystemRecord, RefusesASoundThatHoldsFewerEntriesThanItsOwnersParticles)
{
    KVTEST::registerParticleClassesOnce();
    // Done before the first sheet id is built from a name.
    KVMISC::CSheetId::initWithoutSheet();
    CTestSystem system(1);
    auto *sound = new CPSSound;
    sound->setSoundName(KVMISC::CSheetId("rain.sound"));
    system.Locateds[0]->bind(sound);
    system.addParticle(0, CVector::Null);
    system.addParticle(0, CVector::Null);
    KVTEST::Bytes stored = storedBytes(system.System);
    EXPECT_FALSE(readRefused(stored));

    // The name is followed by the count of sounds, one for each particle.
    const KVTEST::Bytes entries = KVTEST::CBytes().str("rain.sound").u32(2);
    // Finds the count by searching for the name and the number 2 together, so the test does not
    // depend on where the sound lies in the record.
    const auto found = std::ranges::search(stored, entries);
    // An empty match would make the write below hit an unrelated byte. With the low byte stored
    // first, the byte four before the end of the match turns the count from 2 into 1, while the
    // system still holds two particles.
    ASSERT_FALSE(found.empty());
    *(found.end() - 4) = 1;
    EXPECT_TRUE(readRefused(stored));
}

// Particle indexes fit in 16 bits, so 65535 is the largest capacity taken and 65536 is refused.
// The refusal must come before any array changes, or arrays that run in parallel would end with
// different capacities.
TEST(BoundObjectArrays, RefuseACapacityPastTheParticleIndexesAndTakeOneBelow)
{
    for (const auto &[name, make] : KVTEST::moverKinds())
    {
        SCOPED_TRACE(name);
        const std::unique_ptr<CPSLocatedBindable> bindable = make();
        // A small capacity with one element in it gives the arrays a state that a half-done resize
        // would visibly disturb.
        bindable->resize(4);
        bindable->newElement(CPSEmitterSnapshot{});
        const KVTEST::Bytes before = KVTEST::storedBytes(*bindable);
        {
            // The expectation lasts to the end of this block, so the valid resize further down
            // runs without it.
            const KVTEST::CExpectedAssertion expected("size < (1 << 16)");
            bindable->resize(1 << 16);
            EXPECT_EQ(expected.count(), 1);
        }
        // The stored arrays hold their capacity: a refused size leaves every one as it was.
        EXPECT_EQ(KVTEST::storedBytes(*bindable), before);
        bindable->resize((1 << 16) - 1);
        // An accepted size does change the bytes, which shows that the equality above could have
        // failed.
        EXPECT_NE(KVTEST::storedBytes(*bindable), before);
    }
}

TEST(ParticleSystemRecord, RoomKeptForTheOwnersParticlesIsSetAsideOnlyAsFarAsTheStreamGrants)
{
    KVTEST::registerParticleClassesOnce();
    KVMISC::CSheetId::initWithoutSheet();
    // An owner with this much room but no particles gives a tiny record that asks for much memory,
    // the case the stream's allowance is there to bound. The sums below are made in 64 bits,
    // because the element type of perParticle is uint64.
    constexpr uint32 Largest = PSMaxArraySize - 1;
    // What one located of the largest room sets aside, with `perParticle` bytes for each particle besides its own
    // arrays.
    const auto roomOfLocated = [](uint64 perParticle)
    { return Largest * (3 * sizeof(float) + 2 * sizeof(CVector) + perParticle); };
    const struct
    {
        const char *Name;
        // How many locateds the system has, and how many objects are expected to be bound to the
        // first one after reading.
        uint32 Locateds, Bound;
        std::function<void(CPSLocated &)> Make;
        // The bytes that reading must claim from the stream for room the record does not hold. A
        // value of 0 skips the exact check, for the cases that ask for more than the grant.
        uint64 Claimed;
    } cases[] = {
        // A pointer for each particle its owner has room for, which the record of a few bytes does not hold.
        {"a light", 1, 1, [](CPSLocated &located) { located.bind(new CPSLight); },
         roomOfLocated(sizeof(CPointLightModel *))},
        {"a sound", 1, 1,
         [](CPSLocated &located)
         {
             auto *sound = new CPSSound;
             sound->setSoundName(KVMISC::CSheetId("rain.sound"));
             located.bind(sound);
         },
         roomOfLocated(sizeof(UPSSoundInstance *))},
        // The next positions of the particles that a zone stops, beside the sphere's own two radii.
        {"a located that a zone acts on", 1, 1,
         [](CPSLocated &located)
         {
             auto *zone = new CPSZoneSphere;
             located.bind(zone);
             // The zone acts on the located that owns it, so one located is enough and its room is
             // counted once.
             zone->attachTarget(&located);
         },
         roomOfLocated(sizeof(CVector) + 2 * sizeof(float))},
        // The start of each particle's curve.
        {"a located in closed-form motion", 1, 0, [](CPSLocated &located) { located.enableParametricMotion(true); },
         roomOfLocated(sizeof(CPSLocated::CParametricInfo))},
        // Past what the stream grants, the rest find their room as particles come: all read back.
        {"two hundred lights", 1, 200,
         [](CPSLocated &located)
         {
             for (int k = 0; k < 200; ++k)
                 located.bind(new CPSLight);
         },
         0},
        {"eight locateds in closed-form motion", 8, 0,
         [](CPSLocated &located) { located.enableParametricMotion(true); }, 0},
    };
    for (const auto &[name, locateds, bound, make, claimed] : cases)
    {
        SCOPED_TRACE(name);
        CTestSystem system(locateds, Largest);
        for (CPSLocated *located : system.Locateds)
            make(*located);
        const KVTEST::Bytes stored = storedBytes(system.System);
        // The stream is kept in the test, instead of going through roundTrip, because what is left
        // of its allowance is measured after reading.
        KVMISC::CMemStream in{std::span(stored)};
        CParticleSystem *read = nullptr;
        EXPECT_NO_THROW(in.serialPlainPtr(read));
        // Takes the system even if the check above failed, since reading may have created it
        // before throwing.
        const std::unique_ptr<CParticleSystem> owned(read);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->getNbProcess(), locateds);
        const auto &first = static_cast<const CPSLocated &>(*read->getProcess(0));
        EXPECT_EQ(first.getNbBoundObjects(), bound);
        // The capacity comes back in full, also where the room for it was not set aside during
        // reading.
        EXPECT_EQ(first.getMaxSize(), Largest);
        if (claimed == 0)
            continue;
        // What was set aside is what was claimed, and no more.
        const uint64 allowance =
            KVMISC::IStream::UnstoredBytesGranted + KVMISC::IStream::UnstoredExpansion * stored.size();
        // The two claims pin the amount from both sides. With an allowance of 100 and 40 claimed,
        // 60 more must fit and one further byte must not: had reading taken 41, the first claim
        // would throw, and had it taken 39, the second would pass.
        EXPECT_NO_THROW(in.claimUnstoredBytes(allowance - claimed));
        EXPECT_THROW(in.claimUnstoredBytes(1), KVMISC::EStreamOverflow);
    }
}

TEST(ParticleSystemRecord, EmissionCountersChargeTheirRoomAsFarAsTheStreamGrantsAndStillReadBack)
{
    // Three hundred emitters that stop at a limit, on the largest located, keep 19 MB of counters that their record of
    // 30 KB does not hold: the room of those past the grant is not set aside, and every one still reads back.
    KVTEST::registerParticleClassesOnce();
    CTestSystem system(1, PSMaxArraySize - 1);
    for (uint32 k = 0; k < 300; ++k)
    {
        auto *emitter = new CPSEmitterOmni;
        system.Locateds[0]->bind(emitter);
        // Without a limit there would be nothing to count; setting one is what gives the emitter
        // counters sized by its owner's room.
        ASSERT_TRUE(emitter->setMaxEmissionCount(1));
    }
    const KVTEST::Bytes stored = storedBytes(system.System);
    KVMISC::CMemStream in{std::span(stored)};
    CParticleSystem *read = nullptr;
    // Asserted, not just expected, because the system is dereferenced below.
    ASSERT_NO_THROW(in.serialPlainPtr(read));
    const std::unique_ptr<CParticleSystem> owned(read);
    // Less than PSMaxArraySize bytes remain of the allowance, about the counters of one emitter:
    // reading kept charging for them until the next did not fit.
    EXPECT_THROW(in.claimUnstoredBytes(PSMaxArraySize), KVMISC::EStreamOverflow);
    const auto &located = static_cast<const CPSLocated &>(*read->getProcess(0));
    ASSERT_EQ(located.getNbBoundObjects(), 300u);
    // The last emitter lies far past the grant, so it shows that an emitter whose room was not set
    // aside still keeps its limit and its counters' full capacity.
    const auto &last = static_cast<const CPSEmitter &>(*located.getBoundObject(299));
    EXPECT_EQ(last.getMaxEmissionCount(), 1);
    EXPECT_EQ(last.getEmissionCounts().getMaxSize(), PSMaxArraySize - 1);
}
