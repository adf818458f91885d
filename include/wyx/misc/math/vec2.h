#pragma once

#include "wyx/misc/math/vector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KVMISC
{

/// A point or direction of the plane, x to the right and y up.
class CVec2
{
public:
    float x = 0;
    float y = 0;

    constexpr CVec2() = default;
    constexpr CVec2(float newX, float newY) : x(newX), y(newY) {}
    /// Drops z.
    constexpr explicit CVec2(const CVector &v) : x(v.x), y(v.y) {}

    constexpr void set(float newX, float newY) { *this = {newX, newY}; }
    constexpr CVector toVector(float z = 0) const { return {x, y, z}; }

    constexpr CVec2 operator+(const CVec2 &v) const { return {x + v.x, y + v.y}; }
    constexpr CVec2 operator-(const CVec2 &v) const { return {x - v.x, y - v.y}; }
    constexpr CVec2 operator-() const { return {-x, -y}; }
    constexpr CVec2 operator*(float f) const { return {x * f, y * f}; }
    constexpr CVec2 operator/(float f) const { return {x / f, y / f}; }
    friend constexpr CVec2 operator*(float f, const CVec2 &v) { return v * f; }

    constexpr CVec2 &operator+=(const CVec2 &v) { return *this = *this + v; }
    constexpr CVec2 &operator-=(const CVec2 &v) { return *this = *this - v; }
    constexpr CVec2 &operator*=(float f) { return *this = *this * f; }
    constexpr CVec2 &operator/=(float f) { return *this = *this / f; }

    constexpr float dot(const CVec2 &v) const { return x * v.x + y * v.y; }
    /// Positive when `v` points to the left of this vector.
    constexpr float cross(const CVec2 &v) const { return x * v.y - y * v.x; }
    constexpr float squaredNorm() const { return dot(*this); }
    float norm() const { return std::sqrt(squaredNorm()); }

    /// The null vector stays null.
    CVec2 normalized() const
    {
        // As for CVector, a vector whose squares overflow or vanish takes its direction from the vector scaled to a
        // largest component of 1.
        const float squared = squaredNorm();
        const float largest = std::max(std::abs(x), std::abs(y));
        if (!(squared >= std::numeric_limits<float>::min() && squared <= std::numeric_limits<float>::max()) &&
            std::isfinite(x) && std::isfinite(y) && largest != 0)
            return (*this / largest).normalized();
        const float length = norm();
        return length > 0 ? *this / length : *this;
    }
    void normalize() { *this = normalized(); }

    /// Either argument may be this vector. Ties and NaN take the component of `a`.
    constexpr void setComponentMin(const CVec2 &a, const CVec2 &b)
    {
        set(a.x > b.x ? b.x : a.x, a.y > b.y ? b.y : a.y);
    }
    constexpr void setComponentMax(const CVec2 &a, const CVec2 &b)
    {
        set(b.x > a.x ? b.x : a.x, b.y > a.y ? b.y : a.y);
    }

    constexpr bool operator==(const CVec2 &) const = default;
    /// By x, then y.
    constexpr bool operator<(const CVec2 &v) const { return x == v.x ? y < v.y : x < v.x; }

    void serial(IStream &stream);
};

} // namespace KVMISC
