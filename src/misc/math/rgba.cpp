/*
 * Combines arrays of colours channel by channel, and converts single colours to and from hue,
 * lightness and saturation, text and streams. The three array operations share one loop and differ
 * only in the member function given to it as a template argument. Hue is in degrees, lightness and
 * saturation run from 0 to 1, and channels are bytes.
 */
#include "wyx/misc/math/rgba.h"

#include "wyx/misc/stream/stream.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace KVMISC
{
namespace
{

// Strides are in bytes, and each result fills `dup` consecutive destination slots. With `dup` 2
// and `destStride` 4, the colour at index 3 goes to slots 6 and 7, at bytes 24 and 28.
template <void (CRGBA::*Combine)(CRGBA, CRGBA)>
void combineColors(CRGBA *dest, const CRGBA *src0, const CRGBA *src1, uint32 count, size_t srcStride, size_t destStride,
                   size_t dup)
{
    const auto source = [srcStride](const CRGBA *first, size_t index)
    { return *reinterpret_cast<const CRGBA *>(reinterpret_cast<const uint8 *>(first) + index * srcStride); };
    for (size_t i = 0; i < count; ++i)
    {
        CRGBA result;
        (result.*Combine)(source(src0, i), source(src1, i));
        for (size_t slot = i * dup; slot < (i + 1) * dup; ++slot)
            std::memcpy(reinterpret_cast<uint8 *>(dest) + slot * destStride, &result, sizeof(result));
    }
}

/// One channel around the colour wheel: `high` within 60 degrees of 120, `low` on the far side, ramps between.
float channelOfHue(float hue, float low, float high)
{
    // One correction is enough for a hue from 0 to 360, as the callers' shifts of 120 keep it
    // between -120 and 480.
    if (hue > 360)
        hue -= 360;
    else if (hue < 0)
        hue += 360;

    if (hue < 60)
        return low + (high - low) * hue / 60;
    if (hue < 180)
        return high;
    if (hue < 240)
        return low + (high - low) * (240 - hue) / 60;
    return low;
}

uint32 unitToByte(float value)
{
    // The fraction is dropped, not rounded: 0.5 becomes 127.5 and then 127.
    return truncateToInt(std::clamp(value, 0.f, 1.f) * 255);
}

} // namespace

void CRGBA::addColors(CRGBA *dest, const CRGBA *src0, const CRGBA *src1, uint32 count, uint32 srcStride,
                      uint32 destStride, uint32 dup)
{
    combineColors<&CRGBA::addClamped>(dest, src0, src1, count, srcStride, destStride, dup);
}

void CRGBA::modulateColors(CRGBA *dest, const CRGBA *src0, const CRGBA *src1, uint32 count, uint32 srcStride,
                           uint32 destStride, uint32 dup)
{
    combineColors<&CRGBA::modulate>(dest, src0, src1, count, srcStride, destStride, dup);
}

void CRGBA::subtractColors(CRGBA *dest, const CRGBA *src0, const CRGBA *src1, uint32 count, uint32 srcStride,
                           uint32 destStride, uint32 dup)
{
    combineColors<&CRGBA::subtractClamped>(dest, src0, src1, count, srcStride, destStride, dup);
}

// Returns true for a grey, which has no hue of its own: hue and saturation are then 0. Leaving
// early also keeps the divisions by `range` from dividing by zero.
bool CRGBA::toHLS(float &hue, float &lightness, float &saturation) const
{
    const CColorF c(*this);
    const float max = std::max({c.R, c.G, c.B});
    const float min = std::min({c.R, c.G, c.B});
    if (max == min)
    {
        hue = saturation = 0;
        lightness = min;
        return true;
    }

    const float range = max - min;
    lightness = (max + min) * 0.5f;
    // The divisor is the widest range possible at this lightness, so a full saturation is 1 for
    // dark and light colours alike.
    saturation = range / (lightness > 0.5f ? 2 - max - min : max + min);
    if (max == c.R)
        hue = (c.G - c.B) / range;
    else if (max == c.G)
        hue = (c.B - c.R) / range + 2;
    else
        hue = (c.R - c.G) / range + 4;
    // Each sector spans 60 degrees. When red is largest and blue exceeds green the value is
    // negative: -0.5 gives -30, which wraps to 330.
    hue *= 60;
    if (hue < 0)
        hue += 360;
    return false;
}

void CRGBA::setFromHLS(float hue, float lightness, float saturation)
{
    const float l = std::clamp(lightness, 0.f, 1.f);
    const float s = std::clamp(saturation, 0.f, 1.f);
    // `low` and `high` lie evenly around the lightness. For hue 0, lightness 0.5 and saturation 1
    // they are 0 and 1; red, read at 120, gets `high`, while green and blue, at 0 and -120, get
    // `low`.
    const float high = l <= 0.5f ? l * (1 + s) : l + s - l * s;
    const float low = 2 * l - high;
    const auto channel = [&](float angle) { return unitToByte(s == 0 ? l : channelOfHue(angle, low, high)); };
    setRGB(channel(hue + 120), channel(hue), channel(hue - 120));
}

std::string CRGBA::toString() const
{
    return formatText("%d %d %d %d", R, G, B, A);
}

bool CRGBA::fromString(const std::string &text)
{
    *this = fromString(text.c_str());
    return true;
}

// Reads up to four decimal numbers, clamped to 0 to 255. Channels without a number keep their
// value from `White`, so "10 20" sets only red and green, and a null text gives `White` itself.
CRGBA CRGBA::fromString(const char *text)
{
    CRGBA color = White;
    if (!text)
        return color;
    for (uint8 *channel : {&color.R, &color.G, &color.B, &color.A})
    {
        char *end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end == text)
            break;
        *channel = static_cast<uint8>(std::clamp(value, 0L, 255L));
        text = end;
    }
    return color;
}

void CRGBA::serial(IStream &stream)
{
    stream.serial(R, G, B, A);
}

void CColorF::serial(IStream &stream)
{
    stream.serial(R, G, B, A);
}

} // namespace KVMISC
