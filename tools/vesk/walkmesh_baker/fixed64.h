/*
 * Computes with scaled integers, for single numbers and for vectors in the plane. Every arithmetic
 * result is formed in 128 bits and narrowed once at the end, so no intermediate step overflows.
 * The vector operations build on the scalar ones, so a dot product rounds each product before
 * adding.
 */
#pragma once

#include "wyx/vesk/compressed_point.h"

#include <compare>

namespace KVVESK
{

/// A number with 32 bits on either side of the point. Results that do not fit wrap.
struct CFixed64
{
    static constexpr sint64 One = sint64(1) << 32;

    sint64 Value = 0;

    constexpr CFixed64 operator+(CFixed64 other) const { return wrap(TWide(Value) + other.Value); }
    constexpr CFixed64 operator-(CFixed64 other) const { return wrap(TWide(Value) - other.Value); }
    constexpr CFixed64 operator-() const { return wrap(-TWide(Value)); }
    /// Rounds down.
    constexpr CFixed64 operator*(CFixed64 other) const { return wrap(TWide(Value) * other.Value >> 32); }
    /// Rounds toward zero; a division by zero gives zero.
    constexpr CFixed64 operator/(CFixed64 other) const
    {
        // The dividend is scaled up first to keep the fraction: 1 / 4 becomes 2^64 / 2^34 = 2^30,
        // which is 0.25.
        return other.Value == 0 ? CFixed64() : wrap(TWide(Value) * One / other.Value);
    }
    constexpr auto operator<=>(const CFixed64 &) const = default;

    constexpr double toDouble() const { return double(Value) / One; }

private:
    __extension__ using TWide = __int128;

    // Keeps the low 64 bits: 2147483647 + 1 gives -2147483648.
    static constexpr CFixed64 wrap(TWide value) { return {sint64(value)}; }
};

struct CFixedVector
{
    CFixed64 x;
    CFixed64 y;

    /// Exact.
    static constexpr CFixedVector from(CCompressedPoint point)
    {
        // The division leaves no remainder as long as the units per metre are a power of two.
        constexpr sint64 Unit = CFixed64::One / sint64(CCompressedPoint::UnitsPerMetre);
        return {{point.x * Unit}, {point.y * Unit}};
    }

    constexpr CFixedVector operator+(const CFixedVector &other) const { return {x + other.x, y + other.y}; }
    constexpr CFixedVector operator-(const CFixedVector &other) const { return {x - other.x, y - other.y}; }
    constexpr CFixedVector operator*(CFixed64 factor) const { return {x * factor, y * factor}; }
    constexpr CFixed64 dot(const CFixedVector &other) const { return x * other.x + y * other.y; }
    constexpr bool operator==(const CFixedVector &) const = default;

    constexpr CVector toVector() const { return {float(x.toDouble()), float(y.toDouble()), 0}; }
};

} // namespace KVVESK
