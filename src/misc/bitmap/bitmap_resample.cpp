/*
 * Scales RGBA pictures to a new size. An exact halving in both directions averages blocks of four
 * pixels in integers; other sizes go through two `CAxisFilter` passes, first along the rows and
 * then along the columns, with floating-point colours in between. A filter works out its source
 * positions and weights once per output position and then applies them to all rows or columns.
 */
#include "level.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace KVMISC
{

namespace
{

/// For each output position along one axis, the source positions that make it and their weights.
class CAxisFilter
{
public:
    /// Positions add up step by step, so their precision shows in the result: `TEnlarging` is that of an enlargement.
    template <class TEnlarging>
    static CAxisFilter between(uint32 sourceCount, uint32 destCount)
    {
        CAxisFilter filter;
        filter._Taps.resize(destCount);
        // Equal counts take the averaging branch, where each output position gets its own source
        // pixel with weight 1.
        if (destCount > sourceCount)
            filter.interpolate<TEnlarging>(sourceCount);
        else
            filter.average(sourceCount);
        return filter;
    }

    // `stride` is the distance between neighbours on the axis: 1 within a row, the row width
    // within a column.
    template <class TSource>
    CColorF apply(uint32 position, const TSource *source, size_t stride) const
    {
        CColorF sum(0, 0, 0, 0);
        for (const CTap &tap : _Taps[position])
            sum = sum + CColorF(source[tap.Position * stride]) * tap.Weight;
        return {sum.R / _Divisor, sum.G / _Divisor, sum.B / _Divisor, sum.A / _Divisor};
    }

private:
    struct CTap
    {
        uint32 Position;
        float Weight;
    };

    // Blends with the nearer neighbour, taking a pixel's centre to lie at fraction 0.5; the
    // weights add up to 1. From 2 to 4 pixels the positions are 0, 0.5, 1 and 1.5, giving the
    // first pixel twice, an equal mix, then the second pixel. At the borders, where that neighbour
    // is lacking, the pixel stands alone.
    template <class TReal>
    void interpolate(uint32 sourceCount)
    {
        const TReal half = 0.5;
        const TReal step = TReal(sourceCount) / TReal(_Taps.size());
        TReal position = 0;
        for (std::vector<CTap> &taps : _Taps)
        {
            // Accumulated rounding could carry the position up to `sourceCount`, hence the limit.
            const uint32 nearest = std::min(uint32(position), sourceCount - 1);
            const TReal fraction = position - std::floor(position);
            if (fraction >= half && nearest + 1 < sourceCount)
                taps = {{nearest, float(TReal(1.5) - fraction)}, {nearest + 1, float(fraction - half)}};
            else if (fraction < half && nearest > 0)
                taps = {{nearest, float(fraction + half)}, {nearest - 1, float(half - fraction)}};
            else
                taps = {{nearest, 1.f}};
            position += step;
        }
    }

    // Weights each source pixel by how much of it the output pixel covers. From 5 to 2 the step is
    // 2.5: the first output takes pixels 0 and 1 whole and half of 2, the second the other half of
    // 2 and all of 3 and 4.
    void average(uint32 sourceCount)
    {
        const double step = double(sourceCount) / double(_Taps.size());
        double position = 0;
        for (std::vector<CTap> &taps : _Taps)
        {
            const double end = position + step;
            // The second condition keeps rounding errors in `end` from adding a tap past the last
            // source pixel.
            while (position < end && position < sourceCount)
            {
                const double next = std::min(std::floor(position) + 1, end);
                taps.push_back({uint32(position), float(next - position)});
                position = next;
            }
            position = end;
        }
        // The weights of one output add up to the step, not to 1, so `apply` has to divide by it.
        _Divisor = float(step);
    }

    std::vector<std::vector<CTap>> _Taps;
    float _Divisor = 1;
};

} // namespace

// Makes a picture of half the size, at least 1 pixel a side; an odd last column or row is dropped.
// `rounding` is added before the division by 4: a sum of 6 gives 1 with rounding 1 and 2 with
// rounding 2. It must not exceed 3, or a sum of 1020 would no longer fit a byte.
void averageQuads(const CRGBA *source, uint32 width, uint32 height, CRGBA *dest, uint32 rounding)
{
    // On a side of one pixel the offset is zero, so the same pixel counts twice instead of one
    // outside being read.
    const size_t right = width > 1 ? 1 : 0;
    const size_t below = height > 1 ? width : 0;
    for (size_t y = 0; y < std::max(height / 2, 1U); ++y)
        for (size_t x = 0; x < std::max(width / 2, 1U); ++x)
        {
            const CRGBA *quad = source + 2 * (y * width + x);
            const auto average = [&](uint8 CRGBA::*channel)
            {
                const uint32 sum =
                    quad[0].*channel + quad[right].*channel + quad[below].*channel + quad[below + right].*channel;
                return uint8((sum + rounding) >> 2);
            };
            *dest++ = CRGBA(average(&CRGBA::R), average(&CRGBA::G), average(&CRGBA::B), average(&CRGBA::A));
        }
}

void CBitmap::resample(sint32 newWidth, sint32 newHeight)
{
    kvassert(PixelFormat == RGBA);
    if (PixelFormat != RGBA)
        return;

    // A size of zero or less empties the bitmap.
    if (newWidth <= 0 || newHeight <= 0)
    {
        releaseMipMaps();
        _Width = 0;
        _Height = 0;
        return;
    }

    TLevel pixels(size_t(newWidth) * size_t(newHeight) * sizeof(CRGBA));
    resamplePicture32(asColors(_Data[0]), asColors(pixels), sint32(_Width), sint32(_Height), newWidth, newHeight);
    replaceTopLevel(newWidth, newHeight, std::move(pixels));
}

void CBitmap::resamplePicture32(const CRGBA *source, CRGBA *dest, sint32 nSrcWidth, sint32 nSrcHeight,
                                sint32 nDestWidth, sint32 nDestHeight)
{
    if (nSrcWidth <= 0 || nSrcHeight <= 0 || nDestWidth <= 0 || nDestHeight <= 0)
        return;
    // Widened to 64 bits because doubling a large destination size could overflow `sint32`.
    if (sint64(nDestWidth) * 2 == nSrcWidth && sint64(nDestHeight) * 2 == nSrcHeight)
    {
        resamplePicture32Fast(source, dest, nSrcWidth, nSrcHeight, nDestWidth, nDestHeight);
        return;
    }

    // The float here and the double for the columns affect the accumulated positions; changing
    // either can alter the resulting pixels.
    const CAxisFilter alongRows = CAxisFilter::between<float>(nSrcWidth, nDestWidth);
    std::vector<CColorF> scaledRows;
    scaledRows.reserve(size_t(nDestWidth) * size_t(nSrcHeight));
    for (sint32 y = 0; y < nSrcHeight; ++y)
        for (sint32 x = 0; x < nDestWidth; ++x)
            scaledRows.push_back(alongRows.apply(x, source + size_t(y) * size_t(nSrcWidth), 1));

    const CAxisFilter alongColumns = CAxisFilter::between<double>(nSrcHeight, nDestHeight);
    // Starting at column `x` with a stride of one scaled row makes tap positions count rows.
    // Colours are converted to bytes here, once, after both passes.
    for (sint32 y = 0; y < nDestHeight; ++y)
        for (sint32 x = 0; x < nDestWidth; ++x)
            *dest++ = alongColumns.apply(y, &scaledRows[x], nDestWidth).toRGBA();
}

void CBitmap::resamplePicture32Fast(const CRGBA *source, CRGBA *dest, sint32 nSrcWidth, sint32 nSrcHeight,
                                    sint32 nDestWidth, sint32 nDestHeight)
{
    kvassert(nSrcWidth % 2 == 0);
    kvassert(nSrcHeight % 2 == 0);
    kvassert(nSrcWidth / 2 == nDestWidth);
    kvassert(nSrcHeight / 2 == nDestHeight);
    // Repeats the asserted conditions, so that `dest` stays untouched when they fail and
    // assertions do not stop the program.
    if (nDestWidth > 0 && nDestHeight > 0 && nSrcWidth / 2 == nDestWidth && nSrcHeight / 2 == nDestHeight)
        averageQuads(source, nSrcWidth, nSrcHeight, dest, 1);
}

} // namespace KVMISC
