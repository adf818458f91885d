#include "edge_bsp.h"

#include "wyx/misc/math/vec2.h"

#include <algorithm>
#include <utility>

namespace KVMISC
{
namespace
{

CEdgeBspNode makeEdge(const std::vector<CVector> &vertices, uint32 from, uint32 to)
{
    CPlane plane;
    plane.make((vertices[to] - vertices[from]).cross(CVector::K), vertices[to]);
    return {plane, vertices[to], vertices[from], to, from};
}

float slopeOf(const CVector &a, const CVector &b)
{
    return (a.y - b.y) / (a.x - b.x);
}

/// The point of the line a-b at `x`.
CVec2 pointAt(float x, const CVector &a, const CVector &b)
{
    return {x, (x - a.x) * slopeOf(a, b) + a.y};
}

} // namespace

bool CEdgeBspNode::segmentsCross(const CVector &p0, const CVector &p1, const CVector &p2, const CVector &p3)
{
    const bool firstIsVertical = p0.x == p1.x;
    const bool secondIsVertical = p2.x == p3.x;
    if (firstIsVertical && secondIsVertical)
        return false;

    CVec2 crossing;
    if (firstIsVertical)
        crossing = pointAt(p0.x, p2, p3);
    else if (secondIsVertical)
        crossing = pointAt(p2.x, p0, p1);
    else
    {
        const float slope1 = slopeOf(p0, p1);
        const float slope2 = slopeOf(p2, p3);
        if (slope1 == slope2)
            return false;
        const float offset1 = p0.y - p0.x * slope1;
        crossing.x = ((p2.y - p2.x * slope2) - offset1) / (slope1 - slope2);
        crossing.y = slope1 * crossing.x + offset1;
    }

    const auto liesBetween = [&](const CVector &a, const CVector &b)
    { return (CVec2(a) - crossing).dot(CVec2(b) - crossing) < 0; };
    return liesBetween(p0, p1) && liesBetween(p2, p3);
}

CEdgeBsp::CEdgeBsp(const std::vector<CVector> &vertices) : _Vertices(vertices)
{
    const auto count = static_cast<uint32>(vertices.size());
    const size_t maxNodes = MaxPiecesPerEdge * count;
    _Nodes.push_back(makeEdge(vertices, count - 1, 0));
    for (uint32 i = 1; i < count && _IsTree; ++i)
    {
        insert(makeEdge(vertices, i - 1, i));
        _IsTree = _Nodes.size() <= maxNodes;
    }
    if (_IsTree)
        return;

    _Nodes.resize(1);
    _Nodes.front().Front = _Nodes.front().Back = CEdgeBspNode::None;
    for (uint32 i = 1; i < count; ++i)
        _Nodes.push_back(makeEdge(vertices, i - 1, i));
}

void CEdgeBsp::insert(const CEdgeBspNode &edge)
{
    std::vector<std::pair<uint32, CEdgeBspNode>> pending{{0, edge}};
    const auto handDown = [&](uint32 parent, bool toFront, const CEdgeBspNode &piece)
    {
        uint32 &child = toFront ? _Nodes[parent].Front : _Nodes[parent].Back;
        if (child != CEdgeBspNode::None)
            return pending.push_back({child, piece});
        child = static_cast<uint32>(_Nodes.size());
        _Nodes.push_back(piece);
    };

    while (!pending.empty())
    {
        auto [node, piece] = pending.back();
        pending.pop_back();
        const CPlane plane = _Nodes[node].Plane;
        const bool aInFront = plane.distance(piece.PointA) > 0;
        const bool bInFront = plane.distance(piece.PointB) > 0;
        if (aInFront != bInFront)
        {
            CEdgeBspNode towardA = piece;
            towardA.PointB = piece.PointA = plane.intersect(piece.PointA, piece.PointB);
            handDown(node, aInFront, towardA);
        }
        handDown(node, bInFront, piece);
    }
}

// By position: the ends of a bridge appear twice in the outline, and rounding makes edges that meet seem to cross.
bool CEdgeBsp::touches(const CEdgeBspNode &edge, const CVector &point) const
{
    return _Vertices[edge.IndexA] == point || _Vertices[edge.IndexB] == point;
}

bool CEdgeBsp::crosses(const CEdgeBspNode &edge, const CVector &p0, bool p0InFront, const CVector &p1,
                       bool p1InFront) const
{
    return p0InFront != p1InFront && !touches(edge, p0) && !touches(edge, p1) &&
           CEdgeBspNode::segmentsCross(edge.PointA, edge.PointB, p0, p1);
}

bool CEdgeBsp::isCrossedBy(const CVector &p0, const CVector &p1) const
{
    const auto isInFront = [](const CEdgeBspNode &edge, const CVector &point)
    { return edge.Plane.distance(point) > 0; };
    if (!_IsTree)
    {
        return std::ranges::any_of(_Nodes, [&](const CEdgeBspNode &edge)
                                   { return crosses(edge, p0, isInFront(edge, p0), p1, isInFront(edge, p1)); });
    }

    std::vector<uint32> pending{0};
    while (!pending.empty())
    {
        const CEdgeBspNode &node = _Nodes[pending.back()];
        pending.pop_back();
        const bool p0InFront = isInFront(node, p0);
        const bool p1InFront = isInFront(node, p1);
        if (crosses(node, p0, p0InFront, p1, p1InFront))
            return true;

        if ((p0InFront || p1InFront) && node.Front != CEdgeBspNode::None)
            pending.push_back(node.Front);
        if ((!p0InFront || !p1InFront) && node.Back != CEdgeBspNode::None)
            pending.push_back(node.Back);
    }
    return false;
}

} // namespace KVMISC
