/*
 * Keeps a DXTC5 texture with a set of masks and produces recoloured copies, applying one HLS shift
 * per mask. setBitmap must come first, since it drops earlier masks and fixes the size that
 * addMask checks. addMask sorts blocks into empty, full and mixed, and stores pixel values for the
 * mixed ones alone. buildColorVersion then copies the blocks and recolours them, encoding again
 * just those that some mask covers in part. Blocks are numbered through all mipmap levels, row by
 * row, and the texture, the bit arrays and the mask values all depend on that one order.
 */
#include "wyx/3d/tint/hls_color_texture.h"

#include "color_block_encoder.h"
#include "wyx/3d/tint/fast_hls_modifier.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/bitmap/dxtc_block.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <array>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

// A DXTC5 block holds its alpha part first and its colour part after it.
constexpr uint32 BlockBytes = dxtcBlockBytes(CBitmap::DXTC5);
constexpr uint32 AlphaBytes = BlockBytes - CDxtcColorBlock::Bytes;

/// Bit arrays are stored in whole 32-bit words.
uint32 bitArrayBytes(uint32 bits)
{
    // Rounds up to whole words: 32 bits take 4 bytes and 33 take 8.
    return (bits + 31) / 32 * 4;
}

bool testBit(const uint8 *bits, uint32 index)
{
    // Bits count from the lowest of each byte, so index 10 is bit 2 of byte 1. setBit must use the
    // same order.
    return bits[index / 8] >> (index % 8) & 1;
}

void setBit(uint8 *bits, uint32 index)
{
    bits[index / 8] |= uint8(1 << (index % 8));
}

uint64 levelBytes(uint32 width, uint32 height, uint32 level)
{
    // Sides are halved one level at a time from the full size. The 64-bit result lets isConsistent
    // add up sizes read from a stream.
    for (; level > 0; --level)
    {
        width = halfSide(width);
        height = halfSide(height);
    }
    return dxtcLevelBytes(CBitmap::DXTC5, width, height);
}

/// What a mask holds over one block.
struct CBlockCoverage
{
    /// 0 outside the level.
    std::array<uint8, DxtcBlockPixels> Values{};
    // Both flags start true and are cleared by pixels that contradict them. Positions outside the
    // level are not looked at, so a 2x2 level can still be full.
    bool IsEmpty = true;
    bool IsFull = true;
};

CBlockCoverage coverageAt(std::span<const CRGBA> pixels, uint32 width, uint32 left, uint32 top, uint32 threshold)
{
    const size_t height = pixels.size() / width;
    CBlockCoverage coverage;
    for (size_t y = top; y < std::min<size_t>(top + DxtcBlockSide, height); ++y)
        for (size_t x = left; x < std::min(left + DxtcBlockSide, width); ++x)
        {
            const uint8 value = pixels[y * width + x].R;
            // Values near either end count as exactly 0 or 255. With a threshold of 10, 5 counts
            // as 0 and 250 as 255, while 100 stays itself. This affects just the two flags; the
            // raw value is what gets stored.
            const uint32 counted = value < threshold ? 0 : value + threshold > 255 ? 255 : value;
            coverage.Values[(y - top) * DxtcBlockSide + x - left] = value;
            coverage.IsEmpty &= counted == 0;
            coverage.IsFull &= counted == 255;
        }
    return coverage;
}

std::vector<CBlockCoverage> coverageOfBlocks(const CBitmap &mask, uint32 threshold)
{
    std::vector<CBlockCoverage> blocks;
    // Level, then row, then column: the position in the result serves as the block number in
    // addMask, so it must follow the order of the blocks in the texture.
    for (uint32 level = 0; level < mask.getMipMapCount(); ++level)
    {
        const std::span<const CRGBA> pixels = mask.getColors(level);
        const uint32 width = mask.getWidth(level);
        for (uint32 top = 0; top < mask.getHeight(level); top += DxtcBlockSide)
            for (uint32 left = 0; left < width; left += DxtcBlockSide)
                blocks.push_back(coverageAt(pixels, width, left, top, threshold));
    }
    return blocks;
}

CDxtcColorBlock shifted(CDxtcColorBlock block, CHLSDelta delta)
{
    const CFastHLSModifier &modifier = CFastHLSModifier::getInstance();
    // Lightness and saturation deltas are in steps of two, so 60 shifts by 120. The order of the
    // end points may change without harm, since DXTC5 blocks have four colours either way.
    for (uint16 *color : {&block.Color0, &block.Color1})
        *color = modifier.modifyColor565(*color, delta.Hue, 2 * delta.Lightness, 2 * delta.Saturation);
    return block;
}

} // namespace

void CHLSDelta::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Hue, Lightness, Saturation);
}

void CHLSColorTexture::reset()
{
    *this = CHLSColorTexture();
}

uint32 CHLSColorTexture::getBlockCount() const
{
    // The bit array starts right after the last block, so its offset is also the size of all
    // blocks.
    return _BlockToCompressIndex / BlockBytes;
}

void CHLSColorTexture::setBitmap(const CBitmap &bitmap)
{
    kvassertAs(bitmap.getPixelFormat() == CBitmap::DXTC5, "bmp.getPixelFormat()==CBitmap::DXTC5");
    kvassertAs(bitmap.getSize() > 0, "width>=1 && height>=1");
    kvassertAs(bitmap.getMipMapCount() > 1 || bitmap.getSize() == 1, "mmCount>1 || width*height==1");

    reset();
    if (bitmap.getPixelFormat() != CBitmap::DXTC5 || bitmap.getSize() == 0)
        return;

    _Width = bitmap.getWidth();
    _Height = bitmap.getHeight();
    _NumMipMap = bitmap.getMipMapCount();
    for (uint32 level = 0; level < _NumMipMap; ++level)
    {
        const size_t end = _Texture.size() + levelBytes(_Width, _Height, level);
        _Texture.insert(_Texture.end(), bitmap.getPixels(level).begin(), bitmap.getPixels(level).end());
        // Pads or cuts the level to its computed size, so that later levels start where the block
        // numbering expects them.
        _Texture.resize(end);
    }
    _BlockToCompressIndex = uint32(_Texture.size());
    // Appends one zero bit per block, set later by addMask when the block must be encoded again.
    // getBlockCount() depends on the offset assigned just above.
    _Texture.resize(_Texture.size() + bitArrayBytes(getBlockCount()));
}

void CHLSColorTexture::addMask(const CBitmap &bitmap, uint32 threshold)
{
    CBitmap levels = bitmap;
    const bool converted = levels.convertToType(CBitmap::RGBA);
    levels.buildMipMaps();
    kvassertAs(levels.getWidth() == _Width, "bmp.getWidth()== _Width");
    kvassertAs(levels.getHeight() == _Height, "bmp.getHeight()== _Height");
    kvassertAs(levels.getMipMapCount() == _NumMipMap, "bmp.getMipMapCount()== _NumMipMap");
    kvassert(converted);
    // Leaving before the mask is added keeps the texture and its masks unchanged when the bitmap
    // does not fit.
    if (!converted || levels.getWidth() != _Width || levels.getHeight() != _Height ||
        levels.getMipMapCount() != _NumMipMap)
        return;

    std::vector<uint8> fullBits(bitArrayBytes(getBlockCount()));
    std::vector<uint8> mixedBits(fullBits.size());
    CBlockMask &mask = _Masks.emplace_back();
    uint32 block = 0;
    for (const CBlockCoverage &coverage : coverageOfBlocks(levels, threshold))
    {
        if (coverage.IsFull)
            setBit(fullBits.data(), block);
        else if (!coverage.IsEmpty)
        {
            setBit(mixedBits.data(), block);
            // This bit is shared by the masks: one mixed mask is enough to require encoding. A
            // full block does not set it, because moving its end points is sufficient.
            setBit(&_Texture[_BlockToCompressIndex], block);
            mask.Bytes.insert(mask.Bytes.end(), coverage.Values.begin(), coverage.Values.end());
        }
        ++block;
    }

    // Values come first, then the two bit arrays. With 40 blocks of which 3 are mixed, there are
    // 48 value bytes, the full bits start at 48, the mixed bits at 56, and the total is 64.
    mask.FullBitsOffset = uint32(mask.Bytes.size());
    mask.Bytes.insert(mask.Bytes.end(), fullBits.begin(), fullBits.end());
    mask.MixtBitsOffset = uint32(mask.Bytes.size());
    mask.Bytes.insert(mask.Bytes.end(), mixedBits.begin(), mixedBits.end());
}

void CHLSColorTexture::recolorBlock(uint32 block, std::span<const CHLSDelta> deltas,
                                    std::span<const uint8 *> nextValues, uint8 *colorBytes) const
{
    const CDxtcColorBlock source = CDxtcColorBlock::load(colorBytes);
    // Decoding and encoding are slow and lose quality, so blocks without mixed coverage keep their
    // indices and have just their end points rewritten.
    const bool needsEncoding = testBit(&_Texture[_BlockToCompressIndex], block);
    TBlockColors colors = needsEncoding ? source.decode() : TBlockColors();

    // Masks apply in the order they were added. A full one replaces what earlier masks did, since
    // the shift starts from the source block, and a mixed one blends its tint over the result so
    // far.
    for (size_t index = 0; index < _Masks.size(); ++index)
    {
        const CBlockMask &mask = _Masks[index];
        if (testBit(&mask.Bytes[mask.FullBitsOffset], block))
        {
            if (needsEncoding)
                colors = shifted(source, deltas[index]).decode();
            else
                shifted(source, deltas[index]).store(colorBytes);
        }
        if (testBit(&mask.Bytes[mask.MixtBitsOffset], block))
        {
            const TBlockColors tinted = shifted(source, deltas[index]).decode();
            // Moves this mask's cursor on by 16 values per mixed block, so blocks have to be
            // visited once each and in ascending order.
            for (uint32 pixel = 0; pixel < DxtcBlockPixels; ++pixel)
                colors[pixel].blendRGBOnly(colors[pixel], tinted[pixel], *nextValues[index]++);
        }
    }

    if (needsEncoding)
        encodeColorBlock(colors).store(colorBytes);
}

void CHLSColorTexture::buildColorVersion(std::span<const CHLSDelta> deltas, CBitmap &out) const
{
    // The output is cleared first, so a call with too few deltas leaves it empty. Deltas beyond
    // the number of masks are ignored.
    out.reset(CBitmap::DXTC5);
    kvassert(deltas.size() >= _Masks.size());
    if (_NumMipMap == 0 || deltas.size() < _Masks.size())
        return;

    // One read cursor per mask, starting at the values at the front of its bytes. The cursors run
    // on across the levels and must not be reset between them.
    std::vector<const uint8 *> nextValues;
    for (const CBlockMask &mask : _Masks)
        nextValues.push_back(mask.Bytes.data());

    out.resize(_Width, _Height);
    uint32 block = 0;
    for (uint32 level = 0; level < _NumMipMap; ++level)
    {
        CBitmap::TLevel &bytes = out.getPixels(level);
        const uint8 *first = &_Texture[size_t(block) * BlockBytes];
        bytes.assign(first, first + levelBytes(_Width, _Height, level));
        // recolorBlock gets the address of the colour part, so the alpha copied above stays as it
        // was. The block number carries over to the next level, where it also gives the source
        // position.
        for (size_t offset = 0; offset < bytes.size(); offset += BlockBytes)
            recolorBlock(block++, deltas, nextValues, &bytes[offset + AlphaBytes]);
    }
    out.setMipMapCount(uint8(_NumMipMap));
}

bool CHLSColorTexture::isConsistent(const CBlockMask &mask) const
{
    // Held in 64 bits so that adding an offset read from a stream cannot wrap round and pass the
    // test.
    const uint64 arrayBytes = bitArrayBytes(getBlockCount());
    if (mask.FullBitsOffset + arrayBytes > mask.Bytes.size() || mask.MixtBitsOffset + arrayBytes > mask.Bytes.size())
        return false;

    uint64 valueCount = 0;
    for (uint32 block = 0; block < getBlockCount(); ++block)
        if (testBit(&mask.Bytes[mask.MixtBitsOffset], block))
            valueCount += DxtcBlockPixels;
    // recolorBlock advances through the values without a bounds check, so there must be 16 for
    // each mixed block ahead of the full bits.
    return valueCount <= mask.FullBitsOffset;
}

bool CHLSColorTexture::isConsistent() const
{
    // A pixel takes a byte, so the first test also keeps the sum from wrapping.
    if (uint64(_Width) * _Height > _Texture.size() || _NumMipMap > MAX_MIPMAP)
        return false;

    uint64 blockBytes = 0;
    for (uint32 level = 0; level < _NumMipMap; ++level)
        blockBytes += levelBytes(_Width, _Height, level);
    // The order matters: the block count is derived from the stored offset, so that offset is
    // compared with the computed size before the bit array and the masks are measured by it.
    return blockBytes == _BlockToCompressIndex && blockBytes + bitArrayBytes(getBlockCount()) <= _Texture.size() &&
           std::ranges::all_of(_Masks, [this](const CBlockMask &mask) { return isConsistent(mask); });
}

void CHLSColorTexture::CBlockMask::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(FullBitsOffset, MixtBitsOffset, Bytes);
}

void CHLSColorTexture::serial(IStream &stream)
{
    try
    {
        stream.serialClassVersion(0);
        stream.serial(_Width, _Height, _NumMipMap, _BlockToCompressIndex, _Texture, _Masks);
        // The sizes and offsets just read are used as indices later without further checks, so
        // they have to agree with each other here.
        if (stream.isReading())
            stream.checkData(isConsistent(), "the blocks and masks of a colourisable texture do not fit its size");
    }
    catch (...)
    {
        // A failed read may have filled some members and not others, so the texture is emptied
        // before the exception goes on. A failed write leaves it alone.
        if (stream.isReading())
            reset();
        throw;
    }
}

} // namespace KV3D
