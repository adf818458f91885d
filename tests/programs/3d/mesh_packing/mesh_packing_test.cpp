/*
 * Tests two tools that gather small textures into larger ones and move the texture coordinates of
 * shapes to match, and the search for a free place in a light map. The fixtures write noise
 * pictures and shapes to a temporary directory, run a tool there and load the results back. Most
 * layout checks compare the colour under each vertex before and after, so they hold wherever a
 * picture lands. Failure tests compare snapshots of the directory or look for outputs that should
 * not exist.
 */
#include "3d/lumel_compactor/placement.h"
#include "support/3d/meshes.h"
#include "support/pictures.h"
#include "support/records.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/mrm/mesh_mrm.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/3d/texture/texture_multi_file.h"
#include "wyx/misc/math/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace KV3D;
using namespace KVTEST;
using KVMISC::CBitmap;

namespace
{

using Names = std::vector<std::string>;

/// Its first coordinates stay inside the texture, and off the edges of texels.
CMeshBuildData describePatch(uint32 cells = 1)
{
    // A coordinate of 0 becomes 0.031 and one of 1 becomes 0.921. On a picture 16 texels wide
    // these are 0.496 and 14.736, which fall in texels 0 and 14, clear of any rounding.
    CMeshBuildData grid = describeGrid(cells, cells);
    for (CMesh::CFace &face : grid.Faces)
    {
        for (CMesh::CCorner &corner : face.Corner)
            corner.Uvws[0] = corner.Uvws[0] * 0.89f + CVector(0.031f, 0.031f, 0);
    }
    return grid;
}

// Gives one colour per vertex, in buffer order, so two results compare equal only if each vertex
// kept its colour. Coordinates are cut down to whole texels without wrapping or clamping, so they
// must lie from 0 up to but not including 1.
Colors sample(const CVertexBuffer &buffer, uint32 set, const CBitmap &picture, uint32 firstVertex = 0)
{
    const CVertexBufferRead vertices(buffer);
    Colors colors;
    for (uint32 vertex = firstVertex; vertex < buffer.getNumVertices(); ++vertex)
    {
        const CUV uv = *vertices.getTexCoordPointer(vertex, set);
        colors.push_back(
            picture.getPixelColor(sint32(uv.u * float(picture.getWidth())), sint32(uv.v * float(picture.getHeight()))));
    }
    return colors;
}

class MeshPrograms : public testing::Test
{
protected:
    MeshPrograms() { register3dSerialClasses(); }

    void save(const std::string &name, const IShape &shape) const
    {
        // The stream takes a pointer to a shape that is not const, although it is only used for
        // writing here.
        Dir.write(name, storedBytes(CShapeStream(const_cast<IShape *>(&shape))));
    }

    template <class TShape>
    std::unique_ptr<TShape> load(const std::string &name) const
    {
        // The cast to a reference throws when the file holds another class of shape, so a test
        // stops there instead of going on with a null pointer.
        return std::unique_ptr<TShape>(&dynamic_cast<TShape &>(*readShapeFile(Dir / name).release()));
    }

    CBitmap picture(const std::string &name) const { return loadPicture(Dir.readBytes(name)); }

    // Maps each file name to its content, so comparing two snapshots finds files that were added,
    // removed, renamed or changed. Logs are left out because a run may write them even when it
    // refuses its input.
    std::map<std::string, Bytes> snapshot() const
    {
        std::map<std::string, Bytes> files;
        for (const std::string &name : Dir.files())
        {
            if (!name.ends_with(".log"))
                files[name] = Dir.readBytes(name);
        }
        return files;
    }

    CTempDir Dir;
};

class RoughModelPacker : public MeshPrograms
{
protected:
    // Builds the input that the tests share: oak and mill have a coarse mesh, crate is not a
    // multilod at all. File names differ in letter case from the names in the materials, so the
    // tool has to find them regardless of it.
    RoughModelPacker()
    {
        Dir.write("maps/Summer.TGA", tgaFileOf(noisePicture(16, 8, 1)));
        Dir.write("maps/winter.tga", tgaFileOf(noisePicture(16, 8, 2)));
        Dir.write("maps/stone.tga", tgaFileOf(noisePicture(8, 8, 3)));
        // One texture with two file names, one for each of the two output textures that pack()
        // asks for by default.
        auto *seasons = new CTextureMultiFile(2);
        seasons->setFileName(0, "summer.tga");
        seasons->setFileName(1, "winter.tga");
        CMaterial leaves;
        leaves.setTexture(0, seasons);

        CMeshBuildData twoPasses = describePatch();
        // The two faces use two materials that name the same picture in different case. The used
        // area expected in the first test counts that picture once.
        twoPasses.Faces[1].MaterialId = 1;
        constexpr uint32 coarse = CMeshMultiLod::CMeshSlot::CoarseMesh;
        save("shapes/oak.shape", *makeMultiLod({{describeBox(), 10}, {describePatch(2), 50, coarse}}, {leaves}));
        save("shapes/mill.shape",
             *makeMultiLod({{twoPasses, 50, coarse}}, {makeMaterial("stone.tga"), makeMaterial("STONE.tga")}));
        save("shapes/crate.shape", *makeMesh(describeBox()));
    }

    // The meshes are a flat list of names in pairs, input then output. The factor and the outputs
    // are pasted into the config as text, so a test can pass values that the tool has to refuse.
    CRunResult pack(const std::string &meshes, const std::string &factor = "4",
                    const std::string &outputs = R"("s.tga", "w.tga")") const
    {
        Dir.write("pack.cfg", "output_textures = {" + outputs + "};\ntexture_mul_size = " + factor +
                                  ";\nsearch_path = {\"shapes\", \"maps\"};\nlist_mesh = {" + meshes + "};\n");
        return runTool("rough_model_packer", {"pack.cfg"}, Dir.path());
    }
};

class LumelCompactor : public MeshPrograms
{
protected:
    /// Only the columns from `usedFrom` on are in use.
    void addLayer(const std::string &name, uint32 side, uint32 usedFrom)
    {
        // Each layer gets its own seed, so a vertex that ends up on the wrong picture shows as a
        // wrong colour.
        CBitmap layer = noisePicture(side, side, ++_Seed);
        // Alpha marks use. With a side of 32 and usedFrom 16, columns 16 to 31 are taken and 0 to
        // 15 are free; with usedFrom 0 the whole picture is taken.
        for (uint32 pixel = 0; pixel < side * side; ++pixel)
            layer.getColors()[pixel].A = pixel % side >= usedFrom ? 255 : 0;
        Dir.write("maps/" + name, tgaFileOf(layer));
    }

    static CMeshBuildData describeLitPatch(uint32 cells = 1)
    {
        // The light map coordinates go in a set of their own, which the tests sample as set 1.
        CMeshBuildData patch = describePatch(cells);
        addLightMapCoordinates(patch);
        return patch;
    }

    CRunResult compact(const Names &arguments = {"maps", "shapes"}) const
    {
        // Some tests save no shape, and the tool refuses a directory that does not exist.
        Dir.makeDir("shapes");
        return runTool("lumel_compactor", arguments, Dir.path());
    }

private:
    uint32 _Seed = 0;
};

} // namespace

TEST_F(RoughModelPacker, KeepsEveryVertexOnItsTexel)
{
    save("shapes/pine.shape", *makeMultiLod({{describeBox(), 10}}));
    // The last name has no partner to form a pair, and the run must still succeed.
    const CRunResult run = pack(
        R"("oak.shape", "oak.out", "crate.shape", "crate.out", "pine.shape", "pine.out", "mill.shape", "mill.out", "odd")");
    ASSERT_EQ(run.Status, 0) << run.Output;
    EXPECT_TRUE(run.says("ERROR This mesh is not a multilod ! crate.shape...")) << run.Output;
    EXPECT_TRUE(run.says("ERROR this shape has no coarse mesh. pine.shape")) << run.Output;
    // (18 x 10 + 10 x 10) x 4 needs 2048 texels.
    EXPECT_TRUE(run.says("Coarse meshes computed: 2\nTexture size: 32x64\nArea of the texture used: 13.671875%"));
    EXPECT_FALSE(Dir.has("crate.out") || Dir.has("pine.out"));
    EXPECT_EQ(picture("s.tga").getPixelColor(0, 0), picture("maps/Summer.TGA").getPixelColor(0, 0));
    // Each picture has a border of one texel that repeats its edge. The first takes columns 0 to
    // 17, so the stone picture starts with its border at 18, fills 19 to 26 and ends with its
    // border at 27. Its lower right border texel is (27, 9), a copy of (7, 7).
    EXPECT_EQ(picture("s.tga").getPixelColor(27, 9), picture("maps/stone.tga").getPixelColor(7, 7));

    // The stone texture has a single file, yet it belongs in both outputs: the corner check above
    // finds it in s.tga, the last row here in w.tga.
    for (const auto &[shape, source, packed] : {std::array<std::string, 3>{"oak", "Summer.TGA", "s.tga"},
                                                {"oak", "winter.tga", "w.tga"},
                                                {"mill", "stone.tga", "w.tga"}})
    {
        const auto before = load<CMeshMultiLod>("shapes/" + shape + ".shape");
        const auto after = load<CMeshMultiLod>(shape + ".out");
        const CVertexBuffer &original = before->getSlots().back().getCoarseGeom().getVertexBuffer();
        CVertexBuffer &moved = after->getSlots().back().getCoarseGeom().getVertexBuffer();
        EXPECT_EQ(sample(moved, 0, picture(packed)), sample(original, 0, picture("maps/" + source))) << source;
        // With the original vertices put back, the stored bytes must match, so a change to any
        // other stored part of the shape would show.
        moved = original;
        EXPECT_EQ(storedBytes(*after), storedBytes(*before)) << "more than the vertices changed";
    }
}

TEST_F(RoughModelPacker, RewritesTheShapeThatWasReadWhateverItsSpelling)
{
    const Bytes before = Dir.readBytes("shapes/oak.shape");
    // Input and output name one file in two spellings, neither of them the one on disk. The run
    // has to rewrite that file rather than add a second beside it.
    const CRunResult run = pack(R"("OAK.shape", "shapes/Oak.SHAPE")");
    ASSERT_EQ(run.Status, 0) << run.Output;
    EXPECT_EQ(Dir.files("shapes"), (std::vector<std::string>{"crate.shape", "mill.shape", "oak.shape"}));
    EXPECT_NE(Dir.readBytes("shapes/oak.shape"), before);
}

TEST_F(RoughModelPacker, KeepsOutputsApartThatDifferOnlyInLetterCase)
{
    // Left by runs that wrote one of each pair: neither may take it for its own, or the other would replace it.
    Dir.write("twin.OUT", "stale");
    Dir.write("SET.tga", "stale");
    const CRunResult run = pack(R"("oak.shape", "Twin.out", "mill.shape", "twin.out")", "4", R"("Set.tga", "set.tga")");
    ASSERT_EQ(run.Status, 0) << run.Output;
    ASSERT_TRUE(Dir.has("Twin.out") && Dir.has("twin.out") && Dir.has("Set.tga") && Dir.has("set.tga"));
    // The oak has two slots and the mill one, so equal counts would mean that one shape had
    // replaced the other.
    EXPECT_NE(load<CMeshMultiLod>("Twin.out")->getSlots().size(), load<CMeshMultiLod>("twin.out")->getSlots().size());
    EXPECT_NE(Dir.readBytes("Set.tga"), Dir.readBytes("set.tga"));
}

TEST_F(RoughModelPacker, FailsLoudly)
{
    const std::string oak = R"("oak.shape", "oak.out")";
    Dir.write("shapes/bad.shape", "SHAP");
    // The whole list is built before the loop body starts, from left to right. The nine runs share
    // one directory, and each pack() writes its own config just before it runs.
    for (const auto &[run, message] :
         {std::pair{pack(oak, "1"), "ERROR global texture too small"},
          {pack(oak + R"(, "lost.shape", "lost.out")"), "lost.shape"},
          {pack(oak + R"(, "bad.shape", "bad.out")"), "bad.shape"},
          {pack(oak, "1000000000.0"), "too many"},
          {pack(oak, "4", ""), "ERROR"},
          {pack(R"("crate.shape", "crate.out")"), "WARNING no coarse mesh to compute, abort."},
          {pack(""), "WARNING no coarse mesh to compute, abort."},
          {runTool("rough_model_packer", {}, Dir.path()), "rough_model_packer [config_file.cfg]"},
          {runTool("rough_model_packer", {"pack.cfg", "pack.cfg"}, Dir.path()),
           "rough_model_packer [config_file.cfg]"}})
    {
        EXPECT_TRUE(run.failedCleanly() && run.says(message)) << message << ": " << run.Output;
    }
    // A valid oak is listed first in several of these runs, so this also shows that no output is
    // written before the rest of the input has been accepted.
    EXPECT_FALSE(Dir.has("oak.out") || Dir.has("s.tga"));

    const CRunResult run = pack(R"("oak.shape", "no/such/oak.out")");
    EXPECT_TRUE(run.failedCleanly() && run.says("ERROR can't write file no/such/oak.out")) << run.Output;
}

TEST(LightmapPlacement, FindsThePlaceThatTryingEachWouldFind)
{
    KVMISC::CRandom random(5);
    // About one pixel in `rarity` gets an alpha of 1 and counts as used; the others get 0. The
    // seed is fixed, so a failing trial number can be run again with the same pictures.
    const auto speckle = [&](uint32 width, uint32 height, sint32 rarity) {
        return paintPicture(width, height, [&](uint32, uint32) { return CRGBA(1, 1, 1, random.next() % rarity == 0); });
    };

    for (int trial = 0; trial < 30; ++trial)
    {
        // The widths are above 64 and no multiple of it, so a mask packed into machine words has
        // rows that end in the middle of one.
        const CBitmap source = speckle(70, 3, 9);
        const CBitmap dest = speckle(140, 5, 4);
        std::optional<CPlace> expected;
        // Places are tried row by row, so the first that works is the topmost and, within its row,
        // the leftmost. Place 145 is column 5 of row 1. Places where the source would stick out
        // are tried too and have to be refused.
        for (uint32 place = 0; place < dest.getSize() && !expected; ++place)
        {
            // A successful try draws into the picture it is given, so each one works on a fresh
            // copy and leaves dest as it was for the comparison.
            if (CBitmap copy = dest; putLightmapIn(source, copy, {place % 140, place / 140}))
                expected = CPlace{place % 140, place / 140};
        }
        // When no place works, expected stays empty and the search must come back empty as well.
        EXPECT_EQ(findFreePlace(CUsageMask(source), CUsageMask(dest)), expected) << trial;
    }
}

TEST_F(LumelCompactor, KeepsEveryVertexOfEveryLevelOnItsLumel)
{
    // The free left half of the hall is 16 x 32, exactly enough for the two full 16 x 16 light
    // maps on top of each other. The door goes to (0,0) and the rug to (0,16).
    addLayer("Hall_0.TGA", 32, 16);
    addLayer("hall_1.tga", 32, 16);
    for (const char *name : {"door_0.tga", "DOOR_1.tga", "rug_0.tga", "rug_1.tga"})
        addLayer(name, 16, 0);
    save("shapes/door.shape", *makeMesh(describeLitPatch(), {makeLightMapMaterial({"Door_0.tga", "door_1.tga"})}));
    CMeshBase::CMeshBaseBuildData base;
    base.Materials = {makeLightMapMaterial({"rug_0.tga", "rug_1.tga"})};
    CMeshMRM rug;
    rug.build(base, describeLitPatch(8));
    save("shapes/rug.SHAPE", rug);

    // Sampling starts behind as many vertices as the level with the most geomorphs has. With
    // levels of 0, 3 and 5 geomorphs it starts at vertex 5.
    uint32 firstWedge = 0;
    for (const CMRMLod &lod : rug.getMeshGeom().getLods())
        firstWedge = std::max(firstWedge, uint32(lod.Geomorphs.size()));
    // Both samples are taken before the run, which deletes the merged pictures and rewrites the
    // shapes. The rug is checked on layer 1 and the door on layer 0, so both layers are covered.
    const Colors rugLumels = sample(rug.getMeshGeom().getVertexBuffer(), 1, picture("maps/rug_1.tga"), firstWedge);
    const Colors doorLumels =
        sample(load<CMesh>("shapes/door.shape")->getVertexBuffer(), 1, picture("maps/door_0.tga"));

    const CRunResult run = compact();
    ASSERT_EQ(run.Status, 0) << run.Output;
    EXPECT_EQ(Dir.files("maps"), (Names{"Hall_0.TGA", "hall_1.tga"}));
    EXPECT_EQ(Dir.files("shapes"), (Names{"door.shape", "rug.SHAPE"}));
    EXPECT_TRUE(run.says("INFO : Transfering rug_0.tga (tag = -1) in hall_0.tga (tag = -1) at (0,16)\n")) << run.Output;

    const auto door = load<CMesh>("shapes/door.shape");
    EXPECT_EQ(door->getMaterial(0).getLightMap(1)->getShareName(), "hall_1.tga");
    EXPECT_EQ(sample(door->getVertexBuffer(), 1, picture("maps/Hall_0.TGA")), doorLumels);
    EXPECT_EQ(sample(load<CMeshMRM>("shapes/rug.SHAPE")->getMeshGeom().getVertexBuffer(), 1, picture("maps/hall_1.tga"),
                     firstWedge),
              rugLumels);

    // With everything merged, a second run has nothing left to move and must leave each file as it
    // is, byte for byte.
    const auto settled = snapshot();
    EXPECT_EQ(compact().Status, 0);
    EXPECT_EQ(snapshot(), settled);
}

TEST_F(LumelCompactor, KeepsTagsDepthsAndLayerCountsApart)
{
    // Six of the eight columns are free, but two such pictures cannot share one, since both use
    // the last two columns. Only something smaller can move in.
    for (const char *name : {"ab1_0.tga", "ab2_0.tga", "abc_0.tga", "grey1_0.tga", "grey2_0.tga", "other_0.tga",
                             "two_0.tga", "two_1.tga", "uneven_0.tga"})
        addLayer(name, 8, 6);
    addLayer("uneven_1.tga", 4, 3);
    // abc_0.tga begins with both tags, and the longer one has to win. That keeps it apart from
    // ab1_0.tga and ab2_0.tga.
    Dir.write("tags/ab.tag", "");
    Dir.write("tags/ABC.x.tag", "");
    // Of two equally long tags, the first listed wins.
    Dir.write("tags/abc.y.tag", "");
    for (const std::string name : {"grey1", "Grey2"})
    {
        const CMaterial material = makeLightMapMaterial({name + "_0.tga"});
        // This makes the light map an 8-bit one. It has to be set before the shape is saved,
        // because the tool learns of it from the shape.
        material.getLightMap(0)->setUploadFormat(ITexture::Luminance);
        save("shapes/" + name + ".shape", *makeMesh(describeLitPatch(), {material}));
    }
    // These replace the pictures just written under the same names with full ones of 4 x 4, which
    // fit in the free columns. They are the two expected to move, each into a light map of its own
    // tag and depth.
    for (const char *name : {"ab2_0.tga", "grey2_0.tga"})
        addLayer(name, 4, 0);

    const CRunResult run = compact({"maps", "shapes", "tags", "list.txt"});
    ASSERT_EQ(run.Status, 0) << run.Output;
    EXPECT_EQ(Dir.files("maps"), (Names{"ab1_0.tga", "abc_0.tga", "grey1_0.tga", "other_0.tga", "two_0.tga",
                                        "two_1.tga", "uneven_0.tga", "uneven_1.tga"}));
    // The list still names grey2_0.tga, although its picture has moved into grey1_0.tga.
    EXPECT_EQ(Dir.readText("list.txt"), "grey1_0.tga\ngrey2_0.tga\n");
    EXPECT_TRUE(run.says("Lightmap abc_0.tga has tag 1 : ABC"));
    EXPECT_TRUE(run.says("ERROR: lightmaps uneven_*.tga not all the same size\n"));
}

TEST_F(LumelCompactor, RefusesBeforeAnyMergeAnEightBitNameThatTheListWouldSplit)
{
    addLayer("big_0.tga", 8, 4);
    addLayer("small_0.tga", 4, 0);
    save("shapes/flat.shape", *makeMesh(describeLitPatch(), {makeLightMapMaterial({"small_0.tga"})}));
    // Listed, each would name big_0.tga as 8-bit, the second once the list is read with either line end.
    for (const char *name : {"grey\nbig_0.tga", "big_0.tga\r"})
    {
        const CMaterial material = makeLightMapMaterial({name});
        material.getLightMap(0)->setUploadFormat(ITexture::Luminance);
        save("shapes/grey.shape", *makeMesh(describeLitPatch(), {material}));
        const auto before = snapshot();
        // The empty third argument means no tag folder, so that the list can be given as the
        // fourth.
        const CRunResult run = compact({"maps", "shapes", "", "list.txt"});
        EXPECT_TRUE(run.Status == 255 &&
                    run.says(std::string("ERROR: cannot list ") + name + " in list.txt : it spans lines\n"))
            << run.Output;
        EXPECT_EQ(snapshot(), before);
    }
    // The last shape, with its odd name, is still there. Without a list to write, nothing stands
    // in the way of the run.
    EXPECT_EQ(compact().Status, 0);
}

TEST_F(LumelCompactor, RefusesBeforeAnyMergeALightMapOrAShapeWhoseNameHoldsABackslash)
{
    addLayer("small_0.tga", 4, 0);
    // These two files sit where a backslash read as a separator would lead. The snapshot includes
    // them, so overwriting either one fails the test.
    Dir.write("big_0.tga", "precious");
    Dir.write("flat.shape", "precious");
    // The file layer reads ..\\big_0.tga and ..\\flat.shape as the files beside the folders, which the merge would
    // overwrite, leaving the shape in the folder with the light map that the merge deletes.
    const struct
    {
        const char *Lightmap;
        const char *Shape;
        const char *Refused;
    } cases[] = {{"..\\big_0.tga", "flat.shape", "maps/..\\big_0.tga"},
                 {"big_0.tga", "..\\flat.shape", "shapes/..\\flat.shape"}};
    for (const auto &[lightmap, shape, refused] : cases)
    {
        addLayer(lightmap, 8, 4);
        save(std::string("shapes/") + shape, *makeMesh(describeLitPatch(), {makeLightMapMaterial({"small_0.tga"})}));
        const auto before = snapshot();
        const CRunResult run = compact();
        EXPECT_TRUE(run.Status == 255 && run.says(std::string("ERROR: cannot rewrite ") + refused +
                                                  " : a '\\' in a file name is read as a separator\n"))
            << run.Output;
        EXPECT_EQ(snapshot(), before);
        // Each case must start without the names of the one before, or the second run would be
        // refused for the first case's light map and report the wrong name.
        Dir.remove(std::string("maps/") + lightmap);
        Dir.remove(std::string("shapes/") + shape);
    }
}

TEST_F(LumelCompactor, ALightMapOfNoPixelsTakesNoOther)
{
    addLayer("none_0.tga", 0, 0);
    addLayer("void_0.tga", 0, 0);
    save("shapes/flat.shape", *makeMesh(describeLitPatch(), {makeLightMapMaterial({"void_0.tga"})}));
    const CRunResult run = compact();
    ASSERT_EQ(run.Status, 0) << run.Output;
    EXPECT_EQ(Dir.files("maps"), (Names{"none_0.tga", "void_0.tga"}));

    const auto flat = load<CMesh>("shapes/flat.shape");
    const CVertexBufferRead vertices(flat->getVertexBuffer());
    // Moving a coordinate from one light map to another involves their sizes, and a division by a
    // size of zero would leave an infinity or a NaN here.
    for (uint32 vertex = 0; vertex < flat->getVertexBuffer().getNumVertices(); ++vertex)
        EXPECT_TRUE(std::isfinite(vertices.getTexCoordPointer(vertex, 1)->u)) << vertex;
}

TEST_F(LumelCompactor, AFailedMergeChangesNothing)
{
    // Takes its snapshot just before the run, so the tests below can add one bad input after
    // another and still compare against the state that the run found.
    const auto expectFailure = [&](const char *message, const Names &arguments = {"maps", "shapes"})
    {
        const auto before = snapshot();
        const CRunResult run = compact(arguments);
        EXPECT_TRUE(run.Status == 255 && run.says(message)) << message << ": " << run.Output;
        EXPECT_EQ(snapshot(), before) << message;
    };
    // Each small layer would fit in the free half of its big one, so without the faults added
    // below there is a merge to be made.
    for (const char *layer : {"0", "1", "2"})
    {
        addLayer(std::string("big_") + layer + ".tga", 8, 4);
        addLayer(std::string("small_") + layer + ".tga", 4, 0);
    }
    expectFailure("USAGE : lumel_compactor", {"maps"});
    expectFailure("ERROR : directory none do not exists or access is denied\n", {"maps", "none"});
    expectFailure("ERROR : directory none do not exists\n", {"maps", "shapes", "none"});
    expectFailure("ERROR: cannot save no/list.txt", {"shapes", "shapes", "", "no/list.txt"});

    // The material names a light map, but the mesh has no light map coordinates. This shape stays
    // for the later cases, whose errors therefore have to be reported before this one.
    save("shapes/flat.shape", *makeMesh(describePatch(), {makeLightMapMaterial({"small_0.tga"})}));
    expectFailure("ERROR: cannot save shape flat.shape");
    // Now only three columns of layer 1 are free, while layers 0 and 2 still have four. A place
    // has to be free in every layer, so the 4 x 4 light map no longer fits.
    addLayer("big_1.tga", 8, 3);
    expectFailure("ERROR : cannot put lightmap small_1.tga in big_1.tga\n");
    Dir.write("maps/big_1.tga", tgaFileOf(noisePicture(8, 8), 8));
    expectFailure("big_1.tga is not a colour picture");
    Dir.write("shapes/torn.shape", "SHAP");
    expectFailure("torn.shape");
}

TEST_F(LumelCompactor, AMergeThatCannotWriteAShapeMovesNoLightMap)
{
    addLayer("big_0.tga", 8, 4);
    addLayer("small_0.tga", 4, 0);
    save("shapes/floor.shape", *makeMesh(describeLitPatch(8), {makeLightMapMaterial({"small_0.tga"})}));
    // These two checks guard the limit used below: it has to lie between the size of the picture
    // and that of the shape, or the run would fail at another point or not at all.
    ASSERT_GT(Dir.readBytes("shapes/floor.shape").size(), 2048U);
    ASSERT_LT(Dir.readBytes("maps/big_0.tga").size(), 2048U);
    const auto before = snapshot();

    // Four blocks of 512 bytes hold the light map that the merge writes first, but not the shape.
    const CRunResult run =
        runCommand({"sh", "-c", "ulimit -f 4 && exec \"$0\" maps shapes", programPath("lumel_compactor")}, Dir.path());
    // The limit survives exec, so it applies to the tool itself. Exceeding it normally ends a
    // process with a signal; 255 shows that the tool got an error from the write and ended by
    // itself.
    EXPECT_EQ(run.Status, 255) << run.Output;
    EXPECT_TRUE(run.says("ERROR: cannot save shape floor.shape - Write Error in file")) << run.Output;
    EXPECT_EQ(snapshot(), before);
}
