/*
 * Finds room for the used pixels of one picture among the unused pixels of another, and copies
 * them there. A CUsageMask packs the used pixels into 64-bit words, so that findFreePlace() can
 * test 64 pixels of a row at once. putLightmapIn() then works on the pictures themselves and tests
 * each pixel again.
 */
#include "placement.h"

#include "wyx/misc/math/rgba.h"

#include <algorithm>

using KVMISC::CBitmap;
using KVMISC::CRGBA;

namespace
{

constexpr uint32 WordBits = 64;

} // namespace

CUsageMask::CUsageMask(const CBitmap &picture)
    : _Width(picture.getWidth()), _Height(picture.getHeight()), _WordsPerRow(_Width / WordBits + 2),
      _Words(size_t{_WordsPerRow} * _Height)
{
    auto pixel = picture.getColors().begin();
    for (uint32 y = 0; y < _Height; ++y)
    {
        for (uint32 x = 0; x < _Width; ++x)
        {
            if (pixel++->A == 0)
                continue;
            // Pixel 70 of a row is bit 6 of its word 1.
            _Words[size_t{y} * _WordsPerRow + x / WordBits] |= uint64{1} << x % WordBits;
            _UsedWidth = std::max(_UsedWidth, x + 1);
            _UsedHeight = y + 1;
            ++_UsedCount;
        }
    }
}

uint64 CUsageMask::getBits(uint32 x, uint32 y) const
{
    const uint64 *word = &_Words[size_t{y} * _WordsPerRow + x / WordBits];
    const uint32 shift = x % WordBits;
    // For x = 70 this joins pixels 70 to 127 from word 1 with 128 to 133 from word 2. A shift of 0
    // is handled apart because shifting a 64-bit value by 64 is undefined.
    return shift == 0 ? word[0] : word[0] >> shift | word[1] << (WordBits - shift);
}

bool CUsageMask::collidesInRow(const CUsageMask &source, uint32 row, CPlace place) const
{
    for (uint32 x = 0; x < source._UsedWidth; x += WordBits)
    {
        if (source.getBits(x, row) & getBits(place.X + x, place.Y + row))
            return true;
    }
    return false;
}

std::optional<CPlace> findFreePlace(const CUsageMask &source, const CUsageMask &dest)
{
    // A picture of no pixels has no place to give, and the coordinates moved into it would be divided by 0.
    if (dest._Width == 0 || dest._Height == 0 || source._UsedCount > dest._Width * dest._Height - dest._UsedCount)
        return std::nullopt;

    // The row that refused one place will most likely refuse the next, so each test starts there.
    uint32 row = 0;
    const auto fits = [&](CPlace place)
    {
        // With 4 used rows and row at 2, the order is 2, 3, 0, 1. A source without used pixels
        // runs no turn, so the remainder by 0 is not reached and it fits at once.
        for (uint32 tested = 0; tested < source._UsedHeight; ++tested, row = (row + 1) % source._UsedHeight)
        {
            if (dest.collidesInRow(source, row, place))
                return false;
        }
        return true;
    };

    // Only the used extent must fit: a source 64 wide that uses 40 columns may stand at X = 60 in
    // a picture 100 wide.
    for (CPlace place; place.Y + source._UsedHeight <= dest._Height; ++place.Y)
    {
        for (place.X = 0; place.X + source._UsedWidth <= dest._Width; ++place.X)
        {
            if (fits(place))
                return place;
        }
    }
    return std::nullopt;
}

bool putLightmapIn(const CBitmap &source, CBitmap &dest, CPlace place)
{
    const uint32 destWidth = dest.getWidth();
    const uint32 destHeight = dest.getHeight();
    const std::span<CRGBA> destPixels = dest.getColors();
    auto pixel = source.getColors().begin();
    for (uint32 y = place.Y, endY = y + source.getHeight(); y < endY; ++y)
    {
        for (uint32 x = place.X, endX = x + source.getWidth(); x < endX; ++x, ++pixel)
        {
            // Unused pixels are passed over before the edge test, since they may hang over the
            // edge.
            if (pixel->A == 0)
                continue;
            if (x >= destWidth || y >= destHeight || destPixels[size_t{y} * destWidth + x].A != 0)
                return false;
            destPixels[size_t{y} * destWidth + x] = *pixel;
        }
    }
    return true;
}
