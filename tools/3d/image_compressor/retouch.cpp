/*
 * Changes RGBA pixels before they are compressed: one function folds the user colour's alpha into
 * a picture, the other halves a picture. Both replace the contents of the bitmap they are given.
 */
#include "retouch.h"

#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <span>
#include <utility>

using namespace KVMISC;

namespace
{

uint8 roundToByte(float fraction)
{
    // Adding a half before the floor rounds to the nearest: 0.5 gives 127.5, then 128.
    return floorToByte(fraction * 255 + 0.5f);
}

CRGBA foldPixel(CRGBA pixel, uint8 userAlpha)
{
    if (userAlpha == 255)
        return pixel;

    const CColorF color(pixel);
    const float kept = float(userAlpha) / 255;
    // The weights add up to 1, so white has a brightness of 1 and black of 0.
    const float brightness = 0.3f * color.R + 0.56f * color.G + 0.14f * color.B;
    // The brighter the pixel and the smaller its kept share, the more transparent it gets. White
    // with a user alpha of 51 keeps 0.2, so alpha is 1 - 0.8 * 1 = 0.2, stored as 51. Black stays
    // opaque.
    const float alpha = 1 - (1 - kept) * brightness;
    // Dividing by alpha makes up for the later blend: alpha times the new channel is again channel
    // * kept. White with a user alpha of 0 has an alpha of 0, hence the test before the division.
    const auto scaled = [=](float channel) { return roundToByte(alpha > 0 ? channel * kept / alpha : 0); };
    return {scaled(color.R), scaled(color.G), scaled(color.B), roundToByte(alpha)};
}

} // namespace

void foldUserColor(CBitmap &picture, const CBitmap &userColor)
{
    const std::span<CRGBA> pixels = picture.getColors();
    std::ranges::transform(pixels, userColor.getColors(), pixels.begin(),
                           [](CRGBA pixel, CRGBA user) { return foldPixel(pixel, user.A); });
}

void dividSize(CBitmap &bitmap)
{
    kvassertAs(bitmap.getPixelFormat() == CBitmap::RGBA, "bitmap.getPixelFormat () == CBitmap::RGBA");

    const size_t width = bitmap.getWidth();
    const std::span<const CRGBA> source = bitmap.getColors();
    CBitmap half;
    half.resize(bitmap.getWidth() / 2, bitmap.getHeight() / 2, CBitmap::RGBA);
    CRGBA *dest = half.getColors().data();
    for (size_t y = 0; y < half.getHeight(); ++y)
        for (size_t x = 0; x < width / 2; ++x)
        {
            // The index is row 2y, column 2x. With a width of 5, y = 1 and x = 1 give 12, which is
            // row 2, column 2. An odd last row or column is never read.
            const CRGBA *quad = &source[2 * (y * width + x)];
            const auto average = [&](uint8 CRGBA::*channel) {
                // The sum is an int, at most 4 * 255 = 1020, so it does not overflow before the
                // shift.
                return uint8((quad[0].*channel + quad[1].*channel + quad[width].*channel + quad[width + 1].*channel) >>
                             2);
            };
            *dest++ = CRGBA(average(&CRGBA::R), average(&CRGBA::G), average(&CRGBA::B), average(&CRGBA::A));
        }
    bitmap = std::move(half);
}
