/*
 * Copies and mixes the top levels of pictures; smaller levels are neither read nor rebuilt. Both
 * forms of `blit` describe the copy as one range for columns and one for rows, and `copyClipped`
 * cuts these to what lies inside both pictures before it touches memory. Compressed pictures take
 * the same path with blocks of 4 x 4 as the unit instead of pixels. `blend` first gets both inputs
 * as RGBA, by conversion in place or through a copy, and then mixes pixel by pixel.
 */
#include "level.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/bitmap/dxtc_block.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <cstring>

namespace KVMISC
{

namespace
{

/// A copy along one axis, in pixels or in blocks.
struct CCopyRange
{
    // Signed and 64 bits wide, so that positions left of or above the picture can be held and sums
    // of 32-bit values do not overflow.
    sint64 From;
    sint64 To;
    sint64 Length;
    sint64 SourceSide;
    sint64 DestSide;

    /// False when nothing is left.
    bool clip()
    {
        // The part before either start is dropped from both sides alike. Copying 8 pixels from 0
        // to -3 gives `before` 3, so 5 pixels go from 3 to 0.
        const sint64 before = std::max({sint64(0), -From, -To});
        From += before;
        To += before;
        Length = std::min({Length - before, SourceSide - From, DestSide - To});
        return Length > 0;
    }
};

void copyClipped(const uint8 *source, uint8 *dest, CCopyRange columns, CCopyRange rows, sint64 unitBytes)
{
    if (!columns.clip() || !rows.clip())
        return;
    // The full sides serve as row strides, while only the clipped length is moved. `memmove`
    // allows the two stretches of a row to overlap when a picture is copied onto itself.
    for (sint64 row = 0; row < rows.Length; ++row)
        std::memmove(dest + ((rows.To + row) * columns.DestSide + columns.To) * unitBytes,
                     source + ((rows.From + row) * columns.SourceSide + columns.From) * unitBytes,
                     size_t(columns.Length * unitBytes));
}

/// The picture itself where it is RGBA or may become so, otherwise `spare`, made its RGBA copy.
const CBitmap &inRGBA(CBitmap &picture, bool mayChange, CBitmap &spare)
{
    // The result may refer to `spare`, which therefore has to outlive it.
    CBitmap &converted = picture.getPixelFormat() == CBitmap::RGBA || mayChange ? picture : (spare = picture);
    converted.convertToType(CBitmap::RGBA);
    return converted;
}

} // namespace

bool CBitmap::blit(const CBitmap *src, sint32 x, sint32 y)
{
    kvassert(this->PixelFormat == src->PixelFormat);
    if (PixelFormat != src->PixelFormat)
        return false;

    const bool compressed = isCompressed(PixelFormat);
    if (compressed)
    {
        // Blocks can only be moved whole, so the target has to start on a block border.
        kvassertAs(!(x & 3 || y & 3), "! (x & 3 || y & 3)");
        if (x & 3 || y & 3)
            return false;
    }
    kvassert(PixelFormat != DonTKnow);
    if (PixelFormat == DonTKnow)
        return false;

    const sint64 unit = compressed ? DxtcBlockSide : 1;
    const auto wholeSide = [unit](sint64 position, sint64 sourceSide, sint64 destSide)
    {
        // Sides round up to blocks: a source 6 wide placed at 8 in a picture 16 wide copies 2
        // blocks to block column 2 of 4.
        const sint64 length = (sourceSide + unit - 1) / unit;
        return CCopyRange{0, position / unit, length, length, (destSide + unit - 1) / unit};
    };
    copyClipped(src->_Data[0].data(), _Data[0].data(), wholeSide(x, src->_Width, _Width),
                wholeSide(y, src->_Height, _Height),
                compressed ? dxtcBlockBytes(PixelFormat) : bytesPerPixel(PixelFormat));
    // True also when clipping left nothing to copy.
    return true;
}

void CBitmap::blit(const CBitmap &src, sint32 srcX, sint32 srcY, sint32 srcWidth, sint32 srcHeight, sint32 destX,
                   sint32 destY)
{
    kvassert(PixelFormat == RGBA);
    kvassert(src.PixelFormat == RGBA);
    if (PixelFormat == RGBA && src.PixelFormat == RGBA)
        copyClipped(src._Data[0].data(), _Data[0].data(), {srcX, destX, srcWidth, src._Width, _Width},
                    {srcY, destY, srcHeight, src._Height, _Height}, sizeof(CRGBA));
}

void CBitmap::blend(CBitmap &Bm0, CBitmap &Bm1, uint16 factor, bool inputsMayChange)
{
    kvassert(factor <= 256);
    kvassert(Bm0._Width != 0 && Bm0._Height != 0 && Bm1._Width != 0 && Bm1._Height != 0);
    kvassert(Bm0._Width == Bm1._Width);
    kvassert(Bm0._Height == Bm1._Height);

    CBitmap firstCopy;
    CBitmap secondCopy;
    const CBitmap &first = inRGBA(Bm0, inputsMayChange, firstCopy);
    const CBitmap &second = inRGBA(Bm1, inputsMayChange, secondCopy);
    // When this picture is itself an input in use, `resize` would wipe pixels still to be read, so
    // the mix is then written over them in place.
    if (this != &first && this != &second)
        resize(first._Width, first._Height, RGBA, true);

    const std::span<const CRGBA> from = first.getColors();
    const std::span<const CRGBA> to = second.getColors();
    const std::span<CRGBA> mixed = getColors();
    // The shorter input sets the count, so that inputs of unequal size are not read past their
    // end.
    const size_t pixelCount = std::min(from.size(), to.size());
    for (size_t pixel = 0; pixel < pixelCount; ++pixel)
        mixed[pixel].blendByFactor(from[pixel], to[pixel], factor);
}

} // namespace KVMISC
