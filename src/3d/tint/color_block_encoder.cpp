/*
 * Turns sixteen pixels into two RGB565 end points and sixteen 2-bit indices. The pixels are
 * centred on their mean, a main axis is estimated from their covariance, and the extreme
 * projections on that axis become the end points. Each pixel then takes the nearest colour of the
 * resulting palette. The arithmetic is mostly 16.16 fixed point, with shifts placed to stay within
 * 32 bits.
 */
#include "color_block_encoder.h"

#include "wyx/misc/math/rounding.h"
#include "wyx/misc/math/vector.h"

#include <algorithm>
#include <array>
#include <cstdlib>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// Red, green and blue.
using TChannels = std::array<sint32, 3>;
using TCentredColors = std::array<TChannels, DxtcBlockPixels>;

/// How much the eye makes of each channel, in 256ths.
constexpr TChannels Weights = {77, 143, 36};

sint32 dot(const TChannels &left, const TChannels &right)
{
    return left[0] * right[0] + left[1] * right[1] + left[2] * right[2];
}

TChannels offsetFrom(const TChannels &origin, CRGBA color)
{
    return {color.R - origin[0], color.G - origin[1], color.B - origin[2]};
}

TChannels meanOf(const TBlockColors &colors)
{
    TChannels sum{};
    for (const CRGBA color : colors)
        sum = {sum[0] + color.R, sum[1] + color.G, sum[2] + color.B};
    // The shift by 4 divides by the 16 pixels of a block and drops the fraction.
    return {sum[0] >> 4, sum[1] >> 4, sum[2] >> 4};
}

/// A unit vector in 16.16 fixed point. The heaviest row of the weighted covariance stands in for its eigenvector.
TChannels mainAxisOf(const TCentredColors &colors)
{
    // The weight product is shifted down to keep the sums in 32 bits. With green half at 0 and
    // half at 255, offsets are near 127 and 16 * 127 * 127 * 143 * 143 passes 5 billion; after the
    // shift it is about 330 million.
    std::array<TChannels, 3> covariance{};
    for (const TChannels &color : colors)
        for (size_t row = 0; row < 3; ++row)
            for (size_t column = 0; column < 3; ++column)
                covariance[row][column] += color[row] * color[column] * (Weights[row] * Weights[column] >> 4);

    const TChannels &heaviest = *std::ranges::max_element(
        covariance, {}, [](const TChannels &row) { return std::abs(row[0]) + std::abs(row[1]) + std::abs(row[2]); });
    // Dividing by the column weights takes the axis back to plain RGB. The weights thus mainly
    // influence which row is chosen.
    CVector axis(float(heaviest[0]) / Weights[0], float(heaviest[1]) / Weights[1], float(heaviest[2]) / Weights[2]);
    axis.normalize();
    return {floorToInt(axis.x * 65536), floorToInt(axis.y * 65536), floorToInt(axis.z * 65536)};
}

/// The point of the axis at a projection in 16.16 fixed point, rounded to the nearest RGB565 colour.
uint16 endPoint(const TChannels &mean, const TChannels &axis, sint32 projection)
{
    const auto quantised = [&](size_t channel, sint32 scale)
    {
        // Both factors carry 16 fraction bits, so 32 must go, 12 of them before the product to
        // avoid overflow. A projection of 100 is 6553600, or 1600 after the first shift; times an
        // axis part of 65536 and shifted by 20, it is 100 again.
        const sint32 value = std::clamp(mean[channel] + ((projection >> 12) * axis[channel] >> 20), 0, 255);
        return (value * scale + 32768) >> 16;
    };
    // These are 65536 * 31 / 255 and 65536 * 63 / 255 without their fractions. With the rounding
    // term, 255 still reaches 31 and 63.
    constexpr sint32 toFiveBits = 7967;
    constexpr sint32 toSixBits = 16191;
    return uint16(quantised(0, toFiveBits) << 11 | quantised(1, toSixBits) << 5 | quantised(2, toFiveBits));
}

uint32 nearestEntry(const std::array<CRGBA, 4> &palette, CRGBA color)
{
    const auto distance = [color](CRGBA entry)
    {
        const TChannels offset = offsetFrom({color.R, color.G, color.B}, entry);
        return dot(offset, offset);
    };
    // Plain squared RGB distance, without the channel weights. On a tie the lower index wins.
    return uint32(std::ranges::min_element(palette, {}, distance) - palette.begin());
}

} // namespace

CDxtcColorBlock encodeColorBlock(const TBlockColors &colors)
{
    const TChannels mean = meanOf(colors);
    TCentredColors centred;
    std::ranges::transform(colors, centred.begin(), [&](CRGBA color) { return offsetFrom(mean, color); });

    // In a block of one colour the offsets are zero, so the projections are zero too and both end
    // points are the mean.
    const TChannels axis = mainAxisOf(centred);
    std::array<sint32, DxtcBlockPixels> projections;
    std::ranges::transform(centred, projections.begin(), [&](const TChannels &color) { return dot(color, axis); });
    const auto [lowest, highest] = std::ranges::minmax(projections);

    CDxtcColorBlock block{endPoint(mean, axis, lowest), endPoint(mean, axis, highest), 0};
    // The palette is read back from the rounded end points, so the indices are chosen against the
    // stored colours and not the exact ones.
    const std::array<CRGBA, 4> palette = block.palette();
    // Pixel 0 takes the lowest two bits. Indices must start at zero because the values are ORed
    // in.
    for (uint32 pixel = 0; pixel < DxtcBlockPixels; ++pixel)
        block.Indices |= nearestEntry(palette, colors[pixel]) << (2 * pixel);
    return block;
}

} // namespace KV3D
