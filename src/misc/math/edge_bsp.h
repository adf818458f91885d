#pragma once

#include "wyx/misc/math/plane.h"
#include "wyx/misc/math/vector.h"
#include "wyx/misc/types.h"

#include <vector>

namespace KVMISC
{

/// An edge of a polygon in the plane z = 0, or a piece of one.
struct CEdgeBspNode
{
    static constexpr uint32 None = 0xFFFFFFFF;

    CPlane Plane;   ///< The edge's line; its front is to the right.
    CVector PointA; ///< The end toward the later vertex, IndexA.
    CVector PointB;
    uint32 IndexA = None;
    uint32 IndexB = None;
    uint32 Back = None;
    uint32 Front = None;

    /// Whether p0-p1 and p2-p3 cross strictly inside both, in x and y.
    static bool segmentsCross(const CVector &p0, const CVector &p1, const CVector &p2, const CVector &p3);
};

/// A binary space partition of a polygon's edges. A convex outline makes it as deep as it has edges, so nothing
/// here recurses. An outline whose edges cut each other's lines many times, such as a comb with teeth of many
/// heights, would split into pieces by the square of its edges; past a few pieces an edge, every edge is tested
/// instead.
class CEdgeBsp
{
public:
    /// There must be a vertex.
    explicit CEdgeBsp(const std::vector<CVector> &vertices);

    /// Whether the segment crosses an edge that ends at neither of its ends.
    bool isCrossedBy(const CVector &p0, const CVector &p1) const;

private:
    static constexpr size_t MaxPiecesPerEdge = 8;

    void insert(const CEdgeBspNode &edge);
    bool touches(const CEdgeBspNode &edge, const CVector &point) const;
    /// `p0InFront` and `p1InFront` are the sides of the edge's line that the ends lie on.
    bool crosses(const CEdgeBspNode &edge, const CVector &p0, bool p0InFront, const CVector &p1, bool p1InFront) const;

    std::vector<CVector> _Vertices;
    /// The root is the first. Without a tree, the polygon's whole edges, unlinked.
    std::vector<CEdgeBspNode> _Nodes;
    bool _IsTree = true;
};

} // namespace KVMISC
