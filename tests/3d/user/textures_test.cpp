/*
 * Checks the texture users and the material handle against the engine objects beneath them. A
 * memory texture gives out raw pixel memory sized by its format; the engine texture takes that
 * memory in only when a bitmap is generated, so the tests write pixels first, generate next, and
 * read colours back last. The tests of settings clear a touched mark on the engine object, call
 * the user, and read the mark again, which shows whether that one call changed anything.
 */
#include "wyx/3d/texture/texture_cube.h"
#include "wyx/3d/user/texture_user.h"
#include "wyx/3d/user/u_material.h"

#include "support/expected_assertion.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KV3D;
using KVMISC::CBitmap;

TEST(TextureUsers, AMemoryTextureHoldsWholeBlocksOfItsFormat)
{
    // Compressed formats are counted in blocks of 4 by 4 texels, rounded up: 6 by 6 in DXTC1 is 2
    // by 2 blocks of 8 bytes, 32 in all, and a single DXTC3 texel still takes 16. The 65536 square
    // needs 64-bit arithmetic. The last two rows both come to 2^64 bytes, one more than a uint64
    // holds, and are answered with the largest value.
    const struct
    {
        uint32 Width;
        uint32 Height;
        CBitmap::TPixelFormat Format;
        uint64 Bytes;
    } cases[] = {{256, 128, CBitmap::DXTC1, 16384},
                 {256, 128, CBitmap::RGBA, 131072},
                 {256, 128, CBitmap::Alpha, 32768},
                 {256, 128, CBitmap::AlphaLuminance, 65536},
                 {256, 128, CBitmap::DXTC5, 32768},
                 {6, 6, CBitmap::DXTC1, 32},
                 {1, 1, CBitmap::DXTC3, 16},
                 {65536, 65536, CBitmap::RGBA, uint64(1) << 34},
                 {1u << 31, 1u << 31, CBitmap::RGBA, ~uint64(0)},
                 {~0u, ~0u, CBitmap::DXTC3, ~uint64(0)}};
    for (const auto &[width, height, format, bytes] : cases)
        EXPECT_EQ(CTextureMemUser::blockSize(width, height, format), bytes) << width << " " << format;
    EXPECT_FALSE(CTextureMemUser::blockSize(4, 4, CBitmap::TPixelFormat(9)));

    // Byte 31 is the last of the 32 that four blocks take, so the write reaches the very end of
    // the pixel memory. The width stays the 6 that was asked for, not the 8 that the blocks cover.
    CTextureMemUser texture(6, 6, CBitmap::DXTC1);
    uint8 *pixels = texture.getPixelData();
    pixels[31] = 7;
    EXPECT_EQ(texture.getDataWidth(), 6u);
}

TEST(TextureUsers, ACompressedTextureOfSidesNotMultiplesOfFourDrawsItsOwnBlocks)
{
    const struct
    {
        uint32 Side;
        CBitmap::TPixelFormat Format;
    } cases[] = {{2, CBitmap::DXTC1}, {6, CBitmap::DXTC1}, {6, CBitmap::DXTC5}, {8, CBitmap::DXTC3}};
    for (const auto &[side, format] : cases)
    {
        CTextureMemUser texture(side, side, format);
        const uint32 blockBytes = format == CBitmap::DXTC1 ? 8 : 16;
        const uint64 length = *CTextureMemUser::blockSize(side, side, format);
        // Every block red and opaque: colour 0 is R5G6B5 0xF800, every texel takes it, and every alpha bit is set.
        for (uint64 block = 0; block < length; block += blockBytes)
        {
            // The 16-byte formats hold alpha in their first 8 bytes and colour in the last 8,
            // while DXTC1 has the colour half alone, so the fill below then writes nothing. Colour
            // 0 is little-endian, which puts 0xF8 in its second byte. The texel indices are not
            // written: they must already be zero to choose colour 0.
            uint8 *bytes = texture.getPixelData() + block;
            std::fill_n(bytes, blockBytes - 8, 0xFF);
            bytes[blockBytes - 7] = 0xF8;
        }
        ASSERT_TRUE(texture.getGeneratedBitmap());
        EXPECT_EQ(texture.getEngineTexture()->getWidth(0), side) << "not the placeholder";
        // The far corner lies in the last block. With side 6 it is texel 5, in the second block of
        // its row, so a block count rounded down to one would miss it.
        EXPECT_EQ(texture.getPixelColor(int(side) - 1, int(side) - 1), KVMISC::CRGBA(255, 0, 0, 255))
            << side << " " << format;
    }
}

TEST(TextureUsers, SettingsChangeTheTextureOnlyWhenTheyDiffer)
{
    CTextureFileUser texture("grass.tga");
    ITexture &engine = *texture.getEngineTexture();
    EXPECT_FALSE(texture.getAllowDegradation());

    engine.clearFilterOrWrapTouched();
    texture.setWrapModeS(UTexture::Clamp);
    EXPECT_TRUE(engine.filterOrWrapTouched());
    engine.clearFilterOrWrapTouched();
    texture.setWrapModeS(UTexture::Clamp);
    EXPECT_FALSE(engine.filterOrWrapTouched());
    EXPECT_EQ(texture.getWrapModeS(), UTexture::Clamp);

    // Indexed by the numeric value of the minifying filter, so the order must follow the
    // enumeration, and a filter added there needs an entry here.
    const bool mipMapOff[] = {true, false, false, true, false, false};
    for (uint32 filter = 0; filter < UTexture::MinFilterCount; ++filter)
    {
        texture.setFilterMode(UTexture::Linear, UTexture::TMinFilter(filter));
        EXPECT_EQ(texture.isMipMapOff(), mipMapOff[filter]) << filter;
        EXPECT_EQ(texture.isMipMapOn(), !mipMapOff[filter]) << filter;
    }
}

TEST(TextureUsers, AGeneratedBitmapIsMadeOnceAndNeverForACube)
{
    CTextureMemUser texture(2, 2, CBitmap::RGBA);
    texture.getPixelData()[0] = 200;
    texture.getPixelData()[4] = 50;
    CBitmap *bitmap = texture.getGeneratedBitmap();
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(texture.getPixelColor(0, 0).R, 200);
    EXPECT_EQ(texture.getPixelColor(1, 0).R, 50);
    EXPECT_EQ(texture.getPixelColor(0, 1).R, 0);
    // A second call returns the same bitmap without looking at the pixels again, so this write
    // stays unseen until touchAll makes the next call generate anew.
    texture.getPixelData()[0] = 100;
    EXPECT_EQ(texture.getGeneratedBitmap(), bitmap);
    EXPECT_EQ(texture.getPixelColor(0, 0).R, 200) << "generated again";

    texture.touchAll();
    texture.getGeneratedBitmap();
    EXPECT_EQ(texture.getPixelColor(0, 0).R, 100);

    class CCubeUser : public CTextureUser
    {
    public:
        CCubeUser() : CTextureUser(new CTextureCube) {}
    } cube;
    EXPECT_EQ(cube.getGeneratedBitmap(), nullptr);
    EXPECT_FALSE(cube.getEngineTexture()->isGenerated());
}

TEST(MaterialProxy, ForwardsToItsMaterial)
{
    CMaterial material;
    UMaterial handle(&material);

    material.setColor({1, 2, 3, 4});
    // Setting the colour above marks the material too; the mark is cleared so that what follows is
    // due to the handle alone.
    material.clearTouched();
    handle.setColor({1, 2, 3, 4});
    EXPECT_EQ(material.getTouched(), 0u);
    handle.setColor({1, 2, 3, 5});
    EXPECT_EQ(material.getTouched(), uint32(CMaterial::TouchedColor));

    CTextureFileUser texture("rock.tga");
    handle.setTexture(1, &texture);
    EXPECT_EQ(material.getTexture(1), texture.getEngineTexture());
    handle.setTexture(1, nullptr);
    EXPECT_FALSE(handle.texturePresent(1));

    material.setLighting(true, {}, {}, {10, 20, 30, 200});
    EXPECT_EQ(handle.getOpacity(), 200);

    handle.texEnvArg2Alpha(0, UMaterial::TTexSource::Previous, UMaterial::TTexOperand::SrcAlpha);
    // Shifts bind tighter than the mask: bits 28 and 29 hold the source of the second alpha
    // argument, bits 30 and 31 its operand.
    EXPECT_EQ(material.getTexEnvMode(0) >> 28 & 3, 1u);
    EXPECT_EQ(material.getTexEnvMode(0) >> 30 & 3, 2u);
}
