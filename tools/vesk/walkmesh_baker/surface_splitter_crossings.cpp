// Finding where chains cross, and cutting them there.

#include "vesk/walkmesh_baker/surface_splitter.h"
#include "wyx/misc/text/string_utils.h"

#include <span>
#include <string>

namespace KVVESK
{

namespace
{

using TVertices = std::vector<CFixedVector>;

/// A cut that falls on a vertex does not repeat it.
TVertices joinAt(std::initializer_list<std::span<const CFixedVector>> stretches)
{
    // Only the vertex on either side of a seam is compared, and exactly. Stretches A B and B give
    // A B, while A B and P give A B P. A single point joined to itself stays one vertex, which the
    // callers take as a sign that there is nothing to cut off.
    TVertices vertices;
    for (const std::span<const CFixedVector> stretch : stretches)
    {
        // Added to begin() below, this is 0 or 1: the number of leading vertices to skip.
        const bool repeats = !vertices.empty() && !stretch.empty() && vertices.back() == stretch.front();
        vertices.insert(vertices.end(), stretch.begin() + repeats, stretch.end());
    }
    return vertices;
}

std::string describePoint(const CFixedVector &point)
{
    return KVMISC::toString("%.3f,%.3f", point.x.toDouble(), point.y.toDouble());
}

// `edge` must have an end, so `edge + 1` has to be a valid vertex index.
std::string describeEdge(const CSurfaceSplitter::CChain &chain, uint32 edge)
{
    return KVMISC::toString("%d:%d[%s-%s]", chain.Id, edge, describePoint(chain.Vertices[edge]).c_str(),
                            describePoint(chain.Vertices[edge + 1]).c_str());
}

} // namespace

bool CSurfaceSplitter::intersect(const CFixedVector &a0, const CFixedVector &a1, const CFixedVector &b0,
                                 const CFixedVector &b1, CFixedVector &point, CFixed64 &t)
{
    constexpr CFixed64 Zero;
    // The start is left out because the edge before this one reports the same vertex as its own
    // end, with t = 1. Otherwise one crossing on a vertex would be found twice along a chain.
    if (a0 == b0 || a0 == b1)
        return false;
    if (a1 == b0 || a1 == b1)
    {
        point = a1;
        t = {CFixed64::One};
        return true;
    }

    // The line through b is met where a's progress across b equals the distance of b0 across b.
    // With a from (0,0) to (4,0) and b from (1,-1) to (1,1), den is -8 and num -2. The signs flip,
    // t is 0.25, and the point is (1,0).
    const CFixedVector alongB = b1 - b0;
    const CFixedVector acrossB{-alongB.y, alongB.x};
    CFixed64 den = (a1 - a0).dot(acrossB);
    CFixed64 num = (b0 - a0).dot(acrossB);
    if (den < Zero)
    {
        den = -den;
        num = -num;
    }
    const CFixed64 squaredLength = alongB.dot(alongB);
    t = num / den;
    // Parallel edges need no test of their own: den is then zero, so num is either not positive or
    // greater than den. A positive num can still give a t that rounds to zero, which would put the
    // crossing on the excluded start.
    if (num <= Zero || num > den || squaredLength == Zero || t == Zero)
        return false;

    point = a0 + (a1 - a0) * t;
    // The position along b is kept multiplied by b's length, so it is compared with the squared
    // length and needs no second division. In the example above it is 2 out of 4, the middle of b.
    const CFixed64 onB = (point - b0).dot(alongB);
    if (onB < Zero || onB > squaredLength)
        return false;
    // Rounding in the product can leave the point just beside a vertex. Returning the vertex
    // itself lets joinAt recognise it by equality and avoids a tiny extra edge.
    point = num == den ? a1 : onB == Zero ? b0 : onB == squaredLength ? b1 : point;
    return true;
}

void CSurfaceSplitter::splitChains()
{
    kvinfo("Split chains...");
    uint32 intersectionCount = 0;
    // The pieces get later ids, and so have their own turn.
    for (uint32 id = 0; id < _NextChainId; ++id)
    {
        // An id can be absent because its chain has already been replaced, either in its own turn
        // or as the other party of an earlier crossing.
        if (const auto found = _Chains.find(id); found != _Chains.end())
            splitChain(found->second, intersectionCount);
    }
    kvinfo("%d intersections found", intersectionCount);
}

void CSurfaceSplitter::splitChain(const CChain &chain, uint32 &intersectionCount)
{
    if (chain.DontSplit)
        return;
    // Adding to `edge` rather than subtracting from the size keeps an empty chain from wrapping
    // around to a huge limit.
    for (uint32 edge = 0; edge + 1 < chain.Vertices.size(); ++edge)
    {
        const std::optional<CCrossing> crossing = findFirstCrossing(chain, edge, intersectionCount);
        if (!crossing)
            continue;
        if (crossing->Other.Chain == chain.Id)
            return splitAroundLoop(chain, edge, crossing->Other, crossing->Point);

        // The head is final, since no earlier edge had a crossing and this one is the nearest on
        // its edge. The other chain was not searched here, so both its pieces stay open and get
        // their turn. `crossing` is a copy, so it outlives `chain`, which is gone after the first
        // call.
        splitInTwo(chain, edge, crossing->Point, true);
        splitInTwo(_Chains.at(crossing->Other.Chain), crossing->Other.Edge, crossing->Point, false);
        return;
    }
}

std::optional<CSurfaceSplitter::CCrossing> CSurfaceSplitter::findFirstCrossing(const CChain &chain, uint32 edge,
                                                                               uint32 &intersectionCount)
{
    std::optional<CCrossing> first;
    // The selection is kept in the grid itself and the loop below walks it, so nothing may select
    // again before the loop ends.
    _Edges.select(chain.Vertices[edge].toVector(), chain.Vertices[edge + 1].toVector());
    for (const CEdgeId &otherEdge : _Edges)
    {
        const std::optional<CCrossing> crossing = findCrossing(chain, edge, otherEdge);
        if (!crossing)
            continue;
        // Every crossing on the edge counts, not just the one that is cut. A later one can be
        // counted again when the tail has its turn, so the total may exceed the number of cuts.
        ++intersectionCount;
        if (!first || crossing->Fraction < first->Fraction)
            first = crossing;
    }
    return first;
}

std::optional<CSurfaceSplitter::CCrossing> CSurfaceSplitter::findCrossing(const CChain &chain, uint32 edge,
                                                                          const CEdgeId &otherEdge) const
{
    // An edge always touches itself and its neighbours, so edge 5 skips 4, 5 and 6. The 1 is added
    // to the other index because `edge - 1` would wrap at edge 0.
    if (otherEdge.Chain == chain.Id && otherEdge.Edge + 1 >= edge && otherEdge.Edge <= edge + 1)
        return std::nullopt;
    const auto found = _Chains.find(otherEdge.Chain);
    if (found == _Chains.end())
    {
        kvwarning("Couldn't find referenced chain %d", otherEdge.Chain);
        return std::nullopt;
    }

    const CChain &other = found->second;
    CCrossing crossing{otherEdge};
    if (other.DontSplit || !intersect(chain.Vertices[edge], chain.Vertices[edge + 1], other.Vertices[otherEdge.Edge],
                                      other.Vertices[otherEdge.Edge + 1], crossing.Point, crossing.Fraction))
        return std::nullopt;

    // The last edge of a chain with 5 vertices is 3. A cut at the chain's last vertex would leave
    // a tail of one point, so the search goes on past it.
    const bool atChainEnd = edge + 2 == chain.Vertices.size() && crossing.Point == chain.Vertices.back();
    kvinfo("Intersection: %s-%s : [%s]%s", describeEdge(chain, edge).c_str(),
           describeEdge(other, otherEdge.Edge).c_str(), describePoint(crossing.Point).c_str(),
           atChainEnd ? " -- SKIPPED" : "");
    return atChainEnd ? std::nullopt : std::optional(crossing);
}

void CSurfaceSplitter::splitInTwo(const CChain &chain, uint32 edge, const CFixedVector &point, bool headIsFinal)
{
    kvassertAs(edge + 1 < chain.Vertices.size(), "edge < chain.Vertices.size()-1");
    const std::span<const CFixedVector> vertices = chain.Vertices;
    const std::span cut(&point, 1);
    // With vertices A B C D, edge 1 and P between B and C, the head is A B P and the tail P C D.
    // If P equals C, the tail is C D.
    const TVertices head = joinAt({vertices.first(edge + 1), cut});
    const TVertices tail = joinAt({cut, vertices.subspan(edge + 1)});

    // A chain that is only touched at one of its ends stays whole.
    if (head.size() < 2 || tail.size() < 2)
        return;
    // The pieces are copies made before the chain goes. `chain` itself stays valid during both
    // additions, since a std::map does not move its entries. The braces fix the order, head first,
    // as replaceChain needs.
    replaceChain(chain.Id, {addChain(chain.Left, chain.Right, head, headIsFinal),
                            addChain(chain.Left, chain.Right, tail, false)});
}

void CSurfaceSplitter::splitAroundLoop(const CChain &chain, uint32 edge, const CEdgeId &collidingEdge,
                                       const CFixedVector &point)
{
    kvassert(edge < collidingEdge.Edge);
    kvassertAs(collidingEdge.Edge + 1 < chain.Vertices.size(), "collidingEdge.Edge < chain.Vertices.size()-1");
    // A chain that comes back to its own start meets an earlier edge. One cut there closes the loop.
    if (collidingEdge.Edge < edge)
        return splitInTwo(chain, edge, point, true);

    const std::span<const CFixedVector> vertices = chain.Vertices;
    const std::span cut(&point, 1);
    std::vector<uint32> newIds;
    // With vertices V0 to V6, edge 1 crossing edge 4 at P, the pieces are V0 V1 P, then the loop P
    // V2 V3 V4 P, then P V5 V6. The loop starts and ends at P, so it is a closed chain of its own.
    for (const TVertices &piece : {joinAt({vertices.first(edge + 1), cut}),
                                   joinAt({cut, vertices.subspan(edge + 1, collidingEdge.Edge - edge), cut}),
                                   joinAt({cut, vertices.subspan(collidingEdge.Edge + 1)})})
    {
        // A piece of one point is dropped, as when P is the chain's last vertex. Only the first
        // piece kept is final; the loop and the rest may have more crossings.
        if (piece.size() >= 2)
            newIds.push_back(addChain(chain.Left, chain.Right, piece, newIds.empty()));
    }
    replaceChain(chain.Id, newIds);
}

} // namespace KVVESK
