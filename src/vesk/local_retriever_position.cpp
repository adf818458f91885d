#include "wyx/misc/log/debug.h"
#include "wyx/vesk/collision_scratch.h"
#include "wyx/vesk/local_retriever.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace KVVESK
{

namespace
{

/// A point this near a chain belongs to the surfaces on both sides.
constexpr float EdgeBand = 0.02f;
constexpr float InsuredDepth = EdgeBand * 1.1f;

/// Where a sub-chain meets the line of constant x through a point.
enum class TPassage
{
    None,
    Below,
    Above,
    Through,
    /// It runs along the line, through the point.
    Along
};

/// The edge under `x`; one of constant x only where the sub-chain ends that way.
size_t findEdge(const std::vector<CCompressedPoint> &vertices, sint16 x)
{
    size_t low = 0;
    for (size_t high = vertices.size() - 1; high - low > 1;)
    {
        const size_t middle = (low + high) / 2;
        (x < vertices[middle].x ? high : low) = middle;
    }
    return low;
}

bool verticalRunHolds(const std::vector<CCompressedPoint> &vertices, size_t edge, sint16 y)
{
    size_t low = edge;
    size_t high = edge + 1;
    while (low > 0 && vertices[low - 1].x == vertices[edge].x)
        --low;
    while (high + 1 < vertices.size() && vertices[high + 1].x == vertices[edge].x)
        ++high;
    return std::min(vertices[low].y, vertices[high].y) <= y && y <= std::max(vertices[low].y, vertices[high].y);
}

TPassage passWithinBand(CCompressedPoint a, CCompressedPoint b, CCompressedPoint point)
{
    if (point.y > std::max(a.y, b.y))
        return TPassage::Below;
    if (point.y < std::min(a.y, b.y))
        return TPassage::Above;
    const sint64 y = a.y + sint64(b.y - a.y) * (point.x - a.x) / (b.x - a.x);
    if (float(std::abs(point.y - y)) < EdgeBand * CCompressedPoint::UnitsPerMetre)
        return TPassage::Through;
    return y < point.y ? TPassage::Below : TPassage::Above;
}

TPassage passExactly(CCompressedPoint a, CCompressedPoint b, CCompressedPoint point)
{
    const sint64 side = sint64(point.y - a.y) * (b.x - a.x) - sint64(point.x - a.x) * (b.y - a.y);
    return side > 0 ? TPassage::Below : side < 0 ? TPassage::Above : TPassage::Through;
}

/// A sub-chain owns the x of its first vertex but not that of its last, so that a junction counts once. Its vertices
/// are read only when the point lies within its box.
TPassage findPassage(const CCrossingRecord &record, const CSubChain &subChain, CCompressedPoint point, auto passEdge)
{
    if (point.x < record.Min.x || point.x > record.Max.x)
        return TPassage::None;
    if (point.y < record.Min.y || point.y > record.Max.y)
    {
        if (point.x == record.Max.x)
            return TPassage::None;
        return point.y < record.Min.y ? TPassage::Above : TPassage::Below;
    }

    const size_t edge = findEdge(subChain.Vertices, point.x);
    const CCompressedPoint a = subChain.Vertices[edge];
    const CCompressedPoint b = subChain.Vertices[edge + 1];
    if (a.x == b.x)
        return verticalRunHolds(subChain.Vertices, edge, point.y) ? TPassage::Along : TPassage::None;
    return b.x == point.x ? TPassage::None : passEdge(a, b, point);
}

void addToSide(CCollisionScratch &scratch, sint32 side, int amount)
{
    if (side < 0)
        scratch.OutsideCount = uint8(scratch.OutsideCount + amount);
    else
    {
        CSurfaceCount &entry = scratch.listSurface(uint16(side));
        entry.Count = sint8(entry.Count + amount);
    }
}

/// A boundary counts 1 for the surface on the point's side of it, and -1 for the other.
void countPassage(CCollisionScratch &scratch, const CCrossingRecord &record, bool below)
{
    const int left = bool(record.Forward) == below ? 1 : -1;
    addToSide(scratch, record.Left, left);
    addToSide(scratch, record.Right, -left);
}

void markOnEdge(CCollisionScratch &scratch, const CCrossingRecord &record, bool vertical)
{
    for (const sint32 side : {record.Left, sint32(record.Right)})
    {
        if (!vertical)
            addToSide(scratch, side, 1);
        if (side < 0)
            continue;
        CSurfaceCount &entry = scratch.listSurface(uint16(side));
        entry.OnEdge = true;
        entry.OnVerticalEdge |= vertical;
    }
}

/// Starts a count: selects the sub-chains of a thin strip across the whole retriever.
void selectStrip(const CLocalRetriever &retriever, float x, CCollisionScratch &scratch)
{
    CAxisBox strip;
    strip.setFromMinMax({x - EdgeBand, retriever.getBox().getMin().y, 0},
                        {x + EdgeBand, retriever.getBox().getMax().y, 0});
    retriever.getChainGrid().selectEdges(strip, scratch);
    scratch.resetSurfaceCounts();
}

bool pushFromEdges(const CSubChain &subChain, bool insideIsLeft, CVec2 &point)
{
    bool moved = false;
    for (size_t i = 1; i < subChain.Vertices.size(); ++i)
    {
        const CVec2 start = subChain.Vertices[i - 1].unpack();
        const CVec2 edge = subChain.Vertices[i].unpack() - start;
        const float along = (point - start).dot(edge);
        if (edge == CVec2() || along < 0 || along > edge.squaredNorm())
            continue;

        const CVec2 inward = (insideIsLeft ? CVec2(-edge.y, edge.x) : CVec2(edge.y, -edge.x)).normalized();
        const float depth = (point - start).dot(inward);
        if (std::abs(depth) < EdgeBand)
        {
            point += inward * (InsuredDepth - depth);
            moved = true;
        }
    }
    return moved;
}

/// Whether `point` lies too far outside the sub-chain's box for any of its edges to push it. Twice the band, so that
/// the rounding of the distances that pushFromEdges computes cannot matter.
bool isOutOfPushingReach(const CCrossingRecord &record, const CVec2 &point)
{
    constexpr float Reach = 2 * EdgeBand;
    const CVec2 min = record.Min.unpack();
    const CVec2 max = record.Max.unpack();
    return point.x < min.x - Reach || point.x > max.x + Reach || point.y < min.y - Reach || point.y > max.y + Reach;
}

bool isOnGrid(float coordinate)
{
    return std::trunc(coordinate * PositionSteps) == coordinate * PositionSteps;
}

} // namespace

void CLocalRetriever::countSurfaceCrossings(float x, float y, CCollisionScratch &scratch) const
{
    if (!_Loaded)
        return;

    const CCompressedPoint point = CCompressedPoint::pack({x, y, 0});
    selectStrip(*this, x, scratch);
    for (const CEdgeSpan &span : scratch.EdgeSpans)
    {
        const CCrossingRecord &record = _CrossingRecords[span.SubChain];
        const TPassage passage = findPassage(record, _SubChains[span.SubChain], point, passWithinBand);
        if (passage == TPassage::Through || passage == TPassage::Along)
            markOnEdge(scratch, record, passage == TPassage::Along);
        else if (passage != TPassage::None)
            countPassage(scratch, record, passage == TPassage::Below);
    }
}

void CLocalRetriever::countExactSurfaceCrossings(CCompressedPoint point, CCollisionScratch &scratch,
                                                 bool &onChain) const
{
    if (!_Loaded)
        return;

    onChain = false;
    selectStrip(*this, point.unpack().x, scratch);
    for (const CEdgeSpan &span : scratch.EdgeSpans)
    {
        const CCrossingRecord &record = _CrossingRecords[span.SubChain];
        const TPassage passage = findPassage(record, _SubChains[span.SubChain], point, passExactly);
        onChain |= passage == TPassage::Through || passage == TPassage::Along;
        if (passage != TPassage::None && passage != TPassage::Along)
            countPassage(scratch, record, passage == TPassage::Below);
    }
}

bool CLocalRetriever::testPosition(const CSurfacePosition &position, CCollisionScratch &scratch) const
{
    if (!_Loaded)
        return false;
    if (!isIndexOf(position.Surface, _Surfaces))
    {
        kvwarning("VESK: can't test inexistant surface %d", position.Surface);
        return false;
    }
    const CVector &point = position.Estimation;
    if (!(std::abs(point.x) < CCompressedPoint::Range && std::abs(point.y) < CCompressedPoint::Range))
        return false;

    countSurfaceCrossings(point.x, point.y, scratch);
    const CSurfaceCount found = scratch.SurfaceCounts[position.Surface];
    scratch.resetSurfaceCounts();
    return found.isInside() || found.OnVerticalEdge;
}

bool CLocalRetriever::insurePosition(CSurfacePosition &position) const
{
    if (!_Loaded)
        return false;
    if (!isIndexOf(position.Surface, _Surfaces))
    {
        kvwarning("VESK: can't insure position to inexistant surface %d", position.Surface);
        return false;
    }

    // No edge is near a point that is not a number, and the grid of positions cannot hold it.
    if (std::isnan(position.Estimation.x) || std::isnan(position.Estimation.y))
        return false;

    bool moved = false;
    CVec2 point(position.Estimation);
    for (const CSurfaceChainRef &entry : _Surfaces[position.Surface].Chains)
    {
        const CChain &chain = _Chains[entry.Chain];
        for (const uint16 id : chain.SubChains)
        {
            // A surface has all the zone's chains around it, and the point is near few of them.
            if (_BoxesHoldVertices && isOutOfPushingReach(_CrossingRecords[id], point))
                continue;
            moved |= pushFromEdges(_SubChains[id], (chain.Left == position.Surface) == _SubChains[id].Forward, point);
        }
    }

    position.Estimation = point.toVector(position.Estimation.z);
    roundDownTo1024(position.Estimation);
    kvassertAs(isOnGrid(position.Estimation.x), "(float)ix1024 == fx1024");
    kvassertAs(isOnGrid(position.Estimation.y), "(float)iy1024 == fy1024");
    return moved;
}

} // namespace KVVESK
