/*
 * Builds particle system shapes from systems made in code or from hand-written byte records,
 * places models of them in a probe scene, and checks what the scene then does with them. A shape
 * turns its record into systems, a model takes one when it is seen or asked for it, and the
 * scene's particle manager lists, steps and releases the models that hold one. Most checks look at
 * which system a model holds, how far its date has advanced, how many particles, lights or sounds
 * are left, and what was drawn. The particle classes are registered before systems are built or
 * read. The clock of the frame helper, the global parameter values and the sound provider outlast
 * a single test.
 */
#include "ps_test_objects.h"
#include "support/3d/probe_scene.h"
#include "support/3d/skeletons.h"
#include "support/bytes.h"
#include "support/records.h"
#include "support/vector_near.h"
#include "wyx/3d/light/point_light_model.h"
#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/behaviour/ps_light.h"
#include "wyx/3d/particle/behaviour/ps_sound.h"
#include "wyx/3d/particle/kinds/ps_dot.h"
#include "wyx/3d/particle/kinds/ps_mesh.h"
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/3d/particle/system/particle_system_manager.h"
#include "wyx/3d/particle/system/particle_system_model.h"
#include "wyx/3d/scene/model_ids.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <utility>
#include <vector>

using namespace KV3D;
using KVTEST::Bytes;
using KVTEST::CBytes;

namespace
{

/// Frames that each advance the scene by a tenth of a second.
void playFrames(KVTEST::CProbeScene &probe, int count)
{
    // The clock is static, so it carries on from one call and one test to the next, and a new
    // scene starts at whatever date earlier calls reached. Tests that keep a `time` of their own
    // therefore do not call this helper on the same probe.
    static double time = 0;
    for (int k = 0; k < count; ++k)
    {
        // The clock advances before the scene is animated, so the first date given out is 0.1 and
        // each later one is 0.1 further. The scene must be animated before it is rendered, or the
        // frame would show no elapsed time.
        probe.Scene.animate(time += 0.1);
        probe.renderFrames();
    }
}

/// A shape whose system, of one located, binds its user parameter 2 to the global value `name`, which is set to 0.75.
CCountedPtr<CParticleSystemShape> makeShapeOfGlobalParam(const char *name)
{
    // The classes must be known before a shape is built and read, since a record names the classes
    // of its objects and one that names an unregistered class cannot be read back.
    KVTEST::registerParticleTestClasses();
    CParticleSystem built;
    built.attach(KVTEST::makeLocated(1, -1));
    built.bindGlobalValueToUserParam(name, 2);
    CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
    // The shape has to keep its own record of the system, because `built` is destroyed when this
    // function returns and the models are created later.
    shape->buildFromPS(built);
    // Global values are static and stay set after the test, so the callers pass different names to
    // keep their values apart.
    CParticleSystem::setGlobalValue(name, 0.75f);
    return shape;
}

/// Two models of `shape` in the probe's scene, `spacing` apart along x, after two frames.
std::array<CParticleSystemModel *, 2> placeTwoModels(CParticleSystemShape &shape, KVTEST::CProbeScene &probe,
                                                     float spacing)
{
    // Value-initialised, so both entries are null until the loop fills them.
    std::array<CParticleSystemModel *, 2> models{};
    for (int k = 0; k < 2; ++k)
    {
        // The cast is unchecked and relies on the shape creating models of this class. The scene
        // keeps the model, and callers do not free it themselves.
        models[k] = static_cast<CParticleSystemModel *>(shape.createInstance(probe.Scene));
        // Model 0 stands at x = 0 and model 1 at x = `spacing`; with a spacing of 5 they are at
        // (0, 10, 0) and (5, 10, 0). A positive y is in front of the probe's camera, and the tests
        // use a negative one to go behind it.
        models[k]->setPos({spacing * float(k), 10, 0});
    }
    playFrames(probe, 2);
    return models;
}

/// A shape whose system holds one located of two particles that last forever, with a light bound to it; stepped only
/// in view when `onlyVisible`.
CCountedPtr<CParticleSystemShape> makeLitShape(bool onlyVisible)
{
    KVTEST::registerParticleTestClasses();
    CParticleSystem system;
    if (onlyVisible)
        system.setAnimType(PSAnimOnlyVisible);
    // The negative lifetime makes the particles last for ever, so a light that goes out in a test
    // went out because of visibility and not because its particle died.
    CPSLocated *located = KVTEST::makeLocated(2, -1);
    system.attach(located);
    located->bind(new CPSLight);
    CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
    // The light is bound before the build, so it belongs to the record, and every system read from
    // this shape has it as bound object 0 of its located 0. The tests reach the lights by those
    // two indices.
    shape->buildFromPS(system);
    return shape;
}

/// A model of `shape`, the son of `father`, a transform made at (0, 10, 0).
CParticleSystemModel *placeUnderFather(CParticleSystemShape &shape, KVTEST::CProbeScene &probe, CTransform *&father)
{
    // The father is handed back through the reference so that the caller can move or hide it, and
    // the model along with it.
    father = probe.Scene.createModel(TransformId);
    auto *model = static_cast<CParticleSystemModel *>(shape.createInstance(probe.Scene));
    // The model gets no position of its own, so it stands where its father stands and follows it
    // when a test moves the father behind the camera.
    father->hrcLinkSon(model);
    father->setPos({0, 10, 0});
    return model;
}

/// A model of `shape` in edition and another beside it, after two frames.
std::pair<CParticleSystemModel *, CParticleSystemModel *> placeEditedAndOther(CParticleSystemShape &shape,
                                                                              KVTEST::CProbeScene &probe)
{
    auto *edited = static_cast<CParticleSystemModel *>(shape.createInstance(probe.Scene));
    edited->setPos({0, 10, 0});
    // Edition starts before any frame has run, so the system of this model is created by the
    // switch itself and not by the model being seen.
    edited->setEditionMode();
    auto *other = static_cast<CParticleSystemModel *>(shape.createInstance(probe.Scene));
    other->setPos({0, 10, 0});
    // The callers assert after these frames that both models hold a system, and then edit one and
    // watch the other.
    playFrames(probe, 2);
    return {edited, other};
}

/// A shape whose system holds one located of `count` particles that last forever.
CCountedPtr<CParticleSystemShape> makeShape(bool share = false, uint32 count = 1)
{
    KVTEST::registerParticleTestClasses();
    CParticleSystem system;
    // The flag is set on the system and passes to the shape with the build; the shape then decides
    // whether its models get one system between them or one each.
    system.setShareInstance(share);
    CPSLocated *located = KVTEST::makeLocated(count, -1);
    located->bind(new KVTEST::CTestBindable);
    system.attach(located);
    CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
    shape->buildFromPS(system);
    return shape;
}

/// A shape whose system of one everlasting particle is animated even when unseen.
CCountedPtr<CParticleSystemShape> makeAlwaysAnimatedShape(bool share = false)
{
    KVTEST::registerParticleTestClasses();
    CParticleSystem system;
    // This type makes the manager step the system whether or not a model of it is in view, which
    // the tests of the manager's lists depend on.
    system.setAnimType(PSAnimAlways);
    system.setShareInstance(share);
    CPSLocated *located = KVTEST::makeLocated(1, -1);
    located->bind(new KVTEST::CTestBindable);
    system.attach(located);
    CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
    shape->buildFromPS(system);
    return shape;
}

} // namespace

// Feeds the reader one record for each of four stored versions and checks that whatever a version
// does not store comes out at its default. A version 1 record holds nothing but a blob, so its
// parameter reads 0, its view distance 100 and its box has a half size of 1 about the origin.
TEST(ParticleSystemShape, OlderVersionsKeepTheirDefaults)
{
    KVTEST::registerParticleTestClasses();
    // Every parameter track in the table has the value 0.25, which differs from the default of 0,
    // so a track that was read can be told from one that was left alone.
    const Bytes track = CBytes().u8(0).f32(0.25f);
    // Versions 4 and on: the tracks, the position, scale and rotation, the view distance and the release flags.
    const auto throughTheFlags = [&track](uint8 version)
    {
        // The chain is built step by step on a named object so that it can be returned and
        // extended; the version 5 case appends the fixed box to what comes back. The six floats
        // appended there are the centre (5, 5, 5) and then the half size (1, 2, 3).
        CBytes stored;
        stored.u8(version).u32(0).append(track).append(track).append(track).append(track);
        stored.u8(0).f32(1, 2, 3).u8(0).f32(2, 2, 2).u8(0).f32(0, 0, 0, 1).f32(50).u8(1, 1);
        return stored;
    };
    // Each row gives a record and the values expected of it. The blobs are empty or meaningless,
    // which does no harm because loading a shape does not read the system inside; that happens
    // when an instance is created.
    const struct
    {
        uint8 Version;
        Bytes Stored;
        float Param;
        float MaxViewDistance;
        bool FixedBox;
    } cases[] = {
        {1, CBytes().u8(1).u32(3).u8(1, 2, 3), 0, 100, false},
        {2, CBytes().u8(2).u32(0).append(track).append(track).append(track).append(track), 0.25f, 100, false},
        {4, throughTheFlags(4), 0.25f, 50, false},
        {5, throughTheFlags(5).u8(1).u8(0).f32(5, 5, 5).f32(1, 2, 3), 0.25f, 50, true},
    };
    for (const auto &c : cases)
    {
        // A new shape for each record, so that a value left by the previous case cannot pass for a
        // default.
        CParticleSystemShape shape;
        KVTEST::loadFromBytes(shape, c.Stored);
        // Track 3 is the last of the four, so this also fails if the reader takes too few tracks.
        // The version is cast to int because a uint8 would be printed as a character.
        EXPECT_FLOAT_EQ(shape.getUserParamDefaultTrack(3)->getDefault(), c.Param) << int(c.Version);
        EXPECT_FLOAT_EQ(shape.getMaxViewDist(), c.MaxViewDistance) << int(c.Version);
        EXPECT_TRUE(shape.getDefaultTriggerTrack()->getDefault());
        KVMISC::CAxisBox box;
        shape.getAxisBox(box);
        // Without a stored box the shape has to answer with the unit box at the origin, so the box
        // is defined even though no system has been read.
        EXPECT_EQ(box.getHalfSize(), c.FixedBox ? CVector(1, 2, 3) : CVector(1, 1, 1)) << int(c.Version);
        EXPECT_EQ(box.getCenter(), c.FixedBox ? CVector(5, 5, 5) : CVector::Null) << int(c.Version);
        // Earlier versions store neither the position track nor the two release flags, so there is
        // nothing in their records to compare with.
        if (c.Version >= 4)
        {
            EXPECT_EQ(shape.getDefaultPosTrack()->getDefault(), CVector(1, 2, 3));
            EXPECT_TRUE(shape.getReleaseOutsideFrustum());
            EXPECT_TRUE(shape.getDeleteModelOnRelease());
        }
    }
}

// An unshared shape reads a new system from its record at each call, while a shared one hands out
// the system it already gave for as long as somebody holds it.
TEST(ParticleSystemShape, ReadsItsSystemAnewOrSharesIt)
{
    CScene *noScene = nullptr;
    const CCountedPtr<CParticleSystemShape> separate = makeShape(false, 2);
    const CCountedPtr<CParticleSystem> first = separate->createSystemInstance(noScene);
    const CCountedPtr<CParticleSystem> second = separate->createSystemInstance(noScene);
    // Both systems are still held here, so different addresses do prove two objects.
    EXPECT_NE(first.get(), second.get());
    ASSERT_EQ(first->getNbProcess(), 1u);
    EXPECT_EQ(static_cast<const CPSLocated *>(first->getProcess(0))->getSize(), 2u);

    const CCountedPtr<CParticleSystemShape> shared = makeShape(true);
    // Not const, unlike its neighbours, because the test has to let go of this reference further
    // down.
    CCountedPtr<CParticleSystem> one = shared->createSystemInstance(noScene);
    EXPECT_EQ(shared->createSystemInstance(noScene), one.get());
    CParticleSystem *formerlyShared = one.get();
    // This drops the last reference that the test holds on the shared system, so the next call
    // must manage without it.
    one = nullptr;
    const CCountedPtr<CParticleSystem> next = shared->createSystemInstance(noScene);
    // The check stops at non-null. The new system may lie at the very address of the former one,
    // so comparing it with `formerlyShared` would prove nothing.
    EXPECT_NE(next.get(), nullptr);
    static_cast<void>(formerlyShared);
}

TEST(ParticleSystemShape, SharesItsSystemWithinOneSceneOnly)
{
    // Two scenes of one bank show the shape; the first goes while the second still shows it.
    const CCountedPtr<CParticleSystemShape> shape = makeShape(true);
    // Held by a pointer so that this scene can be destroyed in the middle of the test while the
    // second one lives on.
    auto first = std::make_unique<KVTEST::CProbeScene>();
    KVTEST::CProbeScene second;
    const auto place = [&](KVTEST::CProbeScene &probe)
    {
        auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
        model->setPos({0, 10, 0});
        // Takes the system at once, without waiting for a frame to see the model, so the systems
        // can be compared before anything is rendered.
        model->ensureInstance();
        return model;
    };
    const CParticleSystemModel *a = place(*first);
    const CParticleSystemModel *b1 = place(second);
    const CParticleSystemModel *b2 = place(second);
    // Sharing is per scene: the two models of the second scene have one system between them, and
    // the model of the first scene has another, tied to its own scene.
    EXPECT_EQ(b1->getPS(), b2->getPS());
    EXPECT_NE(a->getPS(), b1->getPS());
    EXPECT_EQ(a->getPS()->getScene(), &first->Scene);
    EXPECT_EQ(b1->getPS()->getScene(), &second.Scene);

    playFrames(*first, 1);
    // With the first scene go its model and that model's hold on its system. The frames played
    // afterwards must step the second scene's system without touching anything of the first.
    first.reset();
    playFrames(second, 2);
    EXPECT_GT(b1->getPS()->getSystemDate(), 0.f);
}

// A build must drop everything worked out from the old record: the system being shared and the
// emitter order. Both are filled in first, so that leftovers would show.
TEST(ParticleSystemShape, ABuildReplacesWhatTheShapeHeldAndDerivedFromIt)
{
    CScene *noScene = nullptr;
    const CCountedPtr<CParticleSystemShape> shape = makeShape(true, 2);
    const CCountedPtr<CParticleSystem> former = shape->createSystemInstance(noScene);
    // Fills the shape's stored order with the indices of the locateds, an emitter before what it
    // emits. One located gives one entry.
    former->getSortingByEmitterPrecedence(shape->getEmitterOrder());
    ASSERT_EQ(shape->getEmitterOrder().size(), 1u);

    // Built again, from the same system changed, and then from another.
    former->attach(KVTEST::makeLocated(3, -1));
    // The source of this build is the very system that the shape is sharing, so the shape must
    // finish writing it before it lets go of it.
    shape->buildFromPS(*former);
    const CCountedPtr<CParticleSystem> rebuilt = shape->createSystemInstance(noScene);
    // `former` is still held, so a shape that kept sharing it would return the same address here.
    EXPECT_NE(rebuilt.get(), former.get());
    EXPECT_EQ(rebuilt->getNbProcess(), 2u);
    // The old order lists one located and the system now has two. Kept, it would leave the second
    // one unstepped.
    EXPECT_TRUE(shape->getEmitterOrder().empty());

    CParticleSystem other;
    other.setShareInstance(true);
    // Differs from the default, so the value read back further down can only come from this
    // system.
    other.setMaxViewDist(7);
    shape->buildFromPS(other);
    const CCountedPtr<CParticleSystem> last = shape->createSystemInstance(noScene);
    EXPECT_NE(last.get(), rebuilt.get());
    EXPECT_EQ(last->getNbProcess(), 0u);
    EXPECT_FLOAT_EQ(last->getMaxViewDist(), 7);
    // The private instance is read from the record and owned by the caller. It shows that the
    // record itself was replaced, and not merely the shared system.
    const std::unique_ptr<CParticleSystem> copy(shape->createPrivateSystemInstance(noScene));
    EXPECT_EQ(copy->getNbProcess(), 0u);
}

// A build must either complete or change nothing. The shape first holds a shared system, an
// emitter order and a record, and all three are examined after the build has thrown.
TEST(ParticleSystemShape, ABuildFromASystemThatCannotBeWrittenLeavesTheShapeAsItWas)
{
    CScene *noScene = nullptr;
    const CCountedPtr<CParticleSystemShape> shape = makeShape(true, 2);
    const CCountedPtr<CParticleSystem> shared = shape->createSystemInstance(noScene);
    shared->getSortingByEmitterPrecedence(shape->getEmitterOrder());

    // Twenty of the largest colour tables take more than a record of a few bytes lets a reader build.
    CParticleSystem crowded;
    CPSLocated *located = KVTEST::makeLocated(0, -1, 4);
    crowded.attach(located);
    const CRGBA colours[] = {CRGBA::Black, CRGBA::White};
    // The tables add up: it takes all twenty dots together to go past what a reader accepts, which
    // is why the loop binds so many to a single located.
    for (uint32 k = 0; k < 20; ++k)
    {
        auto *dot = new CPSDot;
        located->bind(dot);
        dot->setColorScheme(std::make_unique<CPSColorGradient>(colours, 2, MaxTableIndexOf<CRGBA>));
    }
    // The failure comes out as a stream exception from the build itself, so a caller learns of it
    // before any model tries to use the shape.
    EXPECT_THROW(shape->buildFromPS(crowded), KVMISC::EStream);

    // Getting the same system back shows that the shared one was not dropped before the failure.
    EXPECT_EQ(shape->createSystemInstance(noScene), shared.get());
    EXPECT_EQ(shape->getEmitterOrder().size(), 1u);
    std::unique_ptr<CParticleSystem> copy;
    // A private copy has to be read from the record, so this proves that the old bytes are still
    // there and readable, with their one located of two particles.
    ASSERT_NO_THROW(copy.reset(shape->createPrivateSystemInstance(noScene)));
    ASSERT_EQ(copy->getNbProcess(), 1u);
    EXPECT_EQ(static_cast<const CPSLocated *>(copy->getProcess(0))->getSize(), 2u);
}

// Loads a short record into a shape already in use. Each setting that the short record omits was
// given an unusual value beforehand, so it must be seen to fall back to its default.
TEST(ParticleSystemShape, ReadAgainItKeepsNothingOfItsFormerRecord)
{
    CScene *noScene = nullptr;
    // A first-version record of a shape of two particles: its blob alone.
    Bytes stored = KVTEST::storedBytes(*makeShape(false, 2));
    uint32 length = 0;
    // The length follows the version byte, at offset 1, where a uint32 is not aligned; copying the
    // bytes avoids a misaligned read. The value is taken in the byte order of the machine.
    std::memcpy(&length, stored.data() + 1, sizeof(length));
    // Keeps the version byte, the four bytes of the length and the blob itself. A blob of 100
    // bytes, for instance, leaves a record of 105.
    stored.resize(1 + sizeof(length) + length);
    // With the version set to 1 the reader expects nothing after the blob, which matches the cut
    // just made.
    stored[0] = 1;

    CParticleSystem former;
    // The former system differs from the new record in each point checked below: sharing on, view
    // distance 7, a box that is not computed, and one particle instead of two.
    former.setShareInstance(true);
    former.setMaxViewDist(7);
    former.setAutoComputeBBox(false);
    former.attach(KVTEST::makeLocated(1, -1));
    const CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
    shape->buildFromPS(former);
    // Set on the shape after the build, because this track belongs to the shape and the load has
    // to reset it too.
    shape->getUserParamDefaultTrack(2)->setDefault(0.5f);
    const CCountedPtr<CParticleSystem> shared = shape->createSystemInstance(noScene);
    shared->getSortingByEmitterPrecedence(shape->getEmitterOrder());
    ASSERT_EQ(shape->getEmitterOrder().size(), 1u);

    KVTEST::loadFromBytes(*shape, stored);
    EXPECT_FALSE(shape->isSharingEnabled());
    EXPECT_FALSE(shape->getUseFixedBox());
    EXPECT_FLOAT_EQ(shape->getMaxViewDist(), 100);
    EXPECT_FLOAT_EQ(shape->getUserParamDefaultTrack(2)->getDefault(), 0);
    EXPECT_TRUE(shape->getEmitterOrder().empty());
    const CCountedPtr<CParticleSystem> read = shape->createSystemInstance(noScene);
    // `shared` is still alive, so a shape that went on handing it out would be caught here.
    EXPECT_NE(read.get(), shared.get());
    ASSERT_EQ(read->getNbProcess(), 1u);
    EXPECT_EQ(static_cast<const CPSLocated *>(read->getProcess(0))->getSize(), 2u);
}

// Loading the bad record succeeds, since the blob is only kept at that point. The failure comes
// when a frame has the model take its system; it must end with the model invalidated and the frame
// finished.
TEST(ParticleSystemShape, AnUnreadableSystemInvalidatesItsModelAndTheFrameGoesOn)
{
    KVTEST::registerParticleTestClasses();
    // Cut short, and naming a class that nothing registered.
    const Bytes records[] = {
        CBytes().u8(1).u32(15).u64(1).u8(19).u8(0, 0, 0, 0, 0, 0),
        CBytes().u8(1).u32(43).u64(1).u8(19).u64(0).u32(1).u64(2).str("CPSNothing"),
    };
    for (const Bytes &record : records)
    {
        KVTEST::CProbeScene probe;
        CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
        KVTEST::loadFromBytes(*shape, record);
        auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
        model->setPos({0, 10, 0});
        // The model is in view, so the attempt to read the system happens in the middle of a
        // frame.
        probe.renderFrames(2);
        EXPECT_TRUE(model->isInvalidated());
        EXPECT_EQ(model->getPS(), nullptr);
        // The scene must have left its rendering state, which an exception escaping from the frame
        // could have left set.
        EXPECT_FALSE(probe.Scene.isRendering());
        // Flushing textures also concerns the system, so it is called to show that a shape with an
        // unreadable one gets through it.
        shape->flushTextures(probe.Driver, 0);
    }
}

// The observers are told while the list of them may change. The first one told removes the second,
// and the second must then be passed over.
TEST(ParticleSystemModel, AnObserverRemovedByAnotherWhileTheModelIsInvalidatedIsNotTold)
{
    // Counts the calls and, when given another observer, takes it off the model from inside the
    // notification. With no target it does nothing but count.
    struct CObserver : IPSModelObserver
    {
        void modelInvalidated(CParticleSystemModel &model) override
        {
            ++Calls;
            if (Removed)
                model.removePSModelObserver(Removed);
        }
        int Calls = 0;
        IPSModelObserver *Removed = nullptr;
    };

    KVTEST::registerParticleTestClasses();
    KVTEST::CProbeScene probe;
    CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
    KVTEST::loadFromBytes(*shape, CBytes().u8(1).u32(15).u64(1).u8(19).u8(0, 0, 0, 0, 0, 0));
    auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
    // The one removed may already have been freed by the one that removed it.
    CObserver remover;
    // Registered after `remover`, so its turn comes later. Told first, it would already have
    // counted a call before being removed.
    CObserver removed;
    remover.Removed = &removed;
    model->registerPSModelObserver(&remover);
    model->registerPSModelObserver(&removed);
    model->setPos({0, 10, 0});
    probe.renderFrames(2);
    ASSERT_TRUE(model->isInvalidated());
    // One call each way would mean that the model went on with a copy of the list taken before the
    // removal.
    EXPECT_EQ(remover.Calls, 1);
    EXPECT_EQ(removed.Calls, 0);
    shape->flushTextures(probe.Driver, 0);
}

// A model whose shape asks for deletion on release is invalidated when it gets too far away,
// instead of waiting to be seen again. Its owner may delete it inside that notification, while the
// manager is still going through its list.
TEST(ParticleSystemModel, AModelInvalidatedAsItIsReleasedForDistanceTellsItsObserversWhoMayDeleteIt)
{
    struct COwner : IPSModelObserver
    {
        void modelInvalidated(CParticleSystemModel &model) override
        {
            ++Calls;
            // The model is gone after this line, so neither the notification loop nor the manager
            // may use it once the observer returns.
            if (Scene)
                Scene->deleteModel(&model);
        }
        int Calls = 0;
        CScene *Scene = nullptr;
    };

    KVTEST::registerParticleTestClasses();
    CParticleSystem system;
    // Without this flag the distance would only take the system away, and no observer would be
    // told.
    system.setDeleteModelOnRelease(true);
    system.attach(KVTEST::makeLocated(1, -1));
    const CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
    shape->buildFromPS(system);
    // The first observer deletes the model, and so the second is told nothing.
    KVTEST::CProbeScene probe;
    COwner owner, other;
    // Only `owner` receives the scene, so only it deletes the model; `other` just counts.
    owner.Scene = &probe.Scene;
    auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
    // A weak reference does not keep the model alive and reads null once it is deleted. The plain
    // pointer cannot be used for that check, as it dangles by then.
    const CWeakRefPtr<CParticleSystemModel> watched(model);
    model->registerPSModelObserver(&owner);
    model->registerPSModelObserver(&other);
    model->setPos({0, 10, 0});
    playFrames(probe, 2);
    ASSERT_NE(model->getPS(), nullptr);

    // The system is released beyond 300, so at 301 the model is just out of range.
    model->setPos({0, 301, 0});
    playFrames(probe, 2);
    EXPECT_EQ(owner.Calls, 1);
    EXPECT_EQ(other.Calls, 0);
    EXPECT_EQ(watched.get(), nullptr);
    // The deleted model must be off the manager's list as well, or the next check would read freed
    // memory.
    EXPECT_EQ(probe.Scene.getParticleSystemManager().getNumManagedModels(), 0u);
}

// The observer deletes the model during a call made on that same model, so neither
// `setEditionMode` nor `ensureInstance` may touch its members once the failed read has been
// reported.
TEST(ParticleSystemModel, AnOwnerMayDeleteAModelWhoseSystemCannotBeReadAsItIsPutInEdition)
{
    struct COwner : IPSModelObserver
    {
        void modelInvalidated(CParticleSystemModel &model) override
        {
            ++Calls;
            Scene->deleteModel(&model);
        }
        int Calls = 0;
        CScene *Scene = nullptr;
    };

    KVTEST::registerParticleTestClasses();
    KVTEST::CProbeScene probe;
    CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
    KVTEST::loadFromBytes(*shape, CBytes().u8(1).u32(15).u64(1).u8(19).u8(0, 0, 0, 0, 0, 0));
    // Both ways of asking for a system outside a frame are tried, each on a new model, since the
    // previous one has been deleted.
    for (const bool edition : {true, false})
    {
        auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
        COwner owner;
        owner.Scene = &probe.Scene;
        model->registerPSModelObserver(&owner);
        const CWeakRefPtr<CParticleSystemModel> watched(model);
        if (edition)
            model->setEditionMode(true);
        else
            model->ensureInstance();
        // The count is kept in the observer and not in the model, so it can still be read. From
        // here on `model` points to nothing valid.
        EXPECT_EQ(owner.Calls, 1) << edition;
        EXPECT_EQ(watched.get(), nullptr) << edition;
    }
}

// Follows one model through its whole cycle: seen, it takes a system and is listed by the manager;
// too far away, it gives the system back and leaves the list, but stays in the scene.
TEST(ParticleSystemModel, TakesASystemWhenSeenAndGivesItBackWhenFar)
{
    KVTEST::CProbeScene probe;
    const CCountedPtr<CParticleSystemShape> shape = makeShape();
    auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
    model->setPos({0, 10, 0});
    playFrames(probe, 3);
    ASSERT_NE(model->getPS(), nullptr);
    EXPECT_EQ(probe.Scene.getParticleSystemManager().getNumManagedModels(), 1u);
    EXPECT_GT(model->getPS()->getSystemDate(), 0.f);
    // The tool display draws in the opaque pass, which the system's own particles do not reach.
    EXPECT_FALSE(model->getStateFlag(CTransform::IsOpaque));
    // The state flag is not expected to change at once; a frame is played before it is read again.
    model->setToolDisplay(true);
    playFrames(probe, 1);
    EXPECT_TRUE(model->getStateFlag(CTransform::IsOpaque));
    model->setToolDisplay(false);

    // Beyond the 300 m that the shape took from its system, the manager's round robin releases it.
    model->setPos({0, 301, 0});
    playFrames(probe, 2);
    // The system goes but the model itself remains valid, as its shape does not ask for deletion
    // on release.
    EXPECT_EQ(model->getPS(), nullptr);
    EXPECT_EQ(probe.Scene.getParticleSystemManager().getNumManagedModels(), 0u);
}

// The trigger is switched off before the first frame, so being in view is not enough to take a
// system. Switched on again, one frame is enough, as the model was not invalidated in between.
TEST(ParticleSystemModel, ATriggerOffKeepsTheModelWithoutASystem)
{
    KVTEST::CProbeScene probe;
    const CCountedPtr<CParticleSystemShape> shape = makeShape();
    auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
    model->setPos({0, 10, 0});
    model->setTrigger(false);
    probe.renderFrames(2);
    EXPECT_EQ(model->getPS(), nullptr);
    model->setTrigger(true);
    probe.renderFrames();
    EXPECT_NE(model->getPS(), nullptr);
}

// On release a model takes back the parameter values of its system. A value set on the model but
// not yet passed on must win over that older one.
TEST(ParticleSystemModel, AUserParameterSetJustBeforeTheSystemGoesIsGivenToTheNextOne)
{
    KVTEST::CProbeScene probe;
    const CCountedPtr<CParticleSystemShape> shape = makeShape();
    auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
    model->setPos({0, 10, 0});
    model->setUserParam(0, 0.25f);
    playFrames(probe, 2);
    ASSERT_NE(model->getPS(), nullptr);
    // Establishes that the system really holds 0.25, the value which must not come back below.
    ASSERT_FLOAT_EQ(model->getPS()->getUserParam(0), 0.25f);

    // Set, and switched off in the same frame: the system goes before it takes the value.
    model->setUserParam(0, 0.75f);
    model->setTrigger(false);
    playFrames(probe, 1);
    ASSERT_EQ(model->getPS(), nullptr);
    // A release that copied every value back would put 0.25 here, over the 0.75 that has just been
    // set.
    EXPECT_FLOAT_EQ(model->getUserParam(0), 0.75f);
    model->setTrigger(true);
    playFrames(probe, 1);
    ASSERT_NE(model->getPS(), nullptr);
    // The next system starts from the values kept in the model, not from those in the record.
    EXPECT_FLOAT_EQ(model->getPS()->getUserParam(0), 0.75f);
}

TEST(ParticleSystemModel, AUserParameterThatComesToIgnoreItsGlobalValueTakesTheModelsOwn)
{
    const CCountedPtr<CParticleSystemShape> shape = makeShapeOfGlobalParam("ModelOwnWind");

    KVTEST::CProbeScene probe;
    auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
    model->setPos({0, 10, 0});
    model->setUserParam(2, 0.25f);
    playFrames(probe, 2);
    ASSERT_NE(model->getPS(), nullptr);
    EXPECT_FLOAT_EQ(model->getPS()->getUserParam(2), 0.75f);
    // The change takes effect when the next frame is played, so the value is read after one frame.
    model->bypassGlobalUserParamValue(2);
    playFrames(probe, 1);
    EXPECT_FLOAT_EQ(model->getPS()->getUserParam(2), 0.25f);
    model->bypassGlobalUserParamValue(2, false);
    playFrames(probe, 1);
    EXPECT_FLOAT_EQ(model->getPS()->getUserParam(2), 0.75f);
}

// On release a model takes back parameter 1, which the system changed from 0.5 to 0.125, but not
// parameter 2, where the system holds the global 0.75 in place of the model's 0.25.
TEST(ParticleSystemModel, AUserParameterBoundToAGlobalValueKeepsTheModelsOwnValueWhenTheSystemGoes)
{
    const CCountedPtr<CParticleSystemShape> shape = makeShapeOfGlobalParam("ModelKeptWind");

    KVTEST::CProbeScene probe;
    auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
    model->setPos({0, 10, 0});
    model->setUserParam(1, 0.5f);
    model->setUserParam(2, 0.25f);
    playFrames(probe, 2);
    ASSERT_NE(model->getPS(), nullptr);
    ASSERT_FLOAT_EQ(model->getPS()->getUserParam(2), 0.75f);
    // Written straight into the system, as the system itself might do. Parameter 1 has no global
    // value, so the change belongs to the model when the system goes.
    model->getPS()->setUserParam(1, 0.125f);

    // The system held the global value, not the model's: only what the system made of the model's own comes back.
    model->setTrigger(false);
    playFrames(probe, 1);
    ASSERT_EQ(model->getPS(), nullptr);
    EXPECT_FLOAT_EQ(model->getUserParam(1), 0.125f);
    EXPECT_FLOAT_EQ(model->getUserParam(2), 0.25f);
    // With the global bypassed, the new system must show what the model kept. Had the 0.75 been
    // copied back on release, it would appear here.
    model->bypassGlobalUserParamValue(2);
    model->setTrigger(true);
    playFrames(probe, 1);
    ASSERT_NE(model->getPS(), nullptr);
    EXPECT_FLOAT_EQ(model->getPS()->getUserParam(2), 0.25f);
}

// Edition normally creates a system on the spot, but invalidation is final and must win. Both the
// immediate call and the frames after it are checked, as each could give the model a system.
TEST(ParticleSystemModel, AnInvalidatedModelTakesNoSystemInEdition)
{
    // Always animated, so that the manager would step what the model took.
    KVTEST::CProbeScene probe;
    const CCountedPtr<CParticleSystemShape> shape = makeAlwaysAnimatedShape();
    auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
    model->setPos({0, 10, 0});
    playFrames(probe, 2);
    ASSERT_NE(model->getPS(), nullptr);
    model->releaseInstanceAndInvalidate();
    model->setEditionMode(true);
    EXPECT_EQ(model->getPS(), nullptr);
    playFrames(probe, 2);
    EXPECT_EQ(model->getPS(), nullptr);
    EXPECT_EQ(probe.Scene.getParticleSystemManager().getNumManagedModels(), 0u);
}

// The shape's emitter order serves all systems read from it. A merge adds a located to one system
// alone, so that system needs an order of its own and must leave the shared one as it is.
TEST(ParticleSystemModel, ASystemThatMergedAnotherShapeStepsWhatItTookIn)
{
    KVTEST::CProbeScene probe;
    const CCountedPtr<CParticleSystemShape> shape = makeShape();
    CParticleSystem brief;
    // The particles last 0.25 s, so the five frames of 0.1 s played below outlive them, provided
    // that their located is stepped. That is how the test tells whether it was.
    brief.attach(KVTEST::makeLocated(3, 0.25f));
    const CCountedPtr<CParticleSystemShape> briefShape = new CParticleSystemShape;
    briefShape->buildFromPS(brief);
    CParticleSystemModel *models[2];
    for (CParticleSystemModel *&model : models)
    {
        model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
        model->setPos({0, 10, 0});
    }
    playFrames(probe, 2);
    ASSERT_TRUE(models[0]->getPS() && models[1]->getPS());

    // The shape keeps the order of the system it holds, which the merged one no longer is.
    ASSERT_TRUE(models[0]->getPS()->merge(briefShape.get()));
    ASSERT_EQ(models[0]->getPS()->getNbProcess(), 2u);
    // The merged located comes after the one the system already had, hence index 1. The reference
    // stays usable because the system goes on holding it.
    const auto &merged = static_cast<const CPSLocated &>(*models[0]->getPS()->getProcess(1));
    playFrames(probe, 5);
    EXPECT_EQ(merged.getSize(), 0u);
    const float date = models[1]->getPS()->getSystemDate();
    playFrames(probe, 1);
    EXPECT_GT(models[1]->getPS()->getSystemDate(), date);
    // Still the single index 0: the merged system did not write its two locateds into the shape's
    // order, which the other model goes on using.
    EXPECT_EQ(shape->getEmitterOrder(), std::vector<uint32>{0});
}

// A model holding a system of the old record goes on being stepped while the shape already has a
// new one. The two systems have one and two locateds, so neither may be stepped by the order of
// the other.
TEST(ParticleSystemModel, ASystemOfARebuiltOrRereadShapeStepsAllItsLocatedsBesideOneOfTheFormerRecord)
{
    // The former record holds one located; the new one two, the second of short-lived particles.
    const auto build = [](CParticleSystemShape &shape)
    {
        CParticleSystem built;
        CPSLocated *located = KVTEST::makeLocated(1, -1);
        located->bind(new KVTEST::CTestBindable);
        built.attach(located);
        built.attach(KVTEST::makeLocated(3, 0.25f));
        shape.buildFromPS(built);
    };
    // The record is replaced by a build in the first round and by a load in the second, as both
    // must reset the order.
    for (const bool reread : {false, true})
    {
        const CCountedPtr<CParticleSystemShape> shape = makeShape();
        KVTEST::CProbeScene probe;
        auto *former = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
        former->setPos({0, 10, 0});
        // Plays the former system so that whatever order the shape keeps for it is already in
        // place when the record changes.
        playFrames(probe, 2);
        ASSERT_NE(former->getPS(), nullptr);

        if (reread)
        {
            const CCountedPtr<CParticleSystemShape> source = new CParticleSystemShape;
            build(*source);
            // The new record goes through bytes into the shape that is already in use, and
            // `source` serves only to produce them.
            KVTEST::loadFromBytes(*shape, KVTEST::storedBytes(*source));
        }
        else
            build(*shape);
        auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
        model->setPos({0, 10, 0});
        playFrames(probe, 2);
        ASSERT_NE(model->getPS(), nullptr);
        ASSERT_EQ(model->getPS()->getNbProcess(), 2u);
        const auto &brief = static_cast<const CPSLocated &>(*model->getPS()->getProcess(1));
        playFrames(probe, 5);
        // The particles of located 1 die after 0.25 s if they are stepped. An order left from the
        // former record would list index 0 alone, and all three would still be there.
        EXPECT_EQ(brief.getSize(), 0u) << (reread ? "read again" : "built again");
        EXPECT_EQ(former->getPS()->getNbProcess(), 1u);
    }
}

// Each refresh looks at no more than three listed models and goes on where the last one stopped,
// so seven models out of range take three calls to clear.
TEST(ParticleSystemManager, ChecksThreeModelsAFrameRoundRobin)
{
    KVTEST::CProbeScene probe;
    const CCountedPtr<CParticleSystemShape> shape = makeShape();
    std::vector<CParticleSystemModel *> models;
    for (int k = 0; k < 7; ++k)
    {
        auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
        model->setScene(&probe.Scene);
        // Takes a system, and puts the model on the manager's list, without a frame; a frame would
        // run checks of its own and upset the count.
        model->ensureInstance();
        models.push_back(model);
    }
    CParticleSystemManager &manager = probe.Scene.getParticleSystemManager();
    ASSERT_EQ(manager.getNumManagedModels(), 7u);

    // Every model is out of range, so each one checked leaves the list; the newest came in first.
    const std::vector<CPlane> noPlanes;
    // The models stand at the origin, so a viewer 1000 away is beyond their range. The empty set
    // of planes leaves distance as the only reason for a release.
    const CVector far(1000, 0, 0);
    // Seven less three is four, less three is one, and the last call has a single model to look at
    // although it could check three.
    const size_t heldAfter[] = {4, 1, 0};
    for (size_t call = 0; call < 3; ++call)
    {
        manager.refreshModels(noPlanes, far);
        EXPECT_EQ(manager.getNumManagedModels(), heldAfter[call]) << call;
        for (size_t k = 0; k < models.size(); ++k)
        {
            // The newest is checked first, and 6 - k is a model's place in that order. After the
            // first call, models 4, 5 and 6 are released; after the second, 1 to 6; after the
            // third, all. k is at most 6, so the unsigned subtraction does not wrap.
            const bool released = 6 - k < 3 * (call + 1);
            EXPECT_EQ(models[k]->getPS() == nullptr, released) << call << " " << k;
        }
    }
}

// Releasing one model can destroy others on the same list: the last hold on a system goes, the
// system takes its mesh with it, and the mesh the model it had made. The walk over the list must
// survive that.
TEST(ParticleSystemManager, GoesOnPastTheListedModelsThatACheckDeletes)
{
    // The shared system of `a1` shows the shape of `b` on its one mesh particle, and `d` holds a system of its own.
    KVTEST::CProbeScene probe;
    const CCountedPtr<CParticleSystemShape> inner = makeShape();
    // The mesh asks for its shape by this name, so the shape has to be in the bank before the
    // system is built and shown.
    probe.Bank.add("inner.ps", CCountedPtr<IShape>(inner.get()));
    const CCountedPtr<CParticleSystemShape> outer = new CParticleSystemShape;
    {
        CParticleSystem system;
        system.setShareInstance(true);
        system.setScene(&probe.Scene);
        CPSLocated *located = KVTEST::makeLocated(0, -1, 1);
        system.attach(located);
        located->bind(new CPSMesh("inner.ps"));
        // The particle is made by hand at (0, 10, 0) and stored with the record, so each system
        // read from it starts with one mesh to show.
        located->newElement({0, 10, 0}, CVector::Null, nullptr, 0, located->getMatrixMode());
        outer->buildFromPS(system);
    }
    const auto modelOf = [&](CParticleSystemShape &shape, const CVector &position)
    {
        auto *model = static_cast<CParticleSystemModel *>(shape.createInstance(probe.Scene));
        model->setPos(position);
        model->ensureInstance();
        return model;
    };
    CParticleSystemModel *d = modelOf(*inner, {0, 10, 0});
    // A second model of the shared system makes the mesh's model in a frame, and goes once `a1` holds the system too.
    CParticleSystemModel *a2 = modelOf(*outer, {0, 10, 0});
    // One frame is needed for the mesh to create the model of its particle.
    playFrames(probe, 1);
    auto *located = dynamic_cast<CPSLocated *>(a2->getPS()->getProcess(0));
    ASSERT_NE(located, nullptr);
    auto *mesh = dynamic_cast<CPSMesh *>(located->getBoundObject(0));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNumInstances(), 1u);
    auto *b = dynamic_cast<CParticleSystemModel *>(mesh->getInstance(0));
    ASSERT_NE(b, nullptr);
    // Puts `b` on the list before `a1`. As the newest comes first, the list will read `a1`, `b`,
    // `d`.
    b->ensureInstance();
    // At 1000 this model is out of range from the start, so the next check releases it.
    CParticleSystemModel *a1 = modelOf(*outer, {0, 1000, 0});
    ASSERT_EQ(a1->getPS(), a2->getPS());
    // `a1` already holds the shared system, so the mesh and `b` survive this. It also makes `a1`
    // the last holder, which is what lets its release destroy them.
    probe.Scene.deleteModel(a2);
    CParticleSystemManager &manager = probe.Scene.getParticleSystemManager();
    ASSERT_EQ(manager.getNumManagedModels(), 3u);

    // The list runs a1, b, d: the frame's check of a1 deletes b, and the round robin goes on to d.
    probe.renderFrames();
    EXPECT_EQ(a1->getPS(), nullptr);
    // Of three models `a1` was released and `b` deleted, which leaves `d`. `b` and `mesh` must not
    // be used any more.
    EXPECT_EQ(manager.getNumManagedModels(), 1u);
    EXPECT_NE(d->getPS(), nullptr);
    // Further frames go through the list again, which would expose an entry left behind for `b`.
    probe.renderFrames(2);
    EXPECT_NE(d->getPS(), nullptr);
}

// The same danger as in the check for distance, but while the manager steps its always animated
// models: the step of one kills a particle, and with it a model further down the list.
TEST(ParticleSystemManager, AnimatesPastTheAlwaysAnimatedModelsThatAStepDeletes)
{
    // The shared system of `a1`, always animated, shows the shape of `b` on a mesh particle that dies within a tenth
    // of a second, which deletes `b`; `d` is always animated too.
    KVTEST::CProbeScene probe;
    const CCountedPtr<CParticleSystemShape> inner = makeAlwaysAnimatedShape();
    probe.Bank.add("inner.ps", CCountedPtr<IShape>(inner.get()));
    const CCountedPtr<CParticleSystemShape> outer = new CParticleSystemShape;
    {
        CParticleSystem system;
        system.setAnimType(PSAnimAlways);
        system.setShareInstance(true);
        system.setScene(&probe.Scene);
        // The particle lives 0.05 s, so it survives the first step of 0.02 s and dies in the next
        // one of 0.1 s.
        CPSLocated *located = KVTEST::makeLocated(0, 0.05f, 1);
        system.attach(located);
        located->bind(new CPSMesh("inner.ps"));
        located->newElement({0, 10, 0}, CVector::Null, nullptr, 0, located->getMatrixMode());
        outer->buildFromPS(system);
    }
    const auto modelOf = [&](CParticleSystemShape &shape)
    {
        auto *model = static_cast<CParticleSystemModel *>(shape.createInstance(probe.Scene));
        model->setPos({0, 10, 0});
        model->ensureInstance();
        return model;
    };
    CParticleSystemModel *d = modelOf(*inner);
    CParticleSystemModel *a2 = modelOf(*outer);
    // The test keeps its own clock because the helper's step of 0.1 s would kill the particle
    // before its model could be looked at.
    double time = 0;
    probe.Scene.animate(time += 0.02);
    probe.renderFrames();
    auto *located = dynamic_cast<CPSLocated *>(a2->getPS()->getProcess(0));
    ASSERT_NE(located, nullptr);
    auto *mesh = dynamic_cast<CPSMesh *>(located->getBoundObject(0));
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->getNumInstances(), 1u);
    auto *b = dynamic_cast<CParticleSystemModel *>(mesh->getInstance(0));
    ASSERT_NE(b, nullptr);
    b->ensureInstance();
    CParticleSystemModel *a1 = modelOf(*outer);
    // Takes `a2` off the list while `a1` keeps the shared system, and so the mesh and `b`, alive.
    // The step must then come through `a1`.
    a2->releaseInstance();
    ASSERT_NE(b->getPS(), nullptr);

    // Listed a1, b, d: stepping a1 outside a frame deletes b at once, and d is still stepped.
    const float before = d->getPS()->getSystemDate();
    probe.Scene.animate(time += 0.1);
    // Called directly and not from a frame, so the deletion of `b` happens at once, in the middle
    // of the manager's loop.
    probe.Scene.getParticleSystemManager().animatePermanentSystems(0.1f);
    // `mesh` is still valid because `a1` holds its system, but `b` has been deleted and is not
    // looked at again.
    EXPECT_EQ(mesh->getNumInstances(), 0u);
    EXPECT_NE(a1->getPS(), nullptr);
    // `d` stands after the deleted model in the list, so an advance of its date shows that the
    // loop went on past the gap.
    EXPECT_GT(d->getPS()->getSystemDate(), before);
}

// Runs each path twice, once for the manager's check and once for the model's own, and expects the
// same answer. A model in edition keeps its system however far away it is, and the manager must
// know of each change of mode.
TEST(ParticleSystemManager, ReleasesAsTheModelsOwnCheckWhateverTheEditionModeWent)
{
    // Each case brings a model to the refresh by another path; a twin in a scene of its own, brought there the same
    // way, runs the model's own check, which reads the model itself.
    using TPath = void (*)(CParticleSystemModel &);
    const struct
    {
        const char *Name;
        TPath Path;
        bool Released;
    } cases[] = {
        {"listed", [](CParticleSystemModel &model) { model.ensureInstance(); }, true},
        {"edition after listing",
         [](CParticleSystemModel &model)
         {
             model.ensureInstance();
             model.setEditionMode(true);
         },
         false},
        {"edition on and off",
         [](CParticleSystemModel &model)
         {
             model.ensureInstance();
             model.setEditionMode(true);
             model.setEditionMode(false);
         },
         true},
        {"edition creating the system", [](CParticleSystemModel &model) { model.setEditionMode(true); }, false},
        {"listed again in edition",
         [](CParticleSystemModel &model)
         {
             // Here edition outlasts the release: the model leaves the list and comes back to it
             // still in edition, so it is not released.
             model.setEditionMode(true);
             model.releaseInstance();
             model.ensureInstance();
         },
         false},
        {"edition left while unlisted",
         [](CParticleSystemModel &model)
         {
             model.setEditionMode(true);
             model.releaseInstance();
             // The mode ends while the manager does not list the model, so the listing that
             // follows must take the mode as it is then.
             model.setEditionMode(false);
             model.ensureInstance();
         },
         true},
    };
    const CCountedPtr<CParticleSystemShape> shape = makeShape();
    const std::vector<CPlane> noPlanes;
    const CVector far(1000, 0, 0);
    for (const auto &[name, path, released] : cases)
    {
        KVTEST::CProbeScene probe;
        auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
        path(*model);
        CParticleSystemManager &manager = probe.Scene.getParticleSystemManager();
        ASSERT_EQ(manager.getNumManagedModels(), 1u) << name;
        manager.refreshModels(noPlanes, far);

        // The twin has a scene of its own so that the manager's refresh above does not reach it,
        // and the count of one listed model stays true.
        KVTEST::CProbeScene twinProbe;
        auto *twin = static_cast<CParticleSystemModel *>(shape->createInstance(twinProbe.Scene));
        path(*twin);
        twin->refreshRscDeletion(noPlanes, far);

        EXPECT_EQ(model->getPS() == nullptr, released) << name;
        // Being released and leaving the list go together: the expected count is 0 in the first
        // case and 1 in the second.
        EXPECT_EQ(manager.getNumManagedModels(), released ? 0u : 1u) << name;
        EXPECT_EQ(twin->getPS() == nullptr, released) << name;
    }
}

// Models come from blocks of equal slots. Sorted by address, nearly all neighbours are exactly one
// slot apart, and the room of deleted models is used again before any other.
TEST(ParticleSystemModel, ModelsLieSideBySideAndTakeTheRoomOfThoseDeleted)
{
    KVTEST::CProbeScene probe;
    const CCountedPtr<CParticleSystemShape> shape = makeShape();
    // Enough to fill the growing blocks up to the first of a huge page.
    std::vector<CTransform *> models(3000);
    for (CTransform *&model : models)
        model = shape->createInstance(probe.Scene);

    // Rounds the size up to a multiple of 16 by integer division: a size of 1000 would give 1015 /
    // 16 = 63, and so a slot of 1008.
    constexpr std::size_t slot = (sizeof(CParticleSystemModel) + 15) / 16 * 16;
    std::vector<std::uintptr_t> addresses;
    for (CTransform *model : models)
        addresses.push_back(reinterpret_cast<std::uintptr_t>(model));
    std::sort(addresses.begin(), addresses.end());
    // Counts the pairs of neighbours that touch. 3000 addresses form 2999 pairs, and at most five
    // gaps between blocks leave 2994, which is the bound of size less 6 tested below.
    std::size_t adjacent = 0;
    for (std::size_t k = 0; k < addresses.size(); ++k)
    {
        EXPECT_EQ(addresses[k] % 16, 0u);
        if (k > 0)
        {
            // A distance below one slot would mean that two models overlap, and the rest of the
            // test would then have no meaning.
            ASSERT_GE(addresses[k] - addresses[k - 1], slot);
            adjacent += addresses[k] - addresses[k - 1] == slot;
        }
    }
    // Six blocks at most, so at most five gaps.
    EXPECT_GE(adjacent, addresses.size() - 6);

    // Ten models from the middle are copied out before their deletion. Their entries in `models`
    // dangle from then on and are not read again.
    std::vector<CTransform *> deleted(models.begin() + 100, models.begin() + 110);
    for (CTransform *model : deleted)
        probe.Scene.deleteModel(model);
    std::vector<CTransform *> created;
    for (std::size_t k = 0; k < deleted.size(); ++k)
        created.push_back(shape->createInstance(probe.Scene));
    // Both lists are sorted because the rooms may be given out again in any order; only the set of
    // addresses has to match.
    std::sort(deleted.begin(), deleted.end());
    std::sort(created.begin(), created.end());
    EXPECT_EQ(created, deleted);
}

// Four threads take, fill, verify and return rooms together. A room given to two of them at once
// would show the wrong mark at one end.
TEST(ParticleSystemModel, ThreadsTakeAndGiveBackTheRoomOfModelsAtOnce)
{
    constexpr std::size_t size = sizeof(CParticleSystemModel);
    const auto work = [](unsigned char mark)
    {
        std::vector<void *> held;
        bool intact = true;
        for (int k = 0; k < 2000; ++k)
        {
            // Calls the class's own operator directly, which yields raw memory with no model
            // constructed in it. That is why it may be filled with bytes.
            void *room = CParticleSystemModel::operator new(size);
            std::memset(room, mark, size);
            held.push_back(room);
            // Rooms are kept sixteen at a time, so that each thread holds several while the others
            // work. 2000 rooms make 125 full batches.
            if (held.size() == 16)
            {
                for (void *old : held)
                {
                    const auto *bytes = static_cast<const unsigned char *>(old);
                    // The first and last bytes are compared just before the room is returned,
                    // since afterwards another thread may write to it.
                    intact = intact && bytes[0] == mark && bytes[size - 1] == mark;
                    CParticleSystemModel::operator delete(old, size);
                }
                held.clear();
            }
        }
        // Returns whatever an incomplete batch leaves. As 2000 is a multiple of 16 there is
        // nothing here now, but other numbers would need it.
        for (void *old : held)
            CParticleSystemModel::operator delete(old, size);
        return intact;
    };
    // The threads report a bool and the expectations run on the test's own thread.
    std::vector<std::future<bool>> runs;
    for (unsigned char mark = 1; mark <= 4; ++mark)
        runs.push_back(std::async(std::launch::async, work, mark));
    // `get` waits for the thread to end, and passes on an exception if one stopped it.
    for (std::future<bool> &run : runs)
        EXPECT_TRUE(run.get());
}

// Changing a system's type, hiding, releasing and deleting all affect the list of always animated
// models. Whatever the path, the model must end up listed once: not missing, not twice.
TEST(ParticleSystemModel, IsAnimatedForeverOnlyWhileItHoldsAnAlwaysAnimatedSystem)
{
    // Each path ends with the model to measure holding a system that is animated even when unseen, whatever the
    // lists went through on the way: the frames that follow must step it once each.
    using TPath = std::function<CParticleSystemModel *(KVTEST::CProbeScene &, CParticleSystemShape &)>;
    const auto place = [](KVTEST::CProbeScene &probe, CParticleSystemShape &shape, bool hidden)
    {
        auto *model = static_cast<CParticleSystemModel *>(shape.createInstance(probe.Scene));
        model->setPos({0, 10, 0});
        if (hidden)
            model->hide();
        model->ensureInstance();
        return model;
    };
    const struct
    {
        const char *Name;
        TPath Path;
    } cases[] = {
        {"type left, then released and taken again",
         [&](KVTEST::CProbeScene &probe, CParticleSystemShape &shape)
         {
             CParticleSystemModel *model = place(probe, shape, true);
             // The type changes behind the model's back, while it is listed as always animated.
             // Released and taken again, it reads a new system from the record, which is always
             // animated once more.
             model->getPS()->setAnimType(PSAnimInVisibleClusters);
             model->releaseInstance();
             model->ensureInstance();
             return model;
         }},
        {"type left, then deleted, and another model in its room",
         [&](KVTEST::CProbeScene &probe, CParticleSystemShape &shape)
         {
             CParticleSystemModel *model = place(probe, shape, true);
             model->getPS()->setAnimType(PSAnimInVisibleClusters);
             probe.Scene.deleteModel(model);
             // The new model may get the room of the deleted one, so an entry left over for the
             // old address would now appear to mean this one.
             return place(probe, shape, true);
         }},
        {"type left while hidden, and back once seen",
         [&](KVTEST::CProbeScene &probe, CParticleSystemShape &shape)
         {
             CParticleSystemModel *model = place(probe, shape, true);
             model->getPS()->setAnimType(PSAnimOnlyVisible);
             // This frame lets the lists take note of the other type before the system goes back
             // to being always animated.
             probe.renderFrames();
             model->getPS()->setAnimType(PSAnimAlways);
             model->show();
             return model;
         }},
        {"type left while seen, and back",
         [&](KVTEST::CProbeScene &probe, CParticleSystemShape &shape)
         {
             CParticleSystemModel *model = place(probe, shape, false);
             model->getPS()->setAnimType(PSAnimOnlyVisible);
             probe.renderFrames();
             model->getPS()->setAnimType(PSAnimAlways);
             return model;
         }},
    };
    const CCountedPtr<CParticleSystemShape> shape = makeAlwaysAnimatedShape();
    for (const auto &[name, path] : cases)
    {
        KVTEST::CProbeScene probe;
        double time = 0;
        // Sets the scene's date to 0 first, so that the frames that follow advance it by exactly
        // 0.1 each.
        probe.Scene.animate(time);
        CParticleSystemModel *model = path(probe, *shape);
        // One frame lets the clip pass see what the path left.
        probe.Scene.animate(time += 0.1);
        probe.renderFrames();
        ASSERT_NE(model->getPS(), nullptr) << name;
        const float before = model->getPS()->getSystemDate();
        for (int frame = 0; frame < 5; ++frame)
        {
            probe.Scene.animate(time += 0.1);
            probe.renderFrames();
        }
        // Five frames of 0.1 s make 0.5 s. A system stepped twice a frame would show 1.0, and one
        // that dropped out of the list 0 if nothing else stepped it.
        EXPECT_NEAR(model->getPS()->getSystemDate() - before, 0.5f, 1e-4f) << name;
    }
}

// An unseen skeleton does not update what is attached to it, yet an always animated system still
// needs its right place. The manager has to work it out, whether the model is merely out of view
// or hidden.
TEST(ParticleSystemManager, KeepsAnAlwaysAnimatedModelAtItsPlaceOnASkeletonOutOfView)
{
    const CCountedPtr<CParticleSystemShape> shape = makeAlwaysAnimatedShape();
    KVTEST::CProbeScene probe;
    const CCountedPtr<CSkeletonShape> skeletonShape = KVTEST::makeSkeletonShape().release();
    auto *skeleton = static_cast<CSkeletonModel *>(skeletonShape->createInstance(probe.Scene));
    skeleton->setPos({0, 10, 0});
    auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
    model->setPos({1, 0, 0});
    // The model's position now counts from bone 0, so with the skeleton at (0, 10, 0) and an
    // offset of (1, 0, 0) it stands at (1, 10, 0).
    skeleton->stickObject(model, 0);
    playFrames(probe, 2);
    ASSERT_TRUE(model->getPS());
    ASSERT_EQ(model->getWorldPos(), CVector(1, 10, 0));

    // Behind the camera the skeleton places its sons no more.
    for (const float y : {-20.f, -30.f})
    {
        // Two positions are tried so that a place computed once and then kept would fail on the
        // second.
        skeleton->setPos({0, y, 0});
        playFrames(probe, 2);
        ASSERT_FALSE(skeleton->isClipVisible());
        KVTEST::expectNear(model->getWorldPos(), CVector(1, y, 0), 1e-4f);
    }
    ASSERT_TRUE(model->getPS());

    // Hidden, the model is not clipped, and so not seen, however it stood when it was last clipped.
    skeleton->setPos({0, 10, 0});
    playFrames(probe, 2);
    ASSERT_EQ(model->getWorldPos(), CVector(1, 10, 0));
    model->hide();
    for (const float y : {-20.f, -30.f})
    {
        skeleton->setPos({0, y, 0});
        playFrames(probe, 2);
        KVTEST::expectNear(model->getWorldPos(), CVector(1, y, 0), 1e-4f);
        // The first round runs with the model hidden; from here on it is shown but still behind
        // the camera, so the second round covers the change between the two.
        model->show();
    }
}

// The manager's idea of where a model sits on its skeleton must be renewed whenever the model
// changes skeleton, position or bone, even if neither skeleton is ever in view at that time.
TEST(ParticleSystemManager, PlacesAnAlwaysAnimatedModelMovedToAnotherSkeletonOutOfViewOnThatSkeleton)
{
    const CCountedPtr<CParticleSystemShape> shape = makeAlwaysAnimatedShape();
    KVTEST::CProbeScene probe;
    const CCountedPtr<CSkeletonShape> skeletonShape = KVTEST::makeSkeletonShape().release();
    auto *first = static_cast<CSkeletonModel *>(skeletonShape->createInstance(probe.Scene));
    auto *second = static_cast<CSkeletonModel *>(skeletonShape->createInstance(probe.Scene));
    first->setPos({0, 10, 0});
    second->setPos({0, -40, 0});
    auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
    model->setPos({1, 0, 0});
    first->stickObject(model, 0);
    playFrames(probe, 2);
    ASSERT_TRUE(model->getPS());
    ASSERT_EQ(model->getWorldPos(), CVector(1, 10, 0));
    first->setPos({0, -20, 0});
    playFrames(probe, 2);
    KVTEST::expectNear(model->getWorldPos(), CVector(1, -20, 0), 1e-4f);

    // Both skeletons are behind the camera: the model stands where its fathers put it on the second one, not at the
    // offset that it had from the first.
    model->setPos({3, 0, 0});
    // The model goes from one skeleton to the other without being detached first. It should stand
    // at (0, -40, 0) plus its new offset (3, 0, 0), so at (3, -40, 0).
    second->stickObject(model, 0);
    // Checked after each frame on its own, so that a place that is right only from the second
    // frame on would fail.
    for (int frame = 0; frame < 2; ++frame)
    {
        playFrames(probe, 1);
        ASSERT_TRUE(model->getPS());
        ASSERT_FALSE(second->isClipVisible());
        KVTEST::expectNear(model->getWorldPos(), CVector(3, -40, 0), 1e-4f);
    }
    second->setPos({0, -50, 0});
    playFrames(probe, 1);
    KVTEST::expectNear(model->getWorldPos(), CVector(3, -50, 0), 1e-4f);

    // Taken off the skeleton and put back on it elsewhere, as on a skeleton of its own.
    second->detachSkeletonSon(model);
    // One frame passes with the model on no skeleton, so the manager meets it in that state before
    // it is put back.
    playFrames(probe, 1);
    model->setPos({2, 0, 0});
    second->stickObject(model, 0);
    playFrames(probe, 1);
    KVTEST::expectNear(model->getWorldPos(), CVector(2, -50, 0), 1e-4f);

    // Moved to a bone a metre up the first, at once.
    second->stickObject(model, 1);
    for (int frame = 0; frame < 2; ++frame)
    {
        playFrames(probe, 1);
        // Bone 1 is one metre up from bone 0, which turns (2, -50, 0) into (2, -50, 1). The
        // skeleton is the same, so the bone too has to be noticed.
        KVTEST::expectNear(model->getWorldPos(), CVector(2, -50, 1), 1e-4f);
    }
}

// When the provider changes, sounds of the old one are released and those still wanted start anew
// with the new one. A model whose sound was stopped must stay silent until it is reactivated.
TEST(ParticleSystemManager, AChangeOfSoundProviderLeavesTheSoundsThatAModelStoppedStopped)
{
    // A sound that reports itself as playing until the end and records its release, which is the
    // one thing the test counts.
    struct CSound : UPSSoundInstance
    {
        void setParams(float, const CVector &, const CVector &, float) override {}
        void play() override {}
        bool isPlaying() const override { return true; }
        void release() override { Released = true; }
        float getPitch() const override { return 1; }
        void setLooping(bool) override {}
        bool isLooping() const override { return false; }
        bool Released = false;
    };
    struct CProvider : UPSSoundProvider
    {
        UPSSoundInstance *createSoundInstance(const KVMISC::CSheetId &, bool) override
        {
            // Each sound is allocated on its own, so the pointer given out stays valid when the
            // vector grows.
            return Sounds.emplace_back(std::make_unique<CSound>()).get();
        }
        size_t playing() const
        {
            return size_t(std::ranges::count_if(Sounds, [](const auto &sound) { return !sound->Released; }));
        }
        std::vector<std::unique_ptr<CSound>> Sounds;
    };
    CProvider first, second;
    // Used as a guard: its deleter takes the provider away again at the end of the scope, even
    // when an ASSERT returns early. The provider is static, and would otherwise point to a
    // destroyed object in later tests.
    const std::unique_ptr<CProvider, void (*)(CProvider *)> registered(&first, [](CProvider *)
                                                                       { CParticleSystem::setSoundProvider(nullptr); });
    CParticleSystem::setSoundProvider(&first);

    KVTEST::CProbeScene probe;
    const CCountedPtr<CParticleSystemShape> shape = makeShape(false, 2);
    CParticleSystemModel *models[2];
    for (CParticleSystemModel *&model : models)
    {
        model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
        model->setPos({0, 10, 0});
        model->ensureInstance();
        // The sound is bound once the system exists. Each of the two particles gets one, so two
        // models make the four counted below.
        static_cast<CPSLocated *>(model->getPS()->getProcess(0))->bind(new CPSSound);
    }
    ASSERT_EQ(first.playing(), 4u);
    models[0]->stopSound();
    ASSERT_EQ(first.playing(), 2u);

    CParticleSystem::setSoundProvider(&second);
    playFrames(probe, 1);
    EXPECT_EQ(first.playing(), 0u);
    // Only the two sounds of models[1] start again; those of models[0] were stopped before the
    // change and stay stopped.
    EXPECT_EQ(second.playing(), 2u);
    models[0]->reactivateSound();
    playFrames(probe, 1);
    EXPECT_EQ(second.playing(), 4u);
}

// Three models show one system, so its date must advance once a frame and not once for each model.
// This is tried with the models hidden and with them seen, since they are then stepped in
// different ways.
TEST(ParticleSystemManager, StepsASharedSystemOnceAFrameHoweverManyModelsShowIt)
{
    const CCountedPtr<CParticleSystemShape> shape = makeAlwaysAnimatedShape(true);
    for (const bool hidden : {true, false})
    {
        KVTEST::CProbeScene probe;
        double time = 0;
        probe.Scene.animate(time);
        std::vector<CParticleSystemModel *> models;
        for (int k = 0; k < 3; ++k)
        {
            auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
            model->setPos({0, 10, 0});
            if (hidden)
                model->hide();
            model->ensureInstance();
            models.push_back(model);
        }
        ASSERT_EQ(models[0]->getPS(), models[2]->getPS());
        probe.Scene.animate(time += 0.1);
        probe.renderFrames();
        const float before = models[0]->getPS()->getSystemDate();
        for (int frame = 0; frame < 5; ++frame)
        {
            probe.Scene.animate(time += 0.1);
            probe.renderFrames();
        }
        // Five frames of 0.1 s give 0.5 s; a step for each of the three models would give 1.5 s.
        EXPECT_NEAR(models[0]->getPS()->getSystemDate() - before, 0.5f, 1e-4f) << hidden;
    }
}

// A shared system is stepped once, through one of its models. If one is hidden and the other seen,
// it has to be the seen one, or the lights would be put out while the system is in view.
TEST(ParticleSystemManager, StepsASharedSystemThroughAModelThatIsSeen)
{
    KVTEST::registerParticleTestClasses();
    CParticleSystem built;
    built.setAnimType(PSAnimAlways);
    built.setShareInstance(true);
    CPSLocated *located = KVTEST::makeLocated(2, -1);
    built.attach(located);
    located->bind(new CPSLight);
    const CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
    shape->buildFromPS(built);
    // Either the first model that the manager lists is hidden, or the last.
    for (const int hidden : {0, 1})
    {
        KVTEST::CProbeScene probe;
        const auto models = placeTwoModels(*shape, probe, 1);
        ASSERT_NE(models[0]->getPS(), nullptr);
        ASSERT_EQ(models[0]->getPS(), models[1]->getPS());
        // The lights belong to the shared system, so going through models[0] gives the right ones
        // even in the round where that model is hidden.
        const auto &lights =
            static_cast<CPSLight &>(*static_cast<CPSLocated &>(*models[0]->getPS()->getProcess(0)).getBoundObject(0))
                .getLights();
        models[hidden]->hide();
        const float before = models[0]->getPS()->getSystemDate();
        playFrames(probe, 3);
        // Empty entries are skipped, and two visible lamps are expected, one for each particle.
        EXPECT_EQ(std::ranges::count_if(lights, [](const CPointLightModel *lamp)
                                        { return lamp && lamp->getVisibility() != CTransform::Hide; }),
                  2)
            << "hidden model " << hidden;
        EXPECT_NEAR(models[0]->getPS()->getSystemDate() - before, 0.3f, 1e-4f) << "hidden model " << hidden;
    }
}

// A shared system points to the matrices of whichever model lent them last. When that model goes,
// the pointers must be dropped at once and be taken from another model in the next frame.
TEST(ParticleSystemModel, ASharedSystemKeepsNoMatrixOfAModelThatLetsItGo)
{
    KVTEST::registerParticleTestClasses();
    CParticleSystem built;
    built.setShareInstance(true);
    CPSLocated *located = KVTEST::makeLocated(1, -1);
    // A located in this basis makes the system need a user matrix, so there are two pointers to
    // let go and not just one.
    located->setMatrixMode(PSUserBasis);
    built.attach(located);
    const CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
    shape->buildFromPS(built);

    KVTEST::CProbeScene probe;
    const auto models = placeTwoModels(*shape, probe, 5);
    ASSERT_TRUE(models[0]->getPS());
    ASSERT_EQ(models[0]->getPS(), models[1]->getPS());
    CParticleSystem &system = *models[0]->getPS();
    ASSERT_TRUE(system.getUserCoordSystemInfo());
    // Which of the two models has lent its matrix is not fixed, so it is looked up by address. The
    // next line confirms the answer through the user matrix, which also catches the case where
    // neither matched.
    const int holder = system.getCoordSystemInfo().Matrix == &models[0]->getWorldMatrix() ? 0 : 1;
    ASSERT_EQ(system.getUserCoordSystemInfo()->CoordSystemInfo.Matrix, &models[holder]->getUserMatrix());

    // The matrices of a deleted model are nobody's to read.
    probe.Scene.deleteModel(models[holder]);
    // Read before any further frame: the positions are null because nothing is lent now, and no
    // freed matrix is read.
    EXPECT_EQ(system.getSysMat().getPos(), CVector::Null);
    EXPECT_EQ(system.getUserMatrix().getPos(), CVector::Null);
    playFrames(probe, 1);
    // 1 - holder is the index of the model that is left, 1 for 0 and 0 for 1. The two stand 5
    // apart, so their positions cannot be confused.
    EXPECT_EQ(system.getSysMat().getPos(), models[1 - holder]->getWorldMatrix().getPos());
}

// The system is stepped through one model, but each model has to learn that it holds opaque
// particles, or those that did not step it would miss the opaque pass.
TEST(ParticleSystemModel, EveryModelOfASharedSystemDrawsItsOpaqueParticles)
{
    KVTEST::registerParticleTestClasses();
    // Stepped by the first model that the animation pass reaches, or by the manager.
    for (const PSAnimType type : {PSAnimOnlyVisible, PSAnimAlways})
    {
        CParticleSystem built;
        built.setShareInstance(true);
        built.setAnimType(type);
        CPSLocated *located = KVTEST::makeLocated(1, -1);
        auto *dot = new CPSDot;
        // Alpha-tested faces are drawn in the opaque pass, so the models must carry the opaque
        // flag for them.
        dot->setBlendingMode(CPSMaterial::AlphaTest);
        located->bind(dot);
        built.attach(located);
        const CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
        shape->buildFromPS(built);

        KVTEST::CProbeScene probe;
        const auto models = placeTwoModels(*shape, probe, 5);
        ASSERT_NE(models[0]->getPS(), nullptr);
        ASSERT_EQ(models[0]->getPS(), models[1]->getPS());
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE(models[k]->getStateFlag(CTransform::IsOpaque)) << "model " << k << ", type " << type;
        // Clears what earlier frames drew, so that the count below is that of a single frame: one
        // draw for each of the two models.
        probe.Driver.Draws.clear();
        playFrames(probe, 1);
        EXPECT_EQ(probe.Driver.Draws.size(), 2u) << "type " << type;
    }
}

// A model remembers in which passes its system is drawn. After the shape is rebuilt with another
// blending mode, the next system must set those passes anew, in both directions.
TEST(ParticleSystemModel, ASystemTakenFromARebuiltShapeIsDrawnInThePassesOfWhatItHolds)
{
    KVTEST::registerParticleTestClasses();
    const auto build = [](CParticleSystemShape &shape, CPSMaterial::TBlendingMode mode)
    {
        CParticleSystem built;
        CPSLocated *located = KVTEST::makeLocated(1, -1);
        auto *dot = new CPSDot;
        dot->setBlendingMode(mode);
        located->bind(dot);
        built.attach(located);
        shape.buildFromPS(built);
    };
    const struct
    {
        CPSMaterial::TBlendingMode Before, After;
    } cases[] = {{CPSMaterial::Add, CPSMaterial::AlphaTest}, {CPSMaterial::AlphaTest, CPSMaterial::Add}};
    for (const auto &c : cases)
    {
        const CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
        build(*shape, c.Before);
        KVTEST::CProbeScene probe;
        auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
        model->setPos({0, 10, 0});
        playFrames(probe, 2);
        ASSERT_NE(model->getPS(), nullptr);
        // Gives the system up before the rebuild, so that the model later takes one read from the
        // new record while still carrying the flags of the old one.
        model->setTrigger(false);
        playFrames(probe, 1);
        ASSERT_EQ(model->getPS(), nullptr);

        build(*shape, c.After);
        model->setTrigger(true);
        playFrames(probe, 2);
        ASSERT_NE(model->getPS(), nullptr);
        probe.Driver.Draws.clear();
        playFrames(probe, 1);
        // One dot must give one draw: none would mean that it was left out of the pass it belongs
        // to, and two that it was drawn in both.
        EXPECT_EQ(probe.Driver.Draws.size(), 1u) << "from blending mode " << c.Before;
    }
}

// Removing a located in edition changes the order of that system only. The other system read from
// the same shape still has two locateds and must go on stepping both.
TEST(ParticleSystemModel, ASystemEditedInEditionLeavesTheOtherSystemsOfItsShapeStepEachOfTheirLocateds)
{
    KVTEST::registerParticleTestClasses();
    CParticleSystem built;
    built.attach(KVTEST::makeLocated(2, -1));
    built.attach(KVTEST::makeLocated(2, -1));
    const CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
    shape->buildFromPS(built);
    KVTEST::CProbeScene probe;
    const auto [edited, other] = placeEditedAndOther(*shape, probe);
    ASSERT_TRUE(edited->getPS() && other->getPS());

    // Particle 1 moves along x at 1 m/s.
    edited->getPS()->detach(0).reset();
    // Watches the second located of the untouched system. An order reduced to one entry would
    // leave this one standing still.
    const auto &kept = static_cast<const CPSLocated &>(*other->getPS()->getProcess(1));
    const float before = kept.getPos()[1].x;
    playFrames(probe, 3);
    // Three frames of 0.1 s at 1 m/s move the particle by 0.3.
    EXPECT_NEAR(kept.getPos()[1].x - before, 0.3f, 1e-4f);
}

// The two systems come from one record but now emit in opposite directions. Each needs the order
// of its own emissions, so the edit must not reach the one that was left alone.
TEST(ParticleSystemModel, ASystemWhoseEmissionsAreReversedInEditionLeavesTheOtherSystemsOfItsShapeTheirEmissions)
{
    KVTEST::registerParticleTestClasses();
    CParticleSystem built;
    CPSLocated *source = KVTEST::makeLocated(1, -1);
    CPSLocated *target = KVTEST::makeLocated(0, -1, 50);
    built.attach(source);
    built.attach(target);
    auto *emitter = new CPSEmitterOmni;
    source->bind(emitter);
    ASSERT_TRUE(emitter->setEmittedType(target));
    const CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
    shape->buildFromPS(built);
    KVTEST::CProbeScene probe;
    const auto [edited, other] = placeEditedAndOther(*shape, probe);
    ASSERT_TRUE(edited->getPS() && other->getPS());

    // In the edited system the second located now emits the first, which the others still emit from.
    auto &editedSource = static_cast<CPSLocated &>(*edited->getPS()->getProcess(0));
    auto &editedTarget = static_cast<CPSLocated &>(*edited->getPS()->getProcess(1));
    // The old emission is cut before the reverse one is made; otherwise each located would emit
    // the other in a loop.
    static_cast<CPSEmitter *>(editedSource.getBoundObject(0))->setEmittedType(nullptr);
    auto *reversed = new CPSEmitterOmni;
    editedTarget.bind(reversed);
    ASSERT_TRUE(reversed->setEmittedType(&editedSource));
    const auto &emitted = static_cast<const CPSLocated &>(*other->getPS()->getProcess(1));
    const uint32 before = emitted.getSize();
    playFrames(probe, 3);
    // The second located of the other system starts empty and is filled by the first alone, so a
    // growing count shows that its emission still runs.
    EXPECT_GT(emitted.getSize(), before);
}

// As in edition, but on a plain model, where the edit has to be noticed without the mode. Both
// systems are checked: the edited one must follow its new order and the other keep the old.
TEST(ParticleSystemModel, ASystemWhoseEmissionsAreReversedOutsideEditionStepsItsOwnAndLeavesTheOthersTheirs)
{
    KVTEST::registerParticleTestClasses();
    CParticleSystem built;
    CPSLocated *first = KVTEST::makeLocated(1, -1, 50);
    CPSLocated *second = KVTEST::makeLocated(1, -1, 50);
    built.attach(first);
    built.attach(second);
    auto *emitter = new CPSEmitterOmni;
    first->bind(emitter);
    ASSERT_TRUE(emitter->setEmittedType(second));
    const CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
    shape->buildFromPS(built);

    // The second located comes to emit the first through an emitter bound already aimed, or aimed once bound.
    for (const bool aimedFirst : {true, false})
    {
        KVTEST::CProbeScene probe;
        auto *edited = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
        edited->setPos({0, 10, 0});
        auto *other = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
        other->setPos({0, 10, 0});
        playFrames(probe, 2);
        ASSERT_TRUE(edited->getPS() && other->getPS());

        auto &editedFirst = static_cast<CPSLocated &>(*edited->getPS()->getProcess(0));
        auto &editedSecond = static_cast<CPSLocated &>(*edited->getPS()->getProcess(1));
        // Takes the emitter away altogether, so the reverse emission can be made without closing a
        // loop.
        editedFirst.remove(editedFirst.getBoundObject(0));
        auto *reversed = new CPSEmitterOmni;
        const auto aim = [&] { return reversed->setEmittedType(&editedFirst); };
        // Short-circuiting picks the moment. When `aimedFirst` is true, `aim` runs here, before
        // the bind, and the last of the three lines skips it; when false, it is skipped here and
        // runs after the bind.
        ASSERT_TRUE(!aimedFirst || aim());
        ASSERT_TRUE(editedSecond.bind(reversed));
        ASSERT_TRUE(aimedFirst || aim());
        // Emptied, as after any edit of a shown system.
        shape->getEmitterOrder().clear();
        // The order stored in the shape is empty by now, so it has to be worked out again without
        // letting the edited system set it for this one.
        const auto &emitted = static_cast<const CPSLocated &>(*other->getPS()->getProcess(1));
        const uint32 editedBefore = editedFirst.getSize();
        const uint32 otherBefore = emitted.getSize();
        playFrames(probe, 3);
        EXPECT_GT(editedFirst.getSize(), editedBefore) << aimedFirst;
        EXPECT_GT(emitted.getSize(), otherBefore) << aimedFirst;
    }
}

// Changing how a model gets its visibility must not put its lights out as long as the outcome is
// still visible. They go out only once the father that it now follows is hidden.
TEST(ParticleSystemModel, KeepsTheLightsOfASeenModelOnWhenItTakesItsFathersVisibility)
{
    // Not stepped out of the pyramid, which would put the lights on again; they light what is in view all the same.
    const CCountedPtr<CParticleSystemShape> shape = makeLitShape(true);
    KVTEST::CProbeScene probe;
    CTransform *father = nullptr;
    auto *model = placeUnderFather(*shape, probe, father);
    // Makes the model visible by its own setting and not by its father's, which gives
    // `heritVisibility` something to change below.
    model->show();
    playFrames(probe, 2);
    ASSERT_NE(model->getPS(), nullptr);
    const auto &lights =
        static_cast<CPSLight &>(*static_cast<CPSLocated &>(*model->getPS()->getProcess(0)).getBoundObject(0))
            .getLights();
    // Counts the lamps that are there and not hidden, read afresh from the system's list at each
    // call.
    const auto countShown = [&]
    {
        return std::ranges::count_if(lights, [](const CPointLightModel *lamp)
                                     { return lamp && lamp->getVisibility() != CTransform::Hide; });
    };
    father->setPos({0, -10, 0});
    playFrames(probe, 1);
    ASSERT_FALSE(model->isInFrustum());
    ASSERT_EQ(countShown(), 2);

    model->heritVisibility();
    playFrames(probe, 1);
    ASSERT_NE(model->getPS(), nullptr);
    EXPECT_EQ(countShown(), 2);
    father->hide();
    playFrames(probe, 1);
    // The model now follows its father, so hiding the father puts both lights out, although the
    // system is not being stepped.
    EXPECT_EQ(countShown(), 0);
    // Its own setting again outweighs that of the hidden father, and the lights come back.
    model->show();
    playFrames(probe, 1);
    EXPECT_EQ(countShown(), 2);
}

// Particles added while editing may belong to a pass that the model did not need before. The model
// must then be drawn in both passes, whichever kind came first.
TEST(ParticleSystemModel, InEditionDrawsTheParticlesBoundToItsSystemInThePassesOfTheirFaces)
{
    KVTEST::registerParticleTestClasses();
    const struct
    {
        CPSMaterial::TBlendingMode Held, Added;
    } cases[] = {{CPSMaterial::Add, CPSMaterial::AlphaTest}, {CPSMaterial::AlphaTest, CPSMaterial::Add}};
    for (const auto &c : cases)
    {
        CParticleSystem built;
        CPSLocated *located = KVTEST::makeLocated(1, -1);
        auto *held = new CPSDot;
        held->setBlendingMode(c.Held);
        located->bind(held);
        built.attach(located);
        const CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
        shape->buildFromPS(built);

        KVTEST::CProbeScene probe;
        auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(probe.Scene));
        model->setPos({0, 10, 0});
        model->setEditionMode(true);
        playFrames(probe, 2);
        ASSERT_NE(model->getPS(), nullptr);
        auto *added = new CPSDot;
        added->setBlendingMode(c.Added);
        ASSERT_TRUE(static_cast<CPSLocated *>(model->getPS()->getProcess(0))->bind(added));
        // Lets one frame update the passes of the model before the frame that is counted.
        playFrames(probe, 1);
        probe.Driver.Draws.clear();
        playFrames(probe, 1);
        // One draw for the dot that was held and one for the dot that was added; a single one
        // would mean that the new pass is missing.
        EXPECT_EQ(probe.Driver.Draws.size(), 2u) << "blending mode added " << c.Added;
    }
}

// Here the model has no visibility of its own making and follows its father from the start. The
// lights are separate models, so hiding the father has to be carried over to them.
TEST(ParticleSystemModel, HidesTheLightsOfItsSystemWhileAFatherHidesIt)
{
    const CCountedPtr<CParticleSystemShape> shape = makeLitShape(false);
    KVTEST::CProbeScene probe;
    CTransform *father = nullptr;
    auto *model = placeUnderFather(*shape, probe, father);
    playFrames(probe, 2);
    ASSERT_NE(model->getPS(), nullptr);
    const auto &lights =
        static_cast<CPSLight &>(*static_cast<CPSLocated &>(*model->getPS()->getProcess(0)).getBoundObject(0))
            .getLights();
    const auto countShown = [&]
    {
        return std::ranges::count_if(lights, [](const CPointLightModel *lamp)
                                     { return lamp && lamp->getVisibility() != CTransform::Hide; });
    };
    EXPECT_EQ(countShown(), 2);

    // The system is not stepped while its model is unseen, so nothing else puts its lights out.
    father->hide();
    playFrames(probe, 2);
    // The system is kept while the model is hidden, so the lights are hidden and not deleted, and
    // can be shown again in one frame.
    ASSERT_NE(model->getPS(), nullptr);
    EXPECT_EQ(countShown(), 0);
    father->show();
    playFrames(probe, 1);
    EXPECT_EQ(countShown(), 2);
}

// Whether a system is shared is the shape's decision. If stepping went by the flag in the system's
// own record, the three models would each step the one system.
TEST(ParticleSystemShape, ASystemItSharesIsSteppedOnceAFrameWhateverTheSystemsRecordSays)
{
    // The shape's last byte, its flag of sharing, is set; the system's own record still says it is not shared.
    const CCountedPtr<CParticleSystemShape> built = makeAlwaysAnimatedShape(false);
    Bytes stored = KVTEST::storedBytes(*built);
    // Makes sure that the byte about to be changed is the cleared sharing flag; a field added to
    // the end of the record would be noticed here.
    ASSERT_EQ(stored.back(), 0);
    stored.back() = 1;
    const CCountedPtr<CParticleSystemShape> read = new CParticleSystemShape;
    CParticleSystemShape &shape = *read;
    KVTEST::loadFromBytes(shape, stored);
    ASSERT_TRUE(shape.isSharingEnabled());
    KVTEST::CProbeScene probe;
    double time = 0;
    probe.Scene.animate(time);
    std::vector<CParticleSystemModel *> models;
    for (int k = 0; k < 3; ++k)
    {
        auto *model = static_cast<CParticleSystemModel *>(shape.createInstance(probe.Scene));
        model->setPos({0, 10, 0});
        model->ensureInstance();
        models.push_back(model);
    }
    // The three models do share one system, as the shape's flag asks.
    ASSERT_EQ(models[0]->getPS(), models[2]->getPS());
    probe.Scene.animate(time += 0.1);
    probe.renderFrames();
    const float before = models[0]->getPS()->getSystemDate();
    for (int frame = 0; frame < 5; ++frame)
    {
        probe.Scene.animate(time += 0.1);
        probe.renderFrames();
    }
    // Half a second for five frames; three steps a frame would have made it 1.5.
    EXPECT_NEAR(models[0]->getPS()->getSystemDate() - before, 0.5f, 1e-4f);
}
