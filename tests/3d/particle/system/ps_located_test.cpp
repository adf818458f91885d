#include "ps_test_objects.h"
#include "support/expected_assertion.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <vector>

using namespace KV3D;
using KVTEST::CTestBindable;
using KVTEST::makeLocated;

namespace
{

std::multiset<float> idsOf(const CPSLocated &located)
{
    std::multiset<float> ids;
    for (uint32 k = 0; k < located.getSize(); ++k)
        ids.insert(located.getSpeed()[k].x);
    return ids;
}

/// What the stepped system's scratch state is while a located is stepped alone.
struct CSimulationScope
{
    explicit CSimulationScope(uint32 maxSize)
    {
        CParticleSystem::EllapsedTime = CParticleSystem::RealEllapsedTime = 0.01f;
        CParticleSystem::RealTimeRatio = 1;
        CParticleSystem::_ParticleToRemove.clear();
        CParticleSystem::_ParticleRemoveListIndex.assign(maxSize, -1);
    }
    ~CSimulationScope() { CParticleSystem::RealTimeRatio = 0; }
};

} // namespace

TEST(PSLocated, RemovesExactlyTheListedParticles)
{
    // Against a brute-force twin: random lists, in random order, over random ages.
    for (uint32 round = 0; round < 50; ++round)
    {
        const uint32 count = 1 + uint32(KVMISC::nextRandom()) % 40;
        std::unique_ptr<CPSLocated> located(makeLocated(count, 2));
        const CSimulationScope scope(count);
        std::multiset<float> expected = idsOf(*located);
        for (uint32 k = 0; k < count; ++k)
        {
            located->getTime()[k] = float(KVMISC::nextRandom()) / 32767.f;
            if (KVMISC::nextRandom() % 3 == 0)
            {
                CPSLocated::insertToRemovalList(k);
                expected.erase(expected.find(float(k)));
            }
        }
        located->removeOldParticles();
        EXPECT_EQ(idsOf(*located), expected) << round;
        EXPECT_TRUE(CParticleSystem::_ParticleToRemove.empty());
        EXPECT_TRUE(std::all_of(CParticleSystem::_ParticleRemoveListIndex.begin(),
                                CParticleSystem::_ParticleRemoveListIndex.end(), [](sint32 i) { return i == -1; }));
    }
}

TEST(PSLocated, APreviouslyLastParticleStillDiesOnceMoved)
{
    for (const bool lastFirst : {true, false})
    {
        std::unique_ptr<CPSLocated> located(makeLocated(5, 1));
        const CSimulationScope scope(5);
        CPSLocated::insertToRemovalList(lastFirst ? 4 : 2);
        CPSLocated::insertToRemovalList(lastFirst ? 2 : 4);
        located->removeOldParticles();
        EXPECT_EQ(idsOf(*located), (std::multiset<float>{0, 1, 3})) << lastFirst;
    }
}

TEST(PSLocated, AgesAndDiesByItsLife)
{
    std::unique_ptr<CPSLocated> located(makeLocated(2, 0));
    // A life of zero lists every particle at once.
    EXPECT_FLOAT_EQ(located->getTimeIncrement()[0], 10000000);
    {
        const CSimulationScope scope(2);
        located->updateLife();
        EXPECT_EQ(CParticleSystem::_ParticleToRemove.size(), 2u);
        located->removeOldParticles();
    }
    EXPECT_EQ(located->getSize(), 0u);

    std::unique_ptr<CPSLocated> forever(makeLocated(1, -1));
    EXPECT_EQ(forever->getMaxLife(), -1);
    const CSimulationScope scope(1);
    forever->updateLife();
    EXPECT_TRUE(CParticleSystem::_ParticleToRemove.empty());
    EXPECT_FLOAT_EQ(forever->getTime()[0], 0.01f);
    EXPECT_FLOAT_EQ(forever->getAgeInSeconds(0), 0.01f);
    // Past the last particle: reported, and no age read from beyond the arrays.
    const KVTEST::CExpectedAssertion missing("elementIndex < _Size");
    EXPECT_EQ(forever->getAgeInSeconds(40), 0.f);
}

TEST(PSLocated, OldParticlesDieAfterTheDateGoesBack)
{
    // The date is turned back while particles live: they are older than the system, and still die of age.
    CParticleSystem system;
    CParticleSystemShape shape;
    CMatrix identity;
    system.setSysMat(&identity);
    CPSLocated *located = makeLocated(3, 1);
    system.attach(located);
    for (int k = 0; k < 95; ++k)
        system.step(PSPassSimulate, 0.01f, shape, nullptr);
    system.setSystemDate(0);
    for (int k = 0; k < 10; ++k)
        system.step(PSPassSimulate, 0.01f, shape, nullptr);
    EXPECT_EQ(located->getSize(), 0u);
}

TEST(PSLocated, AParticleCreatedBetweenStepsMovesAsInAnyMotion)
{
    // The same particle, created from outside after another system took a long step, in a located that integrates
    // its motion and in one that computes it from its start: both have moved by one step of this system.
    CMatrix identity;
    CParticleSystem system;
    CParticleSystemShape shape;
    system.setSysMat(&identity);
    CPSLocated *integrated = makeLocated(0, -1, 4);
    CPSLocated *parametric = makeLocated(0, -1, 4);
    system.attach(integrated);
    system.attach(parametric);
    parametric->enableParametricMotion(true);
    system.step(PSPassSimulate, 0.02f, shape, nullptr);

    CParticleSystem other;
    CParticleSystemShape otherShape;
    other.setSysMat(&identity);
    other.attach(makeLocated(1, -1));
    other.step(PSPassSimulate, 0.1f, otherShape, nullptr);
    const CVector speed(1, 0, 0);
    for (CPSLocated *located : {integrated, parametric})
        located->newElement(CVector::Null, speed, nullptr, 0, PSSystemBasis);
    EXPECT_FLOAT_EQ(parametric->getParametricInfos()[0].StartDate, system.getSystemDate());

    system.step(PSPassSimulate, 0.02f, shape, nullptr);
    EXPECT_NEAR(integrated->getPos()[0].x, 0.02f, 1e-6f);
    EXPECT_NEAR(parametric->getPos()[0].x, 0.02f, 1e-6f);
}

TEST(PSLocated, BindsByPriorityAndCatchesUpWithExistingParticles)
{
    std::unique_ptr<CPSLocated> located(makeLocated(3, 1));
    auto *first = new CTestBindable(PSKindLight, 600);
    auto *second = new CTestBindable(PSKindLight, 600);
    auto *early = new CTestBindable(PSKindSound, 500);
    EXPECT_TRUE(located->bind(first));
    EXPECT_TRUE(located->bind(second));
    EXPECT_TRUE(located->bind(early));
    EXPECT_EQ(located->getBoundObject(0), early);
    EXPECT_EQ(located->getBoundObject(1), second);
    EXPECT_EQ(located->getBoundObject(2), first);
    EXPECT_EQ(first->SizesAtBirth, (std::vector<uint32>{0, 1, 2}));
    EXPECT_EQ(first->Values.getMaxSize(), 3u);

    // A smaller size deletes the last particles, and tells the bound objects of each.
    located->resize(1);
    EXPECT_EQ(located->getSize(), 1u);
    EXPECT_EQ(first->Deleted, (std::vector<uint32>{2, 1}));
    EXPECT_EQ(first->Values.getSize(), 1u);
    located->checkIntegrity();
}

TEST(PSLocated, RefusesAnObjectThatAnotherLocatedHolds)
{
    CParticleSystem system;
    CPSLocated *holder = makeLocated(2, 1);
    CPSLocated *other = makeLocated(1, 1);
    system.attach(holder);
    system.attach(other);
    auto *object = new CTestBindable;
    object->setExternID(7);
    ASSERT_TRUE(holder->bind(object));
    {
        const KVTEST::CExpectedAssertion refused("getOwner");
        EXPECT_FALSE(other->bind(object));
    }
    // The holder keeps it whole, and only the holder frees it.
    EXPECT_EQ(object->getOwner(), holder);
    EXPECT_EQ(other->getNbBoundObjects(), 0u);
    EXPECT_EQ(object->Values.getSize(), 2u);
    EXPECT_EQ(system.getBindableByExternID(7, 0), object);
    EXPECT_EQ(system.getNumExternIDs(), 1u);
    system.checkIntegrity();
}

TEST(PSLocated, RefusesAParticleWhenFull)
{
    std::unique_ptr<CPSLocated> located(makeLocated(1, 1));
    EXPECT_EQ(located->newElement(CVector::Null, CVector::Null, nullptr, 0, PSSystemBasis), -1);
    EXPECT_EQ(located->getSize(), 1u);
}

TEST(PSLocated, ExternalIdsLeaveTheMapWithTheirObject)
{
    CParticleSystem system;
    CPSLocated *located = makeLocated(2, 1);
    system.attach(located);
    auto *removed = new CTestBindable;
    auto *unbound = new CTestBindable;
    removed->setExternID(7);
    unbound->setExternID(7);
    located->bind(removed);
    located->bind(unbound);
    EXPECT_EQ(system.getNumBindablesByExternID(7), 2u);
    std::vector<uint32> ids;
    system.getExternIDs(ids);
    EXPECT_EQ(ids, (std::vector<uint32>{7, 7}));

    located->remove(removed);
    EXPECT_EQ(system.getNumBindablesByExternID(7), 1u);
    std::unique_ptr<CPSLocatedBindable> back = located->unbind(located->getIndexOf(unbound));
    EXPECT_EQ(system.getNumExternIDs(), 0u);
    EXPECT_EQ(back->getOwner(), nullptr);

    // A located that leaves takes its objects' ids along, and brings them to the next system.
    located->bind(back.release());
    std::unique_ptr<CParticleSystemProcess> detached = system.detach(0);
    EXPECT_EQ(system.getNumExternIDs(), 0u);
    CParticleSystem other;
    other.attach(detached.release());
    EXPECT_EQ(other.getNumBindablesByExternID(7), 1u);
    other.remove(other.getProcess(0));
    EXPECT_EQ(other.getNumExternIDs(), 0u);
}

TEST(PSLocated, BindingOrTakingAwayAnObjectRenewsTheSystemsWaitBeforeItsDestroyTest)
{
    // A particle of 5 s drawn makes the system last 5 s; without a kind bound it lasts nothing, and waits 1 s.
    using TTakeAway = void (*)(CPSLocated &, CPSLocatedBindable *);
    const struct
    {
        const char *Name;
        TTakeAway TakeAway;
    } cases[] = {
        {"unbound", [](CPSLocated &located, CPSLocatedBindable *kind)
         { std::unique_ptr<CPSLocatedBindable> back = located.unbind(located.getIndexOf(kind)); }},
        {"removed", [](CPSLocated &located, CPSLocatedBindable *kind) { located.remove(kind); }},
    };
    for (const auto &[name, takeAway] : cases)
    {
        CParticleSystem system;
        CPSLocated *located = makeLocated(1, 5);
        system.attach(located);
        auto *kind = new CTestBindable(PSKindParticle, PSParticlePriority);
        located->bind(kind);
        EXPECT_FLOAT_EQ(system.getDelayBeforeDestroyTest(), 5) << name;
        takeAway(*located, kind);
        EXPECT_FLOAT_EQ(system.getDelayBeforeDestroyTest(), 1) << name;
        located->bind(new CTestBindable(PSKindParticle, PSParticlePriority));
        EXPECT_FLOAT_EQ(system.getDelayBeforeDestroyTest(), 5) << name;
    }
}

TEST(PSLocated, ARefusedBindLeavesNoIdAndNoComplaint)
{
    CParticleSystem system;
    system.attach(makeLocated(1, 1));
    system.setBypassMaxNumIntegrationSteps(true);
    ASSERT_TRUE(system.getBypassMaxNumIntegrationSteps());
    CPSLocated *forever = makeLocated(1, -1);
    system.attach(forever);

    // A particle on a located that lasts forever would make the system endless.
    auto *endless = new CTestBindable(PSKindParticle, PSParticlePriority);
    endless->setExternID(7);
    EXPECT_FALSE(forever->bind(endless));
    std::unique_ptr<CTestBindable> owned(endless);
    EXPECT_EQ(owned->getOwner(), nullptr);
    EXPECT_EQ(system.getNumExternIDs(), 0u);
    EXPECT_EQ(forever->getNbBoundObjects(), 0u);
}

TEST(PSLocated, ADetachedProcessIsNoLongerTargeted)
{
    CParticleSystem system;
    CPSLocated *target = makeLocated(1, 1);
    CPSLocated *owner = makeLocated(1, 1);
    system.attach(target);
    system.attach(owner);
    auto *first = new CTestBindable;
    auto *second = new CTestBindable;
    owner->bind(first);
    owner->bind(second);
    first->attachTarget(target);
    second->attachTarget(target);
    std::unique_ptr<CParticleSystemProcess> detached = system.detach(1);
    EXPECT_EQ(first->getNbTargets(), 0u);
    EXPECT_EQ(second->getNbTargets(), 0u);
    EXPECT_EQ(target->getNbDtorObservers(), 0u);
    EXPECT_EQ(system.getProcess(0)->getIndex(), 0u);
}

TEST(PSLocated, ParticlesInClosedFormMotionGoOnFromWhereTheyWereInTheSystemTheyJoin)
{
    // A particle created at date 10 of its first system, going 1 m/s along x, moves to a system at date 0, or one
    // at date 50: one second later it is 1 m away from where it was created.
    for (const float joinedDate : {0.f, 50.f})
    {
        SCOPED_TRACE(joinedDate);
        CParticleSystem from;
        from.setSysMat(&KVMISC::CMatrix::Identity);
        from.setSystemDate(10);
        CPSLocated *located = makeLocated(0, 100, 4);
        from.attach(located);
        located->enableParametricMotion(true);
        located->newElement(KVMISC::CVector::Null, KVMISC::CVector::I, nullptr, 0, PSSystemBasis);

        CParticleSystem to;
        to.setSysMat(&KVMISC::CMatrix::Identity);
        to.setSystemDate(joinedDate);
        to.attach(from.detach(0).release());
        located->performParametricMotion(joinedDate + 1);
        EXPECT_NEAR(located->getPos()[0].x, 1, 1e-4f);
    }
}

TEST(PSLocated, PastPositionsInClosedFormMotionStartAtTheBirthWhateverTheRounding)
{
    // Born at 7.15961885 s, on the second of 18 dates 0.096191138 s apart from 6.96723604 s, whose rounded sum lands
    // just before it; and born between two dates, or before the first.
    const struct
    {
        float Birth;
        uint32 Before;
    } cases[] = {{7.15961885f, 3}, {7.1f, 2}, {6.9f, 0}};
    for (const auto &[birth, before] : cases)
    {
        SCOPED_TRACE(birth);
        CParticleSystem system;
        system.setSysMat(&KVMISC::CMatrix::Identity);
        system.setSystemDate(birth);
        CPSLocated *located = makeLocated(0, 100, 4);
        system.attach(located);
        located->enableParametricMotion(true);
        located->newElement({1, 2, 3}, KVMISC::CVector::I, nullptr, 0, PSSystemBasis);

        const float start = 6.96723604f, step = 0.096191138f;
        EXPECT_EQ(CPSLocated::countStepsBeforeBirth(start, step, birth, 18), before);
        std::vector<KVMISC::CVector> path(18);
        located->integrateSingle(start, step, 18, 0, path.data(), sizeof(KVMISC::CVector));
        for (uint32 k = 0; k < 18; ++k)
        {
            const float date = start + float(k) * step;
            EXPECT_NEAR(path[k].x, 1 + std::max(date - birth, 0.f), 1e-5f) << k;
            EXPECT_EQ(k < before, !(date >= birth)) << k;
        }
    }
}

TEST(PSLocated, AtAnInfiniteStepOnlyTheFirstDateComesBeforeTheBirth)
{
    const float endless = std::numeric_limits<float>::infinity();
    EXPECT_EQ(CPSLocated::countStepsBeforeBirth(0, endless, 1, 4), 1u);
    EXPECT_EQ(CPSLocated::countStepsBeforeBirth(2, endless, 1, 4), 0u);
}

TEST(PSLocated, DestroyingATargetTellsWhatActsOnIt)
{
    CParticleSystem system;
    CPSLocated *target = makeLocated(1, 1);
    CPSLocated *owner = makeLocated(1, 1);
    system.attach(target);
    system.attach(owner);
    auto *acting = new CTestBindable;
    owner->bind(acting);
    acting->attachTarget(target);
    std::vector<CPSTargetLocatedBindable *> targeters;
    system.getTargeters(target, targeters);
    EXPECT_EQ(targeters, (std::vector<CPSTargetLocatedBindable *>{acting}));
    system.remove(target);
    EXPECT_EQ(acting->getNbTargets(), 0u);
}

TEST(PSLocated, ATargetAttachedTwiceIsKeptOnce)
{
    CParticleSystem system;
    CPSLocated *target = makeLocated(1, 1);
    CPSLocated *owner = makeLocated(1, 1);
    system.attach(target);
    system.attach(owner);
    auto *acting = new CTestBindable;
    owner->bind(acting);
    EXPECT_TRUE(acting->attachTarget(target));
    {
        const KVTEST::CExpectedAssertion refused("known");
        EXPECT_FALSE(acting->attachTarget(target));
    }
    EXPECT_EQ(acting->getNbTargets(), 1u);
    EXPECT_EQ(target->getNbDtorObservers(), 1u);
    system.remove(target);
    EXPECT_EQ(acting->getNbTargets(), 0u);
}

TEST(PSLocated, StaleRequestsNeverReachAnotherSystem)
{
    // A located that the order leaves out receives requests; they go when the step ends.
    struct CPoster : KVTEST::CTestProcess
    {
        CPSLocated *Emitter = nullptr;
        CPSLocated *Receiver = nullptr;
        void step(PSPass pass) override
        {
            if (pass == PSPassSimulate)
                Receiver->postNewElement(CVector::Null, CVector::Null, *Emitter, 0, PSSystemBasis, 0);
        }
    };
    CParticleSystem first;
    CParticleSystemShape firstShape;
    CMatrix identity;
    first.setSysMat(&identity);
    auto *poster = new CPoster;
    first.attach(poster);
    CPSLocated *emitter = makeLocated(1, 10);
    CPSLocated *receiver = makeLocated(0, 10, 8);
    first.attach(emitter);
    first.attach(receiver);
    poster->Emitter = emitter;
    poster->Receiver = receiver;
    firstShape.getEmitterOrder() = {0, 1};
    first.step(PSPassSimulate, 0.01f, firstShape, nullptr);
    EXPECT_EQ(receiver->getSize(), 0u);

    CParticleSystem second;
    CParticleSystemShape secondShape;
    second.setSysMat(&identity);
    second.attach(new KVTEST::CTestProcess);
    second.attach(makeLocated(0, 10));
    CPSLocated *victim = makeLocated(0, 10, 8);
    second.attach(victim);
    second.step(PSPassSimulate, 0.01f, secondShape, nullptr);
    EXPECT_EQ(victim->getSize(), 0u);
}

TEST(PSLocated, ARequestQueuedOutsideTheStepIsReportedAndDropped)
{
    // Queued once a step has made the pending lists, it would be created by the next system stepped, from an
    // emitting located that may be gone by then.
    CMatrix identity;
    {
        CParticleSystem first;
        CParticleSystemShape shape;
        first.setSysMat(&identity);
        CPSLocated *emitter = makeLocated(1, 10);
        first.attach(emitter);
        first.attach(makeLocated(0, 10, 8));
        first.step(PSPassSimulate, 0.01f, shape, nullptr);
        const KVTEST::CExpectedAssertion outside("CParticleSystem::InsideSimLoop");
        static_cast<CPSLocated &>(*first.getProcess(1))
            .postNewElement(CVector::Null, CVector::Null, *emitter, 0, PSSystemBasis, 0);
    }
    CParticleSystem second;
    CParticleSystemShape shape;
    second.setSysMat(&identity);
    second.attach(makeLocated(0, 10));
    CPSLocated *victim = makeLocated(0, 10, 8);
    second.attach(victim);
    second.step(PSPassSimulate, 0.01f, shape, nullptr);
    EXPECT_EQ(victim->getSize(), 0u);
}

TEST(PSLocated, AgesAreZeroAndNamesSkippedWhenRead)
{
    KVTEST::registerParticleTestClasses();
    CParticleSystem system;
    CPSLocated *located = makeLocated(2, 4);
    located->setName("smoke");
    located->getTime()[1] = 0.5f;
    auto *bound = new CTestBindable;
    located->bind(bound);
    system.attach(located);

    KVMISC::CMemStream stream;
    CParticleSystem *pointer = &system;
    stream.serialPlainPtr(pointer);
    stream.invert();
    CParticleSystem *read = nullptr;
    stream.serialPlainPtr(read);
    const std::unique_ptr<CParticleSystem> owned(read);
    ASSERT_EQ(read->getNbProcess(), 1u);
    const auto &copy = static_cast<const CPSLocated &>(*read->getProcess(0));
    EXPECT_EQ(copy.getSize(), 2u);
    EXPECT_EQ(copy.getName(), "");
    EXPECT_EQ(copy.getTime()[1], 0.f);
    EXPECT_FLOAT_EQ(copy.getInitialLife(), 4);
    ASSERT_EQ(copy.getNbBoundObjects(), 1u);
    EXPECT_EQ(copy.getBoundObject(0)->getOwner(), &copy);
    read->checkIntegrity();
}

namespace
{

/// A system of two locateds of one particle each; the first holds one bound object.
struct CTwoLocateds
{
    CTwoLocateds()
    {
        System.attach(First);
        System.attach(Second);
        First->bind(Bound);
    }

    CParticleSystem System;
    CPSLocated *First = makeLocated(1, 1);
    CPSLocated *Second = makeLocated(1, 1);
    CTestBindable *Bound = new CTestBindable;
};

/// The bytes that `system` is stored as, to be damaged in place.
std::vector<uint8> bytesOf(CParticleSystem &system)
{
    KVMISC::CMemStream written;
    CParticleSystem *pointer = &system;
    written.serialPlainPtr(pointer);
    return {written.bytes().begin(), written.bytes().end()};
}

/// Where the bytes of `value` first lie in `bytes`, or the end.
template <typename T>
std::vector<uint8>::iterator findBytes(std::vector<uint8> &bytes, const T &value)
{
    const auto *first = reinterpret_cast<const uint8 *>(&value);
    return std::search(bytes.begin(), bytes.end(), first, first + sizeof value);
}

/// The bytes of `system` with the one float whose bytes are those of `stored` replaced by `damaged`; the record as it
/// is, after a failed expectation, where those bytes do not appear exactly once.
std::vector<uint8> damagedBytesOf(CParticleSystem &system, float stored, float damaged)
{
    std::vector<uint8> bytes = bytesOf(system);
    const auto at = findBytes(bytes, stored);
    if (at == bytes.end() || std::search(at + 1, bytes.end(), at, at + sizeof stored) != bytes.end())
    {
        ADD_FAILURE() << "the bytes of " << stored << " do not appear once in the record";
        return bytes;
    }
    std::memcpy(&*at, &damaged, sizeof damaged);
    return bytes;
}

/// A system read back from `bytes`.
std::unique_ptr<CParticleSystem> readFrom(const std::vector<uint8> &bytes)
{
    KVMISC::CMemStream stream{std::span<const uint8>(bytes)};
    CParticleSystem *read = nullptr;
    stream.serialPlainPtr(read);
    return std::unique_ptr<CParticleSystem>(read);
}

/// Reads a system back from damaged bytes, which must be refused.
void expectRefused(const std::vector<uint8> &bytes)
{
    KVMISC::CMemStream stream{std::span<const uint8>(bytes)};
    CParticleSystem *read = nullptr;
    EXPECT_THROW(stream.serialPlainPtr(read), KVMISC::EInvalidDataStream);
    delete read;
}

} // namespace

TEST(PSLocated, HostileGraphsAreRefusedAndFreed)
{
    KVTEST::registerParticleTestClasses();
    const auto readBack = [](CParticleSystem &system)
    {
        KVMISC::CMemStream stream;
        CParticleSystem *pointer = &system;
        stream.serialPlainPtr(pointer);
        stream.invert();
        CParticleSystem *read = nullptr;
        try
        {
            stream.serialPlainPtr(read);
        }
        catch (...)
        {
            delete read;
            throw;
        }
        delete read;
    };

    {
        SCOPED_TRACE("a target without its observer entry");
        CTwoLocateds pair;
        pair.Bound->addTargetAlone(pair.Second);
        EXPECT_THROW(readBack(pair.System), KVMISC::EInvalidDataStream);
        pair.Second->registerDtorObserver(pair.Bound);
    }
    {
        SCOPED_TRACE("a target in another system");
        CParticleSystem system;
        CParticleSystem other;
        CPSLocated *a = makeLocated(1, 1);
        CPSLocated *foreign = makeLocated(1, 1);
        system.attach(a);
        other.attach(foreign);
        auto *acting = new CTestBindable;
        a->bind(acting);
        // As a file can hold it: attaching refuses it.
        acting->addTargetAlone(foreign);
        foreign->registerDtorObserver(acting);
        EXPECT_THROW(readBack(system), KVMISC::EInvalidDataStream);
    }
    {
        SCOPED_TRACE("a bound object owned by another located");
        CTwoLocateds pair;
        pair.Bound->setOwnerAlone(pair.Second);
        EXPECT_THROW(readBack(pair.System), KVMISC::EInvalidDataStream);
        pair.Bound->setOwnerAlone(pair.First);
    }
    {
        SCOPED_TRACE("a bound object whose arrays do not fit");
        CParticleSystem system;
        CPSLocated *a = makeLocated(2, 1);
        system.attach(a);
        auto *bound = new CTestBindable;
        a->bind(bound);
        bound->Values.remove(0);
        EXPECT_THROW(readBack(system), KVMISC::EInvalidDataStream);
        bound->Values.insert(0);
    }
}

TEST(PSLocated, AStoredMassThatIsNotPositiveIsReportedAndRefused)
{
    KVTEST::registerParticleTestClasses();
    // A mass whose bytes appear once in the record, so that they can be damaged in place.
    constexpr float Stored = 0.375f;
    for (const float damaged : {0.f, -2.f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(damaged);
        CParticleSystem system;
        CPSLocated *located = makeLocated(1, 1);
        located->setInitialMass(Stored);
        system.attach(located);
        const std::vector<uint8> bytes = damagedBytesOf(system, Stored, damaged);
        const KVTEST::CExpectedAssertion reported("_InitialMass > 0");
        expectRefused(bytes);
    }
}

TEST(PSLocated, AStoredLifeBelowZeroOrNotANumberIsReadAsNoLife)
{
    KVTEST::registerParticleTestClasses();
    // A life whose bytes appear once in the record, so that they can be damaged in place.
    constexpr float Stored = 0.625f;
    for (const float damaged : {-2.f, std::numeric_limits<float>::quiet_NaN(), 1e-40f})
    {
        SCOPED_TRACE(damaged);
        CParticleSystem system;
        system.attach(makeLocated(1, Stored));
        const std::unique_ptr<CParticleSystem> read = readFrom(damagedBytesOf(system, Stored, damaged));
        ASSERT_EQ(read->getNbProcess(), 1u);
        EXPECT_EQ(static_cast<const CPSLocated &>(*read->getProcess(0)).getInitialLife(), 0.f);
    }
}

TEST(PSLocated, AStoredParticleWhoseAgeIncrementIsBelowZeroOrNotANumberDiesAsOneOfNoLife)
{
    KVTEST::registerParticleTestClasses();
    // The particle was born of a life of 0.625 s, and its located takes its lives from a scheme since: the stored
    // increment, 1.6, is how it ages, and its bytes appear once in the record.
    constexpr float Stored = 1.f / 0.625f;
    for (const float damaged : {-1.f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(damaged);
        CParticleSystem system;
        CPSLocated *located = makeLocated(1, 0.625f);
        located->setLifeScheme(std::make_unique<CPSFloatBlender>(2.f, 2.f));
        system.attach(located);
        const std::unique_ptr<CParticleSystem> read = readFrom(damagedBytesOf(system, Stored, damaged));
        ASSERT_EQ(read->getNbProcess(), 1u);
        const auto &readLocated = static_cast<const CPSLocated &>(*read->getProcess(0));
        ASSERT_EQ(readLocated.getSize(), 1u);
        read->setSysMat(&KVMISC::CMatrix::Identity);
        CParticleSystemShape shape;
        read->step(PSPassSimulate, 0.1f, shape, nullptr);
        EXPECT_EQ(readLocated.getSize(), 0u);
    }
}

TEST(PSLocated, AStoredCurvedMotionThatAForceForbidsIsRefused)
{
    KVTEST::registerParticleTestClasses();
    CParticleSystem system;
    CPSLocated *located = makeLocated(1, 1);
    system.attach(located);
    // A force that the located owns and that acts on it is read before the located's flags.
    auto *friction = new CPSFluidFriction;
    located->bind(friction);
    friction->attachTarget(located);
    ASSERT_FALSE(located->isParametricMotionEnabled());
    // The flag is the byte before the death trigger's, which comes before this identifier.
    constexpr uint32 Marker = 0x5EC0DE17;
    located->setTriggerEmitterID(Marker);
    std::vector<uint8> bytes = bytesOf(system);
    const auto marker = findBytes(bytes, Marker);
    ASSERT_NE(marker, bytes.end());
    ASSERT_EQ(*(marker - 2), 0);
    *(marker - 2) = 1;

    expectRefused(bytes);
}

TEST(PSLocated, CurvedMotionThatAForceForbidsIsNotTurnedOn)
{
    CParticleSystem system;
    CPSLocated *located = makeLocated(1, 1);
    system.attach(located);
    auto *friction = new CPSFluidFriction;
    located->bind(friction);
    friction->attachTarget(located);
    {
        const KVTEST::CExpectedAssertion refused;
        located->enableParametricMotion(true);
    }
    EXPECT_FALSE(located->isParametricMotionEnabled());
}

TEST(PSLocated, AForceStoredActingOnNoProcessIsRefused)
{
    KVTEST::registerParticleTestClasses();
    // Stored as the friction that it is, with an empty place among its targets.
    struct CFrictionOnNothing : CPSFluidFriction
    {
        void addNoTarget() { _Targets.push_back(nullptr); }
        void removeNoTarget() { _Targets.pop_back(); }
    };
    CParticleSystem system;
    CPSLocated *located = makeLocated(1, 1);
    system.attach(located);
    auto *friction = new CFrictionOnNothing;
    located->bind(friction);
    friction->addNoTarget();
    const std::vector<uint8> bytes = bytesOf(system);
    friction->removeNoTarget();

    expectRefused(bytes);
}

TEST(PSLocated, AnEmptyPlaceAmongTheStoredBoundObjectsIsRefused)
{
    KVTEST::registerParticleTestClasses();
    CParticleSystem system;
    CPSLocated *located = makeLocated(1, 1);
    system.attach(located);
    located->enableParametricMotion(true);
    // The located's last fields: its observers and its bound objects, two empty lists, then three flags (the second
    // the curved motion) and the death trigger's identifier.
    constexpr uint32 Marker = 0x5EC0DE17;
    located->setTriggerEmitterID(Marker);
    std::vector<uint8> bytes = bytesOf(system);
    const auto marker = findBytes(bytes, Marker);
    ASSERT_NE(marker, bytes.end());
    ASSERT_EQ(*(marker - 2), 1);
    const auto count = marker - 7;
    ASSERT_EQ(std::count(count - 4, count + 4, 0), 8);
    // One bound object, stored as a null pointer.
    *count = 1;
    bytes.insert(count + 4, 8, 0);

    expectRefused(bytes);
}

TEST(PSLocated, AStoredCollisionCountWithoutZonesIsNotKept)
{
    KVTEST::registerParticleTestClasses();
    CParticleSystem system;
    CPSLocated *located = makeLocated(2, 4);
    system.attach(located);
    // A count of collision users that no zone of the record will give back, as a damaged file may hold.
    located->queryCollisionInfo();
    KVMISC::CMemStream stream;
    CParticleSystem *pointer = &system;
    stream.serialPlainPtr(pointer);
    located->releaseCollisionInfo();
    stream.invert();
    CParticleSystem *read = nullptr;
    stream.serialPlainPtr(read);
    const std::unique_ptr<CParticleSystem> owned(read);
    ASSERT_EQ(read->getNbProcess(), 1u);
    // Freeing the copy asserts when the count outlived the zones.
}

TEST(PSLocated, ARefusedMatrixModeChangesNothing)
{
    CParticleSystem system;
    CPSLocated *acting = makeLocated(1, 1);
    CPSLocated *moving = makeLocated(1, 1);
    system.attach(acting);
    system.attach(moving);
    auto *gravity = new CPSGravity;
    acting->bind(gravity);
    ASSERT_TRUE(gravity->attachTarget(moving));
    moving->enableParametricMotion(true);
    ASSERT_TRUE(moving->isParametricMotionEnabled());
    for (const sint32 mode : {-1, 3})
    {
        const KVTEST::CExpectedAssertion refused;
        acting->setMatrixMode(PSMatrixMode(mode));
        EXPECT_EQ(acting->getMatrixMode(), PSSystemBasis) << mode;
        EXPECT_TRUE(moving->isParametricMotionEnabled()) << mode;
    }
}
