/*
 * Mirrors and turns the top level of a picture. The public methods check the pixel format and pass
 * a direction to `flip` or `rotate`, which hand the result to `replaceTopLevel`; flips of formats
 * other than RGBA go to `flipDXTC` instead.
 */
#include "level.h"
#include "wyx/misc/bitmap/bitmap.h"

#include <algorithm>
#include <utility>

namespace KVMISC
{

void CBitmap::flipHorizontal()
{
    flip(false);
}

void CBitmap::flipVertical()
{
    flip(true);
}

void CBitmap::flip(bool vertical)
{
    if (PixelFormat != RGBA)
    {
        flipDXTC(vertical);
        return;
    }

    const auto rowAt = [this](size_t y) { return asColors(_Data[0]) + y * _Width; };
    if (vertical)
    {
        // With an odd height the middle row stays put: for 5 rows, 0 swaps with 4 and 1 with 3.
        for (uint32 y = 0; y < _Height / 2; ++y)
            std::swap_ranges(rowAt(y), rowAt(y + 1), rowAt(_Height - 1 - y));
    }
    else
    {
        for (uint32 y = 0; y < _Height; ++y)
            std::reverse(rowAt(y), rowAt(y + 1));
    }
    replaceTopLevel(_Width, _Height, std::move(_Data[0]));
}

void CBitmap::rotateCounterClockwise()
{
    // Relies on the order of the format enumeration. Formats past `AlphaLuminance` are left
    // unturned without notice.
    if (PixelFormat <= AlphaLuminance)
        rotate(false);
}

void CBitmap::rotateRgbaClockwise()
{
    if (PixelFormat == RGBA)
        rotate(true);
}

void CBitmap::rotateRgbaCounterClockwise()
{
    if (PixelFormat == RGBA)
        rotate(false);
}

void CBitmap::rotate(bool clockwise)
{
    const size_t pixelBytes = bytesPerPixel(PixelFormat);
    TLevel turned(getSize() * pixelBytes);
    for (size_t y = 0; y < _Height; ++y)
        for (size_t x = 0; x < _Width; ++x)
        {
            // The turned picture is `_Height` pixels wide. In a 3 by 2 picture, pixel (2, 0) lands
            // on (1, 2) clockwise and on (0, 0) counter-clockwise.
            const size_t newX = clockwise ? _Height - 1 - y : y;
            const size_t newY = clockwise ? x : _Width - 1 - x;
            std::copy_n(&_Data[0][(y * _Width + x) * pixelBytes], pixelBytes,
                        &turned[(newY * _Height + newX) * pixelBytes]);
        }
    replaceTopLevel(_Height, _Width, std::move(turned));
}

} // namespace KVMISC
