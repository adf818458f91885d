/*
 * Component-wise arithmetic on a pair of floats, usable in constant expressions; the compound
 * operators go through the binary ones, and nothing clamps or wraps the values.
 */
#pragma once

namespace KVMISC
{

class IStream;

/// A texture coordinate.
class CUV
{
public:
    float u = 0;
    float v = 0;

    constexpr CUV() = default;
    constexpr CUV(float newU, float newV) : u(newU), v(newV) {}

    constexpr void set(float newU, float newV) { *this = {newU, newV}; }

    constexpr CUV operator+(const CUV &other) const { return {u + other.u, v + other.v}; }
    constexpr CUV operator-(const CUV &other) const { return {u - other.u, v - other.v}; }
    constexpr CUV operator*(float f) const { return {u * f, v * f}; }
    friend constexpr CUV operator*(float f, const CUV &uv) { return uv * f; }

    // The sum is complete before it is assigned, so `other` may be this object.
    constexpr CUV &operator+=(const CUV &other) { return *this = *this + other; }
    constexpr CUV &operator-=(const CUV &other) { return *this = *this - other; }
    constexpr CUV &operator*=(float f) { return *this = *this * f; }

    // Exact, without tolerance: 0 equals -0, and NaN differs even from itself.
    constexpr bool operator==(const CUV &) const = default;
    /// By u, then v.
    constexpr bool operator<(const CUV &other) const { return u == other.u ? v < other.v : u < other.u; }

    void serial(IStream &stream);
};

/// `a` at factor 0, `b` at factor 1.
constexpr CUV blendUV(const CUV &a, const CUV &b, float factor)
{
    // A factor outside 0 to 1 extrapolates: from 2 to 4, factor 1.5 gives -1 + 6 = 5.
    return a * (1 - factor) + b * factor;
}

} // namespace KVMISC
