/*
 * Checks the tinting of DXT textures from the single colour upward: the modifier that shifts hue,
 * lightness and saturation, the colour texture that applies one shift per mask, and the banks and
 * manager that find and build tinted textures by name. The helpers at the top make a small red
 * DXT5 picture and column masks, so that expected results can be worked out block by block. The
 * last test damages a stored bank one byte at a time and accepts a stream exception or a bank that
 * still builds.
 */
#include "support/expected_assertion.h"
#include "support/pictures.h"
#include "wyx/3d/tint/fast_hls_modifier.h"
#include "wyx/3d/tint/hls_texture_manager.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

constexpr CHLSDelta ToBlack{0, -127, 0};
constexpr CHLSDelta ToGreen{85, 0, 0};

/// 8 x 8 and red, with alpha that differs from block to block.
CBitmap redBase()
{
    CBytes file = ddsHeader("DXT5", 8, 8, 4);
    // Four blocks for the 8 x 8 level and one each for 4 x 4, 2 x 2 and 1 x 1 make seven.
    for (uint8 block = 0; block < 7; ++block)
        file.fill(8, block).u16(0xF800, 0xF800).u32(0x1B1B1B1B);
    return loadPicture(file);
}

CBitmap maskOfColumns(uint32 first, uint32 end)
{
    return paintPicture(8, 8, [=](uint32 x, uint32) { return CRGBA(x >= first && x < end ? 241 : 14, 0, 0); });
}

std::unique_ptr<CHLSTextureBank> bankOf(const std::vector<std::string> &names)
{
    CHLSColorTexture texture;
    texture.setBitmap(redBase());
    texture.addMask(maskOfColumns(0, 6));
    auto bank = std::make_unique<CHLSTextureBank>();
    const uint32 id = bank->addColorTexture(texture);
    for (const std::string &name : names)
        bank->addTextureInstance(name, id, {&ToBlack, 1});
    bank->compile();
    return bank;
}

CRGBA opaqueAt(const CBitmap &picture, sint32 x)
{
    // Alpha is dropped because it differs between blocks and would spoil a comparison with an
    // opaque colour.
    const CRGBA color = picture.getPixelColor(x, 1);
    return {color.R, color.G, color.B};
}

} // namespace

TEST(FastHLSModifier, ShiftsAndClamps)
{
    const CFastHLSModifier &modifier = CFastHLSModifier::getInstance();
    EXPECT_EQ(modifier.modifyColor565(0xFFFF, 0, 0, 0), 0xFFFF);
    EXPECT_EQ(modifier.modifyColor565(0, 77, 0, 0), 0);
    EXPECT_EQ(modifier.modifyColor565(0x1234, 0, 300, 0), 0xFFFF);
    // Hue runs round in 256 steps, so 128 turns red into its opposite, cyan.
    EXPECT_EQ(modifier.modifyColor565(0xF800, 128, 0, 0), 0x07FF);
    EXPECT_EQ(modifier.modifyColor565(0xF800, 0, 0, -300), 0x8410);

    CBitmap picture = plainPicture(1, 1, CRGBA(255, 0, 0, 9));
    modifier.convertRGBABitmap(picture, picture, 128, 0, 0);
    EXPECT_LE(largestDifference(colorsOf(picture), {CRGBA(0, 255, 255, 9)}), 2);
}

TEST(FastHLSModifier, KeepsTheHolesOfDXT1WhereTheyAre)
{
    // 64 blocks of 8 bytes need 512 bytes, which is what 16 x 8 RGBA pixels give.
    const CBitmap source = loadPicture(ddsHeader("DXT1", 32, 32, 1).append(noisePicture(16, 8).getPixels()));
    const CFastHLSModifier &modifier = CFastHLSModifier::getInstance();
    // Lightness 300 drives both end colours of a block to white. Equal ends select DXT1's mode in
    // which selector 3 is a hole, so opaque blocks that use selector 3 would gain holes if they
    // were left alone.
    for (const sint32 lightness : {0, 300})
    {
        CBitmap shifted = source;
        modifier.convertDDSBitmap(shifted, source, 100, lightness, 0);
        for (sint32 y = 0; y < 32; ++y)
            for (sint32 x = 0; x < 32; ++x)
                ASSERT_EQ(shifted.getPixelColor(x, y).A, source.getPixelColor(x, y).A);
    }

    // Red before blue becomes cyan before yellow, which DXT1 can only store the other way round.
    CBitmap block = loadPicture(ddsHeader("DXT1", 4, 4, 1).u16(0xF800, 0x001F).u32(0xE4));
    modifier.convertDDSBitmap(block, block, 128, 0, 0);
    // Swapping the end colours exchanges selectors 0 with 1 and 2 with 3, which flips the low bit
    // of each pair: 0xE4 becomes 0xB1, and the zero bytes become 0x55.
    EXPECT_EQ(block.getPixels(),
              CBytes().u16(modifier.modifyColor565(0x001F, 128, 0, 0), 0x07FF).u32(0x555555B1).bytes());
}

TEST(HLSColorTexture, LeavesAlphaAndUnmaskedBlocks)
{
    const CBitmap base = redBase();
    CHLSColorTexture texture;
    texture.setBitmap(base);
    texture.addMask(maskOfColumns(0, 4));
    CBitmap out;
    texture.buildColorVersion({&ToBlack, 1}, out);

    ASSERT_EQ(out.getMipMapCount(), 4U);
    Bytes expected = base.getPixels();
    // Blocks 0 and 2 are the left half. Just their two end colours, 4 bytes after the 8 of alpha,
    // turn black; the selectors stay.
    for (const size_t block : {0, 2})
        std::fill_n(&expected[16 * block + 8], 4, 0);
    EXPECT_EQ(out.getPixels(), expected);
    for (uint32 level = 1; level < 4; ++level)
        EXPECT_TRUE(std::equal(&base.getPixels(level)[0], &base.getPixels(level)[8], out.getPixels(level).begin()));
}

TEST(HLSColorTexture, BlendsALaterMaskOverAnEarlierOne)
{
    CHLSColorTexture texture;
    texture.setBitmap(redBase());
    texture.addMask(maskOfColumns(0, 4));
    texture.addMask(maskOfColumns(2, 6));
    CBitmap out;
    texture.buildColorVersion(std::array{ToBlack, ToGreen}, out);

    // In a mixed block the mask's own values count: 14 and 241 in 256ths.
    const Colors row = {opaqueAt(out, 0), opaqueAt(out, 3), opaqueAt(out, 4), opaqueAt(out, 7)};
    // The second shift starts from the red base, not from the first one's black, which a hue shift
    // would leave black. At x = 3 green is 255 * 241 / 256 = 240.
    EXPECT_LE(largestDifference(row, {{0, 14, 0}, {0, 240, 0}, {15, 240, 0}, {241, 14, 0}}), 8);
}

TEST(HLSColorTexture, RefusesAMaskOfAnotherSize)
{
    CHLSColorTexture texture;
    texture.setBitmap(redBase());
    const CExpectedAssertion assertion;
    texture.addMask(plainPicture(16, 16, CRGBA::White));
    EXPECT_EQ(texture.getNumMasks(), 0U);
}

TEST(HLSTextureManager, FindsNamesAcrossBanks)
{
    CHLSTextureManager manager;
    EXPECT_EQ(manager.findTexture("a"), -1);
    manager.addBank(bankOf({"C", "a"}));
    EXPECT_EQ(manager.findTexture("c"), 1);
    manager.addBank(bankOf({"b"}));
    // Indices follow the sorted names of all banks together, so adding "b" moves "c" from 1 to 2.
    EXPECT_EQ(manager.findTexture("C"), 2);
    EXPECT_STREQ(manager.getTextureName(2), "c");
    for (const char *name : {"0", "bb", "d"})
        EXPECT_EQ(manager.findTexture(name), -1);

    CBitmap out;
    EXPECT_FALSE(manager.buildTexture(3, out));
    EXPECT_TRUE(manager.buildTexture(1, out));
    EXPECT_EQ(opaqueAt(out, 0), CRGBA::Black);
}

TEST(HLSTextureBank, WithAnyByteDamagedIsRefusedOrUsable)
{
    CMemStream stored;
    bankOf({"one", "two"})->serial(stored);
    int refused = 0;
    for (size_t position = 0; position < stored.length(); ++position)
    {
        Bytes bytes(stored.bytes().begin(), stored.bytes().end());
        bytes[position] ^= 0x5F;
        CMemStream stream{std::span<const uint8>(bytes)};
        auto bank = std::make_unique<CHLSTextureBank>();
        try
        {
            bank->serial(stream);
        }
        catch (const EStream &)
        {
            ++refused;
            continue;
        }
        CHLSTextureManager manager;
        manager.addBank(std::move(bank));
        CBitmap out;
        EXPECT_TRUE(manager.buildTexture(0, out) && manager.buildTexture(1, out));
    }
    // Keeps the test from passing when hardly any damage is noticed.
    EXPECT_GT(refused, 50);
}
