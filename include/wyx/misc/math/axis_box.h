#pragma once

#include "wyx/misc/math/bound_sphere.h"
#include "wyx/misc/math/plane.h"
#include "wyx/misc/math/vector.h"

#include <cmath>

namespace KVMISC
{

class CMatrix;

/// An axis-aligned box, held as centre and half size. Its boundary belongs to it.
/// The default box is the origin, not an empty box: call setCenter with the first point before extending it.
class CAxisBox
{
public:
    constexpr const CVector &getCenter() const { return _Center; }
    constexpr const CVector &getHalfSize() const { return _HalfSize; }
    constexpr CVector getMin() const { return _Center - _HalfSize; }
    constexpr CVector getMax() const { return _Center + _HalfSize; }
    constexpr CVector getSize() const { return _HalfSize * 2; }
    /// Radius of the sphere around the box.
    float getRadius() const { return _HalfSize.norm(); }

    constexpr void setCenter(const CVector &center) { _Center = center; }
    constexpr void setHalfSize(const CVector &halfSize) { _HalfSize = halfSize; }
    constexpr void setFromMinMax(const CVector &min, const CVector &max)
    {
        const CVector center(midpoint(min.x, max.x), midpoint(min.y, max.y), midpoint(min.z, max.z));
        _HalfSize = max - center;
        _Center = center;
    }

    constexpr void extend(const CVector &point) { extendToCorners(point, point); }

    /// A point that is not a number on some axis lies outside.
    constexpr bool include(const CVector &point) const
    {
        return allAtMost(getMin(), point) && allAtMost(point, getMax());
    }
    constexpr bool include(const CAxisBox &box) const
    {
        return !anyBelow(box.getMin(), getMin()) && !anyBelow(getMax(), box.getMax());
    }

    constexpr bool intersect(const CAxisBox &box) const
    {
        return !anyBelow(box.getMax(), getMin()) && !anyBelow(getMax(), box.getMin());
    }
    /// Tests the box around the sphere.
    constexpr bool intersect(const CBoundSphere &sphere) const
    {
        const CVector reach(sphere.Radius, sphere.Radius, sphere.Radius);
        return !anyBelow(sphere.Center + reach, getMin()) && !anyBelow(getMax(), sphere.Center - reach);
    }
    /// Segment test.
    bool intersect(const CVector &a, const CVector &b) const;
    /// Triangle test.
    bool intersect(const CVector &a, const CVector &b, const CVector &c) const;

    /// Keeps the part of the segment inside the box; false, with the ends unchanged, when there is none.
    bool clipSegment(CVector &a, CVector &b) const;

    /// Whether a corner lies strictly on that side of `plane`.
    constexpr bool clipFront(const CPlane &plane) const { return plane.distance(_Center + reachAlong(plane)) > 0; }
    constexpr bool clipBack(const CPlane &plane) const { return plane.distance(_Center - reachAlong(plane)) < 0; }

    /// The faces, turned outward: -x, +x, -y, +y, -z, +z.
    void buildBoundingPlanes(CPlane planes[6]) const;

    /// The half size is negative along an axis where the two do not overlap.
    void computeIntersection(const CAxisBox &first, const CAxisBox &second);
    static constexpr CAxisBox computeAxisBoxUnion(const CAxisBox &first, const CAxisBox &second)
    {
        CAxisBox result = first;
        result.extendToCorners(second.getMin(), second.getMax());
        return result;
    }
    /// The box around the eight transformed corners.
    static CAxisBox transformAxisBox(const CMatrix &matrix, const CAxisBox &box);

    constexpr bool operator==(const CAxisBox &) const = default;

    void serial(IStream &stream);

private:
    /// Adds before halving, which is exact for the smallest numbers, where halving first would round a point's own
    /// coordinate away from it. Two ends far out on one side overflow their sum, and are halved first.
    static constexpr float midpoint(float low, float high)
    {
        const float sum = low + high;
        return std::isfinite(sum) ? sum * 0.5f : low * 0.5f + high * 0.5f;
    }

    static constexpr bool anyBelow(const CVector &a, const CVector &b) { return a.x < b.x || a.y < b.y || a.z < b.z; }
    static constexpr bool allAtMost(const CVector &a, const CVector &b)
    {
        return a.x <= b.x && a.y <= b.y && a.z <= b.z;
    }

    constexpr void extendToCorners(const CVector &otherMin, const CVector &otherMax)
    {
        CVector min;
        CVector max;
        min.setComponentMin(getMin(), otherMin);
        max.setComponentMax(getMax(), otherMax);
        setFromMinMax(min, max);
    }

    /// From the centre to the corner furthest in front of `plane`. Rounding is monotonic, so testing that corner
    /// answers for all eight.
    constexpr CVector reachAlong(const CPlane &plane) const
    {
        const auto toward = [](float half, float normal) { return (half < 0) == (normal < 0) ? half : -half; };
        return {toward(_HalfSize.x, plane.a), toward(_HalfSize.y, plane.b), toward(_HalfSize.z, plane.c)};
    }

    CVector _Center;
    CVector _HalfSize;
};

/// A box that keeps the radii of its inner and outer spheres, to be tested against many planes.
/// Changing it through a CAxisBox reference must be followed by updateRadius.
class CAxisBoxExt : public CAxisBox
{
public:
    constexpr CAxisBoxExt() = default;
    CAxisBoxExt(const CAxisBox &box) : CAxisBox(box) { updateRadius(); }

    constexpr float getMinRadius() const { return _MinRadius; }
    constexpr float getMaxRadius() const { return _MaxRadius; }
    void updateRadius();

    void setHalfSize(const CVector &halfSize);
    void setFromMinMax(const CVector &min, const CVector &max);
    void extend(const CVector &point);
    void computeIntersection(const CAxisBox &first, const CAxisBox &second);

    /// The normal of `plane` must be of unit length.
    constexpr bool clipFront(const CPlane &plane) const
    {
        const float distance = plane.distance(getCenter());
        return !(distance < -_MaxRadius) && (distance > -_MinRadius || CAxisBox::clipFront(plane));
    }
    constexpr bool clipBack(const CPlane &plane) const
    {
        const float distance = plane.distance(getCenter());
        return !(distance > _MaxRadius) && (distance < _MinRadius || CAxisBox::clipBack(plane));
    }

    /// Stored as a plain box.
    void serial(IStream &stream);

private:
    float _MinRadius = 0;
    float _MaxRadius = 0;
};

} // namespace KVMISC
