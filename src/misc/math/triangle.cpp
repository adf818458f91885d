/*
 * Intersects a segment with a triangle, finds the gradient of values given at its corners, and
 * transforms it by a matrix. The intersection first finds the point on the supplied plane, then
 * checks it against the three edges.
 */
#include "wyx/misc/math/triangle.h"

#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/vec2.h"

namespace KVMISC
{

bool CTriangle::intersect(const CVector &p0, const CVector &p1, CVector &hit, const CPlane &plane) const
{
    constexpr float tolerance = 0.0001f;

    const CVector normal = plane.getNormal();
    const float denominator = normal.dot(p1) - normal.dot(p0);
    if (denominator == 0)
        return false;
    // `t` is the weight of `p0`, not of `p1`: with distances -1 at `p0` and 3 at `p1` it is 3/4.
    const float t = plane.distance(p1) / denominator;
    if (t < -tolerance || t > 1 + tolerance)
        return false;
    hit = p0 * t + p1 * (1 - t);

    const auto sideOf = [&](const CVector &from, const CVector &to)
    { return (to - from).cross(normal).dot(hit - from); };
    const float e0 = sideOf(V0, V1);
    const float e1 = sideOf(V1, V2);
    const float e2 = sideOf(V2, V0);
    // Accepting either common sign makes the test independent of the winding.
    return (e0 < tolerance && e1 < tolerance && e2 < tolerance) ||
           (e0 > -tolerance && e1 > -tolerance && e2 > -tolerance);
}

void CTriangle::computeGradient(float value0, float value1, float value2, CVector &gradient) const
{
    const CVector edge1 = V1 - V0;
    const CVector edge2 = V2 - V0;
    const CVector u = edge1.normalized();
    const CVector w = edge1.cross(edge2).normalized().cross(u);

    // The other corners seen from V2, in the plane's basis (u, w).
    const CVec2 corner2(edge2.dot(u), edge2.dot(w));
    const CVec2 to0 = -corner2;
    const CVec2 to1 = CVec2(edge1.dot(u), edge1.dot(w)) - corner2;
    const float rise0 = value0 - value2;
    const float rise1 = value1 - value2;

    // Solves for the vector whose dot products with `to0` and `to1` are `rise0` and `rise1`. A
    // degenerate triangle has determinant 0 and takes the factor 1 to avoid the division.
    const float determinant = to1.cross(to0);
    const float inverse = determinant != 0 ? 1 / determinant : 1;
    gradient = u * ((rise1 * to0.y - rise0 * to1.y) * inverse) + w * ((rise0 * to1.x - rise1 * to0.x) * inverse);
}

void CTriangle::applyMatrix(const CMatrix &matrix, CTriangle &result) const
{
    result = {matrix.mulPoint(V0), matrix.mulPoint(V1), matrix.mulPoint(V2)};
}

} // namespace KVMISC
