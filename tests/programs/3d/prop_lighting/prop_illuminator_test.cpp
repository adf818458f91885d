/*
 * Runs the tool that works out sun and lamp light for instance groups, and reads the lit groups
 * back from the folder "out". A test places groups and shapes, bakes walkable floors with a second
 * tool if it needs them, and calls light() with extra parameters. The floors must be baked before
 * light() is given keys that name them. Sun values run from 0 in full shade to 255 in full light.
 */
#include "prop_lighting.h"
#include "support/vesk/collision_meshes.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/math/axis_box.h"

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

class PropIlluminator : public CPropLightingTest
{
protected:
    // The extra keys come last in the file, where a later assignment replaces an earlier one. That
    // is how a test overrides the empty bank names or the cell size set here.
    CRunResult light(const std::string &keys = "") const
    {
        writeParameters(R"(grbank = ""; rbank = ""; cell_surface_light_size = 1.0; cell_raytrace_delta_z = 0.5;
            col_identifier_prefix = "col_"; col_identifier_suffix = "_"; build_debug_surface_shape = 0;)" +
                        keys);
        return runTool("prop_illuminator", {"groups", "out", "light.cfg"}, Dir.path());
    }

    /// The floors of the hall run from (40, -60) to (44, -56) and on to (48, -56). Those of the inn are elsewhere.
    void bakeFloors() const
    {
        // The hall is listed second in Meshes, so it becomes retriever 1, the number used in
        // town_1.lr and in the grid map below. Its name without "col_" and the ending after "_"
        // leads to hall.ig.
        Dir.write("col_hall_1.cmb", roomMeshFile({40, -60, 1}));
        Dir.write("col_inn_1.cmb", roomMeshFile({100, -60, 1}));
        Dir.makeDir("floors");
        Dir.write("interior_walkmesh_baker.cfg",
                  R"(Merge = 0; AddToRetriever = 1; MergePath = ""; MergeInputPrefix = ""; MergeOutputPrefix = "";
                  MeshPath = "./"; OutputPath = "floors/"; OutputPrefix = "town";
                  Meshes = {"col_inn_1", "col_hall_1"};)");
        // ASSERT_EQ returns from this helper, which is why the helper has to return void.
        ASSERT_EQ(runTool("interior_walkmesh_baker", {}, Dir.path()).Status, 0);
    }

    // Keys to pass to light() after bakeFloors(); they replace the empty bank names.
    const std::string Floors = R"(grbank = "floors/town.gr"; rbank = "floors/town.rbank";)";
};

TEST_F(PropIlluminator, LightsEachGroupByItsOwnShapes)
{
    auto roof = makeInstance("crate", {-0.9f, 0, 6});
    placeGroup("hut.ig", {makeInstance("CRATE", {}), roof, makeInstance("lost", {9, 0, 0})}, {makeLamp("", {0, 3, 0})});
    // Set after the hut is placed, so the roof still casts its shadow there and the tent alone
    // gets a roof that does not.
    roof.DontCastShadowAlt = true;
    placeGroup("tent.ig", {makeInstance("crate.shape", {}), roof});
    placeGroup("other.IG", {});
    // The cave is the tent with its first flag cleared, and this flag alone turns its sun values
    // from 255 to 0.
    const auto cave = readGroup("groups/tent.ig");
    cave->setFirstFlag(false);
    writeRecord(Dir / "groups/cave.ig", *cave);
    Dir.write("shapes/hut.ig", "a namesake that comes first in the search paths");

    const CRunResult result = light("ig_oversampling = 3; quad_grid_size = 32768;");
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_TRUE(result.says("Processing hut.ig\nLoading Shapes obstacles: 0%\n"));
    EXPECT_TRUE(result.says("WARNING can't load shape lost.shape"));
    // other.IG is missing here: the extension is matched with its case.
    EXPECT_EQ(Dir.files("out"), (std::vector<std::string>{"cave.ig", "hut.ig", "tent.ig"}));
    // The roof covers half of the crate, which leaves 127 of 255. The roof itself and the instance
    // whose shape can't be loaded count as fully lit, so a missing shape is a warning and no
    // failure.
    EXPECT_EQ(readSuns("out/hut.ig"), std::vector({127, 255, 255}));
    // The crate refers to lamp 0 of its group and has no second light.
    EXPECT_EQ(readGroup("out/hut.ig")->getInstance(0).Light, (TStaticLights{0, NoLight}));
    EXPECT_EQ(readSuns("out/tent.ig"), std::vector({255, 255}));
    EXPECT_EQ(readSuns("out/cave.ig"), std::vector({0, 0}));
    EXPECT_FALSE(readGroup("out/cave.ig")->getFirstFlag());
}

TEST_F(PropIlluminator, LightsAParticleSystemAtItsBox)
{
    // Without a fixed box a particle-system shape stands for a box of side 2 at its origin: under the roof that shades
    // the crate of the hut by half, it is shaded alike.
    Dir.write("shapes/puff.ps", particleShapeFile());
    // This one has a fixed box 10 units along x. Its instance stands where puff.ps does, yet the
    // box lies clear of the roof and gets the full sun.
    Dir.write("shapes/far.ps", particleShapeFile(CVector(10, 0, 0)));
    const auto roof = makeInstance("crate", {-0.9f, 0, 6});
    placeGroup("smoke.ig", {makeInstance("puff.ps", {}), makeInstance("far.ps", {}), roof});

    const CRunResult result = light("ig_oversampling = 3; quad_grid_size = 32768;");
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_EQ(readSuns("out/smoke.ig"), std::vector({127, 255, 255}));
}

TEST_F(PropIlluminator, LaysGridsOverTheFloorsOfTheGroup)
{
    bakeFloors();
    // Scaled by 10, the crate reaches from x = 22 to 42 and so covers the first half of the nearer
    // floor.
    auto roof = makeInstance("crate", {32, -58, 9});
    roof.Scale = {10, 10, 1};
    placeGroup("hall.ig", {roof});
    // The same content under a name that no floor mesh carries, so no grid may be laid for it.
    placeGroup("shed.ig", {roof});

    const CRunResult result = light(Floors + "ig_oversampling = 8; build_debug_surface_shape = 1;");
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_TRUE(result.says("Sample surfaces of col_hall_1"));
    EXPECT_EQ(Dir.files("out"),
              (std::vector<std::string>{"hall.ig", "hall_debug_pl_.shape", "hall_debug_sun_.shape", "shed.ig"}));
    EXPECT_TRUE(readGroup("out/shed.ig")->getSurfaceLight().getRetrieverGridMap().empty());

    const auto hall = readGroup("out/hall.ig");
    ASSERT_EQ(hall->getSurfaceLight().getRetrieverGridMap().size(), 1u);
    const auto &grids = hall->getSurfaceLight().getRetrieverGridMap().at(1).Grids;
    ASSERT_EQ(grids.size(), 2u);
    // Grid origins are relative to the middle of the hall at (44, -58), so the corner at (40, -60)
    // becomes (-4, -2).
    EXPECT_EQ(grids[0].Origin, CVec2(-4, -2));
    ASSERT_EQ(grids[0].Width, 6u);
    ASSERT_EQ(grids[0].Height, 6u);
    std::vector<int> middleRow;
    for (uint32 x = 0; x < 6; ++x)
        middleRow.push_back(grids[0].Cells[2 * 6 + x].SunContribution);
    // With cells of size 1, corner x stands at 40 + x. Corners 40 and 41 are under the roof, 42 is
    // on its edge and gets half, and 43 to 45 are in the sun.
    EXPECT_EQ(middleRow, std::vector({0, 0, 127, 255, 255, 255})) << "the roof ends at x = 42";

    CAxisBox box;
    readShapeFile(Dir / "out/hall_debug_sun_.shape")->getAxisBox(box);
    // The debug shape is in world coordinates and floats 0.1 above the floor at height 1.
    EXPECT_NEAR((box.getMin() - CVector(40, -60, 1.1f)).norm(), 0, 1e-4);
}

TEST_F(PropIlluminator, SkipsOnlyAnOutputThatIsNewerThanAllItsInputs)
{
    bakeFloors();
    placeGroup("hall.ig", {});
    const std::vector<std::string> inputs{"groups/hall.ig", "floors/town.gr", "floors/town.rbank"};
    const auto relightsWithNew = [&](const std::string &changed)
    {
        // Unchanged inputs are one step older than the output. The changed one gets the very date
        // of the output, so an equal date must already cause new lighting.
        for (const std::string &input : inputs)
            CFile::setFileModificationDate(Dir / input, input == changed ? 2000 : 1999);
        // Written again on each call, since a lit group has replaced the text that the return
        // value is judged by.
        CFile::setFileModificationDate(Dir.write("out/hall.ig", "earlier"), 2000);
        const CRunResult result = light(Floors);
        // Exactly one of the two messages has to appear; both or neither would make the sides
        // equal.
        EXPECT_NE(result.says("Skiping hall.ig\n"), result.says("Processing hall.ig\n")) << result.Output;
        return Dir.readText("out/hall.ig") != "earlier";
    };

    EXPECT_FALSE(relightsWithNew(""));
    for (const std::string &input : inputs)
        EXPECT_TRUE(relightsWithNew(input)) << input;
}

TEST_F(PropIlluminator, NamesWhatIsWrongAndWritesNothing)
{
    bakeFloors();
    placeGroup("hall.ig", {makeInstance("crate", {})});
    // An empty output folder is part of each check, so a failure must be found before the first
    // group is written.
    const auto expectFailure = [&](const std::string &keys, const std::string &message)
    {
        const CRunResult result = light(keys);
        EXPECT_TRUE(result.Status == 1 && result.says("ERROR ") && result.says(message)) << result.Output;
        EXPECT_TRUE(Dir.files("out").empty()) << message;
    };

    expectFailure("cell_surface_light_size = 0.0;", "ERROR cell_surface_light_size must be > 0");
    expectFailure(Floors + "cell_surface_light_size = 0.00001;", "cell_surface_light_size is too small");
    // Each of the two floors of the hall takes 9.5 million corners, of 232 bytes: the two would take 4.4 GB.
    expectFailure(Floors + "cell_surface_light_size = 0.0013;", "too small for the surfaces of 'col_hall_1'");
    // Every corner would see the sun through any roof, and no light.
    expectFailure(Floors + "cell_raytrace_delta_z = 1.0 / 0.0;", "cell_raytrace_delta_z must be finite");
    expectFailure(R"(search_pathes = {"shapes", "shpaes"};)", "search_pathes names 'shpaes', which is not there");
    expectFailure("quad_grid_size = 100;", "quad_grid_size");
    // 65536 is a power of 2, so it is the upper limit that refuses it, while 100 above fails as no
    // power of 2.
    expectFailure("quad_grid_size = 65536;", "quad_grid_size must be a power of 2, at most 32768");
    expectFailure("quad_grid_cell_size = 0.0;", "quad_grid_cell_size");
    expectFailure("sun_direction = {1.0, 1.0};", "sun_direction");
    expectFailure("sun_direction = {0.0, 0.0, 0.0};", "sun_direction must be finite and not 0");
    expectFailure(Floors + R"(grbank = "nowhere.gr";)", "nowhere.gr");
    // From here on the steps damage the folder itself, and their order matters. The floors can't
    // be loaded after this line, so the later checks run without them.
    Dir.remove("floors/town_1.lr");
    expectFailure(Floors, "Can't load retriever town_1.lr");
    // hall.ig is sound and sorts before zoo.ig, yet it must not be written either.
    Dir.write("groups/zoo.ig", "damaged");
    expectFailure("", "zoo.ig");
    Dir.remove("groups/zoo.ig");
    // Read as ../victim.ig, the name would have the lit group written beside the output folder.
    Dir.write("groups/..\\victim.ig", Dir.readBytes("groups/hall.ig"));
    Dir.write("victim.ig", "precious");
    expectFailure("", "groups/..\\victim.ig: a '\\' in a file name is read as a separator");
    EXPECT_EQ(Dir.readText("victim.ig"), "precious");
    Dir.remove("groups/..\\victim.ig");
    Dir.write("shapes/Crate.shape", "");
    // The first letter is left out so that the message may spell the shape with either case.
    expectFailure("", "rate.shape");
    // One that is there but does not open is not one that is nowhere.
    Dir.remove("shapes/Crate.shape");
    Dir.makeDir("shapes/Crate.shape");
    expectFailure("", "rate.shape");

    // A wrong output folder on the command line ends with 255, unlike the status 1 of the failures
    // above, and the message shows the backslash turned into a slash.
    const CRunResult result = runTool("prop_illuminator", {"groups", "no\\where", "light.cfg"}, Dir.path());
    EXPECT_EQ(result.Status, 255);
    EXPECT_TRUE(result.says("PathOut no/where/ is not a directory"));
}

} // namespace
