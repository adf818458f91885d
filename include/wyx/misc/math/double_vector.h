/*
 * Carries out component-wise arithmetic in double precision on values widened exactly from
 * CVector, with rounding to float left to the final toVector.
 */
#pragma once

#include "wyx/misc/math/vector.h"

#include <cmath>

namespace KVMISC
{

/// A 3D vector in double precision.
class CDoubleVector
{
public:
    double x = 0;
    double y = 0;
    double z = 0;

    constexpr CDoubleVector() = default;
    constexpr CDoubleVector(double newX, double newY, double newZ) : x(newX), y(newY), z(newZ) {}
    // Implicit, so a CVector can be the right operand below; widen the left one first, since
    // subtracting two CVectors happens before any widening.
    constexpr CDoubleVector(const CVector &v) : x(v.x), y(v.y), z(v.z) {}

    // Rounds each component to the nearest float: 16777217 becomes 16777216.
    constexpr CVector toVector() const { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }

    constexpr CDoubleVector operator+(const CDoubleVector &v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr CDoubleVector operator-(const CDoubleVector &v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr CDoubleVector operator-() const { return {-x, -y, -z}; }
    constexpr CDoubleVector operator*(double f) const { return {x * f, y * f, z * f}; }
    constexpr CDoubleVector operator/(double f) const { return {x / f, y / f, z / f}; }

    // The sum is complete before it is assigned, so `v` may be this vector.
    constexpr CDoubleVector &operator+=(const CDoubleVector &v) { return *this = *this + v; }
    constexpr CDoubleVector &operator-=(const CDoubleVector &v) { return *this = *this - v; }
    constexpr CDoubleVector &operator*=(double f) { return *this = *this * f; }

    constexpr double dot(const CDoubleVector &v) const { return x * v.x + y * v.y + z * v.z; }
    constexpr double squaredNorm() const { return dot(*this); }
    // The squares overflow to infinity once a component passes about 1e154.
    double norm() const { return std::sqrt(squaredNorm()); }

    constexpr bool operator==(const CDoubleVector &) const = default;
};

} // namespace KVMISC
