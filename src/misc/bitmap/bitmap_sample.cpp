/*
 * Reads colours from a bitmap, either one exact pixel or a blend at fractional coordinates.
 * `getColor` turns each coordinate into two neighbouring pixels and a fraction, by clamping or by
 * tiling, fetches the four corner pixels and weights them per channel. `getPixelColor` reads RGBA
 * directly and decodes compressed formats, at a chosen mip level.
 */
#include "level.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace KVMISC
{

namespace
{

/// The two pixels on either side of a coordinate, and how far it lies towards the second.
struct CNeighbours
{
    uint32 First = 0;
    uint32 Second = 0;
    float Fraction = 0;
};

// Maps 0 to 1 onto the first to the last pixel: with side 5, 0.6 gives position 2.4, so pixels 2
// and 3 with fraction 0.4. NaN fails the comparison and counts as 0. `side` must not be 0.
CNeighbours clampedNeighbours(float coordinate, uint32 side)
{
    const float position = (coordinate > 0 ? std::min(coordinate, 1.f) : 0.f) * float(side - 1);
    const uint32 first = std::min(uint32(position), side - 1);
    return {first, std::min(first + 1, side - 1), position - float(first)};
}

// Here 1 spans the whole side and the picture repeats. With side 4, -0.3125 gives position -1.25,
// whose floor -2 wraps to pixel 2, with pixel 3 as second and fraction 0.75.
CNeighbours tiledNeighbours(float coordinate, uint32 side)
{
    const float position = coordinate * float(side);
    if (!std::isfinite(position))
        return {};
    const float whole = std::floor(position);
    // Wrapped before the conversion, since a float outside the range of `uint32` has no defined
    // result.
    const double remainder = std::fmod(double(whole), double(side));
    const auto first = uint32(remainder < 0 ? remainder + side : remainder);
    return {first, (first + 1) % side, position - whole};
}

CRGBA pixelOfAnyFormat(const CBitmap &bitmap, uint32 x, uint32 y)
{
    const CBitmap::TPixelFormat format = bitmap.getPixelFormat();
    if (format != CBitmap::Luminance && format != CBitmap::Alpha)
        return bitmap.getPixelColor(sint32(x), sint32(y));
    // `getPixelColor` refuses formats of one byte, so their value is read here and put in all four
    // channels.
    const uint8 value = bitmap.getPixels()[size_t(y) * bitmap.getWidth() + x];
    return {value, value, value, value};
}

} // namespace

CColorF CBitmap::getColor(float x, float y, bool tileU, bool tileV) const
{
    // Formats that the corner lookup does not handle, and empty pictures, give transparent black.
    if (_Width == 0 || _Height == 0 || PixelFormat == AlphaLuminance || PixelFormat >= DsDt)
        return {0, 0, 0, 0};

    const CNeighbours columns = tileU ? tiledNeighbours(x, _Width) : clampedNeighbours(x, _Width);
    const CNeighbours rows = tileV ? tiledNeighbours(y, _Height) : clampedNeighbours(y, _Height);
    const std::array<CRGBA, 4> corners = {
        pixelOfAnyFormat(*this, columns.First, rows.First), pixelOfAnyFormat(*this, columns.Second, rows.First),
        pixelOfAnyFormat(*this, columns.First, rows.Second), pixelOfAnyFormat(*this, columns.Second, rows.Second)};

    const auto sample = [&, fx = columns.Fraction, fy = rows.Fraction](uint8 CRGBA::*channel)
    {
        const auto at = [&](size_t corner) { return float(corners[corner].*channel); };
        // Corners 0 and 1 lie on the first row, 2 and 3 on the second. With fractions 0.25 across
        // and 0 down, values 100 and 200 give 75 + 50 = 125.
        const float value =
            (1 - fx) * at(0) * (1 - fy) + (1 - fy) * (fx * at(1)) + fy * ((1 - fx) * at(2)) + fy * (fx * at(3));
        return std::clamp(value, 0.f, 255.f) / 255;
    };

    // A picture of alpha alone is white with varying opacity; luminance is fully opaque.
    if (PixelFormat == Alpha)
        return {1, 1, 1, sample(&CRGBA::A)};
    return {sample(&CRGBA::R), sample(&CRGBA::G), sample(&CRGBA::B), PixelFormat == Luminance ? 1 : sample(&CRGBA::A)};
}

CRGBA CBitmap::getPixelColor(sint32 x, sint32 y, uint32 mipMap) const
{
    if (PixelFormat != RGBA && !isCompressed(PixelFormat))
    {
        kvstop();
        return CRGBA::Black;
    }

    const uint32 width = getWidth(mipMap);
    // The casts turn negative coordinates into large numbers, so one comparison covers both ends.
    if (mipMap >= _MipMapCount || uint32(x) >= width || uint32(y) >= getHeight(mipMap))
        return CRGBA::Black;
    if (PixelFormat == RGBA)
        return asColors(_Data[mipMap])[size_t(y) * width + size_t(x)];
    return decodeDxtcTexel(PixelFormat, _Data[mipMap], width, x, y);
}

} // namespace KVMISC
