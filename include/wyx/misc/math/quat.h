#pragma once

#include "wyx/misc/math/vector.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KVMISC
{

/// A rotation by `Angle` radians about `Axis`. Unlike a quaternion it can hold several turns.
struct CAngleAxis
{
    CVector Axis;
    float Angle = 0;

    void serial(IStream &stream);
};

/// The algebra that CQuat and CQuatDouble share. Nothing renormalises unless it says so.
template <class Quat, class Real>
class CQuatBase
{
public:
    Real x = 0;
    Real y = 0;
    Real z = 0;
    Real w = 1;

    constexpr CQuatBase() = default;
    constexpr CQuatBase(Real newX, Real newY, Real newZ, Real newW) : x(newX), y(newY), z(newZ), w(newW) {}

    constexpr bool isIdentity() const { return *this == CQuatBase(); }
    constexpr bool operator==(const CQuatBase &) const = default;

    constexpr Quat operator+(const Quat &q) const { return {x + q.x, y + q.y, z + q.z, w + q.w}; }
    constexpr Quat operator-(const Quat &q) const { return {x - q.x, y - q.y, z - q.z, w - q.w}; }
    constexpr Quat operator-() const { return {-x, -y, -z, -w}; }
    constexpr Quat operator*(Real f) const { return {x * f, y * f, z * f, w * f}; }

    constexpr Quat &operator/=(Real f)
    {
        const double reciprocal = 1.0 / f;
        return self() = {Real(x * reciprocal), Real(y * reciprocal), Real(z * reciprocal), Real(w * reciprocal)};
    }

    /// The rotation that applies `q` first, then this one.
    constexpr Quat operator*(const Quat &q) const
    {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
    }

    constexpr Quat conjugate() const { return {-x, -y, -z, w}; }
    constexpr Real dot(const CQuatBase &q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
    constexpr Real squaredNorm() const { return dot(*this); }

    /// The zero quaternion becomes the identity.
    void normalize()
    {
        // A quaternion whose squares overflow or vanish is first scaled to a largest component of 1, as a vector is.
        const Real squared = squaredNorm();
        const Real largest = std::max({std::abs(x), std::abs(y), std::abs(z), std::abs(w)});
        if (!(squared >= std::numeric_limits<Real>::min() && squared <= std::numeric_limits<Real>::max()) &&
            std::isfinite(largest) && largest != 0)
            self() = {x / largest, y / largest, z / largest, w / largest};
        const Real length = std::sqrt(squaredNorm());
        if (length != 0)
            *this /= length;
        else
            self() = Quat();
    }

    /// The zero quaternion stays zero.
    constexpr void invert()
    {
        if (const Real squaredLength = squaredNorm(); squaredLength != 0)
            *this /= squaredLength;
        self() = conjugate();
    }

    /// Picks the sign with which interpolating from `reference` takes the shorter way.
    constexpr void makeClosest(const Quat &reference)
    {
        if (dot(reference) < 0)
            self() = -*this;
    }

    /// Spherical interpolation, `q0` at t = 0. Does not pick the shorter way: see makeClosest.
    static Quat slerp(const Quat &q0, const Quat &q1, float t)
    {
        // Equal and opposite quaternions span no arc: the sine below vanishes for them. Nearly opposite ones still
        // span one, the long way round.
        const double cosine = q0.dot(q1);
        if (!(cosine < 1 - Epsilon))
            return q0 * Real(1 - t) + q1 * Real(t);
        const double angle = std::acos(std::max(cosine, -1.0));
        const double sine = std::sin(angle);
        if (sine < Epsilon)
            return q0 * Real(1 - t) + q1 * Real(t);
        return q0 * Real(std::sin((1 - t) * angle) / sine) + q1 * Real(std::sin(t * angle) / sine);
    }

protected:
    static constexpr double Epsilon = 1e-6;

private:
    constexpr Quat &self() { return static_cast<Quat &>(*this); }
};

/// A rotation. The default is the identity.
class CQuat : public CQuatBase<CQuat, float>
{
public:
    static const CQuat Identity;

    using CQuatBase::CQuatBase;
    constexpr CQuat() = default;
    CQuat(const CVector &axis, float angle) { setAngleAxis(axis, angle); }

    /// `axis` need not be of unit length; `angle` is in radians.
    void setAngleAxis(const CVector &axis, float angle);

    /// Logarithm of a unit quaternion.
    CQuat log() const;
    /// Exponential of a pure quaternion: w is ignored.
    CQuat exp() const;
    /// Logarithm of the rotation from `q0` to `q1`, from which squad tangents are built.
    static CQuat logOfDifference(const CQuat &q0, const CQuat &q1);

    static CQuat squad(const CQuat &q0, const CQuat &tangent0, const CQuat &tangent1, const CQuat &q1, float t);
    /// As squad, for an interval whose whole `rotation` may be a full turn or more.
    static CQuat squadWithTurns(const CAngleAxis &rotation, const CQuat &q0, const CQuat &tangent0,
                                const CQuat &tangent1, const CQuat &q1, float t);

    void serial(IStream &stream);
};

inline constexpr CQuat CQuat::Identity{};

class CQuatDouble : public CQuatBase<CQuatDouble, double>
{
public:
    using CQuatBase::CQuatBase;
    constexpr CQuatDouble() = default;
    constexpr CQuatDouble(const CQuat &q) : CQuatBase(q.x, q.y, q.z, q.w) {}

    constexpr CQuat toQuat() const
    {
        return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
    }
};

} // namespace KVMISC
