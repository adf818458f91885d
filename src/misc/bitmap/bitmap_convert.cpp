/*
 * Converts all levels in use from one pixel format to another. `convertToType` picks the method by
 * the target, which picks a small function by the present format, and `convertLevels` runs that
 * function over the pixels. Compressed pictures can only become RGBA, through the decompressing
 * methods, so other targets need that step first. No conversion leads to a compressed format.
 */
#include "level.h"
#include "wyx/misc/bitmap/bitmap.h"

#include <algorithm>
#include <array>
#include <utility>

namespace KVMISC
{

namespace
{

using TColorBytes = std::array<uint8, 4>;
using TLuminanceAndAlpha = std::array<uint8, 2>;
using TOneByte = std::array<uint8, 1>;

uint8 luminanceOf(const uint8 *color)
{
    // The weights add up to 255, so white stays 255 and the result fits a byte; pure red gives 77.
    return uint8((77 * color[0] + 150 * color[1] + 28 * color[2]) / 255);
}

TOneByte firstByte(const uint8 *pixel)
{
    return {pixel[0]};
}

} // namespace

// `convert` has to return exactly as many bytes as a pixel of `target` takes, because the output
// is sized from that and written without a check. An empty picture is refused and keeps its
// format.
template <class TConvert>
bool CBitmap::convertLevels(TPixelFormat target, TConvert convert)
{
    if (_Width == 0 || _Height == 0)
        return false;

    const size_t sourceBytes = bytesPerPixel(PixelFormat);
    for (TLevel &level : std::span(_Data).first(_MipMapCount))
    {
        // Counted from the bytes and not from the sides, so padding is converted along: 128 bytes
        // of RGBA are 32 pixels and become 32 bytes of luminance.
        const size_t pixelCount = level.size() / sourceBytes;
        TLevel converted(pixelCount * bytesPerPixel(target));
        uint8 *output = converted.data();
        for (size_t pixel = 0; pixel < pixelCount; ++pixel)
            for (const uint8 byte : convert(&level[pixel * sourceBytes]))
                *output++ = byte;
        level = std::move(converted);
    }
    // Changed only after the last level, since `sourceBytes` and the functions passed in rely on
    // the old format throughout.
    PixelFormat = target;
    return true;
}

bool CBitmap::convertToType(TPixelFormat type)
{
    if (type == PixelFormat)
        return true;

    switch (type)
    {
    case RGBA:
        return convertToRGBA();
    case Luminance:
        return convertToLuminance();
    case Alpha:
        return convertToAlpha();
    case AlphaLuminance:
        return convertToAlphaLuminance();
    default:
        return false;
    }
}

bool CBitmap::convertToRGBA()
{
    switch (PixelFormat)
    {
    case Luminance:
        return convertLevels(RGBA, [](const uint8 *grey) { return TColorBytes{*grey, *grey, *grey, 255}; });
    case Alpha:
        // The alpha is put on white, so that the picture shows its full colour where it is opaque.
        return convertLevels(RGBA, [](const uint8 *alpha) { return TColorBytes{255, 255, 255, *alpha}; });
    // Luminance is the first byte of the pair and alpha the second.
    case AlphaLuminance:
        return convertLevels(RGBA, [](const uint8 *pair) { return TColorBytes{pair[0], pair[0], pair[0], pair[1]}; });
    case DXTC1:
        return decompressDXT1(false);
    case DXTC1Alpha:
        return decompressDXT1(true);
    case DXTC3:
        return decompressDXT3();
    case DXTC5:
        return decompressDXT5();
    default:
        return false;
    }
}

bool CBitmap::convertToLuminance()
{
    switch (PixelFormat)
    {
    case RGBA:
        return convertLevels(Luminance, [](const uint8 *color) { return TOneByte{luminanceOf(color)}; });
    // The first byte is alpha in one format and luminance in the other, and is taken over as the
    // grey either way.
    case Alpha:
    case AlphaLuminance:
        return convertLevels(Luminance, firstByte);
    default:
        return false;
    }
}

bool CBitmap::convertToAlpha()
{
    switch (PixelFormat)
    {
    case RGBA:
        return convertLevels(Alpha, [](const uint8 *color) { return TOneByte{color[3]}; });
    // The grey itself becomes the alpha here, whereas RGBA and pairs give up their colour and keep
    // their own alpha.
    case Luminance:
        return convertLevels(Alpha, firstByte);
    case AlphaLuminance:
        return convertLevels(Alpha, [](const uint8 *pair) { return TOneByte{pair[1]}; });
    default:
        return false;
    }
}

bool CBitmap::convertToAlphaLuminance()
{
    switch (PixelFormat)
    {
    case RGBA:
        return convertLevels(AlphaLuminance,
                             [](const uint8 *color) {
                                 return TLuminanceAndAlpha{luminanceOf(color), color[3]};
                             });
    case Luminance:
        return convertLevels(AlphaLuminance, [](const uint8 *grey) { return TLuminanceAndAlpha{*grey, 255}; });
    // Luminance becomes 0, so going on to RGBA from here gives black pixels, where the direct way
    // from `Alpha` gives white ones.
    case Alpha:
        return convertLevels(AlphaLuminance, [](const uint8 *alpha) { return TLuminanceAndAlpha{0, *alpha}; });
    default:
        return false;
    }
}

} // namespace KVMISC
