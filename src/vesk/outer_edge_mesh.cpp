/*
 * Holds the outer edges of a retriever as a list of points, in which LoopEnd closes a loop, and
 * splits them into runs whose points keep one sorting order. setEdges derives the runs, so edges
 * and runs must change together. A stream read checks the indices that tie edges, runs and links
 * to each other.
 */
#include "wyx/vesk/outer_edge_mesh.h"

#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>

namespace KVVESK
{

void COuterEdge::serial(IStream &stream)
{
    stream.serial(Start, Link);
}

void COuterEdgeRun::serial(IStream &stream)
{
    stream.serial(First, Last, Increasing);
}

void COuterEdgeLink::serial(IStream &stream)
{
    stream.serial(BorderChainId, ChainId, SurfaceId);
}

bool COuterEdgeMesh::isInRange(const CVector &point)
{
    // A coordinate that is not a number fails these comparisons and so counts as out of range.
    return std::abs(point.x) <= MaxCoordinate && std::abs(point.y) <= MaxCoordinate &&
           std::abs(point.z) <= MaxCoordinate;
}

void COuterEdgeMesh::clear()
{
    _Edges.clear();
    _Runs.clear();
    _Links.clear();
}

void COuterEdgeMesh::setEdges(std::vector<COuterEdge> edges)
{
    _Edges = std::move(edges);
    _Runs.clear();

    for (uint32 i = 0; i + 1 < _Edges.size();)
    {
        COuterEdgeRun run{.First = i, .Increasing = lessThan(_Edges[i].Start, _Edges[i + 1].Start)};
        const auto inOrder = run.Increasing ? lessThan : greaterThan;
        // The first pair is taken untested, so even two equal points advance the loop.
        do
            ++i;
        while (i + 1 < _Edges.size() && _Edges[i].Link != COuterEdge::LoopEnd &&
               inOrder(_Edges[i].Start, _Edges[i + 1].Start));

        // Neighbouring runs of a loop share a point. Starts that sort as 1, 3, 5, 2, the last one
        // a LoopEnd, give an increasing run 0 to 2 and a decreasing one 2 to 3.
        run.Last = i;
        _Runs.push_back(run);
        if (_Edges[i].Link == COuterEdge::LoopEnd)
            ++i;
    }
}

bool COuterEdgeMesh::isDoorChain(uint16 chainId) const
{
    return std::ranges::find(_Links, chainId, &COuterEdgeLink::ChainId) != _Links.end();
}

void COuterEdgeMesh::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(_Edges, _Runs, _Links, _Box);
    if (!stream.isReading())
        return;

    stream.checkData(_Edges.size() <= MaxIdCount, "too many outer edges");
    for (const COuterEdge &edge : _Edges)
    {
        stream.checkData(isInRange(edge.Start), "an outer edge lies out of range");
        // LoopEnd is the one value below the link indices that passes.
        stream.checkData(edge.Link >= COuterEdge::LoopEnd && edge.Link < sint64(_Links.size()),
                         "an outer edge has no such link");
    }
    for (const COuterEdgeRun &run : _Runs)
        stream.checkData(run.First <= run.Last && run.Last < _Edges.size(), "a run has no such outer edge");
}

} // namespace KVVESK
