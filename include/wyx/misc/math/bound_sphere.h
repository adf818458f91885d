#pragma once

#include "wyx/misc/math/plane.h"
#include "wyx/misc/math/vector.h"

namespace KVMISC
{

class CMatrix;

class CBoundSphere
{
public:
    CVector Center;
    float Radius = 0;

    constexpr CBoundSphere() = default;
    constexpr CBoundSphere(const CVector &center, float radius) : Center(center), Radius(radius) {}

    /// Whether the sphere reaches that side of `plane`, whose normal must be of unit length. Touching counts.
    constexpr bool clipFront(const CPlane &plane) const { return !(plane.distance(Center) < -Radius); }
    constexpr bool clipBack(const CPlane &plane) const { return !(plane.distance(Center) > Radius); }

    constexpr bool include(const CVector &point) const { return isWithin(point, Radius); }
    /// False for a sphere of the same radius.
    constexpr bool include(const CBoundSphere &other) const
    {
        return other.Radius < Radius && isWithin(other.Center, Radius - other.Radius);
    }
    constexpr bool intersect(const CBoundSphere &other) const { return isWithin(other.Center, Radius + other.Radius); }

    /// `result` may be this sphere.
    void applyTransform(const CMatrix &matrix, CBoundSphere &result) const;
    /// The smallest sphere around both, either of which may be this one.
    void setUnion(const CBoundSphere &first, const CBoundSphere &second);

private:
    constexpr bool isWithin(const CVector &point, float reach) const
    {
        return (point - Center).squaredNorm() <= reach * reach;
    }
};

} // namespace KVMISC
