#pragma once

#include "wyx/vesk/types.h"

#include <utility>
#include <vector>

namespace KVVESK
{

/// Runs from `Start` to the `Start` of the next edge.
struct COuterEdge
{
    static constexpr sint32 Wall = -1;
    /// Only closes a loop: no edge runs from it.
    static constexpr sint32 LoopEnd = -2;

    CVector Start;
    /// One of the two above or, for a door, the index of its link.
    sint32 Link = Wall;

    bool isDoor() const { return Link >= 0; }
    void serial(IStream &stream);
};

/// Edges whose starts are in increasing, or in decreasing, order.
struct COuterEdgeRun
{
    uint32 First = 0;
    uint32 Last = 0;
    bool Increasing = false;

    void serial(IStream &stream);
};

/// What lies behind a door, in the interior's retriever.
struct COuterEdgeLink
{
    uint16 BorderChainId = NoIndex;
    uint16 ChainId = NoIndex;
    uint16 SurfaceId = NoIndex;

    bool operator==(const COuterEdgeLink &) const = default;
    void serial(IStream &stream);
};

/// The outline of a building as the world outside meets it: counter-clockwise loops of walls and doors.
class COuterEdgeMesh
{
public:
    /// Files with a coordinate beyond this are refused, since placing a building samples its whole outline.
    static constexpr float MaxCoordinate = 1e6f;
    static bool isInRange(const CVector &point);

    static bool lessThan(const CVector &a, const CVector &b) { return a < b; }
    static bool greaterThan(const CVector &a, const CVector &b) { return b < a; }

    /// Keeps the box.
    void clear();
    void setEdges(std::vector<COuterEdge> edges);
    void setLinks(std::vector<COuterEdgeLink> links) { _Links = std::move(links); }

    const std::vector<COuterEdge> &getEdges() const { return _Edges; }
    const std::vector<COuterEdgeRun> &getRuns() const { return _Runs; }
    const std::vector<COuterEdgeLink> &getLinks() const { return _Links; }
    const CAxisBox &getBox() const { return _Box; }

    /// Out of range, these give a wall at the origin and an unset link.
    COuterEdge getEdge(uint32 index) const { return index < _Edges.size() ? _Edges[index] : COuterEdge(); }
    COuterEdgeLink getLink(sint32 index) const { return isIndexOf(index, _Links) ? _Links[index] : COuterEdgeLink(); }

    /// Whether that chain of the interior lies behind a door.
    bool isDoorChain(uint16 chainId) const;

    void serial(IStream &stream);

private:
    std::vector<COuterEdge> _Edges;
    std::vector<COuterEdgeRun> _Runs;
    std::vector<COuterEdgeLink> _Links;
    CAxisBox _Box;
};

} // namespace KVVESK
