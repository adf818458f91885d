#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/double_vector.h"
#include "wyx/misc/math/vector.h"

namespace KV3D
{

/// The 16 control points of a bicubic patch, s running to the right and t downward:
///
///     V0 T7 T6 V3
///     T0 I0 I3 T5
///     T1 I1 I2 T4
///     V1 T2 T3 V2
///
/// Edge k runs from corner k to corner k + 1: edge 0 is s = 0, edge 1 is t = 1, edge 2 is s = 1 and edge 3 is t = 0.
template <class Point>
struct CControlPoints
{
    static constexpr uint32 NumPoints = 16;

    Point Vertices[4];
    Point Tangents[8];
    Point Interiors[4];

    /// Counts through the corners, the tangents and the interiors.
    const Point &point(uint32 index) const
    {
        return index < 4 ? Vertices[index] : index < 12 ? Tangents[index - 4] : Interiors[index - 12];
    }
    Point &point(uint32 index) { return const_cast<Point &>(static_cast<const CControlPoints *>(this)->point(index)); }

    /// Column `i` along s and row `j` along t of the picture above.
    const Point &gridPoint(uint32 i, uint32 j) const { return point(GridIndices[j][i]); }
    Point &gridPoint(uint32 i, uint32 j) { return point(GridIndices[j][i]); }

private:
    static constexpr uint8 GridIndices[4][4] = {{0, 11, 10, 3}, {4, 12, 15, 9}, {5, 13, 14, 8}, {1, 6, 7, 2}};
};

class CCubicBezierCurve
{
public:
    CVector Points[4];

    /// `left` covers 0 to `u` and `right` the rest. Either may be this curve.
    void split(CCubicBezierCurve &left, CCubicBezierCurve &right, float u) const;
};

/// A bicubic Bezier surface over s and t from 0 to 1. Normals and tangents are of unit length, or null where the
/// surface degenerates.
class CBezierControlNet : public CControlPoints<CVector>
{
public:
    /// Each tangent lies a third of its edge's length away, in the plane that its corner's normal gives.
    void makeFromCorners(const CVector vertices[4], const CVector normals[4]);
    /// Completes a parallelogram at each corner.
    void computeInteriors();
    void transform(const CMatrix &matrix);

    CVector eval(float s, float t) const;
    KVMISC::CDoubleVector evalPrecise(double s, double t) const;
    /// Along dP/dt x dP/ds.
    CVector evalNormal(float s, float t) const;
    CVector evalTangentAlongS(float s, float t) const;
    CVector evalTangentAlongT(float s, float t) const;

    /// `left` covers 0 to the cut and `right` the rest.
    void splitS(CBezierControlNet &left, CBezierControlNet &right, float s = 0.5f) const;
    void splitT(CBezierControlNet &left, CBezierControlNet &right, float t = 0.5f) const;
};

} // namespace KV3D
