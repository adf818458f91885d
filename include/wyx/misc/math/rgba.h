#pragma once

#include "wyx/misc/math/rounding.h"
#include "wyx/misc/types.h"

#include <algorithm>
#include <string>

namespace KVMISC
{

class IStream;

/// One channel of a blend: `c0` at factor 0, `c1` at factor 256.
constexpr uint8 blendChannel(uint8 c0, uint8 c1, uint32 factor)
{
    return static_cast<uint8>((c0 * (256 - factor) + c1 * factor) >> 8);
}

/// A colour of four bytes; the default is transparent black.
/// The arithmetic operations store their result in this colour, which may also be an operand.
class CRGBA
{
public:
    uint8 R = 0;
    uint8 G = 0;
    uint8 B = 0;
    uint8 A = 0;

    static const CRGBA Black;
    static const CRGBA Red;
    static const CRGBA Green;
    static const CRGBA Yellow;
    static const CRGBA Blue;
    static const CRGBA Magenta;
    static const CRGBA Cyan;
    static const CRGBA White;

    constexpr CRGBA() = default;
    constexpr CRGBA(uint8 r, uint8 g, uint8 b, uint8 a = 255) : R(r), G(g), B(b), A(a) {}

    constexpr void set(uint8 r, uint8 g, uint8 b, uint8 a = 255) { *this = {r, g, b, a}; }
    constexpr bool operator==(const CRGBA &) const = default;

    /// R in the low byte, A in the high one.
    constexpr uint32 getPacked() const { return R | G << 8 | B << 16 | uint32{A} << 24; }
    constexpr uint8 greyLevel() const { return static_cast<uint8>((11 * R + 16 * G + 5 * B) >> 5); }
    constexpr void swapRedAndBlue() { set(B, G, R, A); }

    constexpr uint16 get565() const { return static_cast<uint16>((R >> 3) << 11 | (G >> 2) << 5 | B >> 3); }
    /// Leaves alpha.
    constexpr void set565(uint16 packed)
    {
        const int red = packed >> 11;
        const int green = (packed >> 5) & 63;
        const int blue = packed & 31;
        setRGB(red << 3 | red >> 2, green << 2 | green >> 4, blue << 3 | blue >> 2);
    }

    // On all four channels. Factors are in 256ths.

    constexpr void blendByFactor(CRGBA c0, CRGBA c1, uint32 factor)
    {
        blendRGBOnly(c0, c1, factor);
        A = blendChannel(c0.A, c1.A, factor);
    }
    /// Divides by 256, so white by white gives 254.
    constexpr void modulate(CRGBA c0, CRGBA c1)
    {
        setRGB(c0.R * c1.R >> 8, c0.G * c1.G >> 8, c0.B * c1.B >> 8);
        A = static_cast<uint8>(c0.A * c1.A >> 8);
    }
    constexpr void modulateFromScalar(CRGBA color, uint32 factor)
    {
        setRGB(color.R * factor >> 8, color.G * factor >> 8, color.B * factor >> 8);
        A = static_cast<uint8>(color.A * factor >> 8);
    }
    constexpr void addClamped(CRGBA c0, CRGBA c1)
    {
        addRGBClamped(c0, c1);
        A = saturate(c0.A + c1.A);
    }
    constexpr void subtractClamped(CRGBA c0, CRGBA c1)
    {
        set(saturate(c0.R - c1.R), saturate(c0.G - c1.G), saturate(c0.B - c1.B), saturate(c0.A - c1.A));
    }

    // On R, G and B: this colour keeps its alpha.

    constexpr void blendRGBOnly(CRGBA c0, CRGBA c1, uint32 factor)
    {
        setRGB(blendChannel(c0.R, c1.R, factor), blendChannel(c0.G, c1.G, factor), blendChannel(c0.B, c1.B, factor));
    }
    constexpr void addRGBClamped(CRGBA c0, CRGBA c1)
    {
        setRGB(saturate(c0.R + c1.R), saturate(c0.G + c1.G), saturate(c0.B + c1.B));
    }
    constexpr void average4RGB(CRGBA c0, CRGBA c1, CRGBA c2, CRGBA c3)
    {
        setRGB((c0.R + c1.R + c2.R + c3.R + 1) >> 2, (c0.G + c1.G + c2.G + c3.G + 1) >> 2,
               (c0.B + c1.B + c2.B + c3.B + 1) >> 2);
    }

    /// Combine `count` pairs of colours and write each result to `dup` successive slots. Strides are in bytes.
    static void addColors(CRGBA *dest, const CRGBA *src0, const CRGBA *src1, uint32 count,
                          uint32 srcStride = sizeof(uint32), uint32 destStride = sizeof(uint32), uint32 dup = 1);
    static void modulateColors(CRGBA *dest, const CRGBA *src0, const CRGBA *src1, uint32 count,
                               uint32 srcStride = sizeof(uint32), uint32 destStride = sizeof(uint32), uint32 dup = 1);
    static void subtractColors(CRGBA *dest, const CRGBA *src0, const CRGBA *src1, uint32 count,
                               uint32 srcStride = sizeof(uint32), uint32 destStride = sizeof(uint32), uint32 dup = 1);

    /// Hue is in degrees, lightness and saturation from 0 to 1. Returns true for a grey.
    bool toHLS(float &hue, float &lightness, float &saturation) const;
    /// Leaves alpha.
    void setFromHLS(float hue, float lightness, float saturation);

    /// "R G B A" in decimal.
    std::string toString() const;
    /// Reads up to four numbers, clamped to 0..255; the channels left over are 255. Never fails.
    bool fromString(const std::string &text);
    /// A null text gives white.
    [[nodiscard]] static CRGBA fromString(const char *text);

    void serial(IStream &stream);

private:
    static constexpr uint8 saturate(int value) { return static_cast<uint8>(std::clamp(value, 0, 255)); }

    constexpr void setRGB(uint32 r, uint32 g, uint32 b)
    {
        set(static_cast<uint8>(r), static_cast<uint8>(g), static_cast<uint8>(b), A);
    }
};

inline constexpr CRGBA CRGBA::Black{0, 0, 0};
inline constexpr CRGBA CRGBA::Red{255, 0, 0};
inline constexpr CRGBA CRGBA::Green{0, 255, 0};
inline constexpr CRGBA CRGBA::Yellow{255, 255, 0};
inline constexpr CRGBA CRGBA::Blue{0, 0, 255};
inline constexpr CRGBA CRGBA::Magenta{255, 0, 255};
inline constexpr CRGBA CRGBA::Cyan{0, 255, 255};
inline constexpr CRGBA CRGBA::White{255, 255, 255};

/// A colour of four bytes with blue first in memory.
class CBGRA
{
public:
    uint8 B = 0;
    uint8 G = 0;
    uint8 R = 0;
    uint8 A = 0;

    constexpr CBGRA() = default;
    constexpr explicit CBGRA(CRGBA color) : B(color.B), G(color.G), R(color.R), A(color.A) {}

    constexpr CRGBA toRGBA() const { return {R, G, B, A}; }
    constexpr void set(uint8 r, uint8 g, uint8 b, uint8 a = 255) { *this = CBGRA(CRGBA(r, g, b, a)); }
    constexpr bool operator==(const CBGRA &) const = default;

    constexpr void blendByFactor(CBGRA c0, CBGRA c1, uint32 factor)
    {
        CRGBA blend;
        blend.blendByFactor(c0.toRGBA(), c1.toRGBA(), factor);
        *this = CBGRA(blend);
    }
};

/// A colour of four floats, nominally from 0 to 1. Nothing clamps them.
class CColorF
{
public:
    float R = 0;
    float G = 0;
    float B = 0;
    float A = 0;

    constexpr CColorF() = default;
    constexpr CColorF(float r, float g, float b, float a = 1) : R(r), G(g), B(b), A(a) {}
    constexpr CColorF(CRGBA color) : R(color.R / 255.f), G(color.G / 255.f), B(color.B / 255.f), A(color.A / 255.f) {}

    constexpr void set(float r, float g, float b, float a = 1) { *this = {r, g, b, a}; }
    constexpr bool operator==(const CColorF &) const = default;

    /// Truncates, and keeps the low byte of a channel that is out of range.
    constexpr CRGBA toRGBA() const { return {toByte(R), toByte(G), toByte(B), toByte(A)}; }

    constexpr CColorF operator+(const CColorF &c) const { return {R + c.R, G + c.G, B + c.B, A + c.A}; }
    constexpr CColorF operator-(const CColorF &c) const { return {R - c.R, G - c.G, B - c.B, A - c.A}; }
    constexpr CColorF operator*(const CColorF &c) const { return {R * c.R, G * c.G, B * c.B, A * c.A}; }
    constexpr CColorF operator*(float f) const { return {R * f, G * f, B * f, A * f}; }
    constexpr CColorF &operator+=(const CColorF &c) { return *this = *this + c; }
    constexpr CColorF &operator*=(float f) { return *this = *this * f; }

    void serial(IStream &stream);

private:
    static constexpr uint8 toByte(float channel) { return static_cast<uint8>(truncateToInt(channel * 255)); }
};

} // namespace KVMISC
