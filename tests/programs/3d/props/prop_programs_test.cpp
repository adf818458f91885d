/*
 * Runs prop_merger on groups built in code, then checks the merged group both by reading it back
 * and through the text that prop_reporter prints. Instances refer to parents, lamps and rooms by
 * index, and merging joins the lists, so most checks ask whether an index still names the same
 * thing afterwards. The others cover the shared origin, the report's grid numbers and the
 * failures. The fixture writes a west house at x = 0 and an east house at x = 100 for the tests to
 * merge or replace.
 */
#include "support/3d/instance_groups.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/misc/file/whole_file.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KV3D;
using namespace KVTEST;

namespace
{

/// Two rooms, and in the second a table with a vase under a lamp named after the house.
CGroupContent makeHouse(const std::string &name, const CVector &origin)
{
    // The indices count within this house: parent 0 is the table, light 0 the lone lamp and room 1
    // the second room. Both houses therefore use the same numbers, and a merge that left them
    // alone would tie the east vase to the west table.
    CGroupContent house = makeRowOfRooms(2, origin);
    house.PointLights = {makeLamp(name, {0, 15, 4}, 3)};
    house.Instances = {makeInstance("table", {1, 15, 0}, {1}), makeInstance("vase", {0, 0, 1}, {1})};
    house.Instances[1].ParentIndex = 0;
    house.Instances[1].StaticLightEnabled = true;
    house.Instances[1].Light = {0, NoLight};
    return house;
}

struct PropPrograms : testing::Test
{
    CTempDir Dir;

    PropPrograms()
    {
        writeGroup(Dir / "a.ig", makeHouse("west", {0, 0, 0}));
        writeGroup(Dir / "b.ig", makeHouse("east", {100, 0, 0}));
    }

    CRunResult merge(const std::vector<std::string> &arguments)
    {
        return runTool("prop_merger", arguments, Dir.path());
    }
};

} // namespace

TEST_F(PropPrograms, MergedHousesStayWhereTheyWereAndKeepTheirLinks)
{
    ASSERT_EQ(merge({"out.ig", "a.ig", "b.ig"}).Status, 0);
    const CRunResult report = runTool("prop_reporter", {"out.ig"}, Dir.path());
    EXPECT_EQ(report.Status, 0);
    // The merged origin is halfway between 0 and 100. The east table is stored at 1 + 100 - 50 =
    // 51 and reported at 51 + 50 = 101, where it stood before. A vase keeps its position relative
    // to its table, and the report adds just the origin to it, which is why both vases show x =
    // 50.
    EXPECT_EQ(report.Output, "Origine\n---------\nglobal pos : x = 50.0, y = 0.0, z =0.0\nInstances\n---------\n"
                             "instance table : x = 1.0, y = 15.0, z = 0.0, sx = 1.0, sy = 1.0, sz = 1.0\n"
                             "instance vase : x = 50.0, y = 0.0, z = 1.0, sx = 1.0, sy = 1.0, sz = 1.0\n"
                             "instance table : x = 101.0, y = 15.0, z = 0.0, sx = 1.0, sy = 1.0, sz = 1.0\n"
                             "instance vase : x = 50.0, y = 0.0, z = 1.0, sx = 1.0, sy = 1.0, sz = 1.0\n"
                             "\nLights\n---------\n"
                             "light group = 3, anim = \"east\" x = 100.0, y = 15.0, z = 4.0\n"
                             "light group = 3, anim = \"west\" x = 0.0, y = 15.0, z = 4.0\n"
                             "---------\nRealtime sun contribution = on\n---------\n"
                             "IGSurfaceLighting: CellSize: 1.000000. NumGridRetriever: 0\nTotalCells: 0\n");

    CInstanceGroup merged;
    KVMISC::readRecord(Dir / "out.ig", merged);
    const std::vector<CCluster> &rooms = merged.getClusterInfos();
    // A house brings two instances, two rooms and one portal, so the second house's table is
    // instance 2, its vase 3, its rooms 2 and 3 and its portal 1.
    for (const uint32 house : {0, 1})
    {
        const CInstanceGroup::CInstance &vase = merged.getInstance(2 * house + 1);
        EXPECT_EQ(vase.ParentIndex, sint32(2 * house));
        // The vase stands on its table, in the table's frame, wherever the group's origin went.
        EXPECT_EQ(vase.Pos, CVector(0, 0, 1));
        // The lamp is looked up through the vase's index and checked by name, since lamps need not
        // keep the order of the inputs: the report above lists east before west.
        EXPECT_EQ(merged.getPointLights().at(vase.Light[0]).AnimatedLight, house == 0 ? "west" : "east");
        EXPECT_TRUE(rooms.at(vase.Clusters.at(0)).contains(merged.getInstancePos(2 * house)));
        // A portal points at its rooms, so the addresses are compared with the merged group's own
        // list, which rooms refers to without copying.
        EXPECT_EQ(merged.getPortals().at(house).getCluster(0), &rooms[2 * house]);
        EXPECT_EQ(merged.getPortals().at(house).getCluster(1), &rooms[2 * house + 1]);
    }
}

TEST_F(PropPrograms, AGroupMergedWithItselfKeepsItsOriginHoweverFarOut)
{
    // Adding 3e38 to itself overflows a float, so halving the sum of the two origins would give
    // infinity. Equal origins must yield that same origin, and the tables, instances 0 and 2, must
    // not move.
    writeGroup(Dir / "far.ig", makeHouse("west", {3e38f, -3e38f, 1e38f}));
    ASSERT_EQ(merge({"out.ig", "far.ig", "far.ig"}).Status, 0);
    CInstanceGroup merged;
    KVMISC::readRecord(Dir / "out.ig", merged);
    EXPECT_EQ(merged.getGlobalPos(), CVector(3e38f, -3e38f, 1e38f));
    for (const uint32 house : {0, 2})
        EXPECT_EQ(merged.getInstancePos(house), CVector(1, 15, 0)) << house;
}

TEST_F(PropPrograms, ReportNumbersEachSurfaceGridWithinItsRetrieverFromZero)
{
    CIGSurfaceLight::TRetrieverGridMap grids;
    const auto addGrid = [&](uint32 retriever, uint32 width, uint32 height)
    {
        auto &surfaces = grids[retriever].Grids;
        surfaces.resize(surfaces.size() + 1);
        CSurfaceLightGrid &grid = surfaces[surfaces.size() - 1];
        grid.Width = width;
        grid.Height = height;
        grid.Cells.resize(width * height);
    };
    // Retriever 9 is added before 7, so the report shows that numbering follows the retriever's id
    // and not the order of adding: 7 becomes 0 and 9 becomes 1. The grid number starts again at 0
    // for the next retriever, and the cells total 2 + 3 + 1 = 6.
    addGrid(9, 1, 1);
    addGrid(7, 2, 1);
    addGrid(7, 1, 3);
    CInstanceGroup group;
    group.build({}, {}, {}, {}, {}, &grids, 2);
    KVMISC::writeRecord(Dir / "lit.ig", group);

    const CRunResult report = runTool("prop_reporter", {"lit.ig"}, Dir.path());
    EXPECT_EQ(report.Status, 0);
    EXPECT_TRUE(report.says("IGSurfaceLighting: CellSize: 2.000000. NumGridRetriever: 2\n"
                            "grid(0, 0): 2x1\ngrid(0, 1): 1x3\ngrid(1, 0): 1x1\nTotalCells: 6\n"))
        << report.Output;
}

TEST_F(PropPrograms, AParentPastTheEndOfItsGroupNamesNoneOfTheOther)
{
    CGroupContent house = makeHouse("west", {});
    // The house has instances 0 and 1 alone, but after the merge there are four, and index 3 would
    // name the east vase. A negative parent is expected instead, while the east vase's own link
    // still moves from 0 to 2.
    house.Instances[1].ParentIndex = 3;
    writeGroup(Dir / "a.ig", house);
    ASSERT_EQ(merge({"out.ig", "a.ig", "b.ig"}).Status, 0);
    CInstanceGroup merged;
    KVMISC::readRecord(Dir / "out.ig", merged);
    EXPECT_LT(merged.getInstance(1).ParentIndex, 0);
    EXPECT_EQ(merged.getInstance(3).ParentIndex, 2);
}

TEST_F(PropPrograms, ARoomPastTheEndOfItsGroupNamesNoneOfTheOther)
{
    // The first lies within the rooms of both groups once merged, and the second wraps round to the first room.
    CGroupContent west = makeHouse("west", {});
    west.Instances[0].Clusters = {2, 1};
    writeGroup(Dir / "a.ig", west);
    CGroupContent east = makeHouse("east", {100, 0, 0});
    // With two west rooms ahead of it, 0xFFFFFFFE + 2 wraps to 0 in 32 bits and would name the
    // first west room.
    east.Instances[0].Clusters = {0xFFFFFFFE, 1};
    writeGroup(Dir / "b.ig", east);
    ASSERT_EQ(merge({"out.ig", "a.ig", "b.ig"}).Status, 0);

    CInstanceGroup merged;
    KVMISC::readRecord(Dir / "out.ig", merged);
    ASSERT_EQ(merged.getClusterInfos().size(), 4u);
    for (const uint32 house : {0, 1})
    {
        const std::vector<uint32> &rooms = merged.getInstance(2 * house).Clusters;
        ASSERT_EQ(rooms.size(), 2u);
        // A room that does not exist must stay outside the four merged rooms. The entry itself is
        // kept, so the valid one behind it remains in second place and is shifted as usual.
        EXPECT_GE(rooms[0], 4u) << house;
        EXPECT_EQ(rooms[1], 2 * house + 1) << house;
    }
}

TEST_F(PropPrograms, FailuresSayWhyAndWriteNothing)
{
    Dir.write("cut.ig", Dir.readText("a.ig").substr(0, 100));
    CGroupContent lamps;
    // One lamp above the 254 that the message names is enough for this group to be refused.
    lamps.PointLights.resize(255);
    writeGroup(Dir / "lamps.ig", lamps);
    // Its origin would take the other group's halfway to it, and every instance of both along.
    writeGroup(Dir / "nowhere.ig", makeHouse("east", {std::nanf(""), 0, 0}));

    // No case here succeeds, so an out.ig found after any of them can come only from a failed run.
    // A file that is there but cut short is reported by the merger in the same words as one that
    // is absent.
    const struct
    {
        const char *Program;
        std::vector<std::string> Arguments;
        const char *Message;
        int Status;
    } cases[] = {{"prop_merger", {"out.ig", "a.ig"}, "USAGE : prop_merger out in1 in2", 1},
                 {"prop_merger", {"out.ig", "none.ig", "a.ig"}, "File none.ig not found", 255},
                 {"prop_merger", {"out.ig", "a.ig", "cut.ig"}, "File cut.ig not found", 255},
                 {"prop_merger", {"out.ig", "lamps.ig", "a.ig"}, "254", 255},
                 {"prop_merger", {"out.ig", "a.ig", "nowhere.ig"}, "origin of the group is not a finite point", 255},
                 {"prop_merger", {"no/out.ig", "a.ig", "b.ig"}, "Cannot save to file no/out.ig", 255},
                 {"prop_reporter", {}, "prop_reporter file.ig", 255},
                 {"prop_reporter", {"none.ig"}, "unable to open none.ig", 255},
                 {"prop_reporter", {"cut.ig"}, "cut.ig", 255}};
    for (const auto &[program, arguments, message, status] : cases)
    {
        const CRunResult result = runTool(program, arguments, Dir.path());
        EXPECT_TRUE(result.Status == status && result.says(message)) << result.Output;
        EXPECT_FALSE(Dir.has("out.ig"));
    }
}
