/*
 * Runs horizon_tile_packer and tileset_slimmer on a small tile bank in a temporary folder and
 * checks the banks they write. The fixture holds the bank in memory and on disk as in.bank, next
 * to its pictures; pack() turns these into out.farbank, which farTile() reads back. The packer
 * brings an existing far bank up to date, so in most tests the result depends on what earlier runs
 * left and on the dates of the files.
 */
#include "support/3d/tile_banks.h"
#include "support/pictures.h"
#include "support/records.h"
#include "support/run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace KV3D;
using namespace KVTEST;

namespace
{

class TilePrograms : public testing::Test
{
protected:
    TilePrograms()
    {
        addTileSet(Bank, "grass");
        writeTilePictures(Bank, Dir, "pictures");
        // Differs from the folder on disk in case and in its separator, so each picture found
        // shows that both are accepted. Messages still give the path as the bank spells it.
        Bank.setAbsolutePath("PICTURES\\");
        saveBank();
    }

    // The programs see only the file, so a change to Bank has no effect until this is called.
    void saveBank() const { Dir.write("in.bank", storedBytes(Bank)); }

    // The options go after the two file names. An out.farbank from an earlier call stays and is
    // updated.
    CRunResult pack(std::vector<std::string> options = {}) const
    {
        options.insert(options.begin(), {"in.bank", "out.farbank"});
        return runTool("horizon_tile_packer", options, Dir.path());
    }

    CFarTile farTile(sint32 tile) const { return readStored<CFarTileBank>(Dir.readBytes("out.farbank")).getTile(tile); }

    // Moves a file's date by whole hours, so the order of dates does not hang on how fast the test
    // runs or how finely the file system keeps time.
    void shiftDate(const std::string &name, int hours) const
    {
        const std::string path = Dir / name;
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::hours(hours));
    }

    CTempDir Dir;
    CTileBank Bank;
};

/// The alpha bytes of the 2 x 2 diffuse picture.
Bytes alphasOf(const CFarTile &tile)
{
    Bytes alphas;
    for (const CRGBA pixel : tile.getPixels(CTile::diffuse, 1))
        alphas.push_back(pixel.A);
    return alphas;
}

TEST_F(TilePrograms, PackerReducesEachPictureAndTurnsTheAlpha)
{
    const CRunResult result = pack();
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_TRUE(result.says("100 far tiles found.\n100 far tiles computed.\n"));

    for (const sint32 tile : {GrassTile, GlowingGrassTile, LargeGrassTile})
        EXPECT_EQ(farTile(tile), plainFarBank(Bank).getTile(tile)) << tile;
    EXPECT_EQ(farTile(LargeGrassTile).getPixels(CTile::diffuse, 0).size(), 64u);

    // The opaque quarter goes round counter-clockwise.
    const Bytes expected[] = {{255, 0, 0, 0}, {0, 0, 255, 0}, {0, 0, 0, 255}, {0, 255, 0, 0}};
    // The four values are the two rows of the picture, top row first. The 255 is at index 0, 2, 3
    // and 1 in turn: top left, bottom left, bottom right, top right.
    for (sint32 transition = 0; transition < 4; ++transition)
    {
        EXPECT_EQ(alphasOf(farTile(transition)), expected[transition]);
        EXPECT_FALSE(farTile(transition).hasPixels(CTile::additive));
    }
}

TEST_F(TilePrograms, AnIncrementalRunEqualsAForcedOne)
{
    pack();
    // Nothing has changed since the first run, so all tiles are found and none is computed.
    EXPECT_TRUE(pack().says("100 far tiles found.\n0 far tiles computed.\n"));
    // The far bank read is the one brought up to date, whatever the spelling it is named by.
    const CRunResult otherSpelling = runTool("horizon_tile_packer", {"in.bank", "OUT.farbank"}, Dir.path());
    EXPECT_TRUE(otherSpelling.says("0 far tiles computed.\n")) << otherSpelling.Output;
    EXPECT_FALSE(Dir.has("OUT.farbank"));

    // One picture goes away, and comes back with an old date; another changes under an unchanged alpha picture.
    Dir.remove("pictures/grass_glow.tga");
    EXPECT_EQ(pack().Status, 0);
    EXPECT_FALSE(farTile(GlowingGrassTile).hasPixels(CTile::additive));
    writeTilePictures(Bank, Dir, "pictures");
    shiftDate("pictures/grass_glow.tga", -1);
    // Half the size its tile needs, which also brings the resize warning.
    Dir.write("pictures/grass_a.tga", tgaFileOf(noisePicture(64, 64)));
    shiftDate("pictures/grass_a.tga", 1);

    const CRunResult result = pack();
    EXPECT_TRUE(result.says("Skipping PICTURES\\grass_b.tga...\n"));
    EXPECT_TRUE(result.says("WARNING resize PICTURES\\grass_a.tga to 128 x 128"));
    // Must be read before the forced run below overwrites the file.
    const Bytes incremental = Dir.readBytes("out.farbank");
    EXPECT_TRUE(pack({"-F"}).says("100 far tiles computed."));
    EXPECT_EQ(Dir.readBytes("out.farbank"), incremental);

    shiftDate("in.bank", 1);
    EXPECT_TRUE(pack().says("in.bank have been modified, recompute all the tiles...\n"));
}

TEST_F(TilePrograms, PackerRebuildsTheMipMapsOfATurnedOrShortDds)
{
    // Opaque in the top half of level 0, and clear in all the other levels.
    const auto dds = [](uint32 levels)
    {
        CBytes file = ddsHeader("DXT3", 128, 128, levels);
        // A DXT3 block covers 4 x 4 pixels with 8 bytes of alpha, then 8 of colour. Level 0 has 32
        // rows of 32 blocks, and the first 16 rows are opaque.
        for (uint32 block = 0; block < 32 * 32; ++block)
            file.fill(8, block < 32 * 16 ? 255 : 0).fill(8);
        // The blocks of the seven smaller levels, from 64 x 64 down to 1 x 1, all zero. They are
        // in the file even when the header announces only 3 levels.
        return file.fill(16 * (256 + 64 + 16 + 4 + 1 + 1 + 1)).bytes();
    };
    for (const uint32 levels : {8, 3})
    {
        Dir.write("pictures/fade.tga", dds(levels));
        ASSERT_EQ(pack({"-f"}).Status, 0);
        // With all 8 levels the unturned tile takes the small level from the file, which is clear.
        // With 3 that level is not announced, so it is made from level 0 and keeps the opaque top
        // half.
        EXPECT_EQ(alphasOf(farTile(0)), (levels == 8 ? Bytes{0, 0, 0, 0} : Bytes{255, 255, 0, 0}));
        // The turned tile never uses the file's small levels: the opaque top half becomes the left
        // half in both cases.
        EXPECT_EQ(alphasOf(farTile(1)), (Bytes{255, 0, 255, 0}));
    }
}

TEST_F(TilePrograms, PackerOptionsRedirectThePicturesAndLeaveFreeTilesAlone)
{
    Bank.clearAll();
    // Tiles 0 and 1 share a full path in another case, and tile 2 has a bare name without
    // extension. The options lead them to winter/snow_wi.tga and winter/bare_wi.
    for (sint32 tile = 0; tile < 3; ++tile)
        Bank.getTile(Bank.allocTile()).setBitmapFile(CTile::diffuse, tile == 2 ? "bare" : "c:\\art\\Snow.tga");
    Bank.freeTile(0);
    saveBank();
    for (const char *name : {"winter/snow_wi.tga", "winter/bare_wi"})
        Dir.write(name, tgaFileOf(plainPicture(128, 128, CRGBA::Cyan)));

    ASSERT_EQ(pack({"-r", "-dwinter", "-p_wi"}).Status, 0);
    // Tile 0 was freed after it got its picture, so it must stay empty although that picture can
    // be found.
    EXPECT_FALSE(farTile(0).hasPixels(CTile::diffuse));
    EXPECT_EQ(farTile(1).getPixels(CTile::diffuse, 2), Colors{CRGBA::Cyan});
    EXPECT_EQ(farTile(2), farTile(1));
}

TEST_F(TilePrograms, PackerKeepsFailingWhileAnAlphaPictureIsBad)
{
    Dir.write("pictures/fade.tga", "no picture at all, whatever its name says");
    // The second run finds the far bank of the first and must not take the failed tiles for
    // finished ones.
    for (int run = 0; run < 2; ++run)
        EXPECT_TRUE(pack().failedCleanly());
    EXPECT_TRUE(farTile(GrassTile).hasPixels(CTile::diffuse));

    Dir.remove("pictures/fade.tga");
    const CRunResult result = pack();
    EXPECT_TRUE(result.failedCleanly());
    EXPECT_TRUE(result.says("ERROR tile file not found PICTURES\\fade.tga"));
}

TEST_F(TilePrograms, PackerFailsOnAPictureThatIsThereButCannotBeRead)
{
    std::filesystem::permissions(Dir / "pictures/grass_a.tga", std::filesystem::perms::none);
    // Run without privileges, because root could read the file in spite of its permissions.
    const CRunResult unreadable = runToolUnprivileged("horizon_tile_packer", {"in.bank", "out.farbank"}, Dir.path());
    EXPECT_TRUE(unreadable.failedCleanly()) << unreadable.Output;
    EXPECT_TRUE(unreadable.says("can't open bitmap PICTURES\\grass_a.tga")) << unreadable.Output;

    Dir.remove("pictures/grass_a.tga");
    Dir.makeDir("pictures/grass_a.tga");
    const CRunResult folder = pack();
    EXPECT_TRUE(folder.failedCleanly()) << folder.Output;
    EXPECT_TRUE(folder.says("can't open bitmap PICTURES\\grass_a.tga")) << folder.Output;
}

TEST_F(TilePrograms, SlimmingDropsOnlyTheEditorsData)
{
    CTileBorder border;
    border.set(1, 1, std::vector<CTileBorder::TPixel>(1));
    Bank.getTileSet(0).setBaseBorder(CTile::diffuse, border);
    Bank.appendLand("valley");
    saveBank();
    // Packed from the full bank, to be compared below with the far bank of the slimmed one.
    pack();

    ASSERT_EQ(runTool("tileset_slimmer", {"in.bank", "once.bank"}, Dir.path()).Status, 0);
    const auto small = readStored<CTileBank>(Dir.readBytes("once.bank"));
    EXPECT_EQ(small.getLandCount(), 0);
    EXPECT_EQ(small.getTileSet(0).getName(), "");
    // The land, the set's name, and four edges each of one and of two pixels.
    EXPECT_EQ(Dir.readBytes("in.bank").size() - Dir.readBytes("once.bank").size(), 15u + 5 + 4 * (4 + 8));

    runTool("tileset_slimmer", {"once.bank", "twice.bank"}, Dir.path());
    EXPECT_EQ(Dir.readBytes("twice.bank"), Dir.readBytes("once.bank"));
    runTool("horizon_tile_packer", {"twice.bank", "small.farbank"}, Dir.path());
    EXPECT_EQ(Dir.readBytes("small.farbank"), Dir.readBytes("out.farbank"));

    // Input and output may be the same file; the third argument becomes the bank's absolute path.
    runTool("tileset_slimmer", {"in.bank", "in.bank", "else\\where"}, Dir.path());
    EXPECT_EQ(readStored<CTileBank>(Dir.readBytes("in.bank")).getAbsolutePath(), "else\\where");
}

TEST_F(TilePrograms, FailuresAreReportedAndWriteNothing)
{
    // A bank that breaks off right after its first fields.
    Dir.write("cut.bank", CBytes().str("BANK").u8(4).u32(1));
    const struct
    {
        const char *Program;
        std::vector<std::string> Arguments;
        const char *Message;
    } cases[] = {{"tileset_slimmer", {"in.bank"}, "[output.smallbank]"},
                 {"tileset_slimmer", {"none", "out"}, "ERROR can't open the file none for reading"},
                 {"tileset_slimmer", {"cut.bank", "out"}, "ERROR fatal error: "},
                 {"tileset_slimmer", {"in.bank", "no/out"}, "ERROR can't open the file no/out for writing"},
                 {"horizon_tile_packer", {}, "\t-?: print help\n"},
                 {"horizon_tile_packer", {"in.bank", "-f"}, "must be named"},
                 {"horizon_tile_packer", {"none", "out"}, "ERROR Can't open file none for reading"},
                 {"horizon_tile_packer", {"cut.bank", "out"}, "ERROR "},
                 {"horizon_tile_packer", {"in.bank", "cut.bank"}, "Invalid data format"},
                 {"horizon_tile_packer", {"in.bank", "no/out"}, "ERROR Can't open file no/out for writing"}};
    // Messages are matched in part. In the case with cut.bank as output, the packer fails because
    // it reads the existing file as a far bank first.
    for (const auto &[program, arguments, message] : cases)
    {
        const CRunResult result = runTool(program, arguments, Dir.path());
        EXPECT_TRUE(result.failedCleanly() && result.says(message)) << message << '\n' << result.Output;
        EXPECT_FALSE(Dir.has("out"));
    }
    // Help that is asked for is a success, while running the packer without arguments prints it
    // and fails.
    for (const char *program : {"tileset_slimmer", "horizon_tile_packer"})
        EXPECT_EQ(runTool(program, {"-?"}, Dir.path()).Status, 0);
}

} // namespace
