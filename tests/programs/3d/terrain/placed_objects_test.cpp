/*
 * Runs the tools terrain_relations and prop_heightfit as whole processes on small worlds in a
 * temporary folder, and judges them by exit status, printed text and the files they leave. Both
 * fixtures work alike: the constructor writes a valid world, a test changes a file or a key, and
 * run() writes the configuration anew and starts the tool inside that folder, where the relative
 * paths resolve. The first tool turns zones and groups of placed objects into lists of the zones
 * that a zone depends on. The second writes groups back, lifted by a height map.
 */
#include "support/3d/instance_groups.h"
#include "support/3d/meshes.h"
#include "support/3d/terrain_lighting.h"
#include "support/3d/zones.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/3d/instance_group/instance_group_file.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/stream/o_xml.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/plor/land_region.h"

#include <gmock/gmock.h>

#include <filesystem>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// Five flat zones in a row, under a sun that throws shadows eastward, as long as their casters are high.
class TerrainRelations : public testing::Test
{
protected:
    // The zones are 1_AA to 1_AE, each 160 wide, so on x 1_AD spans 480 to 640 and 1_AE spans 640
    // to 800. The expected lists rest on these borders and on the shape's height of 400.
    TerrainRelations()
    {
        for (const uint16 zoneId : zoneBlock(0, 0, 5, 1))
            writeZone(describeZone(zoneId), _Dir / "zones");
        _Dir.makeDir("Out");
        writeShapeFile(_Dir.makeDir("props") + "/Tower.shape", *makeMesh(describeBox({-1, -1, 0}, {1, 1, 400})));
    }

    // With the sun at 45 degrees, the shadow of a shape 400 high and 1 wide to either side ends at
    // x + 401: from 80 it reaches 481, just inside 1_AD, and from 240 it reaches 641, just inside
    // 1_AE. The second instance has no shape file, so a run that succeeds with this group also
    // shows that a missing shape is passed over.
    void placeTower(const std::string &fileName, float x)
    {
        CGroupContent group;
        group.Instances = {makeInstance("tower", {x, -80, 0}), makeInstance("absent", {})};
        writeGroup(_Dir / "props/" + fileName, group);
    }

    // The added keys come after the default ones, so a key given again there replaces the earlier
    // value. The two zone names are opposite corners of the range, here rows 1 and 2 and columns
    // AA to AE, and row 2 has no files. The last argument is a model for the output names: it
    // gives the folder and the extension, and the results are read back in lower case, such as
    // Out/1_ad.depend.
    CRunResult run(const std::string &moreKeys = {}, const std::string &firstZone = "zones/2_AE.zone",
                   const std::string &lastZone = "1_AA")
    {
        _Dir.write("light.cfg", "sun_direction = {1, 0, -1}; search_pathes = {\"props\"};"
                                "compute_dependencies_with_igs = 1;" +
                                    moreKeys);
        return runTool("terrain_relations", {"light.cfg", firstZone, lastZone, "Out/any.Depend"}, _Dir.path());
    }

    CTempDir _Dir;
};

/// Two cells side by side, under a grey picture that rises from 127 in the west to 137 in the east.
class PropHeightfit : public testing::Test
{
protected:
    PropHeightfit()
    {
        // Cells 0 and 1 on x and the single row -1 on y, which with a CellSize of 160 cover x from
        // 0 to 320 and y from -160 to 0.
        _Land.reshape(0, 1, -1, -1);
        writeRecord(_Dir / "world.land", _Land);
        // Grey 127 stands for no lift. With ZFactor1 = 2 the west gets (127 - 127) * 2 = 0 and the
        // east gets (137 - 127) * 2 = 20.
        _Dir.write("map.tga", CBytes().u8(0, 0, 3).fill(9).u16(2, 1).u8(8, 0x20, 127, 137).fill(26));
        _Dir.makeDir("out");

        // Positions inside the group are relative to its origin at x = 320. "between" therefore
        // stands at 320 - 160 = 160, halfway between the two cells, and "east" stands at 370, past
        // the last one, where the eastern height still holds.
        CGroupContent group = makeRowOfRooms(2, {320, -100, 0});
        group.Instances = {makeInstance("east", {50, 0, 1}), makeInstance("between", {-160, 0, 1})};
        group.PointLights = {makeLamp("", {0, 0, 2})};
        writeGroup(_Dir.makeDir("in") + "/house.IG", group);
        // A group with nothing in it produces no output file and does not fail the run, which the
        // listings of the output folder in the tests rely on.
        writeGroup(_Dir / "in/empty.ig", {});
    }

    // Overrides follow the default keys, so they replace them. The second height map is absent in
    // the default keys: a map that is missing is tolerated, while one that is there but unreadable
    // fails the run.
    CRunResult run(const std::string &overrides = {})
    {
        _Dir.write("fit.cfg", R"(InputIGDir = "in"; OutputIGDir = "out"; CellSize = 160; LandFile = "world.land";
            HeightMapFile1 = "map.tga"; ZFactor1 = 2; HeightMapFile2 = "absent.tga"; ZFactor2 = 1;)" +
                                  overrides);
        return runTool("prop_heightfit", {"fit.cfg"}, _Dir.path());
    }

    CTempDir _Dir;
    // Kept as a member because a test writes the same land a second time, as XML.
    KVPLOR::CLandRegion _Land;
};

} // namespace

TEST_F(TerrainRelations, ListsNeighboursAndTheZonesWhoseObjectsReachIn)
{
    // The shadow ends at 481, one unit inside 1_AD, so that zone lists 1_AA beside its neighbours
    // 1_AC and 1_AE. It stops short of 1_AE, which lists its one neighbour.
    placeTower("1_aa.ig", 80);
    ASSERT_EQ(run().Status, 0);
    EXPECT_EQ(_Dir.files("Out").size(), 5u);
    EXPECT_EQ(_Dir.readText("Out/1_ad.depend"), "dependencies =\n{\n\t\"1_aa\",\n\t\"1_ac\",\n\t\"1_ae\"\n};\n\n");
    EXPECT_EQ(_Dir.readText("Out/1_ae.depend"), "dependencies =\n{\n\t\"1_ad\"\n};\n\n");

    // A shape that is there but cannot be read fails the run, while one that is missing does not.
    // A zone in the range that cannot be read fails it too.
    _Dir.write("props/Tower.shape", "garbage");
    EXPECT_TRUE(run().failedCleanly());
    _Dir.remove("props/Tower.shape");
    EXPECT_EQ(run().Status, 0);
    _Dir.write("zones/1_AB.zone", "garbage");
    EXPECT_TRUE(run().failedCleanly());
}

TEST_F(TerrainRelations, FailsOnAGroupShapeOrSheetThatIsThereButDoesNotOpen)
{
    placeTower("1_aa.ig", 80);
    // This group has no zone's name, so it is reached through the village that the continent sheet
    // gives to 1_AB. That brings the sheet and the group into the set of files that the run must
    // open.
    placeTower("keep.ig", 240);
    const std::string keys = writeContinent(_Dir, {{"1_AB.zone", {"keep"}}});
    // The run has to succeed with all files readable first, or the failures below would prove
    // nothing about the file made unopenable.
    ASSERT_EQ(run(keys).Status, 0);
    expectEachUnopenableFileFails(
        _Dir, {"props/1_aa.ig", "props/Tower.shape", "props/keep.ig", "world/isle.continent"},
        [&] { return run(keys); }, true);
}

TEST_F(TerrainRelations, WritesNothingWhenAZoneNameIsNoPlace)
{
    // A bad name is tried in either position. The first argument is a path, and the message names
    // it without folder and extension, while the last one is a bare name.
    const struct
    {
        const char *First, *Last, *Named;
    } cases[] = {{"zones/east.zone", "1_AA", "east"}, {"zones/2_AE.zone", "1_A", "1_A"}};
    for (const auto &[first, last, named] : cases)
    {
        const CRunResult result = run({}, first, last);
        EXPECT_TRUE(result.failedCleanly()) << first << ' ' << last;
        EXPECT_TRUE(result.says(std::string("ERROR ") + named + " is not a valid zone name.")) << result.Output;
        EXPECT_TRUE(_Dir.files("Out").empty()) << first << ' ' << last;
    }
}

TEST_F(TerrainRelations, FailsWhenItFindsNoZoneToRelate)
{
    // Zones spelt with a leading 0 are never looked for under that spelling.
    for (const char *name : {"1_AA", "1_AB", "1_AC", "1_AD", "1_AE"})
        std::filesystem::rename(_Dir / "zones/" + name + ".zone", _Dir / "zones/0" + name + ".zone");
    // The first range is refused for its spelling before any search. The second is spelt properly
    // but covers rows 2 and 3, where no zone lies.
    const struct
    {
        const char *First, *Last, *Says;
    } cases[] = {{"zones/01_AA.zone", "01_AE", "ERROR 01_AA is spelt as no zone is looked for, which would be 1_AA."},
                 {"zones/2_AA.zone", "3_AE", "ERROR no zone from 2_AA to 3_AE was found in zones/: nothing written."}};
    for (const auto &[first, last, says] : cases)
    {
        const CRunResult result = run({}, first, last);
        EXPECT_TRUE(result.failedCleanly() && result.says(says)) << first << '\n' << result.Output;
        EXPECT_TRUE(_Dir.files("Out").empty()) << first;
    }
}

TEST_F(TerrainRelations, WritesNothingOverTheZonesOrTheGroupsThatItReads)
{
    placeTower("1_aa.ig", 80);
    // Output names are in lower case, so the inputs are renamed to match. With the model
    // zones/any.zone the list of 1_AB would then be written to zones/1_ab.zone, which is the zone
    // itself, and with props/any.ig the list of 1_AA would replace its group.
    for (const char *name : {"1_AA", "1_AB", "1_AC", "1_AD", "1_AE"})
        std::filesystem::rename(_Dir / "zones/" + name + ".zone", _Dir / "zones/" + toLower(name) + ".zone");
    const std::string zone = _Dir.readText("zones/1_ab.zone");
    const std::string group = _Dir.readText("props/1_aa.ig");

    // Written by hand because run() is tied to the output model Out/any.Depend.
    _Dir.write("light.cfg",
               R"(sun_direction = {1, 0, -1}; search_pathes = {"props"}; compute_dependencies_with_igs = 1;)");
    for (const char *model : {"zones/any.zone", "props/any.ig"})
    {
        const CRunResult result =
            runTool("terrain_relations", {"light.cfg", "zones/1_aa.zone", "1_AE", model}, _Dir.path());
        EXPECT_TRUE(result.failedCleanly() && result.says("nothing written")) << model << '\n' << result.Output;
    }
    EXPECT_EQ(_Dir.readText("zones/1_ab.zone"), zone);
    EXPECT_EQ(_Dir.readText("props/1_aa.ig"), group);
    // The same inputs with a harmless model succeed, so the refusals above come from the model and
    // not from the renamed zones.
    EXPECT_EQ(
        runTool("terrain_relations", {"light.cfg", "zones/1_aa.zone", "1_AE", "Out/any.depend"}, _Dir.path()).Status,
        0);
}

TEST_F(TerrainRelations, RefusesASunThatComesFromNowhere)
{
    // Its shadows would reach no further than the zone that casts them.
    placeTower("1_aa.ig", 80);
    // The zero vector replaces the default direction, since the key is given again after it.
    const CRunResult result = run("sun_direction = {0, 0, 0};");
    EXPECT_TRUE(result.failedCleanly() && result.says("sun_direction must be finite and not 0")) << result.Output;
    EXPECT_TRUE(_Dir.files("Out").empty());

    // A typo would find none of the objects, and relate only neighbours.
    const CRunResult typo = run(R"(search_pathes = {"props", "prosp"};)");
    EXPECT_TRUE(typo.failedCleanly() && typo.says("search_pathes names 'prosp', which is not there")) << typo.Output;
    EXPECT_TRUE(_Dir.files("Out").empty());
}

TEST_F(TerrainRelations, ShowsItsUsageWithoutAModelOfTheOutputNames)
{
    const CRunResult result = runTool("terrain_relations", {"light.cfg", "zones/2_AE.zone", "1_AA"}, _Dir.path());
    EXPECT_TRUE(result.failedCleanly()) << result.Output;
    EXPECT_TRUE(result.says("terrain_relations [properties.cfg] [firstZone.zone] [lastzone.zone] "
                            "[output_dependencies.cfg]\n"))
        << result.Output;
    EXPECT_TRUE(_Dir.files("Out").empty());
}

TEST_F(TerrainRelations, AnObjectShrunkToAPointReachesNoZone)
{
    // As high as the tower, it would throw its shadow as far.
    CGroupContent group;
    group.Instances = {makeInstance("tower", {80, -80, 400})};
    // A scale of zero collapses the box of the shape into the position of the instance, so 1_AA
    // drops out of the list of 1_AD and only the neighbours remain.
    group.Instances[0].Scale = CVector::Null;
    writeGroup(_Dir / "props/1_aa.ig", group);
    ASSERT_EQ(run().Status, 0);
    EXPECT_EQ(_Dir.readText("Out/1_ad.depend"), "dependencies =\n{\n\t\"1_ac\",\n\t\"1_ae\"\n};\n\n");
}

TEST_F(TerrainRelations, LeavesOutAndReportsAnObjectPlacedNowhere)
{
    // Merged first, such a box would take the tower's place; merged after it, it would be passed over.
    for (const float nowhere : {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
    {
        CGroupContent group;
        // The misplaced instance comes first and a valid tower second, so the report must name
        // index 0. NaN has a case of its own beside infinity because every ordered comparison with
        // it is false.
        group.Instances = {makeInstance("tower", {80, -80, nowhere}), makeInstance("tower", {80, -80, 0})};
        writeGroup(_Dir / "props/1_aa.ig", group);
        const CRunResult result = run();
        EXPECT_TRUE(result.failedCleanly() &&
                    result.says("Instance 0 of props/1_aa.ig is not placed at a finite place"))
            << nowhere << '\n'
            << result.Output;
        // The run fails, yet the lists are written, and they still hold what the valid tower
        // contributes.
        EXPECT_EQ(_Dir.readText("Out/1_ad.depend"), "dependencies =\n{\n\t\"1_aa\",\n\t\"1_ac\",\n\t\"1_ae\"\n};\n\n")
            << nowhere;
    }
}

TEST_F(TerrainRelations, TakesTheBoxOfAParticleSystem)
{
    // The shape keeps its system as an opaque record: a tower of smoke with its fixed box.
    const auto particleTower = [](const Bytes &record)
    {
        CBytes track;
        track.u8(0).f32(0);
        // The system's record is preceded by its length, so a reader can step over it without
        // understanding it. The box near the end, 200 up and 200 to either side of that in height,
        // covers 0 to 400 like the mesh, which is why the same list is expected.
        return CBytes()
            .text("SHAP")
            .u64(1)
            .str("CParticleSystemShape")
            .u8(6)
            .u32(record.size())
            .append(record)
            .append(track)
            .append(track)
            .append(track)
            .append(track)
            .u8(0)
            .f32(0, 0, 0)
            .u8(0)
            .f32(1, 1, 1)
            .u8(0)
            .f32(0, 0, 0, 1)
            .f32(100)
            .u8(0, 0, 1)
            .u8(0)
            .f32(0, 0, 200)
            .f32(1, 1, 200)
            .u8(0)
            .bytes();
    };
    // Without the mesh, the box can come only from the particle system, which the instance names
    // with its extension.
    _Dir.remove("props/Tower.shape");
    CGroupContent group;
    group.Instances = {makeInstance("tower.ps", {80, -80, 0})};
    writeGroup(_Dir / "props/1_aa.ig", group);
    // Neither record is a usable system, and both must be accepted, since only the box around it
    // counts.
    for (const Bytes &record : {CBytes().u64(0).bytes(), CBytes().text("garbage").bytes()})
    {
        _Dir.write("props/Tower.ps", particleTower(record));
        const CRunResult result = run();
        ASSERT_EQ(result.Status, 0) << result.Output;
        EXPECT_EQ(_Dir.readText("Out/1_ad.depend"), "dependencies =\n{\n\t\"1_aa\",\n\t\"1_ac\",\n\t\"1_ae\"\n};\n\n");
    }
    // The length promises 99 bytes and the file ends there, so this time the shape itself is
    // damaged and the run must fail.
    _Dir.write("props/Tower.ps", CBytes().text("SHAP").u64(1).str("CParticleSystemShape").u8(6).u32(99).bytes());
    EXPECT_TRUE(run().failedCleanly());
}

TEST_F(TerrainRelations, CountsEveryVillageOfAZone)
{
    placeTower("keep.ig", 240);
    CGroupContent hut;
    // The top of this tower is at -399 + 400 = 1, so it throws almost no shadow. The entry for
    // 1_AB in the list of 1_AE must come from "keep", whose shadow ends at 641. If the second
    // village of 1_AB replaced the first, that entry would be lost.
    hut.Instances = {makeInstance("tower", {240, -80, -399})};
    writeGroup(_Dir / "props/hut.ig", hut);

    const std::string keys = writeContinent(_Dir, {{"1_AB.zone", {"keep"}}, {"1_AB.zone", {"hut"}}});
    const CRunResult result = run(keys);
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_THAT(_Dir.readText("Out/1_ae.depend"), testing::HasSubstr("1_ab")) << result.Output;

    _Dir.write("world/isle.continent", "<FORM");
    EXPECT_TRUE(run(keys).failedCleanly());

    // Sheets whose definitions make the villages, or a village's groups, no list.
    _Dir.write("dfn/continent.dfn", R"(<DFN><ELEMENT Name="Villages" Type="Dfn" Filename="village.dfn"/></DFN>)");
    _Dir.write("world/isle.continent", R"(<FORM><STRUCT><STRUCT Name="Villages"><ATOM Name="Zone" Value="1_AB"/>
        </STRUCT></STRUCT></FORM>)");
    const CRunResult single = run(keys);
    EXPECT_TRUE(single.failedCleanly() && single.says("The villages of isle.continent are no array")) << single.Output;

    // Restores the definitions before the next change, or the villages that are no array would be
    // reported again and hide the error in the list of groups.
    writeContinent(_Dir, {});
    _Dir.write("dfn/village.dfn", R"(<DFN><ELEMENT Name="Zone" Type="Type" Filename="text.typ"/>
        <ELEMENT Name="IgList" Type="Type" Filename="text.typ"/></DFN>)");
    _Dir.write("world/isle.continent", R"(<FORM><STRUCT><ARRAY Name="Villages"><STRUCT><ATOM Name="Zone" Value="1_AB"/>
        <ATOM Name="IgList" Value="keep"/></STRUCT></ARRAY></STRUCT></FORM>)");
    const CRunResult flat = run(keys);
    EXPECT_TRUE(flat.failedCleanly() && flat.says("The list of IGs of village #0 in the continent form isle.continent"))
        << flat.Output;
}

TEST_F(PropHeightfit, LiftsEverythingByTheMapFromEitherFormOfLand)
{
    const CRunResult result = run();
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_THAT(_Dir.files("out"), testing::ElementsAre("house.IG"));

    std::string reason;
    const auto lifted = loadInstanceGroup(_Dir / "out/house.IG", reason);
    // The instance was placed at 1 and the lamp at 2, so the full lift of 20 gives 21 and 22.
    // "between" gets half of it: 1 + (132 - 127) * 2 = 11.
    EXPECT_NEAR(lifted->getInstancePos(0).z, 21, 1e-3);
    EXPECT_NEAR(lifted->getInstancePos(1).z, 11, 1e-3);
    EXPECT_NEAR(lifted->getPointLights()[0].getPosition().z, 22, 1e-3);
    EXPECT_NEAR(lifted->getClusterInfos()[1].getLocalBBox().getCenter().z, 20, 1e-3);
    // The first corner of the portal may be an upper or a lower one, 1 above or below the middle,
    // hence the absolute value.
    EXPECT_NEAR(std::abs(lifted->getPortals()[0].getLocalPoly()[0].z - 20), 1, 1e-3);

    // Kept to compare byte for byte with the result from the XML land, which must not depend on
    // the form of the input.
    const Bytes fromPlainLand = _Dir.readBytes("out/house.IG");
    writeFile(_Dir / "world.land",
              [&](IStream &file)
              {
                  COXml xml;
                  xml.init(file);
                  // The document has to be flushed inside the callback, while the file is still
                  // open.
                  _Land.serial(xml);
                  xml.flush();
              });
    _Dir.remove("out/house.IG");
    // From an earlier run, in another spelling: it is replaced, not left beside the new one for a reader to find.
    _Dir.write("out/house.ig", "stale");
    ASSERT_EQ(run().Status, 0);
    // The spelling already in the folder is kept for the name, while the content is the new one.
    EXPECT_THAT(_Dir.files("out"), testing::ElementsAre("house.ig"));
    EXPECT_EQ(_Dir.readBytes("out/house.ig"), fromPlainLand);
}

TEST_F(PropHeightfit, LiftsGroupsWhoseNamesDifferOnlyInLetterCaseIntoFilesOfTheirOwn)
{
    CGroupContent other;
    other.Instances = {makeInstance("west", {-50, 0, 1})};
    writeGroup(_Dir / "in/House.ig", other);
    // Left by a run that had one of them: neither may take it for its own, or the other would be written over it.
    _Dir.write("out/house.ig", "stale");
    const CRunResult result = run();
    ASSERT_EQ(result.Status, 0) << result.Output;
    // Capitals sort first, so House.ig leads. The stale file stays as a third one, because its
    // name matches two groups and exactly neither.
    ASSERT_THAT(_Dir.files("out"), testing::ElementsAre("House.ig", "house.IG", "house.ig"));
    std::string reason;
    // The counts tell the two groups apart: "other" has one instance and the group of the fixture
    // has two.
    EXPECT_EQ(loadInstanceGroup(_Dir / "out/House.ig", reason)->getNumInstance(), 1u);
    EXPECT_EQ(loadInstanceGroup(_Dir / "out/house.IG", reason)->getNumInstance(), 2u);
}

TEST_F(PropHeightfit, FailsOnWhatItCannotUse)
{
    // One file of garbage serves below as the land and as the second height map. Among the keys,
    // the long ZFactor1 still fits a float, but ten times it, the grey step in the east, does not.
    _Dir.write("bad", "garbage");
    // Endless cells or heights would move every object to an undefined height.
    for (const char *keys :
         {"CellSize = 0;", "CellSize = 1.0 / 0.0;", "ZFactor1 = 0.0 / 0.0;",
          "ZFactor1 = 300000000000000000000000000000000000000.0;", "LandFile = \"bad\";", "OutputIGDir = \"absent\";"})
        EXPECT_TRUE(run(keys).failedCleanly()) << keys;
    EXPECT_TRUE(_Dir.files("out").empty());
    // A folder without a group is most likely a mistyped one.
    _Dir.makeDir("none");
    const CRunResult nothing = run("InputIGDir = \"none\";");
    EXPECT_TRUE(nothing.failedCleanly() && nothing.says("none")) << nothing.Output;
    // A missing configuration must be reported by its name and not as an error inside it.
    const CRunResult unset = runTool("prop_heightfit", {"absent.cfg"}, _Dir.path());
    EXPECT_TRUE(unset.Status == 255 && unset.says("absent.cfg") && !unset.says("Error in config file"));

    EXPECT_TRUE(run("HeightMapFile2 = \"bad\";").failedCleanly());
    // Removed so that the last check can be met only by a file that the run with the damaged group
    // wrote.
    _Dir.remove("out/house.IG");
    _Dir.write("in/damaged.ig", "garbage");
    const CRunResult result = run();
    EXPECT_TRUE(result.failedCleanly() && result.says("damaged.ig"));
    // One unreadable group fails the run but does not keep the others from being lifted.
    EXPECT_TRUE(_Dir.has("out/house.IG"));
}

TEST_F(PropHeightfit, LeavesOutAndReportsAGroupWhoseNameHoldsABackslash)
{
    // The file layer reads the name as ../victim.ig, which would put the lifted group beside the output folder.
    _Dir.write("in/..\\victim.ig", _Dir.readBytes("in/house.IG"));
    // This is the file that the name would reach from out/ if its backslash were taken as a
    // separator.
    _Dir.write("victim.ig", "precious");
    const CRunResult result = run();
    EXPECT_TRUE(result.failedCleanly() && result.says("..\\victim.ig")) << result.Output;
    EXPECT_EQ(_Dir.readText("victim.ig"), "precious");
    EXPECT_THAT(_Dir.files("out"), testing::ElementsAre("house.IG"));
}
