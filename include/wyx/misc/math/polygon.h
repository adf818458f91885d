#pragma once

#include "wyx/misc/math/plane.h"
#include "wyx/misc/math/triangle.h"
#include "wyx/misc/math/vector.h"
#include "wyx/misc/types.h"

#include <list>
#include <span>
#include <vector>

namespace KVMISC
{

class CMatrix;

/// A polygon in space; the last vertex joins the first.
class CPolygon
{
public:
    std::vector<CVector> Vertices;

    CPolygon() = default;
    CPolygon(const CVector &a, const CVector &b, const CVector &c) : Vertices{a, b, c} {}

    /// Appends the triangles that fan out from vertex 0.
    void buildTriangleFan(std::vector<CTriangle> &dest) const;
    /// The area of that fan, which is the polygon's when it is flat and convex.
    float getArea() const;

    /// Keeps the part strictly behind every plane.
    void clip(std::span<const CPlane> planes);
    void clip(const CPlane *planes, uint32 nPlanes) { clip({planes, nPlanes}); }

    /// The three vertices that span the largest triangle; left unchanged when all are collinear. Takes cubic time.
    void getBestTriplet(uint32 &index0, uint32 &index1, uint32 &index2) const;
    /// A frame whose inverse takes the polygon's plane to z = 0. J and K are not of unit length, and K points against
    /// the normal of the best triplet.
    void buildBasis(CMatrix &dest) const;

    /// Appends convex pieces that cover a simple polygon, which must run counter-clockwise in the x-y plane of `basis`.
    /// On failure the pieces found so far stay appended.
    bool toConvexPolygons(std::list<CPolygon> &outputPolygons, const CMatrix &basis) const;
    /// Joins clockwise holes to a counter-clockwise outline by bridges, giving one loop for toConvexPolygons.
    /// On failure the polygon is unchanged.
    bool spliceHoles(const std::vector<CPolygon> &holes, const CMatrix &basis);

    void serial(IStream &stream);
};

} // namespace KVMISC
