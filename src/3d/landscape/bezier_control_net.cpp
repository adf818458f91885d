/*
 * Builds, evaluates and splits cubic Bezier curves and patches of 4 by 4 control points. Positions
 * are sums of the points under Bernstein weights, and tangents and normals come from derivatives
 * along s and t. Work along t reuses that along s by exchanging the axes, and a patch is split by
 * splitting its four lines as separate curves.
 */
#include "wyx/3d/landscape/bezier_control_net.h"

#include "bernstein.h"
#include "wyx/misc/math/matrix.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{
namespace
{

/// dP/ds, taken from the differences of neighbouring points so that it is exactly null where they coincide.
CVector differenceAlongS(const CBezierControlNet &net, float s, float t)
{
    const float rest = 1 - s;
    // The quadratic Bernstein weights times the degree, 3. At s = 0 they are {3, 0, 0}, so only
    // the first two points of each line count there.
    const float alongS[3] = {3 * (rest * rest), 6 * s * rest, 3 * (s * s)};
    const std::array<float, 4> alongT = bernsteinWeights(t);
    CVector sum = CVector::Null;
    for (uint32 j = 0; j < 4; ++j)
        for (uint32 i = 0; i < 3; ++i)
            sum += (net.gridPoint(i + 1, j) - net.gridPoint(i, j)) * (alongS[i] * alongT[j]);
    return sum;
}

/// The same along t, on the net seen with s and t exchanged.
CVector differenceAlongT(const CBezierControlNet &net, float s, float t)
{
    CBezierControlNet exchanged;
    for (uint32 i = 0; i < 4; ++i)
        for (uint32 j = 0; j < 4; ++j)
            exchanged.gridPoint(j, i) = net.gridPoint(i, j);
    // The arguments change places along with the points, so t runs along the first axis.
    return differenceAlongS(exchanged, t, s);
}

void splitNet(const CBezierControlNet &net, bool alongS, CBezierControlNet &left, CBezierControlNet &right, float at)
{
    // Each line is copied before its results are written, so `left` or `right` may be `net`
    // itself.
    for (uint32 line = 0; line < 4; ++line)
    {
        const auto pointOf = [&](auto &someNet, uint32 k) -> auto &
        { return alongS ? someNet.gridPoint(k, line) : someNet.gridPoint(line, k); };

        CCubicBezierCurve first;
        CCubicBezierCurve second;
        for (uint32 k = 0; k < 4; ++k)
            first.Points[k] = pointOf(net, k);
        first.split(first, second, at);
        for (uint32 k = 0; k < 4; ++k)
        {
            pointOf(left, k) = first.Points[k];
            pointOf(right, k) = second.Points[k];
        }
    }
}

} // namespace

void CCubicBezierCurve::split(CCubicBezierCurve &left, CCubicBezierCurve &right, float u) const
{
    // Copies the points, because `left` or `right` may be this very curve, as in `splitNet`.
    const auto [p0, p1, p2, p3] = Points;
    const CVector p01 = blendVector(p0, p1, u);
    const CVector p12 = blendVector(p1, p2, u);
    const CVector p23 = blendVector(p2, p3, u);
    const CVector p012 = blendVector(p01, p12, u);
    const CVector p123 = blendVector(p12, p23, u);
    // The point of the curve at `u`, shared by both halves so that they meet without a gap. For
    // one coordinate with points 0, 0, 1, 1 and u = 0.5, the halves are 0, 0, 0.25, 0.5 and 0.5,
    // 0.75, 1, 1.
    const CVector cut = blendVector(p012, p123, u);
    left = {{p0, p01, p012, cut}};
    right = {{cut, p123, p23, p3}};
}

void CBezierControlNet::makeFromCorners(const CVector vertices[4], const CVector normals[4])
{
    std::copy_n(vertices, 4, Vertices);
    for (uint32 tangent = 0; tangent < 8; ++tangent)
    {
        const uint32 corner = nearCornerOf(tangent);
        const CVector edge = Vertices[farCornerOf(tangent)] - Vertices[corner];
        // The double cross product removes the edge's part along the normal, which leaves the
        // patch tangent to the plane at the corner. Normal (0, 0, 1) and edge (3, 0, 4) give
        // direction (1, 0, 0), and the tangent lies 5/3 away, a third of the full edge length.
        const CVector direction = normals[corner].cross(edge).cross(normals[corner]).normalized();
        Tangents[tangent] = Vertices[corner] + direction * edge.norm() * (1.0f / 3);
    }
    // Last, since the interiors are derived from the vertices and tangents set above.
    computeInteriors();
}

void CBezierControlNet::computeInteriors()
{
    completeInteriors(*this);
}

void CBezierControlNet::transform(const CMatrix &matrix)
{
    for (uint32 index = 0; index < NumPoints; ++index)
        point(index) = matrix.mulPoint(point(index));
}

CVector CBezierControlNet::eval(float s, float t) const
{
    return weightedSum<CVector>(*this, bernsteinWeights(s), bernsteinWeights(t));
}

CDoubleVector CBezierControlNet::evalPrecise(double s, double t) const
{
    // Points are converted to double before they are weighted, so the sum itself is not rounded to
    // float.
    return weightedSum<CDoubleVector>(*this, bernsteinWeights(s), bernsteinWeights(t));
}

CVector CBezierControlNet::evalNormal(float s, float t) const
{
    // The order of the factors decides the side: with s along x and t along y, the normal points
    // to negative z.
    return differenceAlongT(*this, s, t).cross(differenceAlongS(*this, s, t)).normalized();
}

CVector CBezierControlNet::evalTangentAlongS(float s, float t) const
{
    return differenceAlongS(*this, s, t).normalized();
}

CVector CBezierControlNet::evalTangentAlongT(float s, float t) const
{
    return differenceAlongT(*this, s, t).normalized();
}

void CBezierControlNet::splitS(CBezierControlNet &left, CBezierControlNet &right, float s) const
{
    splitNet(*this, true, left, right, s);
}

void CBezierControlNet::splitT(CBezierControlNet &left, CBezierControlNet &right, float t) const
{
    splitNet(*this, false, left, right, t);
}

} // namespace KV3D
