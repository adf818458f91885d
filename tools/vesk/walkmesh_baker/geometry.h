#pragma once

#include "wyx/vesk/types.h"

namespace KVVESK
{

/// Twice the area of the triangle seen from above; positive when it runs counter-clockwise.
constexpr float cross2D(const CVector &a, const CVector &b, const CVector &c)
{
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

inline bool isEqualAbsolute(const CVector &a, const CVector &b, float epsilon)
{
    return (a - b).norm() <= epsilon;
}

inline bool isEqualRelative(const CVector &a, const CVector &b, float epsilon)
{
    return (a - b).norm() / a.norm() <= epsilon;
}

/// Whether a-b and c-d meet, seen from above: at a + t (b - a), which is c + u (d - c). Parallel segments never do.
constexpr bool segmentsIntersect(const CDoubleVector &a, const CDoubleVector &b, const CDoubleVector &c,
                                 const CDoubleVector &d, double &t, double &u)
{
    const double det = (b.y - a.y) * (d.x - c.x) - (b.x - a.x) * (d.y - c.y);
    if (det == 0)
        return false;
    t = ((d.x - c.x) * (c.y - a.y) - (d.y - c.y) * (c.x - a.x)) / det;
    u = ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / det;
    return t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

} // namespace KVVESK
