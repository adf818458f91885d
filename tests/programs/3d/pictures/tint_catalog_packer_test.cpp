/*
 * Checks the packer that gathers texture info files from a folder into one bank. Two helpers write
 * such files byte by byte, so that single fields can be made wrong, and the expected bank is
 * spelled out in bytes as well. The last test goes the whole way instead: it writes a record,
 * packs it, loads the bank into a texture manager and looks at the tinted pixels.
 */
#include "3d/tint_catalog_packer/hls_bank_texture_info.h"
#include "support/pictures.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/3d/tint/hls_texture_manager.h"
#include "wyx/misc/file/whole_file.h"

#include <gtest/gtest.h>

#include <memory>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// A base of 2 x 2 pixels with two levels, one mask and one instance.
Bytes textureInfo(const char *fourCC, uint32 maskWidth, const Bytes &mask, uint32 shiftCount)
{
    // Levels of 2 x 2 and 1 x 1 take one block of 16 bytes each, hence 32 bytes in all.
    const Bytes base = ddsHeader(fourCC, 2, 2, 2).fill(32, 7);
    CBytes file;
    file.u8(0, 1).u8(0).u32(base.size()).append(base);
    // The byte count comes from the mask itself and not from width times height, so a caller can
    // make the two disagree.
    file.u32(1).u8(0).u32(maskWidth, 2, mask.size()).append(mask);
    file.u32(1).u8(0).str("Red").u32(shiftCount);
    // A well-formed file has one shift for each mask. As there is one mask here, a count of 2
    // makes the file bad.
    for (uint32 shift = 0; shift < shiftCount; ++shift)
        file.u8(0).f32(-90, -0.5, 2);
    return file;
}

/// A base of one level, with neither masks nor instances.
Bytes pictureOnly(uint32 width, uint32 height)
{
    // Rounds both sides up to whole blocks: 6 x 6 gives 2 * 2 * 16 = 64 bytes.
    const Bytes base = ddsHeader("DXT5", width, height, 1).fill((width + 3) / 4 * ((height + 3) / 4) * 16, 7);
    CBytes file;
    file.u8(0, 1).u8(0).u32(base.size()).append(base);
    file.u32(0, 0);
    return file;
}

} // namespace

TEST(TintCatalogPacker, BanksTheFilesThatFitAndReportsTheOthers)
{
    const Bytes mask = {255, 255, 255, 220};
    CBytes expected;
    expected.u8(0).u32(1).u8(0).u32(2, 2, 2, 32).u32(36).fill(32, 7).u32(1);
    // Level 0 is mixed; level 1 averages to 246, which counts as full.
    expected.u32(1).u8(0).u32(16, 20, 24).u8(255, 255, 0, 0, 255, 220).fill(10).u32(2, 1);
    // The name is stored in lower case. A hue of -90 degrees is -64 steps of 256 and wraps to 192,
    // -0.5 becomes -64, and 2 stops at 127, the largest signed byte.
    expected.u32(7).text("red").u8(0, 192, -64, 127).u32(1).u8(0).u32(0, 0);

    const CTempDir dir;
    // A folder without any texture info is a failure and must not leave an empty bank behind.
    dir.write("in/notes.txt", "not a texture");
    EXPECT_EQ(runTool("tint_catalog_packer", {"in", "bank"}, dir.path()).Status, 255);
    EXPECT_FALSE(dir.has("bank"));

    dir.write("in/good.HlsInfo", textureInfo("DXT5", 2, mask, 1));
    EXPECT_EQ(runTool("tint_catalog_packer", {"in", "bank"}, dir.path()).Status, 0);
    EXPECT_EQ(dir.readBytes("bank"), expected.bytes());

    for (const Bytes &bad :
         {textureInfo("DXT3", 2, mask, 1), textureInfo("DXT5", 1, {1, 2}, 1), textureInfo("DXT5", 2, {1, 2}, 1),
          textureInfo("DXT5", 2, mask, 2), pictureOnly(2, 2), pictureOnly(6, 6), Bytes{0, 1}})
    {
        // Without this, the bank of the run before would satisfy the last check even if the tool
        // wrote nothing. A bad file makes the status 255, but the good one is still banked.
        dir.remove("bank");
        dir.write("in/bad.hlsinfo", bad);
        const CRunResult result = runTool("tint_catalog_packer", {"in", "bank"}, dir.path());
        EXPECT_EQ(result.Status, 255);
        EXPECT_TRUE(result.says("ERROR: Unable to process in/bad.hlsinfo. Reason: ")) << result.Output;
        EXPECT_EQ(dir.readBytes("bank"), expected.bytes());
    }
}

TEST(TintCatalogPacker, RefusesABankNamedAsATextureInfo)
{
    const Bytes info = textureInfo("DXT5", 2, {255, 255, 255, 220}, 1);
    const CTempDir dir;
    dir.write("in/coat.HlsInfo", info);
    // The last spelling would be a file of its own where case matters, and it is refused too,
    // without being created.
    for (const char *bank : {"in/coat.HlsInfo", "./in/coat.HlsInfo", "in/COAT.hlsinfo"})
    {
        const CRunResult result = runTool("tint_catalog_packer", {"in", bank}, dir.path());
        EXPECT_EQ(result.Status, 255) << bank;
        EXPECT_TRUE(result.says("ERROR: Unable to write HLS Bank ")) << result.Output;
        EXPECT_EQ(dir.readBytes("in/coat.HlsInfo"), info) << bank;
        EXPECT_FALSE(dir.has("in/COAT.hlsinfo")) << bank;
    }
    // The input folder itself is allowed; the same base name with another extension passes.
    EXPECT_EQ(runTool("tint_catalog_packer", {"in", "in/coat.bank"}, dir.path()).Status, 0);
}

TEST(TintCatalogPacker, ItsBankGivesTheTintedPicture)
{
    CHLSBankTextureInfo info;
    info.Base.build(plainPicture(8, 8, CRGBA::Red));
    // The mask ends at x = 2, inside a block of 4 pixels, so one block has to hold both the tinted
    // and the plain color.
    info.Masks.emplace_back().build(
        paintPicture(8, 8, [](uint32 x, uint32) { return x < 2 ? CRGBA::White : CRGBA::Black; }));
    // Turning the hue of red by 240 degrees gives blue.
    info.Instances.push_back({"Blue.dds", {{240, 0, 0}}});
    const CTempDir dir;
    writeRecord(dir / "coat.hlsinfo", info);
    ASSERT_EQ(runTool("tint_catalog_packer", {".", "bank"}, dir.path()).Status, 0);

    auto bank = std::make_unique<CHLSTextureBank>();
    readRecord(dir / "bank", *bank);
    CHLSTextureManager manager;
    // The manager takes over the bank, so it must be filled from the file before this call, and
    // the lookup must come after it.
    manager.addBank(std::move(bank));
    CBitmap out;
    ASSERT_TRUE(manager.buildTexture(manager.findTexture("blue.DDS"), out));
    // Pixel 1 is the last one under the mask and pixel 2 the first outside it. The allowance of 8
    // covers the loss of block compression.
    EXPECT_LE(largestDifference({out.getPixelColor(1, 0), out.getPixelColor(2, 0)}, {CRGBA::Blue, CRGBA::Red}), 8);
}
