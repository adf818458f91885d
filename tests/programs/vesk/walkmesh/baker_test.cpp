/*
 * Runs the walkmesh baker as a separate program on small worlds written to a temporary directory,
 * then checks its exit status, its messages and the files it leaves. A test writes zones, areas
 * and water, sets options through the configuration file, and bakes in one or several runs. The
 * results are read back either as one zone's retriever or as the linked world, whose borders are
 * then followed in both directions. Files stay in the directory between runs of one test, so many
 * tests depend on the order in which they write, bake, remove and bake again.
 */
#include "support/3d/zones.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "vesk/walkmesh_baker/prim_checker.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/water/water_shape.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/vesk/global_retriever.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>

using namespace KVMISC;
using namespace KVTEST;
using namespace KVVESK;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

/// With slopes of up to 50 degrees, and every band of height in many pieces.
float mountains(float x, float y)
{
    // The slope along x can reach at most 19/23 + 9/19, about 1.3, while 45 degrees is a slope of
    // 1, so the ground has both walkable and too steep parts.
    return 19 * std::sin(x / 23 + 1) * std::cos(y / 31) + 9 * std::sin((x + y) / 19);
}

// Sums the cross products of successive vertices (the shoelace formula), so the area is that of
// the plan, without regard to height. A loop that runs counterclockwise adds its area and one that
// runs clockwise, as around a hole, takes it away.
double areaOf(const CLocalRetriever &retriever, uint32 surface)
{
    std::vector<std::vector<CVector>> loops;
    retriever.getLoopPolygons(surface, loops);
    double area = 0;
    for (const std::vector<CVector> &loop : loops)
    {
        // The modulo joins the last vertex to the first; without that edge the sum would depend on
        // where the origin lies.
        for (size_t i = 0; i < loop.size(); ++i)
            area += CVec2(loop[i]).cross(CVec2(loop[(i + 1) % loop.size()])) / 2;
    }
    return area;
}

double walkableArea(const CLocalRetriever &retriever)
{
    double area = 0;
    for (uint32 surface = 0; surface < retriever.getSurfaces().size(); ++surface)
        area += areaOf(retriever, surface);
    return area;
}

// Returns nothing because the ASSERT macros need a void function. A failed one leaves this
// function only, and the caller goes on.
void expectLoopsClose(const CLocalRetriever &retriever)
{
    for (sint32 id = 0; id < std::ssize(retriever.getSurfaces()); ++id)
    {
        for (const CSurfaceChainRef &entry : retriever.getSurface(id).Chains)
        {
            // The surface noted beside a chain must be the one that the chain itself has on its
            // far side.
            ASSERT_EQ(entry.Surface, retriever.getChain(entry.Chain).getOtherSide(id));
            const sint32 next = retriever.getNextLoopChain(entry.Chain, id);
            // Compared without tolerance: a chain and the next one in its loop must share the very
            // same point.
            ASSERT_EQ(retriever.getChainStopPoint(entry.Chain, id), retriever.getChainStartPoint(next, id));
        }
    }
}

/// What the global pass wrote.
struct CBakedWorld
{
    // The bank is read first, since the world refers to its retrievers.
    explicit CBakedWorld(const CTempDir &dir)
    {
        readRecord(dir / "out/world.rbank", Bank);
        readRecord(dir / "out/world.gr", World);
    }

    /// Fails the test unless each border leads to a chain that runs back along it, and back again.
    int countSoundLinks() const
    {
        // Counts borders, not pairs, so a link between two zones counts twice, once from each
        // side. The count goes up even where a check fails.
        int count = 0;
        for (const CRetrieverInstance &instance : World.getInstances())
        {
            const CLocalRetriever &retriever = Bank.getRetriever(instance.getRetrieverId());
            expectLoopsClose(retriever);
            for (uint32 border = 0; border < retriever.getBorderChains().size(); ++border, ++count)
                expectSoundLink(instance, retriever, border);
        }
        return count;
    }

    void expectSoundLink(const CRetrieverInstance &instance, const CLocalRetriever &retriever, uint32 border) const
    {
        const uint16 chain = retriever.getBorderChain(border);
        // At a zone's edge the right side of a chain holds the code of the border instead of a
        // surface.
        ASSERT_EQ(retriever.getChain(chain).Right, toBorderCode(border));
        const CBorderLink link = instance.getBorderLink(border);
        ASSERT_FALSE(link.isUnlinked()) << "instance " << instance.getInstanceId() << ", border " << border;

        const CRetrieverInstance &other = World.getInstance(link.Instance);
        // What the other side must hold to lead back here: this instance, this border, its chain
        // and the surface on that chain's left.
        const CBorderLink back{uint16(instance.getInstanceId()), uint16(border), chain,
                               uint16(retriever.getChain(chain).Left)};
        ASSERT_EQ(other.getBorderLink(link.BorderChain), back);
        // Two zones run along their common border in opposite directions, so the start here meets
        // the stop there. Each position is local to its instance and must be made global before
        // the two are compared, with 5 cm allowed for rounding.
        const CVector start = instance.getGlobalPosition(retriever.getChainStartPoint(chain));
        const CVector stop = Bank.getRetriever(other.getRetrieverId()).getChainStopPoint(link.Chain);
        ASSERT_LT((start - other.getGlobalPosition(stop)).norm(), 0.05f);
    }

    // Null where the place has no surface, as in an excluded area, so check the result before use.
    const CRetrieverSurface *surfaceAt(float x, float y) const
    {
        return World.getSurfacePtr(World.retrievePosition(CVector(x, y, 0)).getSurfaceRef());
    }

    // Must stay declared before World, which is given its address.
    CRetrieverBank Bank;
    CGlobalRetriever World{&Bank};
};

// Each test has a directory of its own, which is also the working directory of the tool, so that
// the relative paths in the configuration lead into it.
class WalkmeshBaker : public testing::Test
{
protected:
    /// From "1_AA" on.
    void writeWorld(uint32 columns, uint32 rows, const THeightFunction &height = flatGround,
                    const std::string &extension = ".zonew")
    {
        // Stays set after the call: zones that a test describes later from Layout take this height
        // too.
        Layout.Height = height;
        for (const KV3D::CZoneInfo &zone : describeZones(zoneBlock(0, 0, columns, rows), Layout))
            writeZone(zone, Dir / "zones", extension);
        // The tool does not make these itself: a missing output or design directory is an error
        // that other tests provoke.
        for (const char *directory : {"out", "design", "land", "village"})
            Dir.makeDir(directory);
        configure();
    }

    // Writes the whole file anew, so extras of an earlier call are gone. The extras come last
    // because a later value of a setting replaces an earlier one.
    void configure(const std::string &more = {})
    {
        // The rectangle from 1_AA to 3_AC has nine zones. Smaller worlds leave some of them
        // without a file, which the tool reports without failing.
        Dir.write("walkmesh_baker.cfg", R"(
            ZonePath = "zones"; Pathes = {"shapes"}; OutputRootPath = "out/";
            LevelDesignWorldPath = "design"; IgLandPath = "land"; IgVillagePath = "village";
            ProcessAllPasses = 1; UseZoneSquare = 1; ZoneUL = "1_aa"; ZoneDR = "3_AC";
            ProcessGlobal = 1; GlobalUL = "1_AA"; GlobalDR = "3_AC";
            GlobalRetriever = "world.gr"; RetrieverBank = "world.rbank";
        )" + more);
    }

    /// One primitive zone, a rectangle, which has an alias.
    void writeArea(const std::string &className, float left, float bottom, float right, float top)
    {
        // The class names the file as well, so a second call with the same class moves the area
        // instead of adding another.
        Dir.write("scene_planner_classes.xml", "<WYX_PLOR_PRIMITIVE_CLASS><ALIAS_DYNAMIC_BITS BIT_COUNT='20'/>"
                                               "</WYX_PLOR_PRIMITIVE_CLASS>");
        Dir.write("design/deep/" + className + ".primitive",
                  toString(R"(<?xml version="1.0"?><PRIMITIVES VERSION="1"><ROOT_PRIMITIVE TYPE="CPrimNode">
                      <ALIAS LAST_GENERATED="1"/><CHILD TYPE="CPrimZone">
                      <PT X="%f" Y="%f" Z="0"/><PT X="%f" Y="%f" Z="0"/><PT X="%f" Y="%f" Z="0"/><PT X="%f" Y="%f" Z="0"/>
                      <PROPERTY TYPE="string"><NAME>class</NAME><STRING>%s</STRING></PROPERTY>
                      <CHILD TYPE="CPrimAlias"><ALIAS VALUE="1"/></CHILD>
                      </CHILD></ROOT_PRIMITIVE></PRIMITIVES>)",
                           left, bottom, right, bottom, right, top, left, top, className.c_str()));
    }

    /// A pond of 40 m by 20 m, given a quarter turn: it covers x from 90.5 to 110.5 and y from -120.5 to -80.5.
    void writePond(const std::vector<std::string> &shapesBefore)
    {
        KV3D::register3dSerialClasses();
        CPolygon2D outline;
        // Before the turn the long side lies along x; the quarter turn about the vertical axis
        // brings it along y.
        outline.Vertices = {{-20, -10}, {-20, 10}, {20, 10}, {20, -10}};
        KV3D::CWaterShape pond;
        pond.setShape(outline);
        KV3D::writeShapeFile(Dir.makeDir("shapes") + "/Pond.shape", pond);

        std::vector<KV3D::CInstanceGroup::CInstance> instances;
        // These come before the pond in the group, so that shapes which are no water, or have no
        // file, must be passed over to reach it.
        for (const std::string &name : shapesBefore)
            instances.push_back({.ShapeName = name});
        // The name is in lower case while the file is "Pond.shape", so the tool must find shapes
        // whatever their case.
        instances.push_back(
            {.ShapeName = "pond", .Rot = CQuat(CVector::K, std::numbers::pi / 2), .Pos = {100.5f, -100.5f, 3}});
        KV3D::CInstanceGroup group;
        group.build(CVector::Null, instances, {}, {});
        writeRecord(Dir.makeDir("village") + "/square.ig", group);
    }

    CRunResult run(const std::vector<std::string> &arguments = {})
    {
        return runTool("walkmesh_baker", arguments, Dir.path());
    }

    // For runs that must succeed. It returns the result so that a test can look for further
    // messages, and uses EXPECT because ASSERT does not compile in a function with a return value.
    CRunResult bake(const std::vector<std::string> &arguments = {})
    {
        const CRunResult result = run(arguments);
        EXPECT_EQ(result.Status, 0) << result.Output;
        EXPECT_FALSE(result.says("ERR") || result.says("AST")) << result.Output;
        return result;
    }

    // Each message must appear somewhere in the output, in any order.
    void expectFailure(const std::vector<std::string> &arguments, std::initializer_list<const char *> messages)
    {
        const CRunResult result = run(arguments);
        EXPECT_TRUE(result.failedCleanly()) << result.Status << ": " << result.Output;
        for (const char *message : messages)
            EXPECT_THAT(result.Output, testing::HasSubstr(message));
    }

    CLocalRetriever readRetriever(const std::string &zoneName) const
    {
        CLocalRetriever retriever;
        readRecord(Dir / ("out/" + zoneName + ".lr"), retriever);
        return retriever;
    }

    CTempDir Dir;
    /// Tiles of 5 m.
    CZoneLayout Layout{.Cells = 4, .Cell = {8, 8}};
};

} // namespace

TEST_F(WalkmeshBaker, FlatWorldHasOneSurfaceInEachZoneAndLinksEverySide)
{
    // In a 3 by 3 world 12 sides lie between two zones, and each is linked from both, which gives
    // the 24 links expected below.
    writeWorld(3, 3, [](float, float) { return -3.0f; });
    // Any boolean but 0 is true.
    configure("Verbose = 1; ComputeElevation = -1;");
    bake();
    // A neighbour has 4 by 4 patches, and only the 4 along the common side are selected.
    for (const char *line : {"Read ZonePath = 'zones'", "Couldn't read ReduceSurfaces, using default = 'true'",
                             "Read ComputeElevation = true", " - selected 4/16 patches for zone 1\n",
                             "0 are still unlinked (24 links total)"})
        EXPECT_THAT(Dir.readText("evallog.log"), testing::HasSubstr(line));

    const CBakedWorld baked(Dir);
    EXPECT_EQ(baked.countSoundLinks(), 24);
    ASSERT_EQ(baked.Bank.getRetrieverCount(), 9u);
    for (const CLocalRetriever &retriever : baked.Bank.getRetrievers())
    {
        ASSERT_EQ(retriever.getSurfaces().size(), 1u);
        EXPECT_NEAR(areaOf(retriever, 0), 160 * 160, 40);
        // Bands are 2 m high and rounded down: -3 / 2 = -1.5 gives -2, where cutting the fraction
        // off would give -1.
        EXPECT_EQ(retriever.getSurface(0).QuantHeight, -2);
        EXPECT_EQ(retriever.getSurface(0).WaterHeight, 123456);
    }
    // Instances are numbered row by row: 5 = 1 * 3 + 2 is the second row and third column, which
    // is 2_AC. Its origin is the middle of the zone, 2 * 160 + 80 = 400 and -(160 + 80) = -240.
    EXPECT_EQ(baked.World.getInstance(5).getOrigin(), CVector(400, -240, 0));
    EXPECT_EQ(Dir.readBytes("out/world_5.lr"), Dir.readBytes("out/2_AC.lr"));
}

TEST_F(WalkmeshBaker, MountainsAreWalkableUpTo45DegreesAndLinkedThroughout)
{
    writeWorld(2, 2, mountains);
    configure("TessellateLevel = 2;");
    bake();

    const CBakedWorld baked(Dir);
    EXPECT_GT(baked.countSoundLinks(), 100);

    double walkable = 0;
    for (const CLocalRetriever &retriever : baked.Bank.getRetrievers())
        walkable += walkableArea(retriever);
    // Counts the square metres whose slope, taken from differences over 1 m, is below 45 degrees.
    // Rises of 0.6 and 0.7 give 0.92 and count; 0.8 and 0.7 give 1.06 and do not.
    double gentle = 0;
    for (float x = 0; x < 320; ++x)
    {
        for (float y = -320; y < 0; ++y)
            gentle += std::hypot(mountains(x + 1, y) - mountains(x, y), mountains(x, y + 1) - mountains(x, y)) < 1;
    }
    // At least a twentieth of the ground must be too steep, or a baker that takes everything as
    // walkable could pass.
    ASSERT_LT(gentle / (320 * 320), 0.95);
    // Both are shares of the plan, since walkableArea leaves height out, so they can be compared
    // directly.
    EXPECT_NEAR(walkable / (320 * 320), gentle / (320 * 320), 0.02);
}

TEST_F(WalkmeshBaker, TessellatesTheNeighbourPatchesWithin8MetresOfTheZoneAndNoOthers)
{
    // The centre zone's box reaches a metre past its control points, to x = 161.
    KV3D::CZoneInfo centre;
    // The limit is 161 + 8 = 169: the neighbour's patch at 168 is within it and the one at 169.5
    // just beyond.
    centre.ZoneId = zoneIdAt(0, 0);
    centre.Patchs = {patchOver(120, 0, 40, flatGround)};
    KV3D::CZoneInfo neighbour;
    neighbour.ZoneId = zoneIdAt(1, 0);
    neighbour.Patchs = {patchOver(168, 0, 10, flatGround), patchOver(169.5f, -20, 10, flatGround)};
    for (const KV3D::CZoneInfo &zone : {centre, neighbour})
        writeZone(zone, Dir / "zones", ".zonew");
    // The zones are written without writeWorld, so the output directory has to be made here.
    Dir.makeDir("out");
    configure("Verbose = 1;");
    bake({"1_AA"});
    EXPECT_THAT(Dir.readText("evallog.log"), testing::HasSubstr(" - selected 1/2 patches for zone 1\n"));
}

TEST_F(WalkmeshBaker, LinksZonesWhosePatchesDifferInSizeShapeAndTurn)
{
    // Must be set before writeWorld, which describes the zones from Layout.
    Layout.CellAt = [](uint32 column, uint32 row)
    {
        constexpr CCellLayout Kinds[] = {{16, 16, 1}, {8, 8, 2}, {16, 8, 1}, {4, 4, 4}, {4, 8, 2}};
        // The next column moves on by one kind and the next row by two, modulo 5, so cells side by
        // side by these indices differ. Column 3 of row 1 gives kind 0, and column 4 gives kind 1.
        CCellLayout cell = Kinds[(column + 2 * row) % std::size(Kinds)];
        cell.Turns = column + row;
        return cell;
    };
    writeWorld(3, 3, mountains);
    bake();
    EXPECT_GT(CBakedWorld(Dir).countSoundLinks(), 100);
}

TEST_F(WalkmeshBaker, BakesTheSameBytesTogetherOrAlone)
{
    writeWorld(2, 1, mountains);
    bake();
    // Kept before the directory is emptied, to compare with the zone when it is baked by name.
    const Bytes together = Dir.readBytes("out/1_AB.lr");
    Dir.remove("out");
    Dir.makeDir("out");

    bake({"-g", "-p", "-Pass"});
    EXPECT_THAT(Dir.files("out"), IsEmpty()) << "a switch empties the zone list";
    // A zone may be named in lower case and with its extension. The old switch only draws a
    // message, and 9_AA, which has no file, does not fail the run.
    EXPECT_TRUE(bake({"-g", "-", "--p", "-L", "1_ab.zonew", "9_AA"}).says("Option L is not more valid"));
    EXPECT_THAT(Dir.files("out"), ElementsAre("1_AB.lr"));
    EXPECT_EQ(Dir.readBytes("out/1_AB.lr"), together);
    Dir.remove("out/1_AB.lr");
    // The leading zero must not reach the name of the output file.
    bake({"-g", "01_AB"});
    EXPECT_THAT(Dir.files("out"), ElementsAre("1_AB.lr")) << "the file that the world pass reads";
}

TEST_F(WalkmeshBaker, TakesSlopesFromTheZonesWithoutHeightMapWhenAllHaveOne)
{
    // A slope of 1.5 is about 56 degrees, too steep to walk. The second set of files holds the
    // same zones flat, so the walkable area tells which set gave the slopes.
    writeWorld(2, 1, [](float x, float) { return 1.5f * x; });
    writeWorld(2, 1, flatGround, ".zonenhw");
    bake();
    EXPECT_NEAR(walkableArea(readRetriever("1_AA")), 160 * 160, 300);

    // Described one at a time, the zones have no binds to each other, while those in the first set
    // do. The two sets then disagree, hence the 1 against 0 in the message.
    for (const uint16 zoneId : zoneBlock(0, 0, 2, 1))
        writeZone(describeZone(zoneId, Layout), Dir / "zones", ".zonenhw");
    expectFailure({"1_AA"}, {"The zone 1_AA has a different bind strucutre",
                             "The Patch 3 that has not the same 2th bindEdge: NumPatchs: 1/0; ZoneId: 1/0; Edge"});

    // With one zone of the two lacking its flat file, slopes come from the steep set again, and no
    // surface is left.
    Dir.remove("zones/1_AB.zonenhw");
    bake();
    EXPECT_THAT(readRetriever("1_AA").getSurfaces(), IsEmpty());
}

TEST_F(WalkmeshBaker, RepairsBordersThatTwoZonesCutDifferently)
{
    writeWorld(2, 1);
    configure("SmoothBorders = 0; Verbose = 1;");
    // The area lies across the border at x = 160. Baked with it, the first zone has its border cut
    // at y = -40 and -100; the second zone is baked after the area has moved and is cut at -70 and
    // -130.
    writeArea("vesk_cluster_hint", 140, -100, 180, -40);
    bake({"-C", "-g", "1_AA"});
    writeArea("vesk_cluster_hint", 140, -130, 180, -70);
    const CRunResult result = bake({"-C", "1_AB"});
    // Each side has three pieces, and not one of the six matches a piece across the border.
    EXPECT_TRUE(result.says("6 are still unlinked (6 links total)")) << result.Output;
    EXPECT_FALSE(result.says("after fix"));

    CBakedWorld baked(Dir);
    // The four cuts together make five pieces, each linked from both sides. The heights of y below
    // lie one in each piece.
    EXPECT_EQ(baked.countSoundLinks(), 10);
    for (const float y : {-20.0f, -55.0f, -85.0f, -115.0f, -150.0f})
    {
        const CInstancePosition start = baked.World.retrievePosition(CVector(155, y, 0));
        // Moves 10 m along x in one unit of time, from 155 to 165, and so over the border at 160.
        const CInstancePosition end = baked.World.doMove(start, {10, 0, 0}, 1, baked.World.getScratch(), true);
        EXPECT_EQ(end.InstanceId, 1) << y;
        EXPECT_EQ(end.Local.Surface, baked.World.retrievePosition(CVector(165, y, 0)).Local.Surface);
    }

    // Smoothing leaves the two sides with different vertices.
    configure("SmoothBorders = 1;");
    // Only the second zone is baked again, so one side is smoothed and the other is not. The
    // mismatch is reported, yet the run succeeds.
    EXPECT_TRUE(bake({"1_AB"}).says("Couldn't reconstruct link between 0 and 1, mismatching number of vertices"));
}

TEST_F(WalkmeshBaker, RepairsBordersCutDifferentlyOnBothSidesOfAZoneCorner)
{
    // An area round the corner where the four zones meet, larger for two of them: each zone's two inner borders are
    // cut where its neighbours' are not, and meet at that corner.
    writeWorld(2, 2);
    // Keeps the world to the four zones that exist.
    configure("SmoothBorders = 0; Verbose = 1; GlobalDR = \"2_AB\";");
    // Zones diagonal to each other get the same area, so each shared border has the small area on
    // one side and the large one on the other.
    writeArea("vesk_cluster_hint", 120, -200, 200, -120);
    bake({"-C", "-g", "1_AA", "2_AB"});
    writeArea("vesk_cluster_hint", 100, -220, 220, -100);
    const CRunResult result = bake({"-C", "1_AB", "2_AA"});
    // Four zones with two inner borders each, every border cut once: 4 * 2 * 2 = 16.
    EXPECT_TRUE(result.says("16 are still unlinked (16 links total)")) << result.Output;
    EXPECT_FALSE(result.says("after fix")) << result.Output;
    // With the cuts of both sides, each of the four shared borders has three pieces, linked from
    // both sides: 4 * 3 * 2 = 24.
    EXPECT_EQ(CBakedWorld(Dir).countSoundLinks(), 24);
}

TEST_F(WalkmeshBaker, AreasAndWaterMarkExactlyTheirCellsAndShapeTheSurfaces)
{
    writeWorld(1, 1, [](float, float) { return 0.5f; });
    writeArea("vesk_exclude", 20, -60, 50, -30);
    // A readable shape of another class than water. It must be passed over without an error, as
    // must "missing", which has no file.
    Dir.write("shapes/tree.shape", CBytes().text("SHAP").u64(1).str("CMesh"));
    writePond({"tree", "missing"});
    bake({"-C", "1_AA"});

    const CBakerSettings settings;
    // Loads the file that the tool wrote, to look at single cells.
    CPrimChecker grid(settings);
    ASSERT_TRUE(grid.load(Dir.path()));
    for (sint32 y = -160; y <= 0; ++y)
    {
        for (sint32 x = 0; x <= 160; ++x)
        {
            // Cells are half open: 20 is in the area and 50 is not, which makes 30 by 30 cells.
            const bool excluded = x >= 20 && x < 50 && y >= -60 && y < -30;
            // The pond's edges lie at half metres, so the whole coordinates inside it are 91 to
            // 110 and -120 to -81, 20 by 40 cells.
            const bool wet = x >= 91 && x <= 110 && y >= -120 && y <= -81;
            ASSERT_EQ(grid.getFlags(x, y), excluded * CPrimChecker::Exclude + wet * CPrimChecker::Water) << x << y;
        }
    }
    // The grid keeps the water 1 m below the pond's height of 3, whereas the baked surface gives 3
    // again.
    EXPECT_EQ(grid.getWaterHeight(0), 2);

    const CBakedWorld baked(Dir);
    EXPECT_FALSE(baked.surfaceAt(35, -45));
    // An ASSERT, because the lines after it use these pointers.
    ASSERT_TRUE(baked.surfaceAt(100, -100) && baked.surfaceAt(130, -100));
    EXPECT_TRUE(baked.surfaceAt(100, -100)->isUnderWater());
    EXPECT_EQ(baked.surfaceAt(100, -100)->WaterHeight, 3);
    EXPECT_FALSE(baked.surfaceAt(130, -100)->isUnderWater());

    // Removed after it is read, so that the comparison at the end can only pass if the failing run
    // writes the grid again.
    const Bytes whole = Dir.readBytes("vesk.packed_prims");
    Dir.remove("vesk.packed_prims");
    Dir.write("shapes/tree.shape", "timber");
    Dir.write("design/aside.primitive", "<?xml version='1.0'?><OTHER/>");
    // The third point has no Y.
    Dir.write("design/typo.primitive", R"(<PRIMITIVES VERSION="1"><ROOT_PRIMITIVE><ALIAS LAST_GENERATED="0"/>
        <CHILD TYPE="CPrimZone"><PT X="0" Y="-10" Z="0"/><PT X="10" Y="-10" Z="0"/><PT X="10" Z="0"/>
        <PROPERTY TYPE="string"><NAME>class</NAME><STRING>vesk_exclude</STRING></PROPERTY></CHILD>
        </ROOT_PRIMITIVE></PRIMITIVES>)");
    // A pond scaled past the grid's side, or placed at no height, leaves its instance group out, and the run goes on.
    for (const auto &[name, pond] :
         {std::pair("wide", KV3D::CInstanceGroup::CInstance{.ShapeName = "pond", .Scale = {1e4f, 1e4f, 1}}),
          std::pair("high", KV3D::CInstanceGroup::CInstance{.ShapeName = "pond", .Pos = {0, 0, INFINITY}})})
    {
        KV3D::CInstanceGroup group;
        group.build(CVector::Null, {pond}, {}, {});
        writeRecord(Dir.makeDir("land") + "/" + name + ".ig", group);
    }
    // The pond of 40 m by 20 m, scaled by 10000, gives the size in the message.
    expectFailure({"-C"}, {"tree.shape", "aside.primitive', xml parse error", "typo.primitive', xml parse error",
                           "wide.ig: An outline of 400000 m by 200000 m",
                           "high.ig: The water of instance 0 lies at no height"});
    EXPECT_EQ(Dir.readBytes("vesk.packed_prims"), whole) << "a damaged file hides no other";
}

TEST_F(WalkmeshBaker, FailsOnAWaterShapeThatCannotBeRead)
{
    writeWorld(1, 1);
    writeArea("vesk_exclude", 20, -60, 50, -30);
    writePond({});
    // The run that follows must be unprivileged, since root may read a file whatever its
    // permissions.
    std::filesystem::permissions(Dir / "shapes/Pond.shape", std::filesystem::perms::none);
    const CRunResult result = runToolUnprivileged("walkmesh_baker", {"-C", "-g"}, Dir.path());
    EXPECT_TRUE(result.failedCleanly()) << result.Output;
    EXPECT_THAT(result.Output, testing::HasSubstr("Can't load shape shapes/Pond.shape"));
}

TEST_F(WalkmeshBaker, BadConfigurationOrGridStopsTheRunBeforeAnyOutput)
{
    writeWorld(1, 1);
    // Among these are rectangles that run backwards, two outputs that are one file under different
    // spellings, outputs that take the name of a zone's or an instance's file, and a threshold
    // that is not a number.
    for (const char *line :
         {"TessellateLevel = 5;", "TessellateLevel = -1;", "GlobalDR = \"\";", "ZoneUL = \"0_AA\";",
          "ZoneUL = \"1_AB\"; ZoneDR = \"3_AA\";", "RetrieverBank = \"\";", "RetrieverBank = \"world.gr\";",
          "RetrieverBank = \"./world.gr\";", "GlobalRetriever = \"world_0.lr\";", "GlobalRetriever = \"1_AA.lr\";",
          "RetrieverBank = \"./1_AA.lr\";", "ZoneExt = ;", "WaterThreshold = 0.0 / 0.0;",
          "WaterThreshold = -1000000000000000000000000000000000000000.0;"})
    {
        SCOPED_TRACE(line);
        configure(line);
        expectFailure({}, {"Problem in config file : "});
    }

    // No area has been written yet, so the file of primitive classes does not exist.
    configure("CheckPrims = 1;");
    expectFailure({}, {"Can't load plor primitive config file scene_planner_classes.xml"});
    // A typo in a directory's setting would build a grid without its areas or water.
    writeArea("vesk_exclude", 20, -60, 50, -30);
    for (const char *key : {"LevelDesignWorldPath", "IgLandPath", "IgVillagePath"})
    {
        configure(toString("CheckPrims = 1; %s = \"typo\";", key));
        expectFailure({}, {toString("the directory 'typo' of %s", key).c_str()});
    }
    configure("CheckPrims = 1;");
    writeArea("vesk_exclude", 0, -1e9, 1e9, 0);
    expectFailure({}, {"vesk_exclude.primitive"});
    Dir.write("design/deep/vesk_exclude.primitive", "<?xml version='1.0'?><PRIMITIVES");
    expectFailure({}, {"main trapped an exception: "});
    // Has to come after the failing runs above and before the next step, which writes this file
    // itself.
    EXPECT_FALSE(Dir.has("vesk.packed_prims"));

    // A grid that ends after its first four bytes.
    Dir.write("vesk.packed_prims", "KHCV");
    expectFailure({"-c", "1_AA"}, {"main trapped an exception: ", "vesk.packed_prims"});
    EXPECT_THAT(Dir.files("out"), IsEmpty());
}

TEST_F(WalkmeshBaker, NamesEachBadZoneAndGoesOn)
{
    writeWorld(1, 1);
    // The name says 1_AC, but the zone inside still has the identifier of 1_AA.
    Dir.write("zones/1_AC.zonew", Dir.readBytes("zones/1_AA.zonew"));
    Dir.write("zones/3_AA.zonew", "not a zone");
    // The ground of 1_AA under the identifier of 1_AE, four columns further, where the zone starts
    // at x = 640.
    KV3D::CZoneInfo misplaced = describeZone(0, Layout);
    misplaced.ZoneId = 4;
    writeZone(misplaced, Dir / "zones", ".zonew");
    // The sound zone comes last, so its output shows that the run went on past each bad one.
    expectFailure({"-g", "1_AC", "3_AA", "1_AA./../x", "1_AE", "1_AA"},
                  {"Zone 1_AC.zonew ID is wrong. Abort.", "Zone 3_AA failed", "'1_AA./../x' is not the name",
                   "is more than 256 m away"});
    EXPECT_THAT(Dir.files("out"), ElementsAre("1_AA.lr"));

    Dir.write("out/1_AB.lr", "not a retriever");
    expectFailure({"-G"}, {"1_AB.lr"});
    // The world is still written, with the one zone that could be read.
    EXPECT_EQ(CBakedWorld(Dir).World.getInstances().size(), 1u);

    // A zone file that cannot be read is not a zone without one.
    Dir.write("out/1_AB.lr", Dir.readBytes("out/1_AA.lr"));
    std::filesystem::permissions(Dir / "out/1_AB.lr", std::filesystem::perms::none);
    const CRunResult unreadable = runToolUnprivileged("walkmesh_baker", {"-G"}, Dir.path());
    EXPECT_TRUE(unreadable.failedCleanly()) << unreadable.Output;
    EXPECT_THAT(unreadable.Output, testing::HasSubstr("out/1_AB.lr"));
    Dir.remove("out/1_AB.lr");

    configure("GlobalRetriever = \"nowhere/world.gr\";");
    expectFailure({"-G"}, {"nowhere/world.gr"});
    Dir.remove("out");
    expectFailure({"-g", "1_AA"}, {"1_AA.lr"});
    expectFailure({"-G"}, {"in the output directory 'out/'"});
}

TEST_F(WalkmeshBaker, FailsTheZonesOfAZoneFileThatCannotBeRead)
{
    // Not a zone without a file, nor one whose neighbours are baked without it.
    writeWorld(2, 1);
    // 1_AA can be read itself, but must fail too because this neighbour cannot.
    std::filesystem::permissions(Dir / "zones/1_AB.zonew", std::filesystem::perms::none);
    const CRunResult result = runToolUnprivileged("walkmesh_baker", {"-g", "1_AA", "1_AB"}, Dir.path());
    EXPECT_TRUE(result.failedCleanly()) << result.Output;
    EXPECT_THAT(result.Output, testing::HasSubstr("The zone file zones/1_AB.zonew cannot be read"));
    EXPECT_THAT(result.Output, testing::HasSubstr("Zone 1_AA failed"));
    EXPECT_THAT(Dir.files("out"), IsEmpty());
}

TEST_F(WalkmeshBaker, NamesEachZoneWithoutAFileAndCountsThoseBaked)
{
    writeWorld(2, 1);
    const CRunResult result = bake();
    // The rectangle has nine zones and the world two, so seven are to be named.
    for (const char *zone : {"1_AC", "2_AA", "2_AB", "2_AC", "3_AA", "3_AB", "3_AC"})
        EXPECT_THAT(result.Output, testing::HasSubstr(toString("Zone %s has no zone file", zone)));
    EXPECT_FALSE(result.says("Zone 1_AB has no zone file"));
    EXPECT_THAT(result.Output, testing::HasSubstr("2 of 9 zones baked"));

    // Not one zone with a file is a zone path that leads nowhere, not a rectangle with holes: the last world stays.
    const Bytes world = Dir.readBytes("out/world.gr");
    Dir.remove("zones");
    expectFailure({}, {"None of the 9 zones has a zone file", "no world was linked"});
    EXPECT_EQ(Dir.readBytes("out/world.gr"), world);
    // Nor does a world pass of a rectangle in which not one zone has a ".lr" file.
    configure("GlobalUL = \"9_AA\"; GlobalDR = \"9_AB\";");
    expectFailure({"-G"}, {"No zone from 9_AA to 9_AB has a .lr file in the output directory 'out/'"});
    EXPECT_EQ(Dir.readBytes("out/world.gr"), world);
}

TEST_F(WalkmeshBaker, LoadsTheXmlLibraryOnlyToReadPrimitivesAndNoPictureOrFontLibrary)
{
    writeWorld(1, 1);
    writeArea("vesk_exclude", 20, -60, 50, -30);
    // The loader names every library that it looks for, at start or later.
    const auto librariesOf = [&](const std::string &step)
    {
        // With LD_DEBUG=libs the loader writes its searches to the output, which the checks below
        // read.
        const CRunResult result =
            runCommand({"env", "LD_DEBUG=libs", programPath("walkmesh_baker"), step, "1_AA"}, Dir.path());
        EXPECT_EQ(result.Status, 0) << result.Output;
        // Shows that the trace is there; without it the checks for absent libraries would pass on
        // empty output.
        EXPECT_TRUE(result.says("find library=libwyx_3d.so")) << result.Output;
        EXPECT_FALSE(result.says("libpng") || result.says("libjpeg") || result.says("libfreetype")) << step;
        return result;
    };
    // This step comes first: it reads the primitives into the grid, and the next must bake without
    // the XML library.
    EXPECT_TRUE(librariesOf("-C").says("find library=libxml2"));
    EXPECT_FALSE(librariesOf("-P").says("libxml2"));
    EXPECT_EQ(readRetriever("1_AA").getSurfaces().size(), 1u);
}
