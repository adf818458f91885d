/*
 * Runs the two crowd programs on small files made in a temporary folder, and judges them by exit
 * status, printed text and the files they leave. The base fixture stores a compiled character LOD;
 * the fixtures for the packer and the baker add their own inputs and a helper that writes the
 * configuration and then starts the program with that folder as its working directory. Damaged
 * inputs are good files cut in half.
 */
#include "support/3d/progressive_meshes.h"
#include "support/3d/skeletons.h"
#include "support/3d/tracks.h"
#include "support/records.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/3d/character_lod/lod_character_shape_bank.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/file/file_utils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <utility>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

using TArguments = std::vector<std::string>;

class CrowdProgram : public testing::Test
{
protected:
    CrowdProgram()
    {
        register3dSerialClasses();
        CLodCharacterShapeBuild build = describeLodSquare();
        build.compile({});
        // The capital M matters: configurations ask for man.clod or MAN, and the programs must
        // find this file all the same.
        Dir.write("data/Man.clod", storedBytes(build));
    }

    void cutInHalf(const std::string &source, const std::string &name)
    {
        Bytes bytes = Dir.readBytes(source);
        bytes.resize(bytes.size() / 2);
        Dir.write(name, bytes);
    }

    CTempDir Dir;
};

class CrowdProxyPacker : public CrowdProgram
{
protected:
    CrowdProxyPacker()
    {
        Dir.write("paths.cfg", "search_pathes = {\"data\"};");
        writeShapeFile(Dir / "data/man.skel", *makeSkeletonShape());
        // The bone moves from x = 0 to x = 1 in a tenth of a second, so a baked position tells
        // which key it comes from.
        Dir.write("data/slide.anim",
                  storedBytes(*animationOf(
                      "bone0.pos", keyedTrack<CTrackKeyFramerLinearVector>({{0, {{0, 0, 0}}}, {0.1f, {{1, 0, 0}}}}))));
    }

    CRunResult pack(const std::string &config, TArguments arguments = {"out.clodbank"})
    {
        Dir.write("lods.cfg", config);
        arguments.insert(arguments.begin(), {"paths.cfg", "lods.cfg"});
        return runTool("crowd_proxy_packer", arguments, Dir.path());
    }

    CLodCharacterShapeBank readBank() const
    {
        return readStored<CLodCharacterShapeBank>(Dir.readBytes("out.clodbank"));
    }

    static std::string listing(const std::string &files) { return "clod_list = {\"man\"}; man = {" + files + "};"; }
};

class CrowdTextureBaker : public CrowdProgram
{
protected:
    // Three limbs of different mesh types, and a box that the limb filters do not match. The mixed
    // letter case of HOM puts the pattern matching to the test.
    CrowdTextureBaker()
    {
        Dir.makeDir("in");
        Dir.makeDir("out");
        writeShapeFile(Dir / "in/ab_HOM_mesh.shape", *makeMesh(describeLimb()));
        writeShapeFile(Dir / "in/ab_hom_mrm.shape", *makeProgressiveMesh(describeLimb()));
        writeShapeFile(Dir / "in/ab_hom_skin.shape", *makeProgressiveMesh<CMeshMRMSkinned>(describeLimb()));
        writeShapeFile(Dir / "in/tree.shape", *makeMesh(describeBox()));
    }

    CRunResult run(const TArguments &arguments) { return runTool("crowd_texture_baker", arguments, Dir.path()); }

    // The filters alternate between the name of a LOD and a pattern for shape names, and earlier
    // pairs are tried first.
    CRunResult bakeFolder(const std::string &filters, const std::string &output = "out")
    {
        Dir.write("filters.cfg", "clod_tex_shape_filters = {" + filters + "};");
        return run({"-d", "filters.cfg", "data", "in", output});
    }

    // Having 32 x 32 = 1024 texels is not enough: the texel in row 16, column 3, at index 515,
    // must also have a Quality below 255.
    bool isTextured(const std::string &name) const
    {
        const auto shape = readShapeFile(Dir / name);
        const CLodCharacterTexInfo *info = dynamic_cast<CMeshBase &>(*shape).getLodCharacterTexture();
        return info && info->Texture.size() == 1024 && info->Texture[16 * 32 + 3].Quality < 255;
    }
};

} // namespace

TEST_F(CrowdProxyPacker, BakesAtTheRateAskedForAndFindsFilesInAnyCase)
{
    // The slide lasts 0.1 s, so the default rate of 20 gives 2 keys and 30 gives 3. The rates 1
    // and fast are refused with a warning and replaced by 20, which gives 2 keys again.
    const std::pair<TArguments, size_t> cases[] = {{{}, 2}, {{"30"}, 3}, {{"1"}, 2}, {{"fast"}, 2}};
    for (auto [arguments, keyCount] : cases)
    {
        const bool badRate = !arguments.empty() && keyCount == 2;
        arguments.insert(arguments.begin(), "out.clodbank");
        const CRunResult result = pack(listing(R"("MAN.skel", "man.clod", "Slide.anim")"), arguments);
        ASSERT_EQ(result.Status, 0) << result.Output;
        EXPECT_TRUE(result.says("Process LOD: man\nProcess Anim: 1/1\n")) << result.Output;
        EXPECT_EQ(result.says("bad bakeFrameRate value, use a default of 20"), badRate);

        const CLodCharacterShapeBank bank = readBank();
        const CLodCharacterShape &shape = *bank.getShape(bank.getShapeIdByName("man"));
        std::set<float> stops;
        // The middle time is there for the rate of 30: it falls between the second key at 0.033 s
        // and the third at 0.067 s, so all three keys are seen.
        for (CVector step; const double time : {0.0, 0.045, 0.1})
        {
            const auto key = shape.getAnimKey(shape.getAnimIdByName("Slide.anim"), time, false, step);
            stops.insert(key[0].x * step.x);
        }
        EXPECT_EQ(stops.size(), keyCount);
        // The keys divide the slide evenly without its end: 2 keys stop at 0 and 1/2, 3 keys at 0,
        // 1/3 and 2/3.
        EXPECT_NEAR(*stops.rbegin(), 1 - 1.0 / double(keyCount), 1e-3);
    }
}

TEST_F(CrowdProxyPacker, WritesWhatItCanButFailsWhenSomethingIsSkipped)
{
    // ghost has no list of its own, bare names no animation, and man has one animation that does
    // not exist. Each is left out without stopping the rest, but the exit status has to tell.
    const CRunResult result = pack(R"(clod_list = {"ghost", "bare", "man"};
                                      bare = {"man.skel", "man.clod"};
                                      man = {"man.skel", "man.clod", "lost.anim", "slide.anim"};)");
    EXPECT_TRUE(result.failedCleanly());
    for (const char *message : {"bare skipped. Must have at least", "ERROR anim not found lost.anim\n", "2/2\n"})
        EXPECT_TRUE(result.says(message)) << result.Output;
    // Not a terminal: a counter redrawn in place would only fill a log.
    EXPECT_FALSE(result.says("\r")) << result.Output;
    ASSERT_EQ(readBank().getNumShapes(), 1u);
    // The lost animation takes no place in the bank, so the one after it gets id 0.
    EXPECT_EQ(readBank().getShape(0)->getAnimIdByName("slide.anim"), 0);
}

TEST_F(CrowdProxyPacker, AbortsOnABadFileAndKeepsTheEarlierBank)
{
    writeShapeFile(Dir / "data/box.shape", *makeMesh(describeBox()));
    cutInHalf("data/man.skel", "data/cut.skel");
    cutInHalf("data/Man.clod", "data/cut.clod");
    cutInHalf("data/slide.anim", "data/cut.anim");
    Dir.write("data/empty.anim", "");
    // A failed run must not truncate the output, or this text would be gone.
    Dir.write("out.clodbank", "earlier");

    // Each case has one unusable file, which the message must name. The last lacks a comma between
    // two strings, so it is the configuration itself that cannot be parsed.
    const std::pair<const char *, const char *> cases[] = {
        {R"("box.shape", "man.clod", "slide.anim")", "ERROR box.shape is not a Skeleton."},
        {R"("lost.skel", "man.clod", "slide.anim")", "lost.skel"},
        {R"("cut.skel", "man.clod", "slide.anim")", "cut.skel"},
        {R"("man.skel", "cut.clod", "slide.anim")", "cut.clod"},
        {R"("man.skel", "man.clod", "cut.anim")", "cut.anim"},
        {R"("man.skel", "man.clod", "empty.anim")", "empty.anim"},
        {R"("man.skel" "man.clod")", "lods.cfg"}};
    for (const auto &[files, message] : cases)
    {
        const CRunResult result = pack(listing(files));
        EXPECT_TRUE(result.failedCleanly() && result.says(message) && result.says(".\n Aborting.\n")) << result.Output;
        EXPECT_EQ(Dir.readText("out.clodbank"), "earlier");
    }
    EXPECT_TRUE(pack(listing(R"("man.skel", "man.clod", "slide.anim")"), {"nowhere/out.clodbank"}).failedCleanly());
    EXPECT_TRUE(pack("", {}).failedCleanly());
}

TEST_F(CrowdTextureBaker, TexturesWhatMatchesCopiesTheRestAndSkipsWhatIsUpToDate)
{
    // The third string has no pattern to go with it and is passed over. The message repeats the
    // LOD name as the filter spells it.
    const char *filters = R"("MAN", "??_HOM*", "unpaired")";
    CRunResult result = bakeFolder(filters);
    ASSERT_EQ(result.Status, 0) << result.Output;
    for (const std::string name : {"ab_HOM_mesh.shape", "ab_hom_mrm.shape", "ab_hom_skin.shape"})
    {
        EXPECT_TRUE(result.says("Processing " + name + " - CLod Textured with MAN\n")) << result.Output;
        EXPECT_TRUE(isTextured("out/" + name));
    }
    EXPECT_EQ(Dir.readBytes("out/tree.shape"), Dir.readBytes("in/tree.shape"));

    // An early date makes this output older than its sources, so it is baked again. The tree is
    // simply copied once more.
    CFile::setFileModificationDate(Dir / "out/ab_hom_mrm.shape", 1000);
    result = bakeFolder(filters);
    for (const char *message :
         {"Skiping ab_HOM_mesh.shape\n", "Processing ab_hom_mrm.shape - CLod", "Processing tree.shape - Copied\n"})
        EXPECT_TRUE(result.says(message)) << result.Output;
}

TEST_F(CrowdTextureBaker, AFailedFilterFallsBackOnTheNextOrOnACopyAndFailsEveryRun)
{
    // The second run finds the outputs of the first and must still report the LOD that cannot be
    // loaded.
    for (int run = 0; run < 2; ++run)
    {
        // The skinned limb matches the broken first filter and then the one for Man, so it is
        // baked; the progressive one has no second match and is copied.
        const CRunResult result = bakeFolder(R"("lost", "*hom*", "Man", "*skin*")");
        EXPECT_TRUE(result.failedCleanly() && result.says("ERROR: Can't load data/lost.clod")) << result.Output;
        EXPECT_TRUE(isTextured("out/ab_hom_skin.shape"));
        EXPECT_EQ(Dir.readBytes("out/ab_hom_mrm.shape"), Dir.readBytes("in/ab_hom_mrm.shape"));
    }

    cutInHalf("data/Man.clod", "data/cut.clod");
    Dir.remove("out/tree.shape");
    for (int run = 0; run < 2; ++run)
        EXPECT_TRUE(bakeFolder(R"("cut", "tree*")").failedCleanly()) << run;

    const Bytes tree = Dir.readBytes("in/tree.shape");
    const CRunResult result = bakeFolder(R"("Man")", "in");
    EXPECT_TRUE(result.failedCleanly() && result.says("Must have 2+ strings in clod_tex_shape_filters"));
    EXPECT_EQ(Dir.readBytes("in/tree.shape"), tree);
    EXPECT_TRUE(bakeFolder(R"("Man", "*")", "nowhere").failedCleanly());
}

TEST_F(CrowdTextureBaker, CopiesMadeWhenTheFiltersFailAreBakedOnceTheyAreMended)
{
    // One string is too few to make a pair, and the second list lacks its comma. Both times the
    // shapes are still copied, which leaves outputs newer than their sources for the last run to
    // deal with.
    for (const char *filters : {R"("Man")", R"("Man" "*")"})
    {
        const CRunResult result = bakeFolder(filters);
        EXPECT_TRUE(result.failedCleanly() && result.says("Processing ab_hom_mrm.shape - Copied\n")) << result.Output;
        EXPECT_EQ(Dir.readBytes("out/ab_hom_mrm.shape"), Dir.readBytes("in/ab_hom_mrm.shape"));
    }

    const CRunResult result = bakeFolder(R"("Man", "*hom*")");
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_TRUE(result.says("Processing ab_hom_mrm.shape - CLod Textured with Man\n")) << result.Output;
    EXPECT_TRUE(isTextured("out/ab_hom_mrm.shape"));
}

TEST_F(CrowdTextureBaker, BakesACopyOnceAFilterMatchesIt)
{
    // Makes the LOD older than the outputs, so dates alone give no reason to bake. The progressive
    // mesh is baked later because its output is only a copy and a pattern now matches it.
    CFile::setFileModificationDate(Dir / "data/Man.clod", 1000);
    ASSERT_EQ(bakeFolder(R"("Man", "*mesh*")").Status, 0);
    ASSERT_EQ(Dir.readBytes("out/ab_hom_mrm.shape"), Dir.readBytes("in/ab_hom_mrm.shape"));

    const CRunResult result = bakeFolder(R"("Man", "*hom*")");
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_TRUE(result.says("Skiping ab_HOM_mesh.shape\n")) << result.Output;
    EXPECT_TRUE(result.says("Processing ab_hom_mrm.shape - CLod Textured with Man\n")) << result.Output;
    EXPECT_TRUE(isTextured("out/ab_hom_mrm.shape"));
}

TEST_F(CrowdTextureBaker, BakesACopyOfAShapeThatHeldATextureOnceAFilterMatchesIt)
{
    auto shape = makeProgressiveMesh(describeLimb());
    CLodCharacterTexInfo earlier;
    // The copy carries this texture along, so holding a texture does not prove that a shape was
    // baked. Filling it with 7 lets the end of the test see that it was replaced.
    earlier.Texture.assign(32 * 32, {7, 7, 7, 7});
    shape->setupLodCharacterTexture(earlier);
    writeShapeFile(Dir / "in/ab_hom_mrm.shape", *shape);
    ASSERT_EQ(bakeFolder(R"("Man", "*mesh*")").Status, 0);
    ASSERT_EQ(Dir.readBytes("out/ab_hom_mrm.shape"), Dir.readBytes("in/ab_hom_mrm.shape"));

    const CRunResult result = bakeFolder(R"("Man", "*hom*")");
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_TRUE(result.says("Processing ab_hom_mrm.shape - CLod Textured with Man\n")) << result.Output;
    const auto baked = readShapeFile(Dir / "out/ab_hom_mrm.shape");
    EXPECT_NE(dynamic_cast<CMeshBase &>(*baked).getLodCharacterTexture()->Texture, earlier.Texture);
}

TEST_F(CrowdTextureBaker, InPlaceBakesWhatHoldsNoTextureOrIsOlderThanItsLod)
{
    const char *filters = R"("Man", "*hom*")";
    CRunResult result = bakeFolder(filters, "in");
    ASSERT_EQ(result.Status, 0) << result.Output;
    for (const std::string name : {"ab_HOM_mesh.shape", "ab_hom_mrm.shape", "ab_hom_skin.shape"})
    {
        EXPECT_TRUE(result.says("Processing " + name + " - CLod Textured with Man\n")) << result.Output;
        EXPECT_TRUE(isTextured("in/" + name)) << name;
    }
    result = bakeFolder(filters, "in");
    EXPECT_TRUE(result.says("Skiping ab_hom_mrm.shape\n")) << result.Output;

    // A shape exported again after its LOD, and a LOD built again after its shape.
    writeShapeFile(Dir / "in/ab_hom_mrm.shape", *makeProgressiveMesh(describeLimb()));
    // Older than the LOD although it holds a texture, while the shape written above is newer but
    // holds none; both are baked again.
    CFile::setFileModificationDate(Dir / "in/ab_hom_skin.shape", 1000);
    result = bakeFolder(filters, "in");
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_TRUE(result.says("Skiping ab_HOM_mesh.shape\n")) << result.Output;
    for (const std::string name : {"ab_hom_mrm.shape", "ab_hom_skin.shape"})
    {
        EXPECT_TRUE(result.says("Processing " + name + " - CLod Textured with Man\n")) << result.Output;
        EXPECT_TRUE(isTextured("in/" + name)) << name;
    }
}

TEST_F(CrowdTextureBaker, InPlaceTakesTheInputFolderInAnyLetterCase)
{
    const Bytes tree = Dir.readBytes("in/tree.shape");
    // IN must be taken for the folder in, and copying tree.shape onto itself must not empty it.
    // The count of 4 files shows that no second spelling was created.
    const CRunResult result = bakeFolder(R"("Man", "*hom*")", "IN");
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_TRUE(result.says("Processing tree.shape - Copied\n")) << result.Output;
    EXPECT_EQ(Dir.readBytes("in/tree.shape"), tree);
    EXPECT_EQ(Dir.files("in").size(), 4u);
    EXPECT_TRUE(isTextured("in/ab_hom_mrm.shape"));
}

TEST_F(CrowdTextureBaker, BakesShapesApartThatDifferOnlyInLetterCase)
{
    // A plain mesh beside a progressive one, so the type read back at the end shows that the
    // progressive output was not overwritten. The file system must tell the two names apart.
    writeShapeFile(Dir / "in/AB_HOM_MRM.shape", *makeMesh(describeLimb()));
    const CRunResult result = bakeFolder(R"("Man", "*hom_mrm*")");
    ASSERT_EQ(result.Status, 0) << result.Output;
    for (const std::string name : {"AB_HOM_MRM.shape", "ab_hom_mrm.shape"})
        EXPECT_TRUE(result.says("Processing " + name + " - CLod Textured with Man\n")) << result.Output;
    ASSERT_TRUE(Dir.has("out/AB_HOM_MRM.shape") && Dir.has("out/ab_hom_mrm.shape"));
    EXPECT_TRUE(isTextured("out/AB_HOM_MRM.shape") && isTextured("out/ab_hom_mrm.shape"));
    EXPECT_TRUE(dynamic_cast<CMeshMRM *>(readShapeFile(Dir / "out/ab_hom_mrm.shape").get()));
}

TEST_F(CrowdTextureBaker, NamesItselfInItsUsageAsItWasCalled)
{
    // The link gives the program another name, and one argument is too few to bake, so it prints
    // its usage with that name, without the folder.
    std::filesystem::create_symlink(programPath("crowd_texture_baker"), Dir / "lod_baker");
    const CRunResult result = runCommand({Dir / "lod_baker", "data/Man.clod"}, Dir.path());
    EXPECT_EQ(result.Status, 255);
    EXPECT_TRUE(result.says("lod_baker compute a Lod textureInfo to put in a shape\n"
                            "   usage 1: lod_baker clod_in shape_in shape_out \n"
                            "   usage 2: lod_baker -d clod_filters.cfg  clod_dir_in  shape_dir_in  shape_dir_out \n"))
        << result.Output;
}

TEST_F(CrowdTextureBaker, BakesOneShapeInPlaceWhateverItsSpelling)
{
    // Neither spelling is that of the file on disk. The shape is found, and the result goes back
    // under the name it has rather than to a new file beside it.
    ASSERT_EQ(run({"data/Man.clod", "IN/AB_hom_MRM.shape", "in/AB_HOM_MRM.SHAPE"}).Status, 0);
    EXPECT_EQ(Dir.files("in"),
              (std::vector<std::string>{"ab_HOM_mesh.shape", "ab_hom_mrm.shape", "ab_hom_skin.shape", "tree.shape"}));
    EXPECT_TRUE(isTextured("in/ab_hom_mrm.shape"));
}

TEST_F(CrowdTextureBaker, BakesOneShapeInPlaceOrSaysWhyNot)
{
    ASSERT_EQ(run({"data/Man.clod", "in/ab_hom_mrm.shape", "in/ab_hom_mrm.shape"}).Status, 0);
    EXPECT_TRUE(isTextured("in/ab_hom_mrm.shape"));

    writeShapeFile(Dir / "man.skel", *makeSkeletonShape());
    // Stored without being compiled, unlike the LOD of the fixture; it loads but has no texture
    // information of the right size.
    Dir.write("bare.clod", storedBytes(describeLodSquare()));
    Dir.write("empty.shape", "");
    // The header is right but the object behind it is null, so the file reads well and yields no
    // shape.
    Dir.write("null.shape", CBytes().text("SHAP").u64(0).bytes());
    cutInHalf("in/tree.shape", "cut.shape");
    cutInHalf("data/Man.clod", "cut.clod");
    const std::pair<TArguments, const char *> cases[] = {
        {{"data/Man.clod"}, "   usage 1: crowd_texture_baker clod_in shape_in shape_out \n"},
        {{"data/Man.clod", "lost.shape", "new.shape"}, "ERROR: Can't load lost.shape"},
        {{"data/Man.clod", "cut.shape", "new.shape"}, "cut.shape"},
        {{"data/Man.clod", "empty.shape", "new.shape"}, "empty.shape"},
        {{"data/Man.clod", "null.shape", "new.shape"}, "ERROR: Can't load null.shape"},
        {{"cut.clod", "in/tree.shape", "new.shape"}, "cut.clod"},
        {{"data/Man.clod", "man.skel", "new.shape"}, "The shape man.skel is not a Mesh, a MeshMRM or MeshMMRMSkinned"},
        {{"bare.clod", "in/tree.shape", "new.shape"}, "ERROR: the _CLod must have a textureInfo size of 32/32"},
        {{"data/Man.clod", "in/tree.shape", "nowhere/new.shape"}, "ERROR: Can't open nowhere/new.shape for writing"}};
    for (const auto &[arguments, message] : cases)
    {
        const CRunResult result = run(arguments);
        EXPECT_TRUE(result.failedCleanly() && result.says(message)) << result.Output;
        EXPECT_FALSE(Dir.has("new.shape"));
    }
}

TEST_F(CrowdTextureBaker, LeavesOutAndReportsAShapeWhoseNameHoldsABackslash)
{
    // The file layer reads these names as ../baked.shape and ../copied.shape, beside the output folder.
    Dir.write("in/..\\ab_hom_baked.shape", Dir.readBytes("in/ab_hom_mrm.shape"));
    // Where the backslash is an ordinary character, this is one file inside the folder in. The
    // name above matches the filter and would be baked, while this one would be copied.
    Dir.write("in/..\\copied.shape", Dir.readBytes("in/tree.shape"));
    for (const char *name : {"ab_hom_baked.shape", "copied.shape"})
        Dir.write(name, "precious");
    const CRunResult result = bakeFolder(R"("Man", "*hom*")");
    EXPECT_TRUE(result.failedCleanly()) << result.Output;
    for (const std::string name : {"ab_hom_baked.shape", "copied.shape"})
    {
        EXPECT_TRUE(result.says("in/..\\" + name)) << result.Output;
        EXPECT_EQ(Dir.readText(name), "precious");
    }
    EXPECT_TRUE(isTextured("out/ab_hom_mrm.shape"));
    // The four ordinary shapes and nothing else: the odd names do not stop the rest.
    EXPECT_EQ(Dir.files("out").size(), 4u);
}
