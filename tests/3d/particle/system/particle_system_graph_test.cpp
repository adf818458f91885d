/*
 * Checks how the processes of a particle system depend on one another: the order in which emitters
 * run, emission loops, particle counts, duration, the destroy test, and the links made or refused
 * when a process is attached or a shape merged. Locateds are the nodes and emitters the edges; a
 * force's target is a link too, but not an emission. Refusals are tested together with the state
 * after them, since a refused call must leave the system as it was. The last cases check the
 * global values shared by all systems, the clamping of user parameters, and the external ids.
 */
#include "ps_test_objects.h"
#include "support/3d/probe_scene.h"
#include "support/expected_assertion.h"
#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using namespace KV3D;
using KVTEST::makeLocated;

namespace
{

/// `from` emits `to` with an omnidirectional emitter, returned.
CPSEmitter *emit(CPSLocated &from, CPSLocated &to)
{
    // The emitter is bound before its emitted type is set, so a refusal of the link falls on
    // setEmittedType and leaves the emitter bound. Cases that want the refusal to fall on bind set
    // the type first.
    auto *emitter = new CPSEmitterOmni;
    from.bind(emitter);
    emitter->setEmittedType(&to);
    return emitter;
}

// Gives the indices of the processes in the order they run, not their ranks: {1, 0} means that
// process 1 runs first.
std::vector<uint32> orderOf(const CParticleSystem &system)
{
    std::vector<uint32> order;
    system.getSortingByEmitterPrecedence(order);
    return order;
}

} // namespace

TEST(ParticleSystemGraph, EveryEmitterRunsBeforeWhatItFeeds)
{
    {
        CParticleSystem system;
        CPSLocated *a = makeLocated(1, 1);
        CPSLocated *b = makeLocated(1, 1);
        CPSLocated *c = makeLocated(1, 1);
        system.attach(a);
        system.attach(b);
        system.attach(c);
        emit(*a, *b);
        emit(*b, *c);
        EXPECT_EQ(orderOf(system), (std::vector<uint32>{0, 1, 2}));
    }
    {
        // Removing a process moves the later ones down.
        CParticleSystem system;
        // The removed process had index 0, so what is fed moves from 1 to 0 and what feeds it from
        // 2 to 1. Indices kept from before the removal would name the wrong process.
        CPSLocated *removed = makeLocated(1, 1);
        CPSLocated *fed = makeLocated(1, 1);
        CPSLocated *feeding = makeLocated(1, 1);
        system.attach(removed);
        system.attach(fed);
        system.attach(feeding);
        emit(*feeding, *fed);
        system.remove(removed);
        EXPECT_EQ(orderOf(system), (std::vector<uint32>{1, 0}));
    }
    {
        // Without links the order is still fixed, and the process attached later comes first.
        CParticleSystem system;
        system.attach(makeLocated(1, 1));
        system.attach(makeLocated(1, 1));
        EXPECT_EQ(orderOf(system), (std::vector<uint32>{1, 0}));
    }
    {
        // A system refuses to close a loop, also with a located that brings the other half of one along.
        CParticleSystem system;
        CPSLocated *a = makeLocated(1, 1);
        CPSLocated *b = makeLocated(1, 1);
        // Only one of the two is in the system while the links are made, so both links can be
        // made. Attaching the other would bring the loop inside, and it is there that it must be
        // found.
        system.attach(b);
        emit(*b, *a);
        emit(*a, *b);
        EXPECT_FALSE(system.attach(a));
        system.attach(makeLocated(1, 1));
        EXPECT_EQ(orderOf(system), (std::vector<uint32>{1, 0}));
        EXPECT_FALSE(system.hasEmissionLoop());
        EXPECT_TRUE(system.hasFiniteDuration());
    }
    {
        CParticleSystem system;
        CPSLocated *a = makeLocated(1, 1);
        CPSLocated *b = makeLocated(1, 1);
        CPSLocated *fed = makeLocated(1, 1);
        system.attach(fed);
        system.attach(a);
        system.attach(b);
        emit(*a, *fed);
        emit(*b, *fed);
        const std::vector<uint32> order = orderOf(system);
        ASSERT_EQ(order.size(), 3u);
        // Nothing decides between the two feeders, so the case fixes only that the fed process,
        // index 0, comes last.
        EXPECT_EQ(order.back(), 0u);
        // Emitters are the only objects bound here. They are not particles, so the total is 0
        // although the locateds have room for elements.
        EXPECT_EQ(system.getMaxNumParticles(), 0u);
    }
}

TEST(ParticleSystemGraph, AnEmitterClosesALoopOnlyWhereItsEmittedLocatedLeadsBackToItsOwner)
{
    // A ladder: each of four locateds emits every later one, so that the last is reached along many paths.
    CParticleSystem system;
    std::vector<CPSLocated *> rungs;
    for (int k = 0; k < 4; ++k)
    {
        rungs.push_back(makeLocated(1, 1));
        system.attach(rungs.back());
    }
    // Six emitters: 0 feeds 1, 2 and 3; 1 feeds 2 and 3; 2 feeds 3. Reaching a located twice along
    // different paths is no loop, and a search that took it for one would fail here. The links
    // between neighbours leave a single possible order.
    for (size_t from = 0; from < rungs.size(); ++from)
    {
        for (size_t to = from + 1; to < rungs.size(); ++to)
            emit(*rungs[from], *rungs[to]);
    }
    EXPECT_FALSE(system.hasEmissionLoop());
    EXPECT_EQ(orderOf(system), (std::vector<uint32>{0, 1, 2, 3}));

    const struct
    {
        const char *Name;
        // Each pair closes a loop in its own way: over the whole ladder, over one existing link,
        // and with no other link at all.
        size_t From, To;
    } closers[] = {{"from the last to the first", 3, 0}, {"from the third to the second", 2, 1}, {"onto itself", 2, 2}};
    for (const auto &[name, from, to] : closers)
    {
        SCOPED_TRACE(name);
        // The type is set before binding, so bind has to find the loop. A refused emitter stays
        // with the unique_ptr, which frees it.
        auto emitter = std::make_unique<CPSEmitterOmni>();
        emitter->setEmittedType(rungs[to]);
        if (rungs[from]->bind(emitter.get()))
        {
            // Once bound, the emitter belongs to the located, so the unique_ptr must let go of it
            // before FAIL leaves the test, or it would be freed twice.
            static_cast<void>(emitter.release());
            FAIL() << "bound";
        }
        EXPECT_FALSE(system.hasEmissionLoop());
    }
    // A located that emits what is beyond it closes nothing.
    auto *forward = new CPSEmitterOmni;
    // The ladder already has a link from 1 to 3; a second one along the same way is accepted too.
    forward->setEmittedType(rungs[3]);
    EXPECT_TRUE(rungs[1]->bind(forward));
}

TEST(ParticleSystemGraph, ParticleCountsTakeALocatedOnceForEachParticleKindBoundToIt)
{
    CParticleSystem system;
    // Two elements now, room for five. With two particle kinds bound, each number counts twice.
    CPSLocated *twice = makeLocated(2, 1, 5);
    twice->bind(new KVTEST::CTestBindable(PSKindParticle));
    twice->bind(new KVTEST::CTestBindable(PSKindParticle));
    CPSLocated *once = makeLocated(3, 1, 4);
    once->bind(new KVTEST::CTestBindable(PSKindParticle));
    once->bind(new KVTEST::CTestBindable);
    CPSLocated *none = makeLocated(1, 1, 7);
    none->bind(new KVTEST::CTestBindable);
    system.attach(twice);
    system.attach(once);
    system.attach(none);
    // The located with only another kind bound adds nothing to either sum, although it holds one
    // element and has room for seven.
    EXPECT_EQ(system.getNumParticles(), 2u * 2 + 3);
    EXPECT_EQ(system.getMaxNumParticles(), 2u * 5 + 4);
}

TEST(ParticleSystemGraph, DurationFollowsTheChainsOfEmission)
{
    // A located that lasts forever emits every half second, four times, after a second; what it emits lives 2 s.
    CParticleSystem system;
    // A negative lifetime stands for a located that never dies, so only the emission count makes
    // this system finite.
    CPSLocated *parent = makeLocated(1, -1);
    CPSLocated *child = makeLocated(0, 2);
    system.attach(parent);
    system.attach(child);
    CPSEmitter *emitter = emit(*parent, *child);
    emitter->setEmitPeriod(0.5f);
    emitter->setStartDelay(1);
    emitter->setMaxEmissionCount(4);
    // The delay of 1 s and four periods of 0.5 s make 3 s, and the last particle emitted lives 2 s
    // more.
    EXPECT_FLOAT_EQ(system.computeDuration(), 5);
    EXPECT_TRUE(system.hasFiniteDuration());

    // Its destroy test waits for the evaluated duration.
    system.setDestroyCondition(PSDestroyNoParticles);
    EXPECT_FLOAT_EQ(system.getDelayBeforeDestroyTest(), 5);
    system.setSystemDate(4);
    EXPECT_FALSE(system.isDestroyConditionVerified());
}

TEST(ParticleSystemGraph, ASystemWaitsForItsLastEmitterWhenToldTo)
{
    // One located holds a living emitter; the other, which it would feed, is empty and emits nothing itself.
    CParticleSystem system;
    CPSLocated *spawner = makeLocated(1, 10);
    CPSLocated *sparks = makeLocated(0, 1);
    system.attach(spawner);
    system.attach(sparks);
    emit(*spawner, *sparks);
    // The evaluated delay is turned off so that the given one of 1 s holds. At date 2 it has
    // passed, and only the condition itself decides.
    system.setAutoComputeDelayBeforeDestroyTest(false);
    system.setDelayBeforeDestroyTest(1);
    system.setSystemDate(2);

    system.setDestroyCondition(PSDestroyNoParticles);
    // No particle is bound, so this condition is met while the emitter still lives; the next
    // condition also waits for the emitter.
    EXPECT_TRUE(system.isDestroyConditionVerified());
    system.setDestroyCondition(PSDestroyNoParticlesNorEmitters);
    EXPECT_FALSE(system.isDestroyConditionVerified());
    // The emitter stays bound, but its located has no element left to emit from, and that is what
    // the condition looks at.
    spawner->deleteElement(0);
    EXPECT_TRUE(system.isDestroyConditionVerified());
}

TEST(ParticleSystemGraph, TheDestroyTestWaitsASecondWhateverItsDelay)
{
    // Both delays come out as 1 s. Comparisons with not-a-number are false, so the lower bound has
    // to be applied in a way that also catches it.
    for (const float delay : {0.2f, std::numeric_limits<float>::quiet_NaN()})
    {
        CParticleSystem system;
        system.attach(makeLocated(0, 1));
        system.setAutoComputeDelayBeforeDestroyTest(false);
        system.setDelayBeforeDestroyTest(delay);
        system.setDestroyCondition(PSDestroyNoParticles);
        EXPECT_EQ(system.getDelayBeforeDestroyTest(), 1.f) << delay;
        // Half a second is past the 0.2 s asked for, so the test would already be met here without
        // the minimum.
        system.setSystemDate(0.5f);
        EXPECT_FALSE(system.isDestroyConditionVerified()) << delay;
        system.setSystemDate(1.5f);
        EXPECT_TRUE(system.isDestroyConditionVerified()) << delay;
    }
}

TEST(ParticleSystemGraph, TheBypassIsRefusedToAnEndlessSystem)
{
    CParticleSystem system;
    // The particle bound to a located that never dies is what makes the system endless.
    CPSLocated *forever = makeLocated(1, -1);
    forever->bind(new KVTEST::CTestBindable(PSKindParticle, PSParticlePriority));
    system.attach(forever);
    {
        // The refusal is reported by an assertion, and the flag stays off.
        const KVTEST::CExpectedAssertion refused("0");
        system.setBypassMaxNumIntegrationSteps(true);
    }
    EXPECT_FALSE(system.getBypassMaxNumIntegrationSteps());
}

TEST(ParticleSystemGraph, AttachRefusesWhatWouldMakeABypassedSystemEndless)
{
    // Particles that die with their located leave the system finite.
    CParticleSystem system;
    CPSLocated *mortal = makeLocated(1, 1);
    mortal->bind(new KVTEST::CTestBindable(PSKindParticle, PSParticlePriority));
    system.attach(mortal);
    // The bypass is accepted because the system is finite at this point. From then on attach has
    // to keep it so, which is why the endless located is refused below.
    system.setBypassMaxNumIntegrationSteps(true);
    ASSERT_TRUE(system.getBypassMaxNumIntegrationSteps());
    CPSLocated *endless = makeLocated(1, -1);
    endless->bind(new KVTEST::CTestBindable(PSKindParticle, PSParticlePriority));
    EXPECT_FALSE(system.attach(endless));
    EXPECT_EQ(system.getNbProcess(), 1u);
}

TEST(ParticleSystemGraph, AttachRefusesAProcessThatAnotherSystemHolds)
{
    CParticleSystem holder;
    CPSLocated *located = makeLocated(1, 1);
    holder.attach(located);
    {
        // The other system is destroyed at the end of this block. Had it kept the located after
        // refusing it, the checks that follow would read a freed object.
        CParticleSystem other;
        {
            const KVTEST::CExpectedAssertion refused("getOwner");
            EXPECT_FALSE(other.attach(located));
        }
        EXPECT_EQ(other.getNbProcess(), 0u);
    }
    // The holder keeps it, and alone frees it.
    EXPECT_EQ(located->getOwner(), &holder);
    EXPECT_EQ(holder.getProcess(0), located);
    holder.checkIntegrity();
}

TEST(ParticleSystemGraph, TheUserMatrixIsKeptWhileAnyOfItsManyUsersIsLeft)
{
    CParticleSystem system;
    auto *many = new KVTEST::CTestProcess;
    // The count is set to the largest 16-bit value, and the located adds one more: 0x10000. A
    // counter of 16 bits would wrap to 0 there, and the matrix would be dropped while still in
    // use.
    many->UserMatrixUsers = 0xFFFF;
    system.attach(many);
    CPSLocated *located = makeLocated(1, -1);
    located->setMatrixMode(PSUserBasis);
    system.attach(located);
    ASSERT_TRUE(system.getUserCoordSystemInfo());
    EXPECT_EQ(system.getUserCoordSystemInfo()->NumRef, 0x10000u);
    // Leaving the user basis takes away one user, and the information stays for the remaining
    // 0xFFFF.
    located->setMatrixMode(PSWorldBasis);
    ASSERT_TRUE(system.getUserCoordSystemInfo());
    EXPECT_EQ(system.getUserCoordSystemInfo()->NumRef, 0xFFFFu);
    system.checkIntegrity();
}

TEST(ParticleSystemGraph, NoObjectIsLinkedToALocatedOfAnotherSystem)
{
    KVTEST::registerParticleTestClasses();
    // The number of processes of the system read back from what it writes, 0 when refused.
    const auto readsBack = [](CParticleSystem &system)
    {
        KVMISC::CMemStream stream;
        CParticleSystem *pointer = &system;
        stream.serialPlainPtr(pointer);
        // The same call writes and reads; inverting the stream switches between the two, so the
        // system is read back from exactly what was written.
        stream.invert();
        CParticleSystem *read = nullptr;
        EXPECT_NO_THROW(stream.serialPlainPtr(read));
        // Takes ownership at once, so that the copy read is freed on return.
        const std::unique_ptr<CParticleSystem> owned(read);
        return read ? read->getNbProcess() : 0u;
    };
    // Each way of making a link, from `ours` (in the system `own`) to `theirs` (in `other`), answering whether the
    // link was made.
    const struct
    {
        const char *Name;
        std::function<bool(CParticleSystem &own, CPSLocated &ours, CPSLocated &theirs)> Link;
    } ways[] = {
        {"a force's target",
         [](CParticleSystem &, CPSLocated &ours, CPSLocated &theirs)
         {
             auto *force = new CPSGravity;
             ours.bind(force);
             return force->attachTarget(&theirs);
         }},
        {"an emitter's emitted located", [](CParticleSystem &, CPSLocated &ours, CPSLocated &theirs)
         { return emit(ours, theirs)->getEmittedType() == &theirs; }},
        {"an emitter that emits it, bound",
         [](CParticleSystem &, CPSLocated &ours, CPSLocated &theirs)
         {
             // Here the refusal has to come from bind. The unique_ptr keeps the emitter until the
             // located has accepted it.
             auto emitter = std::make_unique<CPSEmitterOmni>();
             emitter->setEmittedType(&theirs);
             if (!ours.bind(emitter.get()))
                 return false;
             static_cast<void>(emitter.release());
             return true;
         }},
        {"a located that acts on it, attached",
         [](CParticleSystem &own, CPSLocated &, CPSLocated &theirs)
         {
             // This located belongs to no system yet, so its force may target a located of the
             // other one. The conflict arises only when it is attached, and attach has to refuse
             // it.
             CPSLocated *outside = makeLocated(1, 1);
             auto *force = new CPSGravity;
             outside->bind(force);
             EXPECT_TRUE(force->attachTarget(&theirs));
             return own.attach(outside);
         }},
        {"a located that it acts on, attached",
         [](CParticleSystem &own, CPSLocated &, CPSLocated &theirs)
         {
             // The link runs the other way: a process already in the other system emits the
             // newcomer. Looking only at the newcomer's own emitters and forces would miss it.
             CPSLocated *outside = makeLocated(1, 1);
             emit(theirs, *outside);
             return own.attach(outside);
         }},
    };
    for (const auto &[name, link] : ways)
    {
        SCOPED_TRACE(name);
        // Both systems are new for each way, so that a link wrongly made by one way cannot affect
        // the next.
        CParticleSystem own;
        CParticleSystem other;
        CPSLocated *ours = makeLocated(1, 1);
        CPSLocated *theirs = makeLocated(1, 1);
        own.attach(ours);
        other.attach(theirs);
        EXPECT_FALSE(link(own, *ours, *theirs));
        // Each system must still be written and read back with its single process, so the refused
        // link has left nothing in either record.
        EXPECT_EQ(readsBack(own), 1u);
        EXPECT_EQ(readsBack(other), 1u);
    }

    // Locateds linked outside a system join it one by one.
    CParticleSystem system;
    CPSLocated *first = makeLocated(1, 1);
    CPSLocated *second = makeLocated(0, 1);
    emit(*first, *second);
    // The force points back from the second to the first, which the first emits. That is no
    // emission loop, so both can be attached; at the first attach the second is still outside any
    // system.
    auto *force = new CPSGravity;
    second->bind(force);
    ASSERT_TRUE(force->attachTarget(first));
    EXPECT_TRUE(system.attach(first));
    EXPECT_TRUE(system.attach(second));
    EXPECT_EQ(readsBack(system), 2u);
}

TEST(ParticleSystemGraph, MergeTakesTheShapesProcessesWithTheirLinks)
{
    KVTEST::registerParticleTestClasses();
    KVTEST::CProbeScene probe;
    const auto shapeOf = [](bool endless)
    {
        // The source is destroyed when the lambda returns, so a merge can rely only on what the
        // shape itself keeps.
        CParticleSystem source;
        CPSLocated *root = makeLocated(1, endless ? -1 : 1);
        CPSLocated *fed = makeLocated(0, 1, 4);
        source.attach(root);
        source.attach(fed);
        emit(*root, *fed);
        CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
        shape->buildFromPS(source);
        return shape;
    };

    CParticleSystem system;
    system.setScene(&probe.Scene);
    system.attach(makeLocated(1, 1));
    ASSERT_TRUE(system.merge(shapeOf(false).get()));
    ASSERT_EQ(system.getNbProcess(), 3u);
    // The process already there keeps index 0, and the merged ones follow it in their own order.
    const auto *root = static_cast<const CPSLocated *>(system.getProcess(1));
    auto *fed = static_cast<CPSLocated *>(system.getProcess(2));
    EXPECT_EQ(root->getIndex(), 1u);
    ASSERT_EQ(root->getNbBoundObjects(), 1u);
    const auto *emitter = static_cast<const CPSEmitter *>(root->getBoundObject(0));
    // The emitter has to point to the merged copy of what it feeds. That copy in turn knows the
    // emitter as an observer, once only, so that it can tell it when it is destroyed.
    EXPECT_EQ(emitter->getEmittedType(), fed);
    ASSERT_EQ(fed->getNbDtorObservers(), 1u);
    EXPECT_EQ(fed->getDtorObserver(0), emitter);
    // The merged root runs before what it feeds, and the unlinked process comes last.
    EXPECT_EQ(orderOf(system), (std::vector<uint32>{1, 2, 0}));
    system.checkIntegrity();

    // With the bypass, an emitter that never stops is refused and the system keeps what it had.
    system.setBypassMaxNumIntegrationSteps(true);
    ASSERT_TRUE(system.getBypassMaxNumIntegrationSteps());
    // The refusal has to undo the merge completely: the number of processes, the earlier link and
    // the integrity of the system are all checked again.
    EXPECT_FALSE(system.merge(shapeOf(true).get()));
    EXPECT_EQ(system.getNbProcess(), 3u);
    EXPECT_EQ(emitter->getEmittedType(), fed);
    system.checkIntegrity();
}

TEST(ParticleSystemGlobals, ValuesAreClampedAndCreatedOnlyByBinding)
{
    // Values are held between 0 and 1, so 1.5 becomes 1 and -2 becomes 0. The table is static and
    // outlives the case, so the case uses names of its own.
    CParticleSystem::setGlobalValue("globalsHigh", 1.5f);
    CParticleSystem::setGlobalValue("globalsLow", -2);
    EXPECT_EQ(CParticleSystem::getGlobalValue("globalsHigh"), 1.f);
    EXPECT_EQ(CParticleSystem::getGlobalValue("globalsLow"), 0.f);
    EXPECT_EQ(CParticleSystem::getGlobalValue("globalsNever"), 0.f);
    // Reading an unknown name gives 0 without adding an entry; binding a name, below, does add
    // one.
    EXPECT_EQ(CParticleSystem::GlobalValues.count("globalsNever"), 0u);

    CParticleSystem system;
    system.bindGlobalValueToUserParam("globalsBound", 2);
    EXPECT_EQ(CParticleSystem::GlobalValues.count("globalsBound"), 1u);
    EXPECT_EQ(system.getGlobalValueName(2), "globalsBound");
    system.bindGlobalValueToUserParam("", 2);
    EXPECT_EQ(system.getGlobalValueName(2), "");

    // The step copies a bound value, unless the parameter is bypassed.
    CParticleSystemShape shape;
    CMatrix identity;
    system.setSysMat(&identity);
    system.bindGlobalValueToUserParam("globalsHigh", 0);
    system.bindGlobalValueToUserParam("globalsHigh", 1);
    system.setUserParam(1, 0.25f);
    // Bit 1 is set, so parameter 1 is bypassed and keeps 0.25 through the step, while parameter 0
    // takes the clamped value 1. Both are bound to the same name, so only the mask makes the
    // difference.
    system.setGlobalUserParamBypassMask(0b10);
    system.step(PSPassSimulate, 0.01f, shape, nullptr);
    EXPECT_EQ(system.getUserParam(0), 1.f);
    EXPECT_EQ(system.getUserParam(1), 0.25f);

    // The handle is taken before the value is set and still shows it, so it refers to the shared
    // entry and holds no copy.
    const CParticleSystem::CGlobalVectorValueHandle handle = CParticleSystem::getGlobalVectorValueHandle("globalsWind");
    CParticleSystem::setGlobalVectorValue("globalsWind", {1, 2, 3});
    EXPECT_EQ(handle.get(), CVector(1, 2, 3));
    EXPECT_EQ(handle.getName(), "globalsWind");
}

TEST(ParticleSystemGlobals, ClampsTakeNotANumberTo0)
{
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    CParticleSystem system;
    // The parameter first gets 0.5, so that the 0 found afterwards must come from the second call
    // and not from the initial value or an ignored call.
    system.setUserParam(2, 0.5f);
    system.setUserParam(2, notANumber);
    EXPECT_EQ(system.getUserParam(2), 0.f);
    system.setMinAutoLODEmitRatio(notANumber);
    EXPECT_EQ(system.getMinAutoLODEmitRatio(), 0.f);
    CParticleSystem::setGlobalValue("globalsNotANumber", notANumber);
    EXPECT_EQ(CParticleSystem::getGlobalValue("globalsNotANumber"), 0.f);
}

TEST(ParticleSystemGlobals, ExternalIdsKeepTheirOrderOfRegistration)
{
    CParticleSystem system;
    CPSLocated *located = makeLocated(1, 1);
    system.attach(located);
    auto *first = new KVTEST::CTestBindable;
    auto *second = new KVTEST::CTestBindable;
    located->bind(first);
    located->bind(second);
    first->setExternID(7);
    second->setExternID(7);
    // Giving an object the id it already has must neither register it twice nor move it behind the
    // second; the checks below would show either.
    first->setExternID(7);
    EXPECT_EQ(system.getNumBindablesByExternID(7), 2u);
    EXPECT_EQ(system.getBindableByExternID(7, 0), first);
    EXPECT_EQ(system.getBindableByExternID(7, 1), second);
    EXPECT_EQ(system.getBindableByExternID(7, 2), nullptr);
    // Ids are listed once for each registration: 7 stands at index 1 too, and an index beyond the
    // two gives 0.
    EXPECT_EQ(system.getExternID(1), 7u);
    EXPECT_EQ(system.getExternID(2), 0u);
    // An id of 0 withdraws the object, which leaves one registration of the two.
    second->setExternID(0);
    EXPECT_EQ(system.getNumExternIDs(), 1u);
}
