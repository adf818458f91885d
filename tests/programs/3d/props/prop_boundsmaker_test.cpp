/*
 * Runs prop_boundsmaker on small instance groups and compares the list of water boxes that it
 * writes byte for byte. The fixture stores a pond, a shape that is not water and two groups, one
 * without water and one with a turned and scaled pond. Tests add groups or damage files, then run
 * the tool with a config written for that run. Besides the box itself they check which failures
 * leave no output and which still leave a list.
 */
#include "support/3d/instance_groups.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/3d/effect/seg_remanence_shape.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/water/water_shape.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

using namespace KV3D;
using namespace KVTEST;

namespace
{

struct PropBoundsmaker : testing::Test
{
    CTempDir Dir;

    // The pond reaches from x = 0 to 2 and y = -1 to 1, since its default position shifts the
    // square by 1. An off-centre shape makes a wrong order of scale, turn and move show up in the
    // box.
    PropBoundsmaker()
    {
        register3dSerialClasses();
        Dir.makeDir("data");
        KVMISC::CPolygon2D square;
        square.Vertices = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        CWaterShape pond;
        pond.setShape(square);
        pond.getDefaultPos().setDefault({1, 0, 0});
        writeShapeFile(Dir / "data/pond.shape", pond);
        writeShapeFile(Dir / "data/trail.shape", CSegRemanenceShape());

        // dry.ig is written before the pond is added, so both groups share the same far-off trail
        // and an instance whose shape does not exist. Neither may widen a box or fail the run.
        CGroupContent park;
        park.GlobalPos = {1000, 0, 0};
        park.Instances = {makeInstance("trail.shape", {500, 0, 0}), makeInstance("unknown", {})};
        writeGroup(Dir / "data/dry.ig", park);

        // The water comes first: the first instance counts like any other.
        CInstanceGroup::CInstance &water =
            *park.Instances.insert(park.Instances.begin(), makeInstance("POND", {10, 20, 5}));
        // This is half a turn about z. The reference points into park.Instances, so no instance
        // may be added until the scale is set too.
        water.Rot = {0, 0, 1, 0};
        water.Scale = {2, 3, 1};
        writeGroup(Dir / "data/park.ig", park);
    }

    // The unprivileged run is for file permissions, which do not stop a privileged user from
    // reading.
    CRunResult run(const std::string &config, bool privileged = true)
    {
        Dir.write("prop_boundsmaker.cfg", config + " Pathes = {\"data\"};\n");
        return privileged ? runTool("prop_boundsmaker", {}, Dir.path())
                          : runToolUnprivileged("prop_boundsmaker", {}, Dir.path());
    }
};

} // namespace

TEST_F(PropBoundsmaker, BoxesTheWaterAlone)
{
    const CRunResult result = run(R"(Output = "out.bbox"; IGs = {"dry", "Park"};)");
    ASSERT_EQ(result.Status, 0) << result.Output;
    // Scaling gives x 0 to 4 and y -3 to 3, the half turn makes x -4 to 0, and the move to (10,
    // 20, 5) gives x 6 to 10 and y 17 to 23: centre (8, 20, 5), half size (2, 3, 0). The group's
    // own origin at 1000 does not enter, dry has no entry, and the name keeps the config's
    // spelling.
    EXPECT_EQ(Dir.readBytes("out.bbox"), CBytes().u32(1).str("Park.ig").u8(0).f32(8, 20, 5, 2, 3, 0).bytes());
}

TEST_F(PropBoundsmaker, FailuresSayWhyAndWriteNothing)
{
    // Its first pond, at no finite height, would have taken the place of the box.
    CGroupContent flood;
    flood.Instances = {makeInstance("pond", {0, 0, std::numeric_limits<float>::quiet_NaN()}), makeInstance("pond", {})};
    writeGroup(Dir / "data/flood.ig", flood);
    const CRunResult flooded = run(R"(Output = "out.bbox"; IGs = {"dry", "flood"};)");
    EXPECT_TRUE(flooded.failedCleanly() && flooded.says("flood.ig: instance 0 puts its water at no finite place"))
        << flooded.Output;
    EXPECT_FALSE(Dir.has("out.bbox"));

    // The flood run above needs the whole pond, so it is cut only now. The cases with "dry" hold
    // no pond and fail for their own reasons.
    Dir.write("data/pond.shape", Dir.readText("data/pond.shape").substr(0, 50));
    const std::pair<const char *, const char *> cases[] = {
        {R"(Output = "out.bbox";)", "Problem in config file : "},
        {R"(Output = "out.bbox"; IGs = {"dry", "absent"};)", "absent.ig"},
        {R"(Output = "out.bbox"; IGs = {"park"};)", "pond.shape"},
        {R"(Output = "no/out.bbox"; IGs = {"dry"};)", "main trapped an exception: '"}};
    for (const auto &[config, message] : cases)
    {
        const CRunResult result = run(config);
        EXPECT_TRUE(result.failedCleanly() && result.says(message)) << result.Output;
        EXPECT_FALSE(Dir.has("out.bbox"));
    }
}

TEST_F(PropBoundsmaker, AShapeThatCannotBeOpenedFailsTheRunAfterTheList)
{
    std::filesystem::permissions(Dir / "data/pond.shape", std::filesystem::perms::none);
    const CRunResult result = run(R"(Output = "out.bbox"; IGs = {"park"};)", false);
    EXPECT_EQ(result.Status, 1) << result.Output;
    EXPECT_TRUE(result.says("Can't load shape ")) << result.Output;
    // Unlike the cut shape, which stops the run before any output, a shape that cannot be opened
    // is passed over: an empty list is written and the status tells of the failure.
    EXPECT_EQ(Dir.readBytes("out.bbox"), CBytes().u32(0).bytes());
}

TEST_F(PropBoundsmaker, AnOutputThatIsAFileItReadsIsRefused)
{
    for (const char *output : {"data/park.ig", "./data/pond.shape", "prop_boundsmaker.cfg"})
    {
        const std::string config = std::string("Output = \"") + output + "\"; IGs = {\"park\"};";
        // The config is itself one of the outputs tried, so it is written before its bytes are
        // taken for comparison.
        Dir.write("prop_boundsmaker.cfg", config + " Pathes = {\"data\"};\n");
        const Bytes before = Dir.readBytes(output);
        const CRunResult result = runTool("prop_boundsmaker", {}, Dir.path());
        EXPECT_TRUE(result.failedCleanly() && result.says("would be written over")) << output << result.Output;
        EXPECT_EQ(Dir.readBytes(output), before) << output;
    }
}

TEST_F(PropBoundsmaker, WaterFarOutKeepsAFiniteBox)
{
    CGroupContent sea;
    sea.Instances = {makeInstance("pond", {2e38f, 0, 0}), makeInstance("pond", {3e38f, 0, 0})};
    writeGroup(Dir / "data/sea.ig", sea);
    const CRunResult result = run(R"(Output = "out.bbox"; IGs = {"sea"};)");
    ASSERT_EQ(result.Status, 0) << result.Output;
    // The sum 2e38 + 3e38 exceeds the largest float, about 3.4e38, so the centre cannot come from
    // adding the ends first. In x the pond's own size is lost to rounding at this distance. The
    // half size is spelled as a difference so that it rounds as the tool's does.
    EXPECT_EQ(Dir.readBytes("out.bbox"),
              CBytes().u32(1).str("sea.ig").u8(0).f32(2.5e38f, 0, 0, 3e38f - 2.5e38f, 1, 0).bytes());
}
