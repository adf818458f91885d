#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace KVMISC
{

class IStream;

/// A position, direction or extent. All its arithmetic is in single precision.
class CVector
{
public:
    float x = 0;
    float y = 0;
    float z = 0;

    static const CVector Null;
    static const CVector I;
    static const CVector J;
    static const CVector K;

    constexpr CVector() = default;
    constexpr CVector(float newX, float newY, float newZ) : x(newX), y(newY), z(newZ) {}

    constexpr void set(float newX, float newY, float newZ) { *this = {newX, newY, newZ}; }

    constexpr CVector operator+(const CVector &v) const { return {x + v.x, y + v.y, z + v.z}; }
    constexpr CVector operator-(const CVector &v) const { return {x - v.x, y - v.y, z - v.z}; }
    constexpr CVector operator-() const { return {-x, -y, -z}; }
    constexpr CVector operator*(float f) const { return {x * f, y * f, z * f}; }
    constexpr CVector operator/(float f) const { return {x / f, y / f, z / f}; }
    friend constexpr CVector operator*(float f, const CVector &v) { return v * f; }

    constexpr CVector &operator+=(const CVector &v) { return *this = *this + v; }
    constexpr CVector &operator-=(const CVector &v) { return *this = *this - v; }
    constexpr CVector &operator*=(float f) { return *this = *this * f; }
    constexpr CVector &operator/=(float f) { return *this = *this / f; }

    constexpr float dot(const CVector &v) const { return x * v.x + y * v.y + z * v.z; }
    constexpr CVector cross(const CVector &v) const
    {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    constexpr float squaredNorm() const { return dot(*this); }
    float norm() const { return std::sqrt(squaredNorm()); }

    /// The null vector stays null.
    CVector normalized() const
    {
        const float squared = squaredNorm();
        if (squared >= std::numeric_limits<float>::min() && squared <= std::numeric_limits<float>::max())
            return *this * (1.0f / std::sqrt(squared));
        // The squares of a vector longer than about 1e19 overflow, and those of one shorter than about 1e-19 lose
        // their precision or vanish: the direction is then taken from the vector scaled to a largest component of 1.
        const float largest = std::max({std::abs(x), std::abs(y), std::abs(z)});
        if (std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && largest != 0)
            return (*this / largest).normalized();
        const float length = norm();
        return length != 0 ? *this * (1.0f / length) : *this;
    }
    void normalize() { *this = normalized(); }

    /// Either argument may be this vector. Ties and NaN take the component of `a`.
    constexpr void setComponentMin(const CVector &a, const CVector &b)
    {
        set(a.x > b.x ? b.x : a.x, a.y > b.y ? b.y : a.y, a.z > b.z ? b.z : a.z);
    }
    constexpr void setComponentMax(const CVector &a, const CVector &b)
    {
        set(b.x > a.x ? b.x : a.x, b.y > a.y ? b.y : a.y, b.z > a.z ? b.z : a.z);
    }

    constexpr bool operator==(const CVector &) const = default;

    /// By x, then y, then z. Maps keyed by position are written to files in this order.
    constexpr bool operator<(const CVector &v) const
    {
        if (x != v.x)
            return x < v.x;
        return y != v.y ? y < v.y : z < v.z;
    }

    /// The three components with six decimals, separated by blanks.
    std::string toString() const;
    void serial(IStream &stream);
};

inline constexpr CVector CVector::Null{0, 0, 0};
inline constexpr CVector CVector::I{1, 0, 0};
inline constexpr CVector CVector::J{0, 1, 0};
inline constexpr CVector CVector::K{0, 0, 1};

/// `a` at factor 0, `b` at factor 1.
constexpr CVector blendVector(const CVector &a, const CVector &b, float factor)
{
    return a * (1 - factor) + b * factor;
}

} // namespace KVMISC
