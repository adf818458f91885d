#pragma once

#include "wyx/misc/math/uv.h"
#include "wyx/misc/math/vector.h"
#include "wyx/misc/types.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KVMISC
{

/// The plane a x + b y + c z + d = 0. Its front is the side where that sum is positive.
class CPlane
{
public:
    float a = 0;
    float b = 0;
    float c = 0;
    float d = 0;

    constexpr CPlane() = default;
    constexpr CPlane(float newA, float newB, float newC, float newD) : a(newA), b(newB), c(newC), d(newD) {}

    /// `normal` need not be of unit length.
    void make(const CVector &normal, const CVector &point)
    {
        const CVector unit = normal.normalized();
        *this = {unit.x, unit.y, unit.z, -unit.dot(point)};
    }
    /// The points run counter-clockwise when seen from the front.
    void make(const CVector &p0, const CVector &p1, const CVector &p2) { make((p1 - p0).cross(p2 - p1), p1); }

    constexpr CVector getNormal() const { return {a, b, c}; }
    /// Signed; a true distance when the normal is of unit length.
    constexpr float distance(const CVector &p) const { return a * p.x + b * p.y + c * p.z + d; }

    void normalize()
    {
        // A normal whose squares overflow or vanish is first scaled to a largest component of 1, as for CVector.
        const float squared = getNormal().squaredNorm();
        const float largest = std::max({std::abs(a), std::abs(b), std::abs(c)});
        if (!(squared >= std::numeric_limits<float>::min() && squared <= std::numeric_limits<float>::max()) &&
            std::isfinite(largest) && largest != 0)
            *this = {a / largest, b / largest, c / largest, d / largest};
        const float length = getNormal().norm();
        if (length == 0)
            return;
        const float factor = 1.0f / length;
        *this = {a * factor, b * factor, c * factor, d * factor};
    }

    constexpr CPlane operator-() const { return {-a, -b, -c, -d}; }
    constexpr void invert() { *this = -*this; }
    constexpr bool operator==(const CPlane &) const = default;

    /// Where the line through the two points crosses the plane; `p0` when it is parallel.
    constexpr CVector intersect(const CVector &p0, const CVector &p1) const
    {
        const float d0 = distance(p0);
        const float d1 = distance(p1);
        return d1 - d0 != 0 ? crossing(p0, p1, d0, d1) : p0;
    }

    /// Keep the part of a segment on one side; false when nothing remains. A point on the plane is in front.
    constexpr bool clipSegmentBack(CVector &p0, CVector &p1) const { return clipSegment(p0, p1, true); }
    constexpr bool clipSegmentFront(CVector &p0, CVector &p1) const { return clipSegment(p0, p1, false); }

    /// Keep the part of a polygon strictly on one side and return its vertex count.
    /// The output needs room for twice `count` vertices, or `count` + 1 when the polygon is convex.
    uint32 clipPolygonBack(const CVector *in, CVector *out, uint32 count) const;
    uint32 clipPolygonFront(const CVector *in, CVector *out, uint32 count) const;
    uint32 clipPolygonBack(const CVector *in, const CUV *inUV, CVector *out, CUV *outUV, uint32 count) const;

    void serial(IStream &stream);

private:
    static constexpr CVector crossing(const CVector &p0, const CVector &p1, float d0, float d1)
    {
        return p0 + (p1 - p0) * ((0 - d0) / (d1 - d0));
    }

    constexpr bool clipSegment(CVector &p0, CVector &p1, bool keepBack) const
    {
        const float d0 = distance(p0);
        const float d1 = distance(p1);
        const bool keepsP0 = (d0 < 0) == keepBack;
        const bool keepsP1 = (d1 < 0) == keepBack;
        if (keepsP0 != keepsP1)
            (keepsP0 ? p1 : p0) = crossing(p0, p1, d0, d1);
        return keepsP0 || keepsP1;
    }
};

} // namespace KVMISC
