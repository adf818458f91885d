/*
 * Exercises an instance group inside a live scene: adding it at once or asynchronously, drawing it
 * through doors, and taking it out again, including cases where the scene, its models or the group
 * itself disappear in between. A test fills a group from a CGroupContent or through build(), adds
 * it to a scene and mostly reads the result from frame(), which renders and gives back the y of
 * the markers drawn. Markers that must be told apart therefore stand at different y. Where a group
 * should come out unchanged, its stored bytes are compared before and after.
 */
#include "support/3d/instance_groups.h"
#include "support/3d/probe_scene.h"
#include "support/async_files.h"
#include "support/log_capture.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/stream/class_registry.h"

#include <memory>
#include <set>

using namespace KV3D;
using namespace KVTEST;

namespace
{

/// The camera stands at (0, 1, 0) and looks along y.
struct InScene : testing::Test, CProbeScene
{
    // Destroyed before the scene and the shape bank of the base, so a test may end with the group
    // still added.
    CInstanceGroup Group;

    InScene()
    {
        Bank.add("marker.shape", Probe);
        Camera->setPos({0, 1, 0});
        Camera->setClusterSystemAuto();
    }

    /// The y of each marker drawn.
    std::multiset<float> frame()
    {
        Driver.Draws.clear();
        // Counts duplicates, so a marker drawn twice in a frame fails a comparison just as a
        // missing one does.
        std::multiset<float> places;
        for (const CTransformShape *marker : renderFrames())
            places.insert(marker->getWorldPos().y);
        return places;
    }
};

} // namespace

TEST_F(InScene, OnlyWhatShowsThroughTheOpenDoorsIsDrawn)
{
    CGroupContent house = makeRowOfRooms(3);
    // The markers at y = 16 and 26 stand too far to the side to be seen through the doors. The one
    // at x = 3 is in the camera's own room and needs no door.
    house.Instances = {makeInstance("marker", {3, 8, 0}, {0}), makeInstance("marker", {1.2f, 15, 0}, {1}),
                       makeInstance("marker", {4, 16, 0}, {1}), makeInstance("marker", {0, 25, 0}, {2}),
                       makeInstance("marker", {3.5f, 26, 0}, {2})};
    house.buildInto(Group);
    const Bytes stored = storedBytes(Group);

    for (int visit = 0; visit < 2; ++visit)
    {
        ASSERT_TRUE(Group.addToScene(Scene));
        Group.setDynamicPortal("door1", true);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(frame(), (std::multiset<float>{8, 15, 25}));
        Group.setDynamicPortal("door1", false);
        EXPECT_EQ(frame(), (std::multiset<float>{8, 15}));

        Group.displayDebugClusters(&Driver, nullptr);
        EXPECT_EQ(Driver.countTriangles(), 2u * (3 * 12 + 4 * 2));

        Group.removeFromScene(Scene);
        EXPECT_EQ(Group.getAddToSceneStatus(), CInstanceGroup::NotInScene);
        EXPECT_TRUE(frame().empty());
        // Neither the stay in the scene nor the door moved during it may reach what the group
        // would write to a file.
        EXPECT_EQ(storedBytes(Group), stored);
    }
}

TEST_F(InScene, RoomsThatAllSeeOneAnotherAreWalkedAFewTimesEachByTheViewAndOnceByARay)
{
    // A dozen rooms around the camera, each pair joined by its own door: every order of them is a path.
    constexpr uint32 roomCount = 12;
    CGroupContent house;
    std::vector<std::vector<sint32>> doorsOfRoom(roomCount);
    for (uint32 i = 0; i < roomCount; ++i)
    {
        house.Clusters.push_back(makeRoom("room", {-50, -50, -50}, {50, 50, 50}));
        for (uint32 j = 0; j < i; ++j)
        {
            // Taken before the door is appended, so the size is the index it will get. Door 0
            // joins rooms 1 and 0, door 1 rooms 2 and 0, door 2 rooms 2 and 1; in the end there
            // are 66 doors, 11 to a room.
            doorsOfRoom[i].push_back(static_cast<sint32>(house.Portals.size()));
            doorsOfRoom[j].push_back(static_cast<sint32>(house.Portals.size()));
            house.Portals.push_back(makeDoor("door", {0, 10, 0}, 5));
        }
    }
    house.Instances = {makeInstance("marker", {3, 8, 0}, {0})};

    // All the doors stand in one place inside all the rooms, so their position cannot tell which
    // pair a door joins. The group is therefore read from a version 5 stream that lists the door
    // indices of each room, between the doors and the instances.
    KVMISC::CMemStream file;
    file.serialMagicCheck(KVMISC::fourLetters("GRPT"));
    file.serialClassVersion(5);
    bool firstFlag = true;
    CIGSurfaceLight surfaceLight;
    CPointLightNamedArray pointLights;
    file.serial(firstFlag, surfaceLight, pointLights, house.GlobalPos, house.Clusters, house.Portals);
    for (std::vector<sint32> &doors : doorsOfRoom)
        file.serial(doors);
    file.serial(house.Instances);
    file.invert();
    Group.serial(file);

    ASSERT_TRUE(Group.addToScene(Scene));
    Scene.getClipTrav().setVisibleClustersEnabled(true);
    EXPECT_EQ(frame(), (std::multiset<float>{8}));
    // Each room is entered at most so many times through each of its doors, where every order would be billions.
    EXPECT_LE(Scene.getClipTrav().getVisibleClusters().size(), roomCount * roomCount * CCluster::MaxWalksPerWay);
    CVector end(0, 15, 0);
    EXPECT_EQ(Scene.findClusterSystemFromRay(&Group, {0, 5, 0}, end), &Group);
    Group.removeFromScene(Scene);
}

// There are half as many windows again as the walks allowed per way, so a limit counted per room
// instead of per window would leave some markers out.
TEST_F(InScene, ARoomSeenThroughManyWindowsShowsWhatIsBehindEachOfThem)
{
    // The camera sees each marker through its own window only.
    constexpr int windowCount = 3 * CCluster::MaxWalksPerWay / 2;
    CGroupContent house;
    house.Clusters = {makeRoom("near", {-20, 0, -5}, {20, 10, 5}), makeRoom("far", {-20, 10, -5}, {20, 20, 5})};
    std::multiset<float> behindWindows;
    for (int i = 0; i < windowCount; ++i)
    {
        // Centres the row on x = 0 at a spacing of 1.5: six windows would stand at -3.75, -2.25,
        // -0.75, 0.75, 2.25 and 3.75.
        const float x = 1.5f * (i - (windowCount - 1) / 2.0f);
        house.Portals.push_back(makeDoor("window", {x, 10, 0}, 0.3f));
        // By similar triangles: a window lies 9 units ahead of the camera and its marker 14, so a
        // window at x = 1.5 has its marker at about 2.33. The far room ends at x = 20, so windows
        // must stay within about 12.8 of the middle.
        house.Instances.push_back(makeInstance("marker", {x * 14 / 9, 15, 0}, {1}));
        behindWindows.insert(15);
    }
    house.buildInto(Group);
    ASSERT_TRUE(Group.addToScene(Scene));
    EXPECT_EQ(frame(), behindWindows);
}

TEST_F(InScene, InstancesWithoutAUsableParentHangFromTheRoot)
{
    CGroupContent content;
    // Instances 0 and 1 name each other, so both start at the root, at y = 10. Instance 2 hangs
    // from 0 and lands at 20. The parent 99 of instance 3 does not exist and the parent 5 of
    // instance 4 gets no model, so both stand at 10. Instance 5 itself is not drawn.
    for (const sint32 parent : {1, 0, 0, 99, 5, -1})
        content.Instances.emplace_back(makeInstance("marker", {0, 10, 0})).ParentIndex = parent;
    content.Instances[5].ShapeName = "walls.vesk_prim";
    content.buildInto(Group);

    const CLogCapture log;
    Group.addToScene(Scene);
    EXPECT_TRUE(log.contains("Can't read walls.vesk_prim (not a shape)"));
    EXPECT_EQ(frame(), (std::multiset<float>{10, 10, 10, 10, 20}));
    Group.removeFromScene(Scene);
}

TEST_F(InScene, AChainTooDeepForTheSceneStartsAgainFromTheRoot)
{
    // Each instance one unit above its parent; the scene walks no more than 1,000 levels below the first.
    CGroupContent content;
    // One first instance, 1,000 levels below it and two more: index 1000 still adds up to z =
    // 1001, index 1001 begins again at the root with z = 1, and index 1002 hangs from that one at
    // 2.
    for (sint32 index = 0; index < 1003; ++index)
        content.Instances.emplace_back(makeInstance("marker", {0, index ? 0.0f : 10.0f, 1})).ParentIndex = index - 1;
    content.buildInto(Group);

    ASSERT_TRUE(Group.addToScene(Scene));
    frame();
    EXPECT_FLOAT_EQ(Group.getInstanceModel(1000)->getWorldPos().z, 1001);
    EXPECT_FLOAT_EQ(Group.getInstanceModel(1001)->getWorldPos().z, 1);
    EXPECT_FLOAT_EQ(Group.getInstanceModel(1002)->getWorldPos().z, 2);
    Group.removeFromScene(Scene);
}

TEST_F(InScene, AGroupWaitsForItsShapesAndRefusesLoosePortals)
{
    CGroupContent content;
    content.Instances = {makeInstance("absent", {}), makeInstance("ABSENT", {})};
    content.buildInto(Group);
    Group.addToSceneAsync(Scene);
    EXPECT_EQ(Group.getAddToSceneStatus(), CInstanceGroup::AddingAsync);
    Group.stopAddToSceneAsync();
    EXPECT_FALSE(Bank.isShapeWaiting());

    Group.build({}, {makeInstance("marker", {})}, {}, {});
    Group.addToSceneAsync(Scene);
    // With its shape in the bank already, the add is completed by this status query.
    EXPECT_EQ(Group.getAddToSceneStatus(), CInstanceGroup::InScene);
    Group.removeFromScene(Scene);

    Group.build({}, {}, {}, {makeDoor("loose", {})});
    EXPECT_FALSE(Group.addToScene(Scene));
}

TEST_F(InScene, AGroupOutlivesTheSceneThatWasReleasedUnderIt)
{
    CGroupContent house = makeRowOfRooms(2);
    house.Instances = {makeInstance("marker", {3, 8, 0}, {0}), makeInstance("marker", {0, 15, 0}, {1})};
    house.PointLights = {makeLamp("lamp", {0, 5, 0})};
    house.buildInto(Group);
    const Bytes stored = storedBytes(Group);

    ASSERT_TRUE(Group.addToScene(Scene));
    frame();
    // Takes the models from under the group without the group being removed first.
    Scene.release();
    // The release also undid what the fixture had set up, so bank, roots and camera are made anew
    // before the group is added again.
    Scene.setShapeBank(&Bank);
    Scene.createDefaultRoots();
    Camera = Scene.createModel<CCamera>(CameraId);
    Camera->setFrustum(0.2f, 0.2f, 0.1f, 100);
    Camera->setPos({0, 1, 0});
    Camera->setClusterSystemAuto();
    Scene.setCam(Camera);
    EXPECT_EQ(Group.getInstanceModel(0), nullptr);

    ASSERT_TRUE(Group.addToScene(Scene));
    Group.setDynamicPortal("door0", true);
    EXPECT_EQ(frame(), (std::multiset<float>{8, 15}));
    Scene.release();
    Group.removeFromScene(Scene);
    EXPECT_EQ(Group.getAddToSceneStatus(), CInstanceGroup::NotInScene);
    EXPECT_EQ(storedBytes(Group), stored);
}

TEST_F(InScene, AGroupWhoseRootTheSceneDeletedStillLeavesWhole)
{
    CGroupContent house = makeRowOfRooms(2);
    house.Instances = {makeInstance("marker", {3, 8, 0}, {0}), makeInstance("marker", {0, 15, 0}, {1})};
    house.buildInto(Group);
    ASSERT_TRUE(Group.addToScene(Scene));
    CTransform *root = Group.getInstanceModel(0)->hrcGetParent();
    Scene.deleteModel(root);
    frame();

    // The root is gone, so removal cannot rely on it to reach the instance models. The next frame
    // shows that they went too.
    EXPECT_TRUE(Group.removeFromScene(Scene));
    EXPECT_TRUE(frame().empty());
    ASSERT_TRUE(Group.addToScene(Scene));
    EXPECT_EQ(frame(), (std::multiset<float>{8, 15}));
}

TEST_F(InScene, AGroupWhoseModelsTheSceneDeletedLeavesTheLightAnimationToo)
{
    CGroupContent content;
    content.Instances = {makeInstance("marker", {0, 8, 0})};
    content.PointLights = {makeLamp("lamp", {0, 5, 0})};
    // The root is fetched through the marker, so it has to be deleted first, while the marker is
    // still there.
    const auto deleteModels = [&](CInstanceGroup &group)
    {
        CTransformShape *marker = group.getInstanceModel(0);
        Scene.deleteModel(marker->hrcGetParent());
        Scene.deleteModel(marker);
    };

    content.buildInto(Group);
    ASSERT_TRUE(Group.addToScene(Scene));
    deleteModels(Group);
    ASSERT_TRUE(Group.addToScene(Scene));
    EXPECT_EQ(frame(), (std::multiset<float>{8}));

    auto group = std::make_unique<CInstanceGroup>();
    content.buildInto(*group);
    ASSERT_TRUE(group->addToScene(Scene));
    deleteModels(*group);
    group.reset();
    // Would step through the lights of the group just destroyed if the scene still held them. The
    // marker that remains belongs to Group.
    Scene.animate(1);
    EXPECT_EQ(frame(), (std::multiset<float>{8}));
}

TEST_F(InScene, AGroupStaysInItsSceneWhenAnotherOneIsToldToRemoveIt)
{
    CGroupContent house = makeRowOfRooms(2);
    house.Instances = {makeInstance("marker", {3, 8, 0}, {0}), makeInstance("marker", {0, 15, 0}, {1})};
    house.buildInto(Group);
    ASSERT_TRUE(Group.addToScene(Scene));
    Group.setDynamicPortal("door0", true);

    CProbeScene other;
    const CLogCapture log;
    EXPECT_FALSE(Group.removeFromScene(other.Scene));
    EXPECT_TRUE(log.contains("in another scene"));
    EXPECT_EQ(Group.getAddToSceneStatus(), CInstanceGroup::InScene);
    EXPECT_EQ(frame(), (std::multiset<float>{8, 15}));
    EXPECT_TRUE(other.renderFrames().empty());

    EXPECT_TRUE(Group.removeFromScene(Scene));
    EXPECT_TRUE(frame().empty());

    // A root made beforehand stays with its scene when the group is refused.
    Group.build({}, {}, {}, {makeDoor("loose", {})});
    Group.createRoot(Scene);
    Group.setPos({1, 2, 3});
    EXPECT_FALSE(Group.addToScene(Scene));
    EXPECT_FALSE(Group.removeFromScene(other.Scene));
    EXPECT_EQ(Group.getPos(), CVector(1, 2, 3));
    // The refused add and the removal through the other scene both left the root, as the kept
    // position shows. Removal from its own scene takes it, and the position reads as zero again.
    EXPECT_TRUE(Group.removeFromScene(Scene));
    EXPECT_EQ(Group.getPos(), CVector::Null);
}

TEST_F(InScene, AGroupStaysOutOfASceneThatHasNoRoots)
{
    CGroupContent house = makeRowOfRooms(2);
    house.Instances = {makeInstance("marker", {3, 8, 0}, {0})};
    house.buildInto(Group);

    CScene bare;
    bare.setShapeBank(&Bank);
    const CLogCapture log;
    // Both kinds of add refuse at the call itself and the status stays NotInScene. AddFailed marks
    // an add that was accepted and then lost its scene, as at the end of this test.
    EXPECT_FALSE(Group.addToScene(bare));
    EXPECT_FALSE(Group.addToSceneAsync(bare));
    EXPECT_TRUE(log.contains("The scene has no root"));
    EXPECT_EQ(Group.getAddToSceneStatus(), CInstanceGroup::NotInScene);

    // Set up, but given no shape bank to load from.
    CScene bankless;
    bankless.createDefaultRoots();
    EXPECT_FALSE(Group.addToSceneAsync(bankless));
    EXPECT_TRUE(log.contains("The scene has no shape bank"));
    EXPECT_EQ(Group.getAddToSceneStatus(), CInstanceGroup::NotInScene);

    // Its shapes are all there, so the add waits only for the next status query.
    ASSERT_TRUE(Group.addToSceneAsync(Scene));
    Scene.release();
    EXPECT_EQ(Group.getAddToSceneStatus(), CInstanceGroup::AddFailed);
}

TEST_F(InScene, AShapeFileThatCannotBeReadLeavesNoneOfTheGroupInTheScene)
{
    // The registry is shared by the whole process, so the class is registered only if no one has
    // done so yet.
    if (!KVMISC::CClassRegistry::checkObject(Probe))
        KVMISC::CClassRegistry::registerClass<CProbeShape>("CProbeShape");
    const CTempDir folder;
    // Ends right after the class name, so the reader finds a known class and then runs out of
    // bytes.
    folder.write("cut.shape", CBytes().text("SHAP").u64(1).str("CProbeShape"));
    KVMISC::CPath::addSearchPath(folder.path());
    CGroupContent content;
    content.Instances = {makeInstance("marker", {0, 10, 0}), makeInstance("cut", {0, 20, 0})};
    content.buildInto(Group);

    EXPECT_THROW(Group.addToScene(Scene), KVMISC::Exception);
    // The search path is shared by the process too and must not outlive the folder it points to.
    KVMISC::CPath::clearMap();
    EXPECT_EQ(Group.getAddToSceneStatus(), CInstanceGroup::NotInScene);
    // A model that was made but never placed would stand at the origin.
    Camera->setPos({0, -5, 0});
    // Seen from y = -5 the origin lies ahead. From the usual y = 1 it would be behind the camera,
    // and a stray model would go unnoticed.
    EXPECT_TRUE(frame().empty());
}

TEST_F(InScene, AnAsynchronousAddFailsWhenItsSceneIsDestroyedMeanwhile)
{
    CGroupContent content;
    content.Instances = {makeInstance("marker", {})};
    content.buildInto(Group);
    auto other = std::make_unique<CProbeScene>();
    other->Bank.add("marker.shape", other->Probe);

    ASSERT_TRUE(Group.addToSceneAsync(other->Scene));
    other.reset();
    const CLogCapture log;
    EXPECT_EQ(Group.getAddToSceneStatus(), CInstanceGroup::AddFailed);
    EXPECT_TRUE(log.contains("The scene was released"));

    Group.stopAddToSceneAsync();
    ASSERT_TRUE(Group.addToScene(Scene));
    EXPECT_EQ(Group.getInstanceModel(0)->getOwnerScene(), &Scene);
}

TEST_F(InScene, AGroupDestroyedInItsSceneTakesItsModelsWithIt)
{
    CGroupContent house = makeRowOfRooms(2);
    house.Instances = {makeInstance("marker", {3, 8, 0}, {0}), makeInstance("marker", {0, 15, 0}, {1})};
    house.PointLights = {makeLamp("lamp", {0, 5, 0})};
    auto group = std::make_unique<CInstanceGroup>();
    house.buildInto(*group);
    ASSERT_TRUE(group->addToScene(Scene));
    EXPECT_EQ(frame(), (std::multiset<float>{8, 15}));

    const CLogCapture log;
    group.reset();
    EXPECT_TRUE(log.contains("destroyed while in a scene"));
    EXPECT_TRUE(frame().empty());
}

TEST_F(InScene, AGroupDestroyedWhileItsShapesLoadWithdrawsItsRequests)
{
    CGroupContent content;
    content.Instances = {makeInstance("absent", {})};
    // The second time the scene has been released under the group, but the shape bank is still there.
    for (const bool releaseScene : {false, true})
    {
        auto group = std::make_unique<CInstanceGroup>();
        content.buildInto(*group);
        group->addToSceneAsync(Scene);
        ASSERT_TRUE(Bank.isShapeWaiting());
        // Left to the second pass, because the scene is not set up again afterwards.
        if (releaseScene)
            Scene.release();

        group.reset();
        EXPECT_FALSE(Bank.isShapeWaiting());
        waitForAsyncFiles();
        // Lets the load that was begun come to its end; a request still held would call on the
        // destroyed group.
        Bank.processWaitingShapes();
    }
}

TEST_F(InScene, AGroupGivenNewContentLeavesTheSceneWithTheModelsLitByItsFormerLights)
{
    CInstanceGroup::CInstance lit = makeInstance("marker", {0, 20, 0});
    lit.StaticLightEnabled = true;
    lit.Light[0] = 0;
    Scene.enableLighting(true);
    // Makes each marker set up its lights when drawn, so a model left over from the former content
    // would reach for lights that are gone.
    Probe->OnRender = [this](CTransformShape &model) { model.changeLightSetup(&Scene.getRenderTrav()); };
    for (const bool byReading : {false, true})
    {
        Group.build({}, {lit}, {}, {}, {makeLamp("", {0, 20, 0})});
        ASSERT_TRUE(Group.addToScene(Scene));
        ASSERT_TRUE(Group.getInstanceModel(0));
        Group.getInstanceModel(0)->setIsLightable(true);
        renderFrames();

        const CLogCapture log;
        CInstanceGroup other;
        other.build({}, {lit}, {}, {}, {makeLamp("", {1, 20, 0}), makeLamp("", {2, 20, 0})});
        if (byReading)
            loadFromBytes(Group, storedBytes(other));
        else
            Group.build({}, {lit}, {}, {}, {makeLamp("", {1, 20, 0}), makeLamp("", {2, 20, 0})});
        EXPECT_EQ(Group.getAddToSceneStatus(), CInstanceGroup::NotInScene) << byReading;
        EXPECT_TRUE(log.contains("leaves it first")) << byReading;
        Scene.animate(1);
        EXPECT_TRUE(renderFrames().empty()) << byReading;
    }
}

TEST_F(InScene, ARoomWhoseModelTheSceneDeletedClosesItsDoorsUntilTheGroupIsAddedAgain)
{
    CGroupContent house = makeRowOfRooms(3);
    house.Instances = {makeInstance("marker", {3, 8, 0}, {0}), makeInstance("marker", {0, 15, 0}, {1}),
                       makeInstance("marker", {0, 25, 0}, {2})};
    house.buildInto(Group);
    const Bytes stored = storedBytes(Group);
    ASSERT_TRUE(Group.addToScene(Scene));
    Group.setDynamicPortal("door0", true);
    Group.setDynamicPortal("door1", true);
    EXPECT_EQ(frame(), (std::multiset<float>{8, 15, 25}));

    // Placing it again would make a second set of clusters.
    const CLogCapture log;
    EXPECT_FALSE(Group.addToSceneWhenAllShapesLoaded(Scene));
    EXPECT_TRUE(log.contains("in a scene already"));
    EXPECT_EQ(frame(), (std::multiset<float>{8, 15, 25}));

    // Without its model the middle room cannot be entered. The marker at 25 goes as well, since
    // the last room is reached only through the middle one.
    Scene.deleteModel(Group.getClusterInstances()[1]);
    EXPECT_EQ(frame(), (std::multiset<float>{8}));
    CVector end(0, 25, 0);
    EXPECT_EQ(Scene.findClusterSystemFromRay(&Group, {0, 1, 0}, end), &Group);

    EXPECT_TRUE(Group.removeFromScene(Scene));
    EXPECT_EQ(storedBytes(Group), stored);
    ASSERT_TRUE(Group.addToScene(Scene));
    EXPECT_EQ(frame(), (std::multiset<float>{8, 15, 25}));

    // Removed in the middle of a frame, the cluster models go at its end, after the group.
    auto group = std::make_unique<CInstanceGroup>();
    house.buildInto(*group);
    ASSERT_TRUE(group->addToScene(Scene));
    Scene.beginPartRender();
    Scene.renderPart(RenderOpaque);
    group->removeFromScene(Scene);
    group.reset();
    Scene.renderPart(RenderTransparent);
    Scene.endPartRender();
    EXPECT_EQ(frame(), (std::multiset<float>{8, 15, 25}));
}

TEST_F(InScene, AGroupGivenARootAgainInItsSceneKeepsItsModelsUnderIt)
{
    CGroupContent content;
    content.Instances = {makeInstance("marker", {0, 8, 0})};
    content.buildInto(Group);
    // Counted before the add, to show at the end that the second createRoot() left no extra root
    // in the scene.
    const uint32 rootSons = Scene.getRoot()->hrcGetNumChildren();
    ASSERT_TRUE(Group.addToScene(Scene));

    Group.createRoot(Scene);
    // The models are unfrozen before the move so that they follow the root: 8 + 2 gives 10.
    Group.unfreezeHRC();
    Group.setPos({0, 2, 0});
    EXPECT_EQ(frame(), (std::multiset<float>{10}));
    Group.removeFromScene(Scene);
    EXPECT_EQ(Scene.getRoot()->hrcGetNumChildren(), rootSons);
}
