/*
 * Checks what an instance group answers from its file records alone, and what changes once it is
 * added to a scene. The fixture writes a group file into a temporary directory and loads it back
 * by its bare name, so the working directory must already be switched at that point. Bad indices
 * are expected to give neutral values, some with a log message, and never an exception.
 */
#include "wyx/3d/instance_group/group_content.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/instance_group_user.h"
#include "wyx/3d/user/u_scene.h"

#include "support/3d/instance_groups.h"
#include "support/3d/recording_driver.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace KV3D;
using namespace KVTEST;

namespace
{

/// Two rooms, and three instances whose shapes are nowhere: no model is ever made for them.
struct InstanceGroupUser : testing::Test
{
    InstanceGroupUser()
    {
        CGroupContent content = makeRowOfRooms(2);
        content.Instances = {makeInstance("crate", {1, 2, 3}), makeInstance("crate", {4, 5, 6}),
                             makeInstance("lamp", {7, 8, 9})};
        // Two records share a name, so a lookup by name has more than one candidate.
        content.Instances[0].InstanceName = "twin";
        content.Instances[1].InstanceName = "twin";
        content.Instances[2].Flag6 = true;
        writeGroup(Dir / "rooms.ig", content);
        Group.reset(UInstanceGroup::createInstanceGroup("rooms.ig"));
    }

    // Declaration order matters: the directory exists before it is entered, and the group is
    // destroyed before the directory is left.
    CTempDir Dir;
    CWorkingDir InDir{Dir.path()};
    std::unique_ptr<UInstanceGroup> Group;
};

} // namespace

TEST_F(InstanceGroupUser, AnswersForItsRecordsAndNothingBeyond)
{
    ASSERT_TRUE(Group);
    ASSERT_EQ(Group->getNumInstance(), 3u);
    EXPECT_EQ(Group->getInstancePos(1), CVector(4, 5, 6));
    EXPECT_TRUE(Group->getInstanceVersion6Flag(2));
    EXPECT_FALSE(Group->getInstanceVersion6Flag(0));
    // With three records index 3 is the first bad one; this getter simply answers false.
    EXPECT_FALSE(Group->getInstanceVersion6Flag(3));

    CLogCapture errors(*KVMISC::ErrorLog);
    EXPECT_EQ(Group->getShapeName(3), "");
    EXPECT_EQ(Group->getInstancePos(3), CVector::Null);
    EXPECT_TRUE(errors.contains("getShapeName*(): bad instance Id"));
    EXPECT_TRUE(errors.contains("getInstancePos*(): bad instance Id"));

    CLogCapture warnings(*KVMISC::WarningLog);
    // -1 stands both for a bad index and for an instance without a model; only the bad index is
    // checked for a warning.
    EXPECT_EQ(Group->getDistMax(3), -1);
    EXPECT_TRUE(warnings.contains("CInstanceGroupUser::getDistMax : instance index 3 is invalid"));
    EXPECT_EQ(Group->getDistMax(0), -1) << "no model";
    EXPECT_EQ(Group->getCoarseMeshDist(0), -1);
    EXPECT_FALSE(Group->linkToParentCluster(nullptr));
    EXPECT_TRUE(warnings.contains("Trying to link a cluster system to a NULL parent cluster"));
    EXPECT_EQ(Group->getPos(), CVector::Null);
    EXPECT_FALSE(Group->getDynamicPortal("nowhere"));
    EXPECT_EQ(Group->getInstanceIdByName("twin"), -1);
    EXPECT_TRUE(Group->getInstance(0).empty());

    std::vector<CPointLightInfluence> lights;
    uint8 sun = 0;
    KVMISC::CRGBA ambient;
    EXPECT_FALSE(Group->getStaticLightSetup({}, 0, 0, {}, lights, sun, ambient)) << "the rooms hold no light grid";
}

TEST_F(InstanceGroupUser, InASceneItLeadsBackFromTheEngineGroup)
{
    CDriverUser user(new CRecordingDriver);
    UScene *scene = user.createScene(false);
    const CLogCapture quiet;
    ASSERT_TRUE(Group->addToScene(*scene, &user));
    EXPECT_EQ(Group->getInstanceIdByName("twin"), -1) << "their shapes are missing";
    // The engine group points back to its user object, so code holding only the engine side can
    // reach the wrapper.
    CInstanceGroup *engine = CInstanceGroupUser::internalOf(Group.get());
    EXPECT_EQ(engine->getUserGroup(), Group.get());
    Group->setPos({1, 1, 1});
    EXPECT_EQ(Group->getPos(), CVector(1, 1, 1));
    // The driver is local to the test while Group lives on in the fixture, so the group leaves the
    // scene while both still exist.
    Group->removeFromScene(*scene);
    EXPECT_EQ(UInstanceGroup::createInstanceGroup("absent.ig"), nullptr);
}
