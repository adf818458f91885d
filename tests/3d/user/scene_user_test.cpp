/*
 * Runs scenes on a recording driver, first through their settings and objects, then through groups
 * and models that load from files in the background. The fixtures build on one another: one makes
 * the scene, the next adds group files, the last adds shape files. An asynchronous test makes its
 * request, waits for the loader so that the outcome does not hang on timing, and then moves the
 * scene on step by step. Answers come back through a slot, a handle or a callback, which the tests
 * compare with what is due at that step.
 */
#include "wyx/3d/character_lod/lod_character_shape_bank.h"
#include "wyx/3d/instance_group/group_content.h"
#include "wyx/3d/instance_group/instance_group_callbacks.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/instance_group_user.h"
#include "wyx/3d/user/scene_user.h"
#include "wyx/3d/user/u_landscape.h"
#include "wyx/3d/user/u_visual_collision.h"
#include "wyx/misc/stream/class_registry.h"

#include "support/3d/instance_groups.h"
#include "support/3d/probe_scene.h"
#include "support/3d/recording_driver.h"
#include "support/async_files.h"
#include "support/log_capture.h"
#include "support/records.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace KV3D;
using namespace KVTEST;

namespace
{

// The order of the members matters: User is built from Driver, and Scene from User.
struct SceneUser : testing::Test
{
    CRecordingDriver *Driver = new CRecordingDriver;
    CDriverUser User{Driver};
    UScene *Scene = User.createScene(false);
};

/// Groups on disk: one that is whole, and one whose door leads nowhere, which no scene takes.
struct AsyncGroups : SceneUser
{
    AsyncGroups()
    {
        Dir.write("empty.ig", storedBytes(CInstanceGroup()));
        CGroupContent content;
        // The door is the only content, so there is no cluster on either side of it to link to.
        // The file itself reads well; the group fails only when it is added to a scene.
        content.Portals.push_back(makeDoor("door", {0, 0, 0}));
        writeGroup(Dir / "broken.ig", content);
    }

    // This body runs before any member is destroyed, so no read is still under way when the
    // directory and the driver user go.
    ~AsyncGroups() override { waitForAsyncFiles(); }

    /// Until the loader has answered every request.
    void update()
    {
        waitForAsyncFiles();
        // One call moves a request by one stage, which is why the tests count their updates: an
        // empty group needs one to be created and another to be in the scene.
        static_cast<CSceneUser *>(Scene)->updateWaitingRequests();
    }

    CTempDir Dir;
    // Declared after Dir because it takes its path, and therefore destroyed before it.
    CWorkingDir InDir{Dir.path()};
};

/// Shapes on disk that load in a few updates.
struct AsyncInstances : AsyncGroups
{
    AsyncInstances()
    {
        // The fixture is built anew for each test while the registry lasts for the whole process,
        // so the class is registered only if an earlier test has not done so.
        if (!KVMISC::CClassRegistry::checkObject(KVMISC::CCountedPtr<CProbeShape>(new CProbeShape)))
            KVMISC::CClassRegistry::registerClass<CProbeShape>("CProbeShape");
        for (const char *name : {"a.shape", "b.shape", "c.shape"})
            Dir.write(name, CBytes().text("SHAP").u64(1).str("CProbeShape").f32(42));
        CGroupContent content;
        content.Instances.push_back(makeInstance("a.shape", {0, 0, 0}));
        content.Instances.push_back(makeInstance("b.shape", {0, 0, 0}));
        writeGroup(Dir / "props.ig", content);
    }

    // Waits for the loader ahead of every update, so that a file asked for in one round has been
    // read by the next.
    void updateInstances(int count)
    {
        while (count-- > 0)
        {
            waitForAsyncFiles();
            Scene->updateWaitingInstances(0.1);
        }
    }

    // Asks the bank of the driver user, not of a scene, so it still answers after a scene has been
    // deleted.
    const IShape *shape(const char *name) { return User.getShapeBankUser().getShapeBank().getShape(name); }
};

/// Records what it is told.
struct CCreated : IAsyncLoadCallback
{
    // Plain pointers, not owned: a group may be deleted while it is still listed here.
    std::vector<UInstanceGroup *> Groups;
    void instanceGroupCreated(UInstanceGroup *group) override { Groups.push_back(group); }
};

/// Withdraws its request, or moves the scene's requests on, when it is told.
struct CImpatient : IAsyncLoadCallback
{
    CImpatient(CSceneUser *scene, UInstanceGroup **slot = nullptr) : Scene(scene), Slot(slot) {}
    CSceneUser *Scene;
    UInstanceGroup **Slot;
    void instanceGroupCreated(UInstanceGroup *) override
    {
        // Both branches change the scene's list of requests from inside the update that is walking
        // it. With a slot the request is withdrawn; without one the update is entered a second
        // time.
        Slot ? Scene->cancelCreateAndAddInstanceGroup(Slot) : Scene->updateWaitingRequests();
    }
};

/// Deletes the group that it is told of.
struct CDeleting : IAsyncLoadCallback
{
    explicit CDeleting(UScene *scene) : Scene(scene) {}
    UScene *Scene;
    // The request that makes this call still refers to the group, and has to notice on return that
    // it is gone.
    void instanceGroupCreated(UInstanceGroup *group) override { Scene->deleteInstanceGroup(group); }
};

/// Withdraws its request, or deletes its group, once the group is told that it is in the scene.
struct CDroppingWhenAdded : IAsyncLoadCallback, IInstanceGroupAddRemove
{
    CDroppingWhenAdded(UScene *scene, UInstanceGroup **slot, bool cancel) : Scene(scene), Slot(slot), Cancel(cancel) {}
    UScene *Scene;
    UInstanceGroup **Slot;
    bool Cancel;
    UInstanceGroup *Group = nullptr;
    int Removed = 0;
    void instanceGroupCreated(UInstanceGroup *group) override
    {
        Group = group;
        group->setAddRemoveInstanceCallback(this);
    }
    void onAdded() override
    {
        // The group is dropped from within its own notice, while the code that added it is still
        // running. Cancelling goes by the slot, deleting by the group itself.
        Cancel ? Scene->cancelCreateAndAddInstanceGroup(Slot) : Scene->deleteInstanceGroup(Group);
    }
    void onRemoved() override { ++Removed; }
};

} // namespace

TEST_F(SceneUser, StartsWithAFullViewAndACameraOfItsOwn)
{
    const UCameraRef camera = Scene->getCam();
    ASSERT_FALSE(camera.empty());
    float left, right, bottom, top, znear, zfar;
    camera.getFrustum(left, right, bottom, top, znear, zfar);
    EXPECT_FLOAT_EQ(right - left, 0.26f);
    EXPECT_FLOAT_EQ(top - bottom, 0.2f);
    EXPECT_FLOAT_EQ(znear, 0.15f);
    EXPECT_FLOAT_EQ(zfar, 1000);
    EXPECT_TRUE(camera.isPerspective());
    EXPECT_EQ(Scene->getViewRect(), CViewRect());
}

TEST_F(SceneUser, ReportsAMissingCameraAndForeignObjects)
{
    CLogCapture errors(*KVMISC::ErrorLog);
    UCameraRef camera = Scene->getCam();
    // Deleting the current camera clears the handle passed in and also leaves the scene with no
    // camera, so the render below has nothing to look through and logs an error.
    Scene->deleteCamera(camera);
    EXPECT_TRUE(camera.empty());
    EXPECT_TRUE(Scene->getCam().empty());
    Scene->render();
    EXPECT_EQ(errors.count("render(): try to render with no camera linked (may have been deleted)"), 1);

    Scene->setCam({});
    EXPECT_EQ(errors.count("setCam(): cannot set a NULL camera"), 1);
    UScene *other = User.createScene(false);
    // The camera of another scene is reported but taken all the same: the scene had none before
    // this call and has one after it.
    Scene->setCam(other->getCam());
    EXPECT_EQ(errors.count("setCam(): try to set a current camera not created from this scene"), 1);
    EXPECT_FALSE(Scene->getCam().empty());

    ULandscape *landscape = Scene->createLandscape();
    // Null is let through in silence; only the second delete of the same landscape is reported.
    Scene->deleteLandscape(nullptr);
    Scene->deleteLandscape(landscape);
    EXPECT_EQ(errors.count("Object do not exist in the set"), 0);
    Scene->deleteLandscape(landscape);
    EXPECT_EQ(errors.count("Object do not exist in the set"), 1);

    User.deleteScene(other);
    // The scene is gone by now, so the pointer can only be compared with those of the living
    // scenes, and is reported as bad.
    User.deleteScene(other);
    EXPECT_EQ(errors.count("deleteScene(): Bad scene ptr"), 1);
}

TEST_F(SceneUser, DeletingTheShadowManagerLeavesTheSceneWithoutOne)
{
    UVisualCollisionManager *manager = Scene->createVisualCollisionManager();
    Scene->setShadowCollisionManager(manager);
    CScene &engine = static_cast<CSceneUser *>(Scene)->getScene();
    EXPECT_NE(engine.getShadowCollisionManager(), nullptr);
    Scene->deleteVisualCollisionManager(manager);
    EXPECT_EQ(engine.getShadowCollisionManager(), nullptr);

    // A scene may take another scene's manager; it lets go of it when that manager goes, or that scene.
    UScene *other = User.createScene(false);
    Scene->setShadowCollisionManager(other->createVisualCollisionManager());
    // This deletes a manager made on the spot, not the one that was taken, so the scene must keep
    // its own.
    other->deleteVisualCollisionManager(other->createVisualCollisionManager());
    EXPECT_NE(engine.getShadowCollisionManager(), nullptr);
    // The manager that was taken goes along with the scene that made it, and the link has to be
    // cleared here too.
    User.deleteScene(other);
    EXPECT_EQ(engine.getShadowCollisionManager(), nullptr);
    other = User.createScene(false);
    manager = other->createVisualCollisionManager();
    Scene->setShadowCollisionManager(manager);
    other->deleteVisualCollisionManager(manager);
    EXPECT_EQ(engine.getShadowCollisionManager(), nullptr);
}

TEST_F(SceneUser, AShadowManagerOfAnotherDriverUsersSceneIsLetGoWhenItGoes)
{
    CScene &engine = static_cast<CSceneUser *>(Scene)->getScene();
    // The engine's scene holds the inner manager, not the object that the user interface hands
    // out, so the comparison needs the inner address.
    const auto innerOf = [](UVisualCollisionManager *manager)
    { return &static_cast<CVisualCollisionManagerUser *>(manager)->getVisualCollisionManager(); };
    enum TGoing
    {
        Manager,
        ItsScene,
        ItsDriverUser
    };
    // The manager goes in three ways: by itself, with the scene that made it, or with the whole
    // driver user. In each case the scene of the other driver user has to drop its link.
    for (const TGoing going : {Manager, ItsScene, ItsDriverUser})
    {
        auto other = std::make_unique<CDriverUser>(new CRecordingDriver);
        UScene *scene = other->createScene(false);
        UVisualCollisionManager *kept = scene->createVisualCollisionManager();
        UVisualCollisionManager *manager = scene->createVisualCollisionManager();
        // The first manager is replaced at once by the second. If the link to the first were left
        // behind, deleting the first would wrongly clear the second.
        Scene->setShadowCollisionManager(kept);
        Scene->setShadowCollisionManager(manager);
        scene->deleteVisualCollisionManager(kept);
        EXPECT_EQ(engine.getShadowCollisionManager(), innerOf(manager)) << "the one taken last stays";
        if (going == Manager)
            scene->deleteVisualCollisionManager(manager);
        else if (going == ItsScene)
            other->deleteScene(scene);
        else
            other.reset();
        EXPECT_EQ(engine.getShadowCollisionManager(), nullptr) << going;
    }

    // A scene that goes first leaves nothing in the manager that it took.
    UVisualCollisionManager *manager = Scene->createVisualCollisionManager();
    {
        // The roles are swapped: here the scene that borrowed the manager is destroyed first.
        // Deleting the manager afterwards must not reach back into that scene.
        CDriverUser other(new CRecordingDriver);
        other.createScene(false)->setShadowCollisionManager(manager);
    }
    Scene->deleteVisualCollisionManager(manager);
}

TEST_F(SceneUser, SettingsKeepToTheirRanges)
{
    const struct
    {
        uint32 Asked;
        uint32 Stored;
    } sizes[] = {{0, 2}, {1, 2}, {3, 4}, {64, 64}, {65, 128}, {0x80000001, 0x80000000}, {0xFFFFFFFF, 0x80000000}};
    for (const auto &[asked, stored] : sizes)
    {
        Scene->setShadowMapTextureSize(asked);
        EXPECT_EQ(Scene->getShadowMapTextureSize(), stored) << asked;
    }
    Scene->setMaxLightContribution(10);
    EXPECT_EQ(Scene->getMaxLightContribution(), 6u);
    Scene->setLightTransitionThreshold(-1);
    EXPECT_EQ(Scene->getLightTransitionThreshold(), 0);
    Scene->setLightTransitionThreshold(2);
    EXPECT_EQ(Scene->getLightTransitionThreshold(), 1);
    // NaN is neither below 0 nor above 1, so comparing with the two bounds alone would let it
    // through; it has to end as 0.
    Scene->setLightTransitionThreshold(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Scene->getLightTransitionThreshold(), 0);
    Scene->setCoarseMeshLightingPeriod(0);
    EXPECT_EQ(Scene->getCoarseMeshLightingPeriod(), 1);

    // A limit of zero faces is raised to 1, while a group that nobody has named simply reports 0
    // faces.
    Scene->setGroupMaxFaceCount("trees", 0);
    EXPECT_EQ(Scene->getGroupMaxFaceCount("trees"), 1u);
    EXPECT_EQ(Scene->getGroupFaceCountAsked("rocks"), 0);

    // The wind is kept level: the height is dropped before the length is brought to 1. Straight up
    // leaves nothing to scale and gives the null vector; (3, 4, 5) becomes (3, 4, 0), of length 5,
    // and so (0.6, 0.8, 0).
    Scene->setGlobalWindDirection({0, 0, 1});
    EXPECT_EQ(Scene->getGlobalWindDirection(), CVector::Null);
    Scene->setGlobalWindDirection({3, 4, 5});
    EXPECT_NEAR((Scene->getGlobalWindDirection() - CVector(0.6f, 0.8f, 0)).norm(), 0, 1e-6f);

    Scene->setLightGroupColor(5, {1, 2, 3, 4});
    CScene &engine = static_cast<CSceneUser *>(Scene)->getScene();
    // Setting group 5 must not disturb the group before it, which still reads white.
    EXPECT_EQ(engine.getLightmapGroupColor(4), KVMISC::CRGBA::White);
    EXPECT_EQ(engine.getLightmapGroupColor(5), KVMISC::CRGBA(1, 2, 3, 4));

    CLogCapture warnings(*KVMISC::WarningLog);
    Scene->setFlareContext(2);
    // There are four contexts, 0 to 3, so 4 is refused with a warning and the 2 set before it
    // stays.
    Scene->setFlareContext(4);
    EXPECT_TRUE(warnings.contains("Invalid flare context"));
    EXPECT_EQ(Scene->getFlareContext(), 2u);
    EXPECT_EQ(Scene->getFlareContextCount(), 4u);
}

// A file that cannot be found ends its request in a single update. The slot then holds the mark
// instead of staying null, so a caller can tell failure from waiting.
TEST_F(AsyncGroups, AMissingGroupEndsAsTheFailureMark)
{
    UInstanceGroup *group = nullptr;
    Scene->createAndAddInstanceGroupAsync("absent.ig", &group, {}, {});
    update();
    EXPECT_EQ(group, UScene::failedGroup());
}

TEST_F(AsyncGroups, AGoodGroupArrivesAfterTwoUpdatesInItsPlace)
{
    UInstanceGroup *group = nullptr;
    CCreated created;
    Scene->createAndAddInstanceGroupAsync("empty.ig", &group, {1, 2, 3}, {}, 0, &created);
    update();
    // After the first update the callback has the group but the slot is still null: the slot is
    // filled only once the group is in the scene.
    EXPECT_EQ(group, nullptr);
    ASSERT_EQ(created.Groups.size(), 1u);
    update();
    ASSERT_EQ(group, created.Groups[0]);
    EXPECT_EQ(group->getPos(), CVector(1, 2, 3));
    // Taken out before it is deleted, because deleting a group that is still in a scene logs a
    // warning.
    group->removeFromScene(*Scene);
    Scene->deleteInstanceGroup(group);
}

// Rendering can stand in for the explicit update. The file has been read before the first render,
// so nothing but the false argument holds the request back.
TEST_F(AsyncGroups, ARenderMovesTheRequestsOnOnlyWhenAskedTo)
{
    UInstanceGroup *group = nullptr;
    CCreated created;
    Scene->createAndAddInstanceGroupAsync("empty.ig", &group, {}, {}, 0, &created);
    waitForAsyncFiles();
    Scene->render(false);
    EXPECT_TRUE(created.Groups.empty());
    Scene->render();
    ASSERT_EQ(created.Groups.size(), 1u);
    waitForAsyncFiles();
    Scene->render();
    ASSERT_EQ(group, created.Groups[0]);
    group->removeFromScene(*Scene);
    Scene->deleteInstanceGroup(group);
}

TEST_F(AsyncGroups, AGroupThatNoSceneTakesIsFreedAndMarked)
{
    UInstanceGroup *group = nullptr;
    const CLogCapture log;
    Scene->createAndAddInstanceGroupAsync("broken.ig", &group, {}, {});
    update();
    update();
    EXPECT_EQ(group, UScene::failedGroup());
    // A request that was still queued would try the add again here and double the warnings counted
    // below.
    update();
    // One warning for each side of the door, at the one attempt.
    EXPECT_EQ(log.count("is not linked to 2 clusters"), 2);
}

TEST_F(AsyncGroups, CancellingInEveryStateLeavesTheSlotAlone)
{
    for (int updates = 0; updates < 3; ++updates)
    {
        UInstanceGroup *group = nullptr;
        Scene->createAndAddInstanceGroupAsync("empty.ig", &group, {}, {});
        for (int i = 0; i < updates && i < 1; ++i)
            update();
        Scene->cancelCreateAndAddInstanceGroup(&group);
        // An update after the withdrawal gives a request left in the list its chance to fill the
        // slot, which must stay null.
        update();
        EXPECT_EQ(group, nullptr) << updates;
    }
    // Cancelling a slot that no request knows has to be harmless.
    UInstanceGroup *unknown = nullptr;
    Scene->cancelCreateAndAddInstanceGroup(&unknown);
}

// Two requests are pending at once, so that when one callback changes the list there is another
// entry for the running update to trip over.
TEST_F(AsyncGroups, ACallbackMayWithdrawItsRequestOrUpdateTheScene)
{
    auto *scene = static_cast<CSceneUser *>(Scene);
    UInstanceGroup *withdrawn = nullptr;
    UInstanceGroup *kept = nullptr;
    CImpatient withdrawing{scene, &withdrawn};
    CImpatient updating{scene};
    Scene->createAndAddInstanceGroupAsync("empty.ig", &withdrawn, {}, {}, 0, &withdrawing);
    Scene->createAndAddInstanceGroupAsync("empty.ig", &kept, {}, {}, 0, &updating);
    update();
    update();
    EXPECT_EQ(withdrawn, nullptr);
    ASSERT_NE(kept, nullptr);
    kept->removeFromScene(*Scene);
    Scene->deleteInstanceGroup(kept);
}

// One group is deleted inside its own callback, the other from outside while it waits for its
// shapes. Neither is a failed load, so both slots stay null rather than take the mark.
TEST_F(AsyncInstances, AGroupDeletedBeforeItsRequestEndsEndsTheRequest)
{
    UInstanceGroup *inCallback = nullptr;
    UInstanceGroup *whileAdding = nullptr;
    CDeleting deleting{Scene};
    CCreated created;
    Scene->createAndAddInstanceGroupAsync("empty.ig", &inCallback, {}, {}, 0, &deleting);
    Scene->createAndAddInstanceGroupAsync("props.ig", &whileAdding, {}, {}, 0, &created);
    update();
    ASSERT_EQ(created.Groups.size(), 1u);
    Scene->deleteInstanceGroup(created.Groups[0]);
    // These rounds bring in the shapes that the deleted group was waiting for, and the update
    // after them would fill a slot if its request were still alive.
    updateInstances(3);
    update();
    EXPECT_EQ(inCallback, nullptr);
    EXPECT_EQ(whileAdding, nullptr);
}

TEST_F(AsyncGroups, AGroupMayBeDroppedWhenItIsToldThatItIsAdded)
{
    for (const bool cancel : {false, true})
    {
        UInstanceGroup *group = nullptr;
        CDroppingWhenAdded dropping{Scene, &group, cancel};
        Scene->createAndAddInstanceGroupAsync("empty.ig", &group, {}, {}, 0, &dropping);
        update();
        update();
        // By the third update, nothing may be left of the request that could still write to the
        // slot.
        update();
        EXPECT_EQ(group, nullptr) << cancel;
        // Whichever way it is dropped, the group leaves the scene exactly once: zero would mean
        // that it was not taken out, two that it was taken out twice.
        EXPECT_EQ(dropping.Removed, 1) << cancel;
    }
}

// The deletion goes through a scene that neither holds the group nor made the request. The scene
// that does must still learn of it and end its request without touching the slot.
TEST_F(AsyncGroups, AGroupMayBeDeletedThroughAnotherSceneWhenItIsToldThatItIsAdded)
{
    UScene *other = User.createScene(false);
    UInstanceGroup *group = nullptr;
    CDroppingWhenAdded dropping{other, &group, false};
    Scene->createAndAddInstanceGroupAsync("empty.ig", &group, {}, {}, 0, &dropping);
    update();
    update();
    update();
    EXPECT_EQ(group, nullptr);
    EXPECT_EQ(dropping.Removed, 1);
}

// The mark sits where a group pointer would, so callers may pass it on unawares. These three calls
// must treat it as no group instead of following it.
TEST_F(AsyncGroups, TheFailureMarkIsTakenForNoGroup)
{
    UInstanceGroup *group = nullptr;
    Scene->createAndAddInstanceGroupAsync("absent.ig", &group, {}, {});
    update();
    ASSERT_EQ(group, UScene::failedGroup());
    CVector end(0, 0, 1);
    EXPECT_EQ(Scene->findClusterSystemFromRay(group, {}, end), nullptr);
    Scene->linkToSceneClusterSystem(group);
    Scene->deleteInstanceGroup(group);
}

TEST_F(AsyncGroups, AScenePendingRequestsCanBeDestroyed)
{
    UInstanceGroup *loading = nullptr;
    UInstanceGroup *adding = nullptr;
    UInstanceGroup *missing = nullptr;
    // This request is moved on by one update, so its group exists but is not yet in the scene; the
    // two made after it have not been updated at all.
    Scene->createAndAddInstanceGroupAsync("empty.ig", &adding, {}, {});
    update();
    Scene->createAndAddInstanceGroupAsync("empty.ig", &loading, {}, {});
    Scene->createAndAddInstanceGroupAsync("absent.ig", &missing, {}, {});
    User.deleteScene(Scene);
    // The loader may finish its reads only after the scene has gone, so the results must have
    // nowhere stale to be written. The slot of the absent file stays null as well, since no update
    // came to mark it.
    waitForAsyncFiles();
    EXPECT_EQ(loading, nullptr);
    EXPECT_EQ(adding, nullptr);
    EXPECT_EQ(missing, nullptr);
}

TEST_F(AsyncGroups, ADriverUserWithRequestsPendingCanBeDestroyed)
{
    UInstanceGroup *loading = nullptr;
    UInstanceGroup *adding = nullptr;
    {
        // Leaving this block destroys the driver user with one request at each stage, and the
        // scene with it, without an explicit deleteScene().
        CDriverUser other(new CRecordingDriver);
        UScene *scene = other.createScene(true);
        scene->createAndAddInstanceGroupAsync("empty.ig", &adding, {}, {});
        waitForAsyncFiles();
        static_cast<CSceneUser *>(scene)->updateWaitingRequests();
        scene->createAndAddInstanceGroupAsync("empty.ig", &loading, {}, {});
    }
    waitForAsyncFiles();
    EXPECT_EQ(loading, nullptr);
    EXPECT_EQ(adding, nullptr);
}

// The second request is made while the first is unanswered. The handle must show the model of the
// first and then that of the second, neither skipped nor swapped.
TEST_F(AsyncInstances, EachRequestForOneHandleIsAnsweredInItsTurn)
{
    UInstanceRef handle;
    Scene->createInstanceAsync("a.shape", &handle);
    updateInstances(1);
    // A new request leaves the handle empty until an answer arrives.
    Scene->createInstanceAsync("b.shape", &handle);
    EXPECT_TRUE(handle.empty());

    std::vector<const IShape *> seen;
    for (int update = 0; update < 8; ++update)
    {
        updateInstances(1);
        // The handle is looked at after every single update and a shape is noted only when it
        // changes, so two answers given in one update would show up as a missing entry.
        const IShape *current = handle.empty() ? nullptr : handle.getObjectPtr()->Shape.get();
        if (current && (seen.empty() || seen.back() != current))
            seen.push_back(current);
    }
    EXPECT_EQ(seen, (std::vector<const IShape *>{shape("a.shape"), shape("b.shape")}));
}

// All three requests name one shape, so its reference count tells how many models are alive,
// including one that no handle reaches any more.
TEST_F(AsyncInstances, OfTwoAnswersInOneUpdateTheEarlierModelIsDeleted)
{
    UInstanceRef twice;
    UInstanceRef once;
    Scene->createInstanceAsync("c.shape", &twice);
    Scene->createInstanceAsync("c.shape", &twice);
    Scene->createInstanceAsync("c.shape", &once);
    updateInstances(8);
    ASSERT_FALSE(twice.empty() || once.empty());
    const sint32 withBoth = shape("c.shape")->StrongCount;
    Scene->deleteInstance(once);
    // The bank and the one model that the handle holds: the other answer is gone.
    EXPECT_EQ(shape("c.shape")->StrongCount, withBoth - 1);
    // One reference is the bank's, one belongs to the model in each of the two handles. A
    // forgotten earlier answer would make it 4.
    EXPECT_EQ(withBoth, 3);
}

TEST_F(AsyncGroups, ADamagedCharacterBankLeavesNoBankBehind)
{
    const Bytes whole = storedBytes(CLodCharacterShapeBank());
    Dir.write("whole.clodbank", whole);
    // One byte short, so that reading fails only at the very end, when a bank has already been
    // begun.
    Dir.write("cut.clodbank", Bytes(whole.begin(), whole.end() - 1));

    EXPECT_ANY_THROW(Scene->loadCLodShapeBank("cut.clodbank"));
    CLodCharacterManager &manager = User.getLodCharacterManager();
    EXPECT_EQ(manager.getShapeBank(0), nullptr);
    // Id 0 is free again: the failed load has not used it up.
    EXPECT_EQ(Scene->loadCLodShapeBank("whole.clodbank"), 0u);
    EXPECT_NE(manager.getShapeBank(0), nullptr);
}

TEST_F(AsyncInstances, AGroupWhoseShapesAreStillLoadingCanBeWithdrawnOrLeftBehind)
{
    UInstanceGroup *cancelled = nullptr;
    UInstanceGroup *left = nullptr;
    Scene->createAndAddInstanceGroupAsync("props.ig", &cancelled, {}, {});
    Scene->createAndAddInstanceGroupAsync("props.ig", &left, {}, {});
    update();
    // Both groups now wait for their shapes, which the loader reads meanwhile.
    Scene->cancelCreateAndAddInstanceGroup(&cancelled);
    User.deleteScene(Scene);
    waitForAsyncFiles();
    // The bank belongs to the driver user and outlives the scene. Handing out the shapes now would
    // reach the withdrawn group or the deleted scene if either were still listed as waiting.
    User.getShapeBankUser().getShapeBank().processWaitingShapes();
    EXPECT_EQ(cancelled, nullptr);
    EXPECT_EQ(left, nullptr);
}

// Covers the gap in which the group is already in the scene but its request has not heard of it.
// Withdrawing the request, or deleting the scene, must then take the group's models out too.
TEST_F(AsyncInstances, AGroupThatHasJoinedTheSceneLeavesItWhenItsRequestIsWithdrawn)
{
    for (const bool deleteScene : {false, true})
    {
        UInstanceGroup *group = nullptr;
        CCreated created;
        Scene->createAndAddInstanceGroupAsync("props.ig", &group, {}, {}, 0, &created);
        update();
        ASSERT_EQ(created.Groups.size(), 1u);
        // The group that the callback was given is asked how its add goes, which completes it once its shapes are in.
        UInstanceGroup *added = created.Groups[0];
        // Only the bank is moved on here, not the scene's requests, so the request stays pending
        // and the slot null. The limit of eight rounds turns a stuck load into a failure instead
        // of a hang.
        for (int round = 0; round < 8 && added->getAddToSceneStatus() == UInstanceGroup::StateAdding; ++round)
        {
            waitForAsyncFiles();
            User.getShapeBankUser().getShapeBank().processWaitingShapes();
        }
        ASSERT_EQ(added->getAddToSceneStatus(), UInstanceGroup::StateAdded);
        // Beyond the bank's own reference, which goes with it once the shape is unused.
        const auto heldByAModel = [this]
        {
            const IShape *held = shape("a.shape");
            return held && held->StrongCount > 1;
        };
        ASSERT_TRUE(heldByAModel());

        if (deleteScene)
        {
            User.deleteScene(Scene);
            // The fixture's pointer is renewed so that it does not dangle after the delete.
            Scene = User.createScene(false);
        }
        else
            Scene->cancelCreateAndAddInstanceGroup(&group);
        EXPECT_FALSE(heldByAModel()) << deleteScene;
        EXPECT_EQ(group, nullptr);
    }
}

// The number of the root's children shows whether a model of the wrong kind stayed behind after
// the refusal.
TEST_F(AsyncInstances, AShapeThatIsNoSkeletonLeavesNoModelBehind)
{
    const CTransform &root = *static_cast<CSceneUser *>(Scene)->getScene().getRoot();
    const uint32 models = root.hrcGetNumChildren();
    CLogCapture warnings(*KVMISC::WarningLog);
    EXPECT_TRUE(Scene->createSkeleton("a.shape").empty());
    EXPECT_EQ(root.hrcGetNumChildren(), models);
    EXPECT_EQ(warnings.count("a.shape is not a skeleton shape"), 1);

    // The same shape does load as a plain instance and adds one child, so the unchanged count
    // above was not due to a shape that failed to load.
    UInstanceRef instance = Scene->createInstance("a.shape");
    EXPECT_EQ(root.hrcGetNumChildren(), models + 1);
    Scene->deleteInstance(instance);
}

TEST_F(AsyncInstances, AGroupDeletedInASceneLeavesItAndAGroupOutlivesItsScene)
{
    CGroupContent content;
    content.Instances.push_back(makeInstance("a.shape", {0, 0, 0}));
    content.PointLights.push_back(makeLamp("flicker", {1, 2, 3}));
    writeGroup(Dir / "lit.ig", content);
    const CTransform &root = *static_cast<CSceneUser *>(Scene)->getScene().getRoot();
    const uint32 models = root.hrcGetNumChildren();

    UInstanceGroup *group = UInstanceGroup::createInstanceGroup("lit.ig");
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(group->addToScene(*Scene, &User));
    EXPECT_GT(root.hrcGetNumChildren(), models);
    const CLogCapture warnings(*KVMISC::WarningLog);
    // Deleting the group while it is in the scene is allowed but draws a warning, and its models
    // leave the root with it.
    Scene->deleteInstanceGroup(group);
    EXPECT_EQ(warnings.count("deleted while in a scene"), 1);
    EXPECT_EQ(root.hrcGetNumChildren(), models);
    // The scene animates the lights of the groups it holds, which no longer include the one deleted.
    Scene->animate(2);

    group = UInstanceGroup::createInstanceGroup("lit.ig");
    UScene *other = User.createScene(false);
    ASSERT_TRUE(group->addToScene(*other, &User));
    // The group is not the scene's to delete. It falls back to the state of not being added and
    // can join another scene, which the next add proves.
    User.deleteScene(other);
    EXPECT_EQ(group->getAddToSceneStatus(), UInstanceGroup::StateNotAdded);
    ASSERT_TRUE(group->addToScene(*Scene, &User));
    Scene->animate(3);
    group->removeFromScene(*Scene);
    Scene->deleteInstanceGroup(group);
    // Still one: this time the group was taken out before it was deleted.
    EXPECT_EQ(warnings.count("deleted while in a scene"), 1);
    EXPECT_EQ(root.hrcGetNumChildren(), models);
}

TEST_F(AsyncInstances, ADriverUserGoesAfterItsScenesHaveLetGoOfItsShapeBank)
{
    UInstanceGroup *adding = nullptr;
    {
        CDriverUser other(new CRecordingDriver);
        UScene *scene = other.createScene(false);
        // The model is left undeleted on purpose for the scene to clean up. It refers to a shape
        // of the driver user's bank, so the bank has to last until the scenes are gone.
        EXPECT_FALSE(scene->createInstance("c.shape").empty());
        scene->createAndAddInstanceGroupAsync("props.ig", &adding, {}, {});
        waitForAsyncFiles();
        static_cast<CSceneUser *>(scene)->updateWaitingRequests();
    }
    waitForAsyncFiles();
    EXPECT_EQ(adding, nullptr);
}

// Here the group is added by its own call, without a request in the scene, so it must itself take
// its shapes off the bank's waiting list when it is deleted.
TEST_F(AsyncInstances, AGroupDeletedWhileItsShapesLoadStopsWaitingForThem)
{
    UInstanceGroup *group = UInstanceGroup::createInstanceGroup("props.ig");
    ASSERT_NE(group, nullptr);
    group->addToSceneAsync(*Scene, &User);
    EXPECT_EQ(group->getAddToSceneStatus(), UInstanceGroup::StateAdding);
    Scene->deleteInstanceGroup(group);
    updateInstances(4);
    EXPECT_FALSE(User.getShapeBankUser().getShapeBank().isShapeWaiting());
}

TEST_F(AsyncInstances, AGroupMovedToAnotherSceneNamesTheModelsItHasThere)
{
    CGroupContent content;
    content.Instances = {makeInstance("a.shape", {0, 0, 0}), makeInstance("b.shape", {1, 0, 0})};
    content.Instances[0].InstanceName = "box";
    content.Instances[1].InstanceName = "crate";
    writeGroup(Dir / "named.ig", content);
    std::unique_ptr<UInstanceGroup> group(UInstanceGroup::createInstanceGroup("named.ig"));
    ASSERT_TRUE(group);
    // A failed ASSERT leaves only this lambda, so the test goes on to the next scene.
    const auto namesLeadInto = [&](UScene &scene)
    {
        for (const char *name : {"box", "crate"})
        {
            const UInstanceRef model = group->getByName(name);
            ASSERT_FALSE(model.empty()) << name;
            // The owner is what tells a fresh model from one left over from the scene before,
            // since names and indices are the same in both.
            EXPECT_EQ(model.getObjectPtr()->getOwnerScene(), &static_cast<CSceneUser &>(scene).getScene()) << name;
        }
        // An id is the instance's place in the group's content, so it does not change from scene
        // to scene.
        EXPECT_EQ(group->getInstanceIdByName("box"), 0);
        EXPECT_EQ(group->getInstanceIdByName("crate"), 1);
    };
    ASSERT_TRUE(group->addToScene(*Scene, &User));
    namesLeadInto(*Scene);

    // Each add takes the group out of the scene before, whose models are then gone.
    UScene *second = User.createScene(false);
    ASSERT_TRUE(group->addToScene(*second, &User));
    namesLeadInto(*second);
    UScene *third = User.createScene(false);
    group->addToSceneAsync(*third, &User);
    // As the add runs in the background, the state is asked again after each update, for at most
    // eight of them.
    UInstanceGroup::TState status = group->getAddToSceneStatus();
    for (int update = 0; update < 8 && status == UInstanceGroup::StateAdding; ++update)
    {
        updateInstances(1);
        status = group->getAddToSceneStatus();
    }
    ASSERT_EQ(status, UInstanceGroup::StateAdded);
    namesLeadInto(*third);
    // The group is held by a unique_ptr, which would otherwise delete it while it is still in the
    // third scene.
    group->removeFromScene(*third);
}

TEST_F(AsyncInstances, AGroupLetsGoOfAModelThatTheSceneDeleted)
{
    CGroupContent content;
    content.Instances = {makeInstance("a.shape", {0, 0, 0}), makeInstance("b.shape", {1, 0, 0})};
    content.Instances[0].InstanceName = "first";
    content.Instances[1].InstanceName = "second";
    writeGroup(Dir / "named.ig", content);
    std::unique_ptr<UInstanceGroup> group(UInstanceGroup::createInstanceGroup("named.ig"));
    ASSERT_TRUE(group);
    ASSERT_TRUE(group->addToScene(*Scene, &User));
    UInstanceRef model = group->getByName("first");
    ASSERT_FALSE(model.empty());

    Scene->deleteInstance(model);
    // The place of the deleted model stays, but empty: its name gives -1, while the second
    // instance keeps id 1 instead of moving up to 0.
    EXPECT_TRUE(group->getInstance(0).empty());
    EXPECT_TRUE(group->getByName("first").empty());
    EXPECT_EQ(group->getInstanceIdByName("first"), -1);
    EXPECT_EQ(group->getInstanceIdByName("second"), 1);
    // Under the address sanitizer a second delete of the model would stop here.
    group->removeFromScene(*Scene);
    EXPECT_TRUE(group->getInstance(1).empty());
}
