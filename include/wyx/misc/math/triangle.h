#pragma once

#include "wyx/misc/math/plane.h"
#include "wyx/misc/math/vector.h"

namespace KVMISC
{

class CMatrix;

class CTriangle
{
public:
    CVector V0;
    CVector V1;
    CVector V2;

    constexpr CTriangle() = default;
    constexpr CTriangle(const CVector &v0, const CVector &v1, const CVector &v2) : V0(v0), V1(v1), V2(v2) {}

    /// Whether the segment meets the triangle, of either winding, that lies in `plane`. Edges and ends count, within
    /// a small tolerance. `hit` is written whenever the segment meets the plane.
    bool intersect(const CVector &p0, const CVector &p1, CVector &hit, const CPlane &plane) const;

    /// Gradient, in the triangle's plane, of the linear function that takes these values at the corners.
    void computeGradient(float value0, float value1, float value2, CVector &gradient) const;

    /// `result` may be this triangle.
    void applyMatrix(const CMatrix &matrix, CTriangle &result) const;
};

} // namespace KVMISC
