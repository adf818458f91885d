/*
 * Holds a picture as a row of levels, the largest first, and stores sides for that top level
 * alone; those of smaller levels are worked out by halving. `adopt` swaps in finished pixels and
 * drops the old levels, and `reset`, `replaceTopLevel` and `detachPixels` go through it.
 * `_MipMapCount` says how many levels are in use, so it has to change together with the levels
 * themselves. Smaller levels are built here from RGBA pixels only, one from the other in falling
 * size.
 */
#include "wyx/misc/bitmap/bitmap.h"

#include "level.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <utility>

namespace KVMISC
{

namespace
{

struct CLevelSize
{
    uint32 Width;
    uint32 Height;
};

// Past the level of 1 x 1 there is nothing more: 4 x 2 gives 2 x 1, then 1 x 1, then 0 x 0.
CLevelSize levelSize(CLevelSize size, uint32 level)
{
    for (uint32 halvings = 0; halvings < level; ++halvings)
    {
        if (halvings > 0 && size.Width == 1 && size.Height == 1)
            return {0, 0};
        size = {halfSide(size.Width), halfSide(size.Height)};
    }
    return size;
}

/// Assigning an empty level gives the memory back, which `clear` would not.
void freeLevels(std::span<CBitmap::TLevel> levels)
{
    for (CBitmap::TLevel &level : levels)
        level = CBitmap::TLevel();
}

// Rows are packed without gaps, so `dest` needs room for the height times `rowBytes`. Formats
// other than these three leave it untouched.
void copyRows(const CBitmap &bitmap, uint8 *dest, bool bottomFirst)
{
    const CBitmap::TPixelFormat format = bitmap.getPixelFormat();
    if (format != CBitmap::RGBA && format != CBitmap::Luminance && format != CBitmap::Alpha)
    {
        kvstop();
        return;
    }

    const size_t rowBytes = size_t(bitmap.getWidth()) * bytesPerPixel(format);
    const uint32 height = bitmap.getHeight();
    for (uint32 row = 0; row < height; ++row)
    {
        // With three rows and `bottomFirst`, row 0 of `dest` comes from row 2 of the picture.
        const uint32 sourceRow = bottomFirst ? height - 1 - row : row;
        std::copy_n(bitmap.getPixels().data() + sourceRow * rowBytes, rowBytes, dest + row * rowBytes);
    }
}

} // namespace

CBitmap &CBitmap::operator=(CBitmap &&other) noexcept
{
    // The former levels die with `taken`, and a picture moved onto itself gets its pixels back
    // through the swap.
    CBitmap taken(std::move(other));
    swap(taken);
    return *this;
}

void CBitmap::swap(CBitmap &other) noexcept
{
    _Data.swap(other._Data);
    std::swap(_MipMapCount, other._MipMapCount);
    std::swap(_LoadGreyAsAlpha, other._LoadGreyAsAlpha);
    std::swap(_Width, other._Width);
    std::swap(_Height, other._Height);
    std::swap(PixelFormat, other.PixelFormat);
}

uint32 CBitmap::getWidth(uint32 mipMap) const
{
    return levelSize({_Width, _Height}, mipMap).Width;
}

uint32 CBitmap::getHeight(uint32 mipMap) const
{
    return levelSize({_Width, _Height}, mipMap).Height;
}

std::span<CRGBA> CBitmap::getColors(uint32 mipMap)
{
    return {asColors(_Data[mipMap]), std::as_const(*this).getColors(mipMap).size()};
}

std::span<const CRGBA> CBitmap::getColors(uint32 mipMap) const
{
    kvassert(PixelFormat == RGBA);
    // The bytes present limit the span too, so a level without pixels gives an empty span whatever
    // the sides say.
    return {asColors(_Data[mipMap]), std::min<size_t>(getSize(mipMap), _Data[mipMap].size() / sizeof(CRGBA))};
}

void CBitmap::resize(uint32 width, uint32 height, TPixelFormat type, bool zeroFill)
{
    // The format has to be set before `resizeMipMap`, which takes the bits per pixel from it.
    // `DonTKnow` keeps the present format.
    releaseMipMaps();
    if (type != DonTKnow)
        PixelFormat = type;
    _Width = width;
    _Height = height;
    resizeMipMap(0, width, height, zeroFill);
}

// Levels are cleared whether asked or not, so that no stray byte can reach a file.
void CBitmap::resizeMipMap(uint32 numMipMap, uint32 width, uint32 height, bool /*zeroFill*/)
{
    kvassertAs(numMipMap < MAX_MIPMAP, "numMipMap<MAX_MIPMAP");
    if (numMipMap >= MAX_MIPMAP)
        return;

    // Sides round up to whole blocks of 4, also for plain formats: 5 x 3 pixels of 32 bits take 8
    // x 4 x 4 = 128 bytes. The 64-bit sides keep the product from wrapping.
    const auto padded = [](uint64 side) { return (side + 3) / 4 * 4; };
    _Data[numMipMap] = TLevel();
    _Data[numMipMap].resize(padded(width) * padded(height) * bitsPerPixel(PixelFormat) / 8);
}

void CBitmap::reset(TPixelFormat type)
{
    adopt(0, 0, type, TLevel());
}

void CBitmap::adopt(uint32 width, uint32 height, TPixelFormat format, TLevel pixels)
{
    freeLevels(_Data);
    _Data[0] = std::move(pixels);
    _MipMapCount = 1;
    _Width = width;
    _Height = height;
    PixelFormat = format;
}

void CBitmap::replaceTopLevel(uint32 width, uint32 height, TLevel pixels)
{
    // Has to be read first, because `adopt` sets the count to 1. Formats other than RGBA end up
    // with the top level only, as `buildMipMaps` leaves them alone.
    const bool hadMipMaps = _MipMapCount > 1;
    adopt(width, height, PixelFormat, std::move(pixels));
    if (hadMipMaps)
        buildMipMaps();
}

void CBitmap::detachPixels(TLevel *levelsOut, uint32 maxLevels)
{
    if (!levelsOut)
        return;
    // Levels beyond `maxLevels` are not handed over and are freed by the `reset` below.
    std::move(_Data.begin(), _Data.begin() + std::min({maxLevels, getMipMapCount(), MAX_MIPMAP}), levelsOut);
    reset(RGBA);
    _LoadGreyAsAlpha = true;
}

void CBitmap::getData(uint8 *dest) const
{
    copyRows(*this, dest, false);
}

void CBitmap::getDibData(uint8 *dest) const
{
    copyRows(*this, dest, true);
}

void CBitmap::buildMipMaps()
{
    if (PixelFormat != RGBA || _MipMapCount != 1)
        return;

    const uint32 levelCount = countMipMapLevels();
    // Runs from large to small, since each level is averaged from the one just finished.
    for (uint32 level = 1; level < levelCount; ++level)
    {
        _Data[level] = TLevel(size_t(getSize(level)) * sizeof(CRGBA));
        averageQuads(asColors(_Data[level - 1]), getWidth(level - 1), getHeight(level - 1), asColors(_Data[level]), 2);
    }
    _MipMapCount = uint8(levelCount);
}

void CBitmap::releaseMipMaps()
{
    if (_MipMapCount <= 1)
        return;
    _MipMapCount = 1;
    freeLevels(std::span(_Data).subspan(1));
}

uint32 CBitmap::countMipMapLevels() const
{
    if (_MipMapCount == 0)
        return 0;
    if (_Width == 0 || _Height == 0 || !isPowerOf2(_Width) || !isPowerOf2(_Height))
        return 1;
    // A picture of 8 x 2 has 1 + 3 = 4 levels: 8 x 2, 4 x 1, 2 x 1 and 1 x 1. The longer side
    // decides, as the shorter one stays at 1.
    return std::min<uint32>(1 + getPowerOf2(std::max(_Width, _Height)), MAX_MIPMAP);
}

} // namespace KVMISC
