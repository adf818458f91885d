/*
 * Runs the baker that turns interior meshes into walkable floors with doors, then loads what it
 * wrote and walks through it. Each test starts from two mesh files and a small flat world saved as
 * Land; bake() writes a configuration, runs the tool on it and either merges the meshes into a
 * saved world or builds one from them alone. load() reads the result into the shared Bank and
 * World, where moves and lookups show how floors, walls and doors connect. Other tests feed in
 * damaged, oversized or badly named meshes and check both the message and what is left on disk.
 */
#include "support/run.h"
#include "support/temp_dir.h"
#include "support/vesk/collision_meshes.h"
#include "support/vesk/worlds.h"
#include "wyx/misc/file/whole_file.h"

#include <gtest/gtest.h>

using namespace KVMISC;
using namespace KVTEST;
using namespace KVVESK;

namespace
{

class InteriorWalkmeshBaker : public testing::Test
{
protected:
    // Land.gr and Land.rbank are the only files in the out folder at the start, which the last
    // test relies on when it counts them.
    InteriorWalkmeshBaker()
    {
        Dir.makeDir("out");
        Dir.write("hall#2.cmb", roomMeshFile({40.5f, -60, 1}));
        Dir.write("inn.cmb", roomMeshFile({100.5f, -30, 1}));

        CFlatWorld land(1, 1);
        writeRecord(Dir / "out/Land.gr", land.World);
        writeRecord(Dir / "out/Land.rbank", land.Bank);
    }

    /// An empty `input` starts from an empty world.
    CRunResult bake(const std::string &meshes, const std::string &input = "Land", const std::string &output = "Town")
    {
        // Meshes is pasted in as it stands, so callers pass the quotes and commas themselves. With
        // an empty input Merge is 0 and the result goes under the prefix "alone"; otherwise it
        // goes under the merge output prefix, "Town" by default.
        Dir.write("interior_walkmesh_baker.cfg",
                  "Merge = " + std::to_string(!input.empty()) + "; AddToRetriever = 1; MergePath = \"out/\";\n" +
                      "MergeInputPrefix = \"" + input + "\"; MergeOutputPrefix = \"" + output + "\";\n" +
                      "MeshPath = \"./\"; OutputPath = \"out/\"; OutputPrefix = \"alone\"; Meshes = {" + meshes +
                      "};\n");
        return runTool("interior_walkmesh_baker", {}, Dir.path());
    }

    // Replaces whatever Bank and World held, so a test can load again after each run. The bank is
    // read first because the world refers to its retrievers.
    void load(const std::string &prefix)
    {
        Bank.loadWhole(Dir / ("out/" + prefix));
        readRecord(Dir / ("out/" + prefix + ".gr"), World);
    }

    // Tries one level move by x and y. A move stopped by a wall gives back the starting position,
    // which is how the tests recognise a wall.
    CInstancePosition move(const CInstancePosition &from, float x, float y)
    {
        return World.doMove(from, {x, y, 0}, 1, World.getScratch(), true);
    }

    CTempDir Dir;
    // Must stay ahead of World, which takes its address; members are destroyed in reverse order,
    // so World also goes first.
    CRetrieverBank Bank;
    CGlobalRetriever World{&Bank};
};

TEST_F(InteriorWalkmeshBaker, BuildsFloorsAndADoorWhereverTheMeshStands)
{
    const CRunResult result = bake(R"("hall#2")", "");
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_TRUE(result.says("Material 5 used"));
    EXPECT_TRUE(result.says("translation_0 = CVector(-44.0f, 58.0f, 0.0f);"));
    EXPECT_EQ(Dir.readBytes("out/alone.rbank"), CBytes().u8(1, 0).u32(1).bytes());

    load("alone");
    const CLocalRetriever &room = Bank.getRetriever(0);
    // The identifier is the mesh name up to the "#", whereas the retriever's file keeps the full
    // name, hall#2.lr.
    EXPECT_EQ(room.getIdentifier(), "hall");
    ASSERT_EQ(room.getSurfaces().size(), 2u);
    for (const uint32 id : {0, 1})
    {
        EXPECT_EQ(room.getSurface(id).Material, id ? 5 : 3);
        // The floors are stored relative to a centre in whole metres. A floor centred at x = 42.5
        // in the mesh lies at -1.5 after the translation by -44, and one at 46.5 lies at 2.5.
        EXPECT_NEAR(room.getSurface(id).Center.x, id ? 2.5 : -1.5, 1e-5);
        ASSERT_EQ(room.getSurface(id).Loops.size(), 1u);
        EXPECT_EQ(room.getSurface(id).Loops[0].Length, 16);
    }
    ASSERT_EQ(room.getBorderChains().size(), 1u);
    EXPECT_EQ(room.getOuterEdgeMesh().getLinks(), std::vector({COuterEdgeLink{0, room.getBorderChain(0), 0}}));

    const CInstancePosition inside = World.retrievePosition(CVector(41.5f, -58, 0));
    EXPECT_EQ(move(inside, -3, 0), inside) << "a door that leads nowhere is a wall";

    const Bytes first = Dir.readBytes("out/hall#2.lr");
    // The mesh moves by 1007 m in x and 73 m in y, both whole, so the half metre in its position
    // stays in the local coordinates and the file must come out the same byte for byte.
    Dir.write("hall#2.cmb", roomMeshFile({1047.5f, 13, 1}));
    ASSERT_EQ(bake(R"("hall#2")", "").Status, 0);
    EXPECT_EQ(Dir.readBytes("out/hall#2.lr"), first);
}

TEST_F(InteriorWalkmeshBaker, MergesABuildingThatIsEnteredOnlyByItsDoor)
{
    const CRunResult result = bake(R"("hall#2")");
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_FALSE(result.says("WRN")) << result.Output;
    load("Town");
    // Instance 0 is the land and instance 1 the building, whose only door must lead to the land's
    // surface.
    EXPECT_EQ(World.getInstance(1).getBorderLink(0), (CBorderLink{.Instance = 0, .Surface = 0}));

    const CInstancePosition outside = World.retrievePosition(CVector(38, -58, 1));
    // Goes from x = 38 to 46.5, through the door at 40.5 and over the border between the two
    // floors at 44.5, and so ends on the second floor surface of instance 1.
    const CInstancePosition inside = move(outside, 8.5f, 0.5f);
    EXPECT_EQ(inside.getSurfaceRef(), (CSurfaceRef{1, 1}));
    EXPECT_NEAR(World.getSurfaceHeight(inside), 1.5, 1e-4);
    EXPECT_EQ(World.retrievePosition(World.getGlobalPosition(inside)).getSurfaceRef(), inside.getSurfaceRef());
    EXPECT_EQ(move(inside, -8.5f, -0.5f), outside);

    // Going back by 8 m crosses the same two borders, one contact each, and the last contact must
    // name the land outside.
    const auto *contacts = World.testRoundMove(inside, {-8, 0, 0}, 0.5f, World.getScratch());
    ASSERT_EQ(contacts->size(), 2u);
    EXPECT_EQ(contacts->back().Surface, outside.getSurfaceRef());

    EXPECT_EQ(move(inside, 0, 5), inside);
    // Starts on the land south of the building, which begins at y = -60. The move would end at
    // -58, indoors, but there is no door on this side.
    const CInstancePosition behind = World.retrievePosition(CVector(45, -63, 1));
    EXPECT_EQ(move(behind, 0, 5), behind);

    sint32 outcome = 0;
    // Land and building lie one above the other at this point. Floor 0 is the land and floor 1 the
    // building; floor 2 does not exist, so both the instance and the outcome become -1.
    for (const uint32 floor : {0, 1, 2})
        EXPECT_EQ(World.retrievePosition(CDoubleVector(46, -58, 0), floor, outcome).InstanceId, floor < 2 ? floor : -1);
    EXPECT_EQ(outcome, -1);
}

TEST_F(InteriorWalkmeshBaker, JoinsADoorThatRunsThroughTheStartOfATriangleLoop)
{
    // One triangle whose south and long sides make one door, turning at the corner where its outline starts.
    CBytes mesh = CBytes().u32(3).f32(100, -60, 1, 104, -60, 1, 100, -56, 1).u32(2);
    // Writes the same triangle twice, once as floor group 0 and once with the group value that
    // marks the outside, so the floor and the building's outline coincide.
    for (const uint32 group : {0u, 0xFFFFFFFFu})
        mesh.u32(0, 1, 2).u8(0, 1, 0).u32(group, 3);
    Dir.write("inn.cmb", mesh);

    const CRunResult result = bake(R"("inn")", "");
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_FALSE(result.says("couldn't find any link")) << result.Output;
    load("alone");
    const CLocalRetriever &room = Bank.getRetriever(0);
    // Two chains here would mean that the door had been cut at the corner where the outline
    // starts.
    ASSERT_EQ(room.getBorderChains().size(), 1u);
    EXPECT_EQ(room.getOuterEdgeMesh().getLinks(), std::vector({COuterEdgeLink{0, room.getBorderChain(0), 0}}));
}

TEST_F(InteriorWalkmeshBaker, RetrievesTheFloorNearestInHeightAboveTheLand)
{
    // Raises the room 20 m above its usual place, so that the height given decides between two
    // floors at the same x and y.
    Dir.write("hall#2.cmb", roomMeshFile({40.5f, -60, 21}));
    ASSERT_EQ(bake(R"("hall#2")").Status, 0);
    load("Town");
    EXPECT_EQ(World.retrievePosition(CVector(42, -58, 21)).InstanceId, 1);
    EXPECT_EQ(World.retrievePosition(CVector(42, -58, 1)).InstanceId, 0);
}

TEST_F(InteriorWalkmeshBaker, MergesIntoItsOwnOutputOnlyWhenThatIsWhole)
{
    ASSERT_EQ(bake(R"("hall#2")").Status, 0);
    ASSERT_EQ(bake(R"("inn")", "Town", "City").Status, 0);
    // A retriever's number is its place in the bank: the land and hall keep 0 and 1 from Town,
    // byte for byte, and inn is added as 2.
    EXPECT_EQ(Dir.readBytes("out/City_0.lr"), Dir.readBytes("out/Town_0.lr"));
    EXPECT_EQ(Dir.readBytes("out/City_1.lr"), Dir.readBytes("out/hall#2.lr"));
    EXPECT_EQ(Dir.readBytes("out/City_2.lr"), Dir.readBytes("out/inn.lr"));

    // With one retriever of the input bank gone, the run must fail before it writes either file of
    // the new world.
    Dir.remove("out/Town_1.lr");
    const CRunResult result = bake(R"("inn")", "Town", "Ruin");
    EXPECT_TRUE(result.failedCleanly() && result.says("Town_1.lr")) << result.Output;
    EXPECT_FALSE(Dir.has("out/Ruin.rbank") || Dir.has("out/Ruin.gr"));
}

TEST_F(InteriorWalkmeshBaker, KeepsTheRetrieversOfTheBankItMerges)
{
    ASSERT_EQ(bake(R"("hall#2")").Status, 0);
    const Bytes land = Dir.readBytes("out/Town_0.lr");
    // The bank's files are found ignoring case, so a retriever named in another case would be read in their place.
    for (const auto &[mesh, input] : {std::pair{"Town_0", "Town"}, {"town_0", "town"}, {"TOWN_0", "Town"}})
    {
        Dir.write(std::string(mesh) + ".cmb", roomMeshFile({100.5f, -30, 1}));
        const CRunResult result = bake("\"" + std::string(mesh) + "\", \"inn\"", input, "City");
        EXPECT_TRUE(result.failedCleanly() && result.says("can compute lr '" + std::string(mesh) + ".lr'"))
            << result.Output;
        EXPECT_EQ(Dir.readBytes("out/City_0.lr"), land) << mesh;
        load("City");
        // The land, hall and inn: the refused mesh takes no place in the bank, and inn after it is
        // still baked.
        EXPECT_EQ(Bank.getRetrieverCount(), 3u) << mesh;
    }
    EXPECT_EQ(Dir.readBytes("out/Town_0.lr"), land);
}

TEST_F(InteriorWalkmeshBaker, RefusesAMeshNamedAsARetrieverFileOfTheBankItWrites)
{
    // Each mesh comes just before inn in the bank, whose file for inn takes the mesh's name in one case or another.
    for (const auto &[mesh, input] : {std::pair{"alone_1", ""}, {"ALONE_1", ""}, {"town_2", "Land"}})
    {
        // Without an input world the mesh would be retriever 0 and inn 1, hence the clash with
        // alone_1. After Land's single retriever they would be 1 and 2, hence town_2, which
        // differs from the prefix Town only in case.
        Dir.write(std::string(mesh) + ".cmb", roomMeshFile({40.5f, -60, 1}));
        const CRunResult result = bake("\"" + std::string(mesh) + "\", \"inn\"", input);
        EXPECT_TRUE(result.failedCleanly() && result.says("can compute lr '" + std::string(mesh) + ".lr'"))
            << result.Output;
        EXPECT_FALSE(Dir.has("out/" + std::string(mesh) + ".lr")) << mesh;
    }
}

TEST_F(InteriorWalkmeshBaker, LeavesOutABadMeshAndItsEarlierRetriever)
{
    // Leaves a good inn.lr from an earlier run, which must not be merged in place of the bad mesh
    // that follows.
    ASSERT_EQ(bake(R"("inn")").Status, 0);
    // The count is only what the file claims; the caller adds the faces, each of three vertex
    // numbers and 11 more bytes.
    const auto triangle = [](uint32 count) { return CBytes().u32(3).f32(0, 0, 0, 1, 0, 0, 0, 1, 0).u32(count); };
    // The faces 1 and 2 both run back along the edge of face 0 from vertex 0 to vertex 1.
    CBytes sharedEdge = CBytes().u32(5).f32(0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 1, -1, 0).u32(3).u32(0, 1, 2).fill(11);
    for (const uint32 corner : {3u, 4u})
        sharedEdge.u32(1, 0, corner).fill(11);
    // In turn: the same face twice, which claims each edge twice in one direction; an edge with
    // two faces on its other side; vertex number 3 where only 0 to 2 exist; and a file that ends
    // in the middle of a face.
    const struct
    {
        Bytes Mesh;
        const char *Message;
    } cases[] = {{triangle(2).u32(0, 1, 2).fill(11).u32(0, 1, 2).fill(11), "[left face already found]"},
                 {sharedEdge, "[right face already found]"},
                 {triangle(1).u32(0, 1, 3).fill(11), "no such vertex"},
                 {triangle(1).u32(0, 1), "inn.cmb"}};
    for (const auto &[mesh, message] : cases)
    {
        Dir.write("inn.cmb", mesh);
        const CRunResult result = bake(R"("inn", "hall#2")");
        EXPECT_TRUE(result.failedCleanly() && result.says(message) && result.says("can compute lr 'inn.lr'"))
            << result.Output;
        load("Town");
        // The land and hall: one bad mesh makes the run fail but does not keep the next one out.
        EXPECT_EQ(Bank.getRetrieverCount(), 2u);
        EXPECT_EQ(World.findRetriever("hall"), 1);
    }
}

TEST_F(InteriorWalkmeshBaker, CallsAFlippedFaceExteriorOnlyOutside)
{
    // Three lone triangles turning clockwise, in the floor groups 0 and 2 and outside.
    CBytes mesh = CBytes().u32(9);
    for (const float x : {0, 2, 4})
        mesh.f32(x, 0, 0, x, 1, 0, x + 1, 0, 0);
    mesh.u32(3);
    // Twice the face number gives the floor groups 0 and 2 and leaves 1 unused. The expected kind
    // follows the group alone, as all three triangles turn the same way.
    for (const uint32 face : {0u, 1u, 2u})
        mesh.u32(3 * face, 3 * face + 1, 3 * face + 2).u8(1, 1, 1).u32(face == 2 ? 0xFFFFFFFFu : 2 * face, 0);
    Dir.write("inn.cmb", mesh);

    const CRunResult result = bake(R"("inn")");
    for (const auto &[face, kind] : {std::pair{0, "interior"}, {1, "interior"}, {2, "exterior"}})
        EXPECT_TRUE(result.says("Face " + std::to_string(face) + " in cmb (" + kind +
                                ") has negative normal! -- face is flipped"))
            << result.Output;
}

TEST_F(InteriorWalkmeshBaker, LeavesNoTraceInTheWorldOfABuildingTooLargeToPlace)
{
    // A triangle with sides of 9000 m along both axes, given once as floor and once as outside.
    CBytes mesh = CBytes().u32(3).f32(0, 0, 0, 9000, 0, 0, 0, 9000, 0).u32(2);
    for (const uint32 group : {0u, 0xFFFFFFFFu})
        mesh.u32(0, 1, 2).fill(3).u32(group, 0);
    Dir.write("inn.cmb", mesh);

    const CRunResult result = bake(R"("inn")");
    EXPECT_TRUE(result.failedCleanly() && result.says("The floors reach 256 m") && result.says("can't merge lr"))
        << result.Output;
    // The failure comes when the building is placed, not when its mesh is read, so world and bank
    // must both be left holding just the land.
    EXPECT_EQ(Dir.readBytes("out/Town.gr"), Dir.readBytes("out/Land.gr"));
    load("Town");
    EXPECT_EQ(Bank.getRetrieverCount(), 1u) << "the bank keeps a retriever that no instance uses";
}

TEST_F(InteriorWalkmeshBaker, RefusesAFootprintThatARetrieverFileCannotHold)
{
    // Once centred on whole metres the first reaches past a million metres; the second has 4 outer edges a face.
    const auto footprint = [](uint32 faces, float width)
    {
        CBytes mesh = CBytes().u32(3 * faces);
        for (uint32 face = 0; face < faces; ++face)
            mesh.f32(-1e6f, 3.0f * face, 0, -1e6f + width, 3.0f * face, 0, -1e6f, 3.0f * face + 1, 0);
        mesh.u32(faces);
        for (uint32 face = 0; face < faces; ++face)
            mesh.u32(3 * face, 3 * face + 1, 3 * face + 2).u8(1, 1, 1).u32(0xFFFFFFFFu, 0);
        return mesh;
    };
    // The first triangle runs in x from -1000000 to 999999.5, within a million metres as written;
    // a shift of one metre in centring takes its far end to 1000000.5. In the second, 16385 faces
    // with 4 outer edges each make the 65540 that the message quotes.
    const struct
    {
        Bytes Mesh;
        const char *Message;
    } cases[] = {{footprint(1, 2e6f - 0.5f), "reaches beyond 1e+06 m"}, {footprint(16385, 1), "65540 outer edges"}};
    for (const auto &[mesh, message] : cases)
    {
        Dir.write("inn.cmb", mesh);
        const CRunResult result = bake(R"("inn", "hall#2")");
        EXPECT_TRUE(result.failedCleanly() && result.says(message) && result.says("can compute lr 'inn.lr'"))
            << result.Output;
        EXPECT_FALSE(Dir.has("out/inn.lr")) << message;
        load("Town");
        EXPECT_EQ(Bank.getRetrieverCount(), 2u) << message;
    }
}

TEST_F(InteriorWalkmeshBaker, WritesNothingWhenAKeyIsMissing)
{
    // Leaves out most keys that bake() writes, among them the list of meshes. The output folder
    // may then hold only the two files of Land.
    Dir.write("interior_walkmesh_baker.cfg", "Merge = 0; OutputPath = \"out/\";");
    const CRunResult result = runTool("interior_walkmesh_baker", {}, Dir.path());
    EXPECT_TRUE(result.failedCleanly() && result.says("Problem in config file : ")) << result.Output;
    EXPECT_EQ(Dir.files("out").size(), 2u);
}

} // namespace
