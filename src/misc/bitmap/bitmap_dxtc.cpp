/*
 * Decodes DXT pictures into RGBA, whole or one texel at a time, and mirrors them without decoding.
 * Each block covers 4 x 4 pixels; DXT1 blocks hold colour alone, while DXT3 and DXT5 put an alpha
 * half before the colour half. `decodeBlock` serves both ways of decoding, which differ in the
 * table of DXT5 alphas they pass in. Mirroring first swaps whole blocks and then reorders the
 * small per-pixel numbers inside each block, leaving the shared colours and alphas as they are.
 */
#include "level.h"
#include "little_endian.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/bitmap/dxtc_block.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <array>
#include <utility>

namespace KVMISC
{

namespace
{

/// One small number for each pixel of a block, packed from the lowest bit.
struct CPixelField
{
    uint32 Offset;
    uint32 BitsPerPixel;

    // Sixteen pixels of n bits fill 2 x n bytes: 8 for DXT3 alphas, 6 for DXT5 indices and 4 for
    // colour indices.
    uint64 load(const uint8 *block) const { return loadLittleEndian(block + Offset, 2 * BitsPerPixel); }
    void store(uint8 *block, uint64 bits) const { storeLittleEndian(block + Offset, 2 * BitsPerPixel, bits); }
    // Pixel 5 of a field with 3 bits each is found by shifting 15 bits away and keeping the lowest
    // 3.
    uint64 valueOf(uint64 bits, uint32 pixel) const { return (bits >> (pixel * BitsPerPixel)) % (1U << BitsPerPixel); }
};

constexpr CPixelField Dxt3Alphas{0, 4};
// The two alphas that the indices choose between come first, in bytes 0 and 1.
constexpr CPixelField Dxt5AlphaIndices{2, 3};

constexpr CPixelField colorIndices(uint32 blockBytes)
{
    // Colour indices are the last 4 bytes of a block, at 4 in a block of 8 bytes and at 12 in one
    // of 16.
    return {blockBytes - 4, 2};
}

using TAlphaTable = std::array<uint8, 8>;

/// Whole pictures weigh the two DXT5 alphas in 256ths.
TAlphaTable alphasInFixedPoint(uint8 first, uint8 second)
{
    const auto mix = [=](uint32 weight) { return uint8((weight * first + (256 - weight) * second) >> 8); };
    // The order of the two alphas picks the mode: six mixed values when the first is larger,
    // otherwise four, followed by fixed 0 and 255.
    if (first > second)
        return {first, second, mix(219), mix(183), mix(146), mix(110), mix(73), mix(37)};
    return {first, second, mix(204), mix(154), mix(102), mix(51), 0, 255};
}

/// Single texels divide, and may differ from the above by one.
TAlphaTable alphasByDivision(uint8 first, uint8 second)
{
    const uint32 steps = first > second ? 7 : 5;
    TAlphaTable alphas = {first, second, 0, 0, 0, 0, 0, 255};
    // Seven steps fill entries 2 to 7 and overwrite the 255; five fill 2 to 5 and leave 0 and 255
    // in place. Alphas 70 and 0 give 6 * 70 / 7 = 60 in entry 2, where fixed point gives 59.
    for (uint32 step = 1; step < steps; ++step)
        alphas[step + 1] = uint8(((steps - step) * first + step * second) / steps);
    return alphas;
}

TBlockColors decodeBlock(CBitmap::TPixelFormat format, const uint8 *block, TAlphaTable (*alphaTable)(uint8, uint8))
{
    if (format == CBitmap::DXTC1 || format == CBitmap::DXTC1Alpha)
    {
        const CDxtcColorBlock colorBlock = CDxtcColorBlock::load(block);
        return colorBlock.decode(colorBlock.hasFourColorsAsDXT1());
    }

    TBlockColors colors = CDxtcColorBlock::load(block + CDxtcColorBlock::Bytes).decode();
    if (format == CBitmap::DXTC3)
    {
        const uint64 nibbles = Dxt3Alphas.load(block);
        // Times 17 spreads 4 bits over the full byte: 15 becomes 255 and 8 becomes 136.
        for (uint32 pixel = 0; pixel < DxtcBlockPixels; ++pixel)
            colors[pixel].A = uint8(Dxt3Alphas.valueOf(nibbles, pixel) * 17);
    }
    else
    {
        // Formats other than DXT1 and DXT3 end here, so callers must pass a compressed one.
        const TAlphaTable alphas = alphaTable(block[0], block[1]);
        const uint64 indices = Dxt5AlphaIndices.load(block);
        for (uint32 pixel = 0; pixel < DxtcBlockPixels; ++pixel)
            colors[pixel].A = alphas[Dxt5AlphaIndices.valueOf(indices, pixel)];
    }
    return colors;
}

CBitmap::TLevel decompressLevel(CBitmap::TPixelFormat format, const CBitmap::TLevel &blocks, uint32 width,
                                uint32 height)
{
    CBitmap::TLevel level = allocateLevel(uint64(width) * height * sizeof(CRGBA));
    const uint32 blockBytes = dxtcBlockBytes(format);
    size_t offset = 0;
    for (uint32 top = 0; top < height; top += DxtcBlockSide)
        for (uint32 left = 0; left < width && offset + blockBytes <= blocks.size(); left += DxtcBlockSide)
        {
            const TBlockColors colors = decodeBlock(format, &blocks[offset], alphasInFixedPoint);
            offset += blockBytes;
            // Blocks at the right and bottom edge are cut to the picture: with a width of 6, the
            // second block gives 2 columns.
            for (size_t row = 0; row < std::min(DxtcBlockSide, height - top); ++row)
                std::copy_n(&colors[row * DxtcBlockSide], std::min(DxtcBlockSide, width - left),
                            asColors(level) + (top + row) * width + left);
        }
    return level;
}

void mirrorBlockOrder(CBitmap::TLevel &level, size_t columns, size_t rows, size_t blockBytes, bool vertical)
{
    const auto blockAt = [&](size_t column, size_t row)
    { return level.data() + (row * columns + column) * blockBytes; };
    // Only half of the mirrored axis is visited, as a full pass would swap each pair back. With an
    // odd count the middle stays put.
    for (size_t row = 0; row < (vertical ? rows / 2 : rows); ++row)
        for (size_t column = 0; column < (vertical ? columns : columns / 2); ++column)
        {
            uint8 *block = blockAt(column, row);
            uint8 *opposite = vertical ? blockAt(column, rows - 1 - row) : blockAt(columns - 1 - column, row);
            std::swap_ranges(block, block + blockBytes, opposite);
        }
}

/// Reverses the first `extent` rows or columns of the field.
void mirrorField(uint8 *block, CPixelField field, bool vertical, uint32 extent)
{
    // An extent of 4 turns 0, 1, 2, 3 into 3, 2, 1, 0, while an extent of 2 gives 1, 0, 2, 3.
    const auto mirrored = [=](uint32 position) { return position < extent ? extent - 1 - position : position; };
    const uint64 bits = field.load(block);
    uint64 result = 0;
    for (uint32 y = 0; y < DxtcBlockSide; ++y)
        for (uint32 x = 0; x < DxtcBlockSide; ++x)
        {
            const uint32 source = vertical ? mirrored(y) * DxtcBlockSide + x : y * DxtcBlockSide + mirrored(x);
            result |= field.valueOf(bits, source) << ((y * DxtcBlockSide + x) * field.BitsPerPixel);
        }
    field.store(block, result);
}

} // namespace

CRGBA decodeDxtcTexel(CBitmap::TPixelFormat format, const CBitmap::TLevel &level, uint32 width, uint32 x, uint32 y)
{
    const size_t blockBytes = dxtcBlockBytes(format);
    // At a width of 10, a row has 3 blocks, so texel (5, 6) lies in block 1 * 3 + 1 = 4, at place
    // 2 * 4 + 1 = 9 within it. The column has to be below the width, since only the byte offset is
    // checked.
    const size_t offset = (size_t(y / DxtcBlockSide) * dxtcBlocksAlong(width) + x / DxtcBlockSide) * blockBytes;
    if (offset + blockBytes > level.size())
        return CRGBA::Black;
    return decodeBlock(format, &level[offset], alphasByDivision)[y % DxtcBlockSide * DxtcBlockSide + x % DxtcBlockSide];
}

bool CBitmap::decompressDXT1(bool alpha)
{
    return decompress(alpha ? DXTC1Alpha : DXTC1);
}

bool CBitmap::decompressDXT3()
{
    return decompress(DXTC3);
}

bool CBitmap::decompressDXT5()
{
    return decompress(DXTC5);
}

bool CBitmap::decompress(TPixelFormat source)
{
    // The levels are built aside, so an exception on the way leaves the picture as it was.
    std::array<TLevel, MAX_MIPMAP> levels;
    uint32 width = _Width;
    uint32 height = _Height;
    for (uint32 level = 0; level < _MipMapCount; ++level)
    {
        levels[level] = decompressLevel(source, _Data[level], width, height);
        width = halfSide(width);
        height = halfSide(height);
    }
    _Data = std::move(levels);
    PixelFormat = RGBA;
    return true;
}

void CBitmap::flipDXTC(bool vertical)
{
    // Sides that are powers of two are 1, 2 or multiples of 4. Others could leave the last block
    // partly filled, and its unused pixels would move into the picture.
    if (!isCompressed(PixelFormat) || !isPowerOf2(_Width) || !isPowerOf2(_Height))
        return;

    const uint32 type = PixelFormat == DXTC5 ? 5 : PixelFormat == DXTC3 ? 3 : 1;
    for (uint32 level = 0; level < _MipMapCount; ++level)
        flipDXTCMipMap(vertical, level, type);
}

void CBitmap::flipDXTCMipMap(bool vertical, uint32 mm, uint32 type)
{
    kvassertAs(mm < MAX_MIPMAP, "mm<MAX_MIPMAP");
    if (mm >= MAX_MIPMAP || getSize(mm) == 0)
        return;

    TLevel &level = _Data[mm];
    const size_t columns = dxtcBlocksAlong(getWidth(mm));
    const size_t rows = dxtcBlocksAlong(getHeight(mm));
    // DXT3 and DXT5 blocks have the same size, so one of them stands for both.
    const uint32 blockBytes = dxtcBlockBytes(type == 1 ? DXTC1 : DXTC5);
    const bool holdsItsBlocks = level.size() == columns * rows * blockBytes;
    kvassertAs(holdsItsBlocks, "_Data[mm].size()==wBlock*hBlock*blockSizeU32*4");

    const uint32 side = vertical ? getHeight(mm) : getWidth(mm);
    if (!holdsItsBlocks || side == 1)
        return;

    mirrorBlockOrder(level, columns, rows, blockBytes, vertical);
    // A side of 2 fills half a block; reversing all four rows or columns would bring in the unused
    // ones.
    const uint32 extent = side == 2 ? 2 : DxtcBlockSide;
    for (size_t offset = 0; offset < level.size(); offset += blockBytes)
    {
        mirrorField(&level[offset], colorIndices(blockBytes), vertical, extent);
        // Alphas have to move along with the colour indices, or they would end up on other pixels.
        if (type != 1)
            mirrorField(&level[offset], type == 3 ? Dxt3Alphas : Dxt5AlphaIndices, vertical, extent);
    }
}

} // namespace KVMISC
