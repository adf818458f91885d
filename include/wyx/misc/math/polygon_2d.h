#pragma once

#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/polygon.h"
#include "wyx/misc/math/triangle.h"
#include "wyx/misc/math/vec2.h"
#include "wyx/misc/types.h"

#include <utility>
#include <vector>

namespace KVMISC
{

/// A polygon in the plane. Edge i joins vertex i to the next, and the last vertex joins the first.
class CPolygon2D
{
public:
    /// One span of columns a row, both ends included. A row is empty when `first` exceeds `second`.
    using TBorders = std::vector<std::pair<sint32, sint32>>;

    std::vector<CVec2> Vertices;

    CPolygon2D() = default;
    /// Transform the vertices by `projection` and drop z.
    explicit CPolygon2D(const CPolygon &source, const CMatrix &projection = CMatrix::Identity);
    explicit CPolygon2D(const CTriangle &source, const CMatrix &projection = CMatrix::Identity);
    void setFromPolygon(const CPolygon &source, const CMatrix &projection = CMatrix::Identity);

    /// The start and the end of an edge.
    const CVec2 &getSegRef0(uint32 index) const;
    const CVec2 &getSegRef1(uint32 index) const;
    /// The longest edge; false when all have length 0.
    bool getNonNullSeg(uint32 &index) const;
    /// a x + b y + c is 0 on the edge's line and positive to its left; (a, b) is not of unit length.
    void getLineEquation(uint32 index, float &a, float &b, float &c) const;
    /// The sum of a x + b y + c over the vertices.
    float sumLineValues(float a, float b, float c) const;

    bool isCCWOriented() const;
    /// Whether the polygon is convex, in either winding.
    bool checkConvexity() const;
    bool hasSelfIntersection() const;
    /// The three vertices that span the largest triangle; left unchanged when all are collinear. Takes cubic time.
    void getBestTriplet(uint32 &index0, uint32 &index1, uint32 &index2) const;
    /// The hull may come in either winding, each point of it once; points in one line give the two ends of their
    /// segment. `dest` must be another polygon.
    void buildConvexHull(CPolygon2D &dest) const;
    void getBoundingRect(CVec2 &minCorner, CVec2 &maxCorner) const;

    /// With `assumeConvex` the boundary is inside; without it, a point on the boundary may fall either way.
    bool contains(const CVec2 &point, bool assumeConvex = true) const;
    /// False when an edge of this polygon, of either winding, separates `other` from it; an inner edge of a concave
    /// polygon separates nothing. The edges of `other` are not tried, so true does not prove an overlap.
    bool intersect(const CPolygon2D &other) const;
    /// Whether p0-p1 and p2-p3 cross at a point strictly inside both.
    static bool segmentsIntersect(const CVec2 &p0, const CVec2 &p1, const CVec2 &p2, const CVec2 &p3);

    // Rasterisation, for polygons of either winding whose two sides rise steadily, as convex ones do.
    // borders[r] is row minimumY + r. Coordinates that are not finite or lie beyond 2^24 give no rows.

    /// The integer points inside, without those on the top row.
    void computeBorders(TBorders &borders, sint32 &minimumY) const;
    /// The same, in the rows from `firstRow` to before `endRow` only. With none of them covered, `borders` is empty.
    void computeBorders(TBorders &borders, sint32 &minimumY, sint32 firstRow, sint32 endRow) const;
    /// The unit cells that the polygon touches.
    void computeOuterBorders(TBorders &borders, sint32 &minimumY) const;
    /// The same, in the rows from `firstRow` to before `endRow` only, so that a polygon far larger than a grid costs
    /// no more than the grid's rows. With none of them touched, `borders` is empty.
    void computeOuterBorders(TBorders &borders, sint32 &minimumY, sint32 firstRow, sint32 endRow) const;
    /// The unit cells entirely inside.
    void computeInnerBorders(TBorders &borders, sint32 &minimumY) const;
    /// Asserts that the coordinates lie in the range that rasterisation is meant for.
    void checkValidBorders() const;

    bool operator==(const CPolygon2D &) const = default;
    /// By vertex count, then by the first vertex that differs.
    bool operator<(const CPolygon2D &other) const;

    void serial(IStream &stream);
};

} // namespace KVMISC
