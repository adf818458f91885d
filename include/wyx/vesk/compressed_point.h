/*
 * Holds plane positions as pairs of 16-bit integers, so that sums and differences are exact modulo
 * 512 m. Metres enter through pack, which scales and truncates, and leave through unpack; results
 * computed in wider integers go back through wrap.
 */
#pragma once

#include "wyx/misc/math/rounding.h"
#include "wyx/vesk/types.h"

#include <algorithm>

namespace KVVESK
{

/// A point of the plane in units of 1/128 m. Conversions truncate toward zero, and everything wraps at 256 m.
struct CCompressedPoint
{
    static constexpr float UnitsPerMetre = 128;
    /// In metres, each way from the origin.
    static constexpr float Range = 256;

    sint16 x = 0;
    sint16 y = 0;

    // Keeps the low 16 bits: 300 m packs to 38400 units, which become -27136, or -212 m.
    static constexpr CCompressedPoint wrap(sint32 x, sint32 y) { return {sint16(x), sint16(y)}; }
    static constexpr CCompressedPoint pack(const CVector &point)
    {
        return wrap(KVMISC::truncateToInt(point.x * UnitsPerMetre), KVMISC::truncateToInt(point.y * UnitsPerMetre));
    }

    constexpr CVec2 unpack() const { return {x / UnitsPerMetre, y / UnitsPerMetre}; }
    constexpr CVector unpack3f(float z = 0) const { return unpack().toVector(z); }

    constexpr CCompressedPoint operator+(CCompressedPoint other) const { return wrap(x + other.x, y + other.y); }
    // Still right across the wrap while the true distance on each axis is below 256 m: -32768 -
    // 32767 is -65535, which wraps to 1.
    constexpr CCompressedPoint operator-(CCompressedPoint other) const { return wrap(x - other.x, y - other.y); }
    constexpr CCompressedPoint operator*(float factor) const
    {
        // A double holds the product of a float and a 16-bit coordinate exactly, so only the
        // truncation loses anything.
        return wrap(KVMISC::truncateToInt(double(factor) * x), KVMISC::truncateToInt(double(factor) * y));
    }
    constexpr bool operator==(const CCompressedPoint &) const = default;

    /// In square metres.
    constexpr float squaredNorm() const
    {
        return float((double(x) * x + double(y) * y) / (UnitsPerMetre * UnitsPerMetre));
    }

    static constexpr CCompressedPoint componentMin(CCompressedPoint a, CCompressedPoint b)
    {
        return {std::min(a.x, b.x), std::min(a.y, b.y)};
    }
    static constexpr CCompressedPoint componentMax(CCompressedPoint a, CCompressedPoint b)
    {
        return {std::max(a.x, b.x), std::max(a.y, b.y)};
    }

    void serial(IStream &stream);
};

} // namespace KVVESK
