/*
 * Compares what CBitmap makes of small pictures with pixels worked out by hand. The helper reds
 * paints a picture from a list of red values and redsOf reads one level back as such a list, so
 * input and result are plain numbers. The last tests load DXTC blocks behind a DDS header and
 * check decoding and flipping against the same operation on RGBA pixels.
 */
#include "support/pictures.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// An opaque picture with these red values, row by row.
CBitmap reds(uint32 width, const Bytes &values)
{
    // The height follows from the list, so its length must be a multiple of a nonzero width: eight
    // values at width 4 give two rows.
    return paintPicture(width, uint32(values.size()) / width,
                        [&](uint32 x, uint32 y) { return CRGBA(values[y * width + x], 0, 0); });
}

Bytes redsOf(const CBitmap &picture, uint32 level = 0)
{
    Bytes values;
    for (const CRGBA color : picture.getColors(level))
        values.push_back(color.R);
    return values;
}

CBitmap decompressed(CBitmap picture)
{
    EXPECT_TRUE(picture.convertToType(CBitmap::RGBA));
    return picture;
}

} // namespace

TEST(Bitmap, ConvertsBetweenPlainFormats)
{
    const struct
    {
        CBitmap::TPixelFormat Format;
        CRGBA Back;
    } cases[] = {{CBitmap::Luminance, {77, 77, 77}},
                 {CBitmap::Alpha, {255, 255, 255, 10}},
                 {CBitmap::AlphaLuminance, {77, 77, 77, 10}}};
    for (const auto &[format, back] : cases)
    {
        CBitmap picture = plainPicture(2, 2, CRGBA(255, 0, 0, 10));
        // The levels are built before the conversion, so level 1, a single pixel here, shows that
        // the conversion reaches the smaller levels too.
        picture.buildMipMaps();
        EXPECT_TRUE(picture.convertToType(format));
        EXPECT_FALSE(picture.convertToType(CBitmap::DXTC5));
        EXPECT_EQ(colorsOf(decompressed(picture), 1), Colors{back});
    }
}

TEST(Bitmap, BuildsMipMapsOnlyForPowersOfTwo)
{
    // Halves round up and a side of 1 stays 1: 0 and 1 give 1, 10 and 20 give 15, then 1 and 15
    // give 8.
    CBitmap row = reds(4, {0, 1, 10, 20});
    row.buildMipMaps();
    EXPECT_EQ(row.getMipMapCount(), 3U);
    EXPECT_EQ(redsOf(row, 1), (Bytes{1, 15}));
    EXPECT_EQ(redsOf(row, 2), Bytes{8});
    EXPECT_EQ(row.getWidth(3), 0U);

    for (CBitmap picture : {noisePicture(6, 4), noisePicture(4, 6), noisePicture(4, 0)})
    {
        picture.buildMipMaps();
        EXPECT_EQ(picture.getMipMapCount(), 1U);
    }
}

TEST(Bitmap, Resamples)
{
    // Shrinking weighs source pixels by the part covered and drops the fraction. From three pixels
    // to two, each new one covers one and a half old ones: (0 + 50) / 1.5 gives 33 and (50 + 200)
    // / 1.5 gives 166.
    const struct
    {
        CBitmap Source;
        sint32 Width, Height;
        Bytes Expected;
    } cases[] = {{reds(2, {0, 0, 1, 1}), 1, 1, {0}},
                 {reds(2, {0, 255}), 4, 1, {0, 0, 127, 255}},
                 {reds(1, {0, 255}), 1, 4, {0, 0, 127, 255}},
                 {reds(3, {0, 100, 200}), 2, 1, {33, 166}}};
    for (auto [picture, width, height, expected] : cases)
    {
        picture.resample(width, height);
        EXPECT_EQ(redsOf(picture), expected);
    }

    CBitmap same = noisePicture(30, 30);
    same.resample(30, 30);
    EXPECT_EQ(colorsOf(same), colorsOf(noisePicture(30, 30)));
}

TEST(Bitmap, BlitsAreClippedToBothPictures)
{
    const CBitmap source = reds(2, {1, 2, 3, 4});
    CBitmap dest = reds(3, Bytes(9));
    EXPECT_TRUE(dest.blit(&source, -1, -1));
    EXPECT_TRUE(dest.blit(&source, 2, 1));
    EXPECT_TRUE(dest.blit(&source, 3, 0));
    // The source rectangle starts at (1, -1). The row above the source is skipped in the
    // destination as well, so the 2 lands at (0, 2) and not at (0, 1).
    dest.blit(source, 1, -1, 5, 2, 0, 1);
    EXPECT_EQ(redsOf(dest), (Bytes{4, 0, 0, 0, 0, 1, 2, 0, 3}));
}

TEST(Bitmap, ACompressedBlitCopiesTheHalfUsedBlocksOfItsEdges)
{
    // Six pixels a side take two blocks of 8 bytes, the second one half used.
    CBitmap source;
    source.resize(6, 6, CBitmap::DXTC1);
    std::iota(source.getPixels().begin(), source.getPixels().end(), uint8(1));
    CBitmap dest;
    dest.resize(12, 8, CBitmap::DXTC1);
    EXPECT_TRUE(dest.blit(&source, 4, 0));

    // Three blocks a row: the source's two rows of two blocks go to the second and third.
    Bytes expected(48);
    std::iota(expected.begin() + 8, expected.begin() + 24, uint8(1));
    std::iota(expected.begin() + 32, expected.end(), uint8(17));
    EXPECT_EQ(dest.getPixels(), expected);
}

TEST(Bitmap, BlendsWithoutChangingItsInputs)
{
    CBitmap white = plainPicture(1, 1, CRGBA::White);
    white.convertToType(CBitmap::Luminance);
    CBitmap red = plainPicture(1, 1, CRGBA::Red);
    CBitmap mix;
    mix.blend(white, red, 128);
    EXPECT_EQ(colorsOf(mix), Colors{CRGBA(255, 127, 127)});
    EXPECT_EQ(white.getPixelFormat(), CBitmap::Luminance);
}

TEST(Bitmap, SamplesClampedOrTiled)
{
    // Clamped, x = 1 is the last column and y = 0.5 lies halfway between its 30 and 70. Tiled, x =
    // -0.125 becomes 0.875, or 3.5 of 4 columns, halfway between the last column's 30 and the
    // first one's 10.
    const CBitmap picture = reds(4, {10, 0, 0, 30, 50, 50, 50, 70});
    EXPECT_FLOAT_EQ(picture.getColor(1, 0.5f).R * 255, 50);
    EXPECT_FLOAT_EQ(picture.getColor(-3, 7).R * 255, 50);
    EXPECT_FLOAT_EQ(picture.getColor(-0.125f, 0, true, false).R * 255, 20);
    EXPECT_EQ(picture.getPixelColor(-1, 0), CRGBA::Black);
}

TEST(Bitmap, TurnsWithItsMipMaps)
{
    const struct
    {
        void (CBitmap::*Operation)();
        Bytes Top, Second;
    } cases[] = {{&CBitmap::flipHorizontal, {8, 8, 4, 0, 8, 8, 4, 8}, {8, 4}},
                 {&CBitmap::flipVertical, {8, 4, 8, 8, 0, 4, 8, 8}, {4, 8}},
                 {&CBitmap::rotateRgbaClockwise, {8, 0, 4, 4, 8, 8, 8, 8}, {4, 8}},
                 {&CBitmap::rotateCounterClockwise, {8, 8, 8, 8, 4, 4, 0, 8}, {8, 4}}};
    for (const auto &[operation, top, second] : cases)
    {
        // Level 1 holds 4 and 8 before the turn, and the operation has to turn it along with the
        // top level.
        CBitmap picture = reds(4, {0, 4, 8, 8, 8, 4, 8, 8});
        picture.buildMipMaps();
        (picture.*operation)();
        EXPECT_EQ(redsOf(picture), top);
        EXPECT_EQ(redsOf(picture, 1), second);
    }
}

TEST(Dxtc, DecodesEachKindOfBlock)
{
    // In every block the four pixels of the top row take the four palette entries in turn.
    const Bytes redToBlue = CBytes().u16(0xF800, 0x001F).u32(0xE4);
    // In DXT1 the order of the two colours picks the palette: with the smaller one first, the
    // third entry is their midpoint and the fourth is transparent. DXT3 has four colours in either
    // order.
    const Bytes blueToRed = CBytes().u16(0x001F, 0xF800).u32(0xE4);
    const struct
    {
        const char *FourCC;
        Bytes Block;
        // DXT3 stores four bits of alpha a pixel, lowest first: 0x108F gives 15, 8, 0 and 1, each
        // times 17. DXT5 stores three bits, one octal digit: 07612 picks entries 2, 1, 6 and 7,
        // here 51, 255, 0 and 255.
        Colors Expected;
    } cases[] = {
        {"DXT1", redToBlue, {CRGBA::Red, CRGBA::Blue, {170, 0, 84}, {84, 0, 170}}},
        {"DXT1", blueToRed, {CRGBA::Blue, CRGBA::Red, {127, 0, 127}, {0, 0, 0, 0}}},
        {"DXT3",
         CBytes().u64(0x108F).append(blueToRed),
         {CRGBA::Blue, {255, 0, 0, 136}, {84, 0, 170, 0}, {170, 0, 84, 17}}},
        {"DXT5",
         CBytes().u8(0, 255).u16(07612, 0, 0).append(redToBlue),
         {{255, 0, 0, 51}, CRGBA::Blue, {170, 0, 84, 0}, {84, 0, 170}}},
    };
    for (const auto &[fourCC, block, expected] : cases)
    {
        const CBitmap picture = loadPicture(ddsHeader(fourCC, 4, 1, 1).append(block));
        EXPECT_EQ(colorsOf(decompressed(picture)), expected) << fourCC;
        for (sint32 x = 0; x < 4; ++x)
            EXPECT_EQ(picture.getPixelColor(x, 0), expected[size_t(x)]) << fourCC;
    }
}

TEST(Dxtc, FlipsEveryLevelLikeItsPixels)
{
    for (const char *fourCC : {"DXT1", "DXT3", "DXT5"})
        for (const auto flip : {&CBitmap::flipHorizontal, &CBitmap::flipVertical})
        {
            CBitmap picture = loadPicture(ddsHeader(fourCC, 16, 8, 5).append(noisePicture(8, 8).getPixels()));
            const CBitmap before = decompressed(picture);
            (picture.*flip)();
            for (uint32 level = 0; level < 5; ++level)
            {
                // The colours must match exactly, also in the last three levels, which fill only
                // part of a block.
                CBitmap expected =
                    paintPicture(before.getWidth(level), before.getHeight(level),
                                 [&](uint32 x, uint32 y) { return before.getPixelColor(sint32(x), sint32(y), level); });
                (expected.*flip)();
                EXPECT_EQ(colorsOf(decompressed(picture), level), colorsOf(expected)) << fourCC << level;
            }
        }
}
