#pragma once

#include "wyx/misc/math/vector.h"

namespace KVMISC
{

/// Four floats: a homogeneous point, or any attribute of up to four components.
class CVector4
{
public:
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;

    constexpr CVector4() = default;
    constexpr CVector4(float newX, float newY, float newZ, float newW) : x(newX), y(newY), z(newZ), w(newW) {}
    constexpr CVector4(const CVector &v, float newW) : x(v.x), y(v.y), z(v.z), w(newW) {}

    /// Drops w, without dividing by it.
    constexpr CVector toVector() const { return {x, y, z}; }

    constexpr CVector4 operator+(const CVector4 &v) const { return {x + v.x, y + v.y, z + v.z, w + v.w}; }
    constexpr CVector4 operator-(const CVector4 &v) const { return {x - v.x, y - v.y, z - v.z, w - v.w}; }
    constexpr CVector4 operator*(float f) const { return {x * f, y * f, z * f, w * f}; }

    constexpr float dot(const CVector4 &v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }

    constexpr bool operator==(const CVector4 &) const = default;
    /// By x, then y, z and w.
    constexpr bool operator<(const CVector4 &v) const
    {
        return toVector() == v.toVector() ? w < v.w : toVector() < v.toVector();
    }
};

} // namespace KVMISC
