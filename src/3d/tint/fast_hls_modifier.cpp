/*
 * Shifts hue, lightness and saturation of 565 colours, compressed bitmaps and RGBA bitmaps. The
 * constructor fills two tables, one from a hue step to a pure colour and one from a 565 colour to
 * its HLS bytes, and hlsToRGB rebuilds a colour from the first with a few blends. Compressed
 * bitmaps have just their block end points changed through modifyColor565, while RGBA pixels are
 * converted one by one without the 565 table. The tables are shared through a single instance
 * built on first use.
 */
#include "wyx/3d/tint/fast_hls_modifier.h"

#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/bitmap/dxtc_block.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constexpr CRGBA MiddleGrey(128, 128, 128);

std::unique_ptr<CFastHLSModifier> Instance;

uint8 addClamped(uint8 value, sint32 shift)
{
    // The sum is made in 64 bits because an extreme shift could overflow 32 before the clamp.
    return uint8(std::clamp<sint64>(sint64(value) + shift, 0, 255));
}

/// From 0..255 to a blend factor of 0..256.
uint32 toFactor(uint8 value)
{
    // Adds 1 from 128 upwards, so 0 stays 0, 127 stays 127 and 255 becomes 256, a complete blend.
    return value + (value >> 7);
}

/// In DXT1 the order of the end points tells four colours from three and a hole, so it must survive the shift.
void restoreDXT1Mode(CDxtcColorBlock &block, bool fourColors)
{
    constexpr uint32 lowBits = 0x55555555;
    // The mode is decided by comparing Color0 with Color1, and shifting the two colours can
    // reverse that order.
    if (block.hasFourColorsAsDXT1() == fourColors)
        return;

    std::swap(block.Color0, block.Color1);
    // After the swap the indices must point at the same colours. With four colours 0 trades with 1
    // and 2 with 3, so each low bit flips. With three colours 2 is the midpoint and 3 the hole, so
    // the low bit flips just where the high bit is clear.
    if (block.Color0 == block.Color1)
        block.Indices = 0; // No order gives four colours, but one is all that is left.
    else
        block.Indices ^= fourColors ? lowBits : ~(block.Indices >> 1) & lowBits;
}

} // namespace

CFastHLSModifier &CFastHLSModifier::getInstance()
{
    if (!Instance)
        Instance.reset(new CFastHLSModifier);
    return *Instance;
}

void CFastHLSModifier::releaseInstance()
{
    // References from getInstance() dangle after this. The next call to it builds the tables
    // again.
    Instance.reset();
}

// One table divides the turn by 256 and the other by 255. Stored tints were chosen with that in place.
CFastHLSModifier::CFastHLSModifier()
{
    _HueTable.fill(CRGBA::Black);
    for (size_t hue = 0; hue < _HueTable.size(); ++hue)
        _HueTable[hue].setFromHLS(float(hue) * 360 / 256, 0.5f, 1);

    for (size_t packed = 0; packed < _Color16ToHLS.size(); ++packed)
    {
        CRGBA color;
        color.set565(uint16(packed));
        float hue = 0, lightness = 0, saturation = 0;
        color.toHLS(hue, lightness, saturation);
        // Adding 0.5 before the floor rounds to nearest. A hue of 120 degrees is stored as 85, and
        // entry 85 of the hue table stands for about 119.5 degrees.
        _Color16ToHLS[packed] = {floorToByte(hue / 360 * 255 + 0.5f), floorToByte(lightness * 255 + 0.5f),
                                 floorToByte(saturation * 255 + 0.5f)};
    }
}

CRGBA CFastHLSModifier::hlsToRGB(uint8 hue, uint8 lightness, uint8 saturation) const
{
    CRGBA color = _HueTable[hue];
    // The table colour has full saturation and half lightness, so less saturation means a blend
    // towards middle grey.
    color.blendRGBOnly(MiddleGrey, color, toFactor(saturation));

    // Lightness is split at the middle: up to 256 the colour rises from black, above that it goes
    // on to white. Lightness 127 gives 254, just short of the pure colour, and 255 gives 512,
    // which is all white.
    const uint32 doubled = 2 * toFactor(lightness);
    if (doubled <= 256)
        color.blendRGBOnly(CRGBA::Black, color, doubled);
    else
        color.blendRGBOnly(color, CRGBA::White, doubled - 256);
    return color;
}

uint16 CFastHLSModifier::modifyColor565(uint16 color, uint8 dHue, sint32 dLum, sint32 dSat) const
{
    const CHLS hls = _Color16ToHLS[color];
    // Hue is a circle and wraps in the byte, so 250 + 10 becomes 4. Lightness and saturation stop
    // at 0 and 255 instead.
    return hlsToRGB(uint8(hls.Hue + dHue), addClamped(hls.Lightness, dLum), addClamped(hls.Saturation, dSat)).get565();
}

void CFastHLSModifier::convertDDSBitmap(CBitmap &dst, const CBitmap &src, uint8 dHue, sint32 dLum, sint32 dSat) const
{
    kvassertAs(src.getPixelFormat() == dst.getPixelFormat(), "src.getPixelFormat()==dst.getPixelFormat()");
    kvassertAs(src.getWidth() == dst.getWidth() && src.getHeight() == dst.getHeight(),
               "src.getWidth()==dst.getWidth() && src.getHeight()==dst.getHeight()");
    if (!CBitmap::isCompressed(src.getPixelFormat()))
    {
        kvstop();
        return;
    }

    const size_t blockBytes = dxtcBlockBytes(src.getPixelFormat());
    const size_t alphaBytes = blockBytes - CDxtcColorBlock::Bytes;
    // Taking the smallest of the three sizes keeps the loop inside both buffers even when the
    // asserted dimensions differ.
    const size_t bytes =
        std::min({src.getSize() / DxtcBlockPixels * blockBytes, src.getPixels().size(), dst.getPixels().size()});
    for (size_t offset = 0; offset + blockBytes <= bytes; offset += blockBytes)
    {
        const uint8 *from = &src.getPixels()[offset];
        uint8 *to = &dst.getPixels()[offset];
        CDxtcColorBlock block = CDxtcColorBlock::load(from + alphaBytes);
        // Must be read before the end points change, as their original order holds the mode.
        const bool fourColors = block.hasFourColorsAsDXT1();
        block.Color0 = modifyColor565(block.Color0, dHue, dLum, dSat);
        block.Color1 = modifyColor565(block.Color1, dHue, dLum, dSat);
        // Blocks with no alpha part are DXT1, where the end point order matters. The other formats
        // use four colours in either order, so they just need their alpha copied, and not even
        // that when converting in place.
        if (alphaBytes == 0)
            restoreDXT1Mode(block, fourColors);
        else if (from != to)
            std::copy_n(from, alphaBytes, to);
        block.store(to + alphaBytes);
    }
}

void CFastHLSModifier::convertRGBABitmap(CBitmap &dst, const CBitmap &src, uint8 dHue, sint32 dLum, sint32 dSat) const
{
    kvassertAs(src.getPixelFormat() == dst.getPixelFormat(), "src.getPixelFormat()==dst.getPixelFormat()");
    kvassertAs(src.getPixelFormat() == CBitmap::RGBA, "src.getPixelFormat()==CBitmap::RGBA");
    if (src.getPixelFormat() != CBitmap::RGBA || dst.getPixelFormat() != CBitmap::RGBA)
        return;

    constexpr float hueStepsPerDegree = 0.7111111f;
    const std::span<const CRGBA> from = src.getColors();
    const std::span<CRGBA> to = dst.getColors();
    for (size_t pixel = 0; pixel < std::min(from.size(), to.size()); ++pixel)
    {
        float hue = 0, lightness = 0, saturation = 0;
        from[pixel].toHLS(hue, lightness, saturation);
        CRGBA shifted = hlsToRGB(floorToByte(float(dHue) + 0.5f + hue * hueStepsPerDegree),
                                 floorToByte(float(dLum) + 0.5f + lightness * 255),
                                 floorToByte(float(dSat) + 0.5f + saturation * 255));
        // The rebuilt colour does not carry the pixel's alpha, so it is copied over. Each pixel is
        // read before it is written, which lets source and destination be the same bitmap.
        shifted.A = from[pixel].A;
        to[pixel] = shifted;
    }
}

} // namespace KV3D
