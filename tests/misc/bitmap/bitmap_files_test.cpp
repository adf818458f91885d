/*
 * Checks how CBitmap reads and writes TGA, PNG, JPEG and DDS files, mostly on files built byte by
 * byte in memory. The helpers at the top build headers or whole files, and depthLoaded() turns a
 * load into one number, the depth or 0 for a refusal. Expected pixels are listed from the top row
 * down, whatever the row order of the file. Several tests load into a bitmap that already holds a
 * picture, because a refused file must leave it as it was.
 */
#include "support/log_capture.h"
#include "support/pictures.h"
#include "wyx/misc/bitmap/bitmap_errors.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

// The 18 bytes that start a TGA file. Types 2 and 3 are plain colour and grey, 10 and 11 the same
// in run-length packets. Rows run from the bottom up unless the descriptor has 0x20 set.
CBytes tgaHeader(int type, int width, int height, int depth, int descriptor = 0)
{
    return CBytes().u8(0, 0, type).fill(9).u16(width, height).u8(depth, descriptor);
}

// A writer that reports failure fails the test here, but the bytes written so far are still
// returned.
Bytes written(const std::function<bool(IStream &)> &write)
{
    CMemStream stream;
    EXPECT_TRUE(write(stream));
    return {stream.bytes().begin(), stream.bytes().end()};
}

Bytes pngFileOf(const CBitmap &picture, uint32 depth = 0)
{
    return written([&](IStream &stream) { return picture.writePNG(stream, depth); });
}

Bytes jpegFileOf(const CBitmap &picture)
{
    return written([&](IStream &stream) { return picture.writeJPG(stream, 100); });
}

/// 0 for any kind of refusal.
int depthLoaded(const Bytes &file, CBitmap &picture, uint32 skipLevels = 0)
{
    CMemStream stream{std::span(file)};
    // Only EStream and what derives from it counts as a refusal; any other exception escapes and
    // fails the test.
    try
    {
        return picture.load(stream, skipLevels);
    }
    catch (const EStream &)
    {
        return 0;
    }
}

std::vector<Bytes> oneFileOfEachFormat()
{
    // The hand-made files hold exactly the data that 6 x 5 pixels need, so that cutting even one
    // byte leaves them short. The DXT1 levels take 4 blocks and 1 block of 8 bytes, 40 in all. The
    // run-length file has a run of 28 pixels, then a packet of 2 literal ones: 30 pixels.
    const CBitmap picture = noisePicture(6, 5);
    return {tgaFileOf(picture), pngFileOf(picture), jpegFileOf(picture), ddsHeader("DXT1", 6, 5, 2).fill(40),
            tgaHeader(10, 6, 5, 24).u8(0x80 + 27, 1, 2, 3).u8(1).fill(6)};
}

} // namespace

TEST(TgaFile, EveryEncodingOfOnePictureLoadsAlike)
{
    const Colors expected = {CRGBA::Red, CRGBA::Red, CRGBA::Red, CRGBA::Blue};
    // Colours are stored blue first. The first file starts with its bottom row, red then blue, and
    // ends with the red top row. In 16 bits red is 0x7C00, five bits that widen to 255, and the
    // top bit set in 0xFC00 changes nothing. A packet byte from 0x80 up is a run of its low seven
    // bits plus one, so 0x82 repeats red three times, and 0xFF asks for 128 pixels where only one
    // is left.
    const Bytes files[] = {
        tgaHeader(2, 2, 2, 24).u8(0, 0, 255, 255, 0, 0, 0, 0, 255, 0, 0, 255),
        tgaHeader(2, 2, 2, 32, 0x20).u32(0xFFFF0000, 0xFFFF0000, 0xFFFF0000, 0xFF0000FF),
        tgaHeader(2, 2, 2, 16).u16(0xFC00, 0x001F, 0x7C00, 0x7C00),
        // A run across two rows, and one that passes the end of the picture.
        tgaHeader(10, 2, 2, 24, 0x20).u8(0x82, 0, 0, 255).u8(0xFF, 255, 0, 0),
        tgaHeader(10, 2, 2, 16).u8(1).u16(0x7C00, 0x001F).u8(0x81).u16(0x7C00),
        // An identification of two bytes and a colour map of six, then one of fifteen-bit entries, two bytes each.
        CBytes().u8(2, 1, 2).u16(0, 2).u8(24).u16(0, 0, 2, 2).u8(16, 0x20).fill(8, 9).u16(0x7C00, 0x7C00, 0x7C00, 0x1F),
        CBytes().u8(2, 1, 2).u16(0, 2).u8(15).u16(0, 0, 2, 2).u8(16, 0x20).fill(6, 9).u16(0x7C00, 0x7C00, 0x7C00, 0x1F),
    };
    for (const Bytes &file : files)
        EXPECT_EQ(colorsOf(loadPicture(file)), expected) << &file - files;
}

// The three files store the bottom row 3, 3 before the top row 1, 2, hence the pixels 1, 2, 3, 3.
// A plain load gives alpha, also for type 2 with 8 bits, while loadPicture() gives luminance.
TEST(TgaFile, GreyIsAlphaUnlessAskedOtherwise)
{
    for (const Bytes &file :
         {tgaHeader(3, 2, 2, 8).u8(3, 3, 1, 2).bytes(), tgaHeader(2, 2, 2, 8).u8(3, 3, 1, 2).bytes(),
          tgaHeader(11, 2, 2, 8).u8(0x81, 3, 1, 1, 2).bytes()})
    {
        CBitmap picture;
        EXPECT_EQ(depthLoaded(file, picture), 8);
        EXPECT_EQ(picture.getPixelFormat(), CBitmap::Alpha);
        EXPECT_EQ(picture.getPixels(), (Bytes{1, 2, 3, 3}));
        EXPECT_EQ(loadPicture(file).getPixelFormat(), CBitmap::Luminance);
    }
}

// A grey pixel of 16 bits is its grey byte, then its alpha byte.
TEST(TgaFile, SixteenBitGreyKeepsItsAlpha)
{
    const Bytes expected = {10, 200, 20, 201, 30, 202, 40, 203};
    const Bytes files[] = {
        tgaHeader(3, 2, 2, 16, 0x20).u8(10, 200, 20, 201, 30, 202, 40, 203),
        tgaHeader(3, 2, 2, 16).u8(30, 202, 40, 203, 10, 200, 20, 201),
        // A run across two rows.
        tgaHeader(11, 2, 2, 16, 0x20).u8(0, 10, 200).u8(1, 20, 201, 30, 202).u8(0, 40, 203),
    };
    for (const Bytes &file : files)
    {
        CBitmap picture;
        EXPECT_EQ(depthLoaded(file, picture), 16) << &file - files;
        EXPECT_EQ(picture.getPixelFormat(), CBitmap::AlphaLuminance) << &file - files;
        EXPECT_EQ(picture.getPixels(), expected) << &file - files;
    }

    // Wider grey pixels mean nothing, and are refused.
    CBitmap picture = plainPicture(1, 1, CRGBA::Cyan);
    for (const int depth : {24, 32})
    {
        // One whole pixel follows the header, so the refusal is due to the depth and not to
        // missing data.
        EXPECT_EQ(depthLoaded(tgaHeader(3, 1, 1, depth).fill(depth / 8, 7), picture), 0) << depth;
        EXPECT_EQ(colorsOf(picture), Colors{CRGBA::Cyan}) << depth;
    }
}

TEST(TgaFile, IsWrittenBottomRowFirst)
{
    // The top pixel is black and the bottom one coloured, so the coloured one must come first in
    // the file. In 16 bits it becomes 31 << 10 | 16 << 5 | 0 = 0x7E00: the low three bits of each
    // channel are dropped, and opaque black is written as 0, without an alpha bit.
    CBitmap picture = paintPicture(1, 2, [](uint32, uint32 y) { return y ? CRGBA(255, 128, 7, 1) : CRGBA::Black; });
    EXPECT_EQ(tgaFileOf(picture), tgaHeader(2, 1, 2, 32).u8(7, 128, 255, 1, 0, 0, 0, 255).bytes());
    EXPECT_EQ(tgaFileOf(picture, 24), tgaHeader(2, 1, 2, 24).u8(7, 128, 255, 0, 0, 0).bytes());
    EXPECT_EQ(tgaFileOf(picture, 16), tgaHeader(2, 1, 2, 16).u16(0x7E00, 0).bytes());
    EXPECT_EQ(written([&](IStream &stream) { return picture.writeTGA(stream, 8, true); }),
              tgaHeader(2, 1, 2, 8, 0x20).u8(255, 0).bytes());

    picture.convertToType(CBitmap::Alpha);
    EXPECT_EQ(tgaFileOf(picture), tgaHeader(3, 1, 2, 8).u8(1, 255).bytes());
    // Nothing is written when an alpha picture is asked for in 24 bits.
    EXPECT_EQ(tgaFileOf(picture, 24), Bytes());
    // A width of 65536 does not fit the 16-bit field of the header.
    EXPECT_EQ(tgaFileOf(plainPicture(65536, 1, CRGBA::Red)), Bytes());
}

TEST(TgaFile, IsReadOnlyFromAnInputStreamAndWrittenOnlyToAnOutputOne)
{
    const CBitmap picture = noisePicture(3, 2);
    const Bytes file = tgaFileOf(picture);
    // A default CMemStream is for output, one made over a span is for input. Using either the
    // wrong way must fail without touching the stream's bytes or the bitmap.
    CMemStream output;
    ASSERT_TRUE(picture.writeTGA(output, 32, false));
    CBitmap read = plainPicture(1, 1, CRGBA::Red);
    EXPECT_EQ(read.readTGA(output), 0);
    EXPECT_EQ(Bytes(output.bytes().begin(), output.bytes().end()), file);
    EXPECT_EQ(colorsOf(read), Colors{CRGBA::Red});

    CMemStream input{std::span(file)};
    EXPECT_FALSE(picture.writeTGA(input, 32, false));
}

TEST(PngFile, StoresTheChannelsOfItsDepth)
{
    // Depth 0 stores all four channels. In 24 bits alpha is lost and comes back as 255. In 16 and
    // 8 bits the colour becomes the grey 92, and an 8-bit file loads as alpha, which is why its
    // last case is white with an alpha of 92.
    const CBitmap picture = plainPicture(3, 1, CRGBA(255, 0, 32, 10));
    const struct
    {
        uint32 Depth;
        int ColorType;
        int LoadedDepth;
        CRGBA Loaded;
    } cases[] = {{0, 6, 32, {255, 0, 32, 10}},
                 {24, 2, 32, {255, 0, 32}},
                 {16, 4, 16, {92, 92, 92, 10}},
                 {8, 0, 8, {255, 255, 255, 92}}};
    for (const auto &[depth, colorType, loadedDepth, color] : cases)
    {
        const Bytes file = pngFileOf(picture, depth);
        // The colour type follows the signature (8 bytes), chunk length and name (8), width and
        // height (8) and bit depth (1), which puts it at offset 25.
        EXPECT_EQ(file[25], colorType);
        CBitmap loaded;
        EXPECT_EQ(depthLoaded(file, loaded), loadedDepth);
        loaded.convertToType(CBitmap::RGBA);
        EXPECT_EQ(colorsOf(loaded), Colors(3, color)) << depth;
    }

    const CBitmap noise = noisePicture(7, 5);
    EXPECT_EQ(colorsOf(loadPicture(pngFileOf(noise))), colorsOf(noise));
}

TEST(PngFile, InterlacedWithSixteenBitsLoadsAsOpaqueHighBytes)
{
    // 2 x 2 RGB in three passes; the high bytes of pixel (x, y) are 10 + x, 20 + y and 30.
    const Bytes file = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                        0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x10, 0x02, 0x00, 0x00,
                        0x01, 0xDA, 0x43, 0x76, 0xA6, 0x00, 0x00, 0x00, 0x1A, 0x49, 0x44, 0x41, 0x54, 0x78,
                        0xDA, 0x63, 0xE0, 0x62, 0x14, 0x61, 0x92, 0x63, 0x66, 0xE0, 0x86, 0x50, 0x5C, 0x8C,
                        0xA2, 0x40, 0x8A, 0x1B, 0x4C, 0x02, 0x00, 0x0D, 0xA8, 0x01, 0x0D, 0xEC, 0x8C, 0xB9,
                        0x3D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    EXPECT_EQ(colorsOf(loadPicture(file)), (Colors{{10, 20, 30}, {11, 20, 30}, {10, 21, 30}, {11, 21, 30}}));
}

TEST(JpegFile, ComesBackCloseAndOpaque)
{
    // A smooth slope loses little in JPEG. The largest values are 4 * 32 = 128 and 4 * 19 = 76, so
    // the casts to a byte never wrap.
    CBitmap picture = paintPicture(33, 20, [](uint32 x, uint32 y) { return CRGBA(uint8(4 * x), uint8(4 * y), 90); });
    CBitmap loaded;
    EXPECT_EQ(depthLoaded(jpegFileOf(picture), loaded), 24);
    EXPECT_LE(largestDifference(colorsOf(loaded), colorsOf(picture)), 6);

    picture.convertToType(CBitmap::Luminance);
    EXPECT_EQ(depthLoaded(jpegFileOf(picture), loaded), 8);
    EXPECT_EQ(loaded.getPixelFormat(), CBitmap::Alpha);
}

TEST(JpegFile, WhosePixelsEndEarlyIsRefused)
{
    Bytes file = jpegFileOf(noisePicture(64, 64));
    // Keeps the last two bytes, the end marker, so the file still closes properly and only its
    // pixel data falls short.
    file.erase(file.end() - 1000, file.end() - 2);
    const CLogCapture log;
    CBitmap picture;
    EXPECT_EQ(depthLoaded(file, picture), 0);
    EXPECT_TRUE(log.contains("error while processing JPEG image"));
}

// A black grey picture, arithmetic coded: the frame gives its side, and six bytes of data cover any side.
Bytes flatArithmeticJpeg(uint16 side)
{
    // The side is written twice, as height and width, high byte first: 4096 gives 0x10, 0x00. The
    // file is 128 bytes long for any side.
    return CBytes()
        .u8(0xFF, 0xD8, 0xFF, 0xE0, 0, 16)
        .text("JFIF")
        .u8(0, 1, 1, 0, 0, 1, 0, 1, 0, 0)
        .u8(0xFF, 0xDB, 0, 67, 0)
        .fill(64, 8)
        .u8(0xFF, 0xC9, 0, 11, 8, side >> 8, side & 0xFF, side >> 8, side & 0xFF, 1, 1, 0x11, 0)
        .u8(0xFF, 0xCC, 0, 6, 0x00, 0x10, 0x10, 0x05)
        .u8(0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0)
        .u8(0xFF, 0x00, 0xBF, 0xD1, 0x92, 0x80, 0xFF, 0xD9);
}

TEST(JpegFile, ArithmeticCodedIsReadUnlessFarTooSmallForItsSize)
{
    CBitmap picture;
    EXPECT_EQ(depthLoaded(flatArithmeticJpeg(64), picture), 8);
    EXPECT_EQ(picture.getPixels(), Bytes(64 * 64, 0));
    // The same 128 bytes now claim 4096 * 4096, over 16 million pixels. The refusal leaves the
    // earlier picture of side 64 in place.
    EXPECT_EQ(depthLoaded(flatArithmeticJpeg(4096), picture), 0);
    EXPECT_EQ(picture.getWidth(), 64U);
}

TEST(DdsFile, SkipsLevelsButKeepsAWholeBlock)
{
    // A DXT1 block covers 4 x 4 pixels in 8 bytes, so 32 x 16 takes 8 * 4 blocks, 256 bytes, and
    // sides below 4 still take a whole block. Each level is filled with its own number, which
    // shows afterwards where it was read from.
    CBytes file = ddsHeader("DXT1", 32, 16, 6);
    uint8 level = 0;
    for (const size_t bytes : {256, 64, 16, 8, 8, 8})
        file.fill(bytes, level++);

    // Asking for 10 skips only 2: level 2 is 8 x 4, and one more would bring the smaller side
    // below a block.
    for (const auto &[asked, skipped] : {std::pair{0U, 0U}, {1, 1}, {10, 2}})
    {
        CBitmap picture;
        EXPECT_EQ(depthLoaded(file, picture, asked), 24);
        EXPECT_EQ(picture.getWidth(), 32U >> skipped);
        EXPECT_EQ(picture.getMipMapCount(), 6 - skipped);
        // The product binds before the shift: each skipped level quarters the size, 256, 64, then
        // 16 bytes.
        EXPECT_EQ(picture.getPixels(), Bytes(256 >> 2 * skipped, uint8(skipped)));
        EXPECT_EQ(picture.getPixels(5 - skipped), Bytes(8, 5));
    }
}

// The bound of a whole block only holds where the smaller side is above 4 pixels; below that, levels are
// skipped as asked while more than one remains. A side halves rounding up, as the levels were made, so it never
// reaches 0 and the levels read are those of the sides given.
TEST(DdsFile, SkipsLevelsOfANarrowPictureAsAsked)
{
    // Asking for 5 of three levels skips 2, since one must remain. In the last case 9 halves to 5,
    // so level 1 takes 5 * 2 blocks, 80 bytes; rounding down to 4 would count 40 and read the next
    // level from the wrong place.
    const struct
    {
        uint32 Width, Height;
        std::vector<size_t> LevelBytes;
        uint32 Asked, Skipped, KeptWidth, KeptHeight;
    } cases[] = {
        {16, 4, {32, 16, 8}, 1, 1, 8, 2},
        {16, 4, {32, 16, 8}, 5, 2, 4, 1},
        {256, 4, {512, 256, 128, 64, 32, 16, 8, 8, 8}, 3, 3, 32, 1},
        {64, 1, {128, 64, 32, 16, 8, 8, 8}, 1, 1, 32, 1},
        {36, 9, {216, 80, 24}, 1, 1, 18, 5},
    };
    for (const auto &test : cases)
    {
        const uint32 count = uint32(test.LevelBytes.size());
        CBytes file = ddsHeader("DXT1", test.Width, test.Height, count);
        for (uint8 level = 0; const size_t bytes : test.LevelBytes)
            file.fill(bytes, level++);

        CBitmap picture;
        const std::string label = std::to_string(test.Width) + " x " + std::to_string(test.Height);
        EXPECT_EQ(depthLoaded(file, picture, test.Asked), 24) << label;
        EXPECT_EQ(picture.getWidth(), test.KeptWidth) << label;
        EXPECT_EQ(picture.getHeight(), test.KeptHeight) << label;
        // Stops here on a wrong count, because the loop below asks for levels that would then not
        // exist.
        ASSERT_EQ(picture.getMipMapCount(), count - test.Skipped) << label;
        for (uint32 level = test.Skipped; level < count; ++level)
            EXPECT_EQ(picture.getPixels(level - test.Skipped), Bytes(test.LevelBytes[level], uint8(level)))
                << label << ", level " << level;
    }
}

TEST(PictureFile, BadHeadersAreRefusedBeforeAllocating)
{
    EXPECT_THROW(loadPicture(ddsHeader("DXT2", 4, 4, 1).fill(16)), EDDSBadHeader);
    EXPECT_THROW(loadPicture(ddsHeader("DXT1", 4, 4, 17).fill(200)), EDDSBadHeader);
    EXPECT_THROW(loadPicture(CBytes().text("DDS ").u32(84).fill(200)), EDDSBadHeader);
    // 16384 * 16384 blocks of 16 bytes make 2^32 bytes, a size that wraps to 0 in 32 bits.
    EXPECT_THROW(loadPicture(ddsHeader("DXT5", 65536, 65536, 1).fill(16)), EInvalidDataStream);
    // The header claims 3.6 billion bytes of pixels, while 100 bytes of packets at 5 bytes each
    // describe at most 20 * 128 of them.
    EXPECT_THROW(loadPicture(tgaHeader(10, 30000, 30000, 32).fill(100, 0xFF)), EStreamOverflow);

    CBitmap picture;
    // Type 1 needs a colour map, and this header declares none. Below, 15 bits are refused as a
    // pixel depth, though a colour map may have entries of that size.
    EXPECT_EQ(depthLoaded(tgaHeader(1, 1, 1, 8).fill(9), picture), 0);
    EXPECT_EQ(depthLoaded(tgaHeader(2, 1, 1, 15).fill(9), picture), 0);
}

TEST(PictureFile, EveryTruncationFailsAndLeavesTheBitmap)
{
    CBitmap picture = plainPicture(1, 1, CRGBA::Cyan);
    // Each file is a copy that loses one byte at a time until it is empty, so every shorter length
    // is tried. The ASSERTs stop at the first length that loads or changes the bitmap.
    for (Bytes file : oneFileOfEachFormat())
        while (!file.empty())
        {
            file.pop_back();
            ASSERT_EQ(depthLoaded(file, picture), 0) << file.size();
            ASSERT_EQ(colorsOf(picture), Colors{CRGBA::Cyan});
        }
}

TEST(PictureFile, FindsTheSizeOfAJpegBehindFillBytes)
{
    // The start of the image, an APP0 segment of two bytes, two fill bytes, then the start of a frame.
    const Bytes file =
        CBytes().u8(0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xFF, 0xFF, 0xC0, 0, 11, 8, 0, 5, 0, 6).fill(8);
    CMemStream stream{std::span(file)};
    uint32 width = 0, height = 0;
    // A frame gives its height before its width, so the bytes 0, 5, 0, 6 mean 6 wide and 5 high.
    CBitmap::loadSize(stream, width, height);
    EXPECT_EQ(std::pair(width, height), std::pair(6U, 5U));
}

TEST(PictureFile, TellsItsSizeAndRewinds)
{
    for (const Bytes &file : oneFileOfEachFormat())
    {
        CMemStream stream{std::span(file)};
        uint32 width = 0, height = 0;
        CBitmap::loadSize(stream, width, height);
        EXPECT_EQ(std::pair(width, height), std::pair(6U, 5U));
        // The position must be back at the start, or the load that follows on the same stream
        // would miss the header.
        EXPECT_EQ(stream.getPosition(), 0);
        EXPECT_GT(CBitmap().load(stream), 0);
    }
}
