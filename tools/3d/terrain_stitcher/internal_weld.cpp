/*
 * Finds edges and corners of one zone's patches that lie together and joins them, changing the
 * patches in place. The steps build on each other: free edges are bound by looking in the grid for
 * corners near their ends, then points along the larger edges are added to the grid, then corners
 * are drawn together, and last the tangents of small edges are taken from the larger edge. The
 * grid keeps its own copy of the corner positions, which has to change whenever a corner of a
 * patch does.
 */
#include "internal_weld.h"

#include "3d/zone_lib/patch_vertex_grid.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

namespace KV3D
{

namespace
{

using CBindInfo = CPatchInfo::CBindInfo;
using TSelection = CPatchVertexGrid::TSelection;

/// Points nearer than a centimetre are in the same place already.
bool differs(const CVector &first, const CVector &second)
{
    return (first - second).squaredNorm() > 0.0001f;
}

/// Piece `index` of `count` equal ones, `count` being a power of two.
CCubicBezierCurve cutPiece(CCubicBezierCurve curve, uint32 index, uint32 count)
{
    // The bits of index, from the highest down, choose which half to keep. Piece 2 of 4 takes the
    // second half and then the first half of that, so it covers 0.5 to 0.75. A count of 1 returns
    // the whole curve.
    for (uint32 half = count / 2; half > 0; half /= 2)
    {
        CCubicBezierCurve halves[2];
        curve.split(halves[0], halves[1], 0.5f);
        curve = halves[(index & half) != 0];
    }
    return curve;
}

// Edge n starts at corner n, so the same pair also names a corner. turned(1) gives the corner
// where the edge ends, and turned(3) the edge that ends where this one starts.
struct CPatchEdge
{
    uint32 Patch = 0;
    uint32 Edge = 0;

    CPatchEdge turned(uint32 quarters) const { return {Patch, (Edge + quarters) % 4}; }
};

class CInternalWelder
{
public:
    CInternalWelder(std::vector<CPatchInfo> &patches, uint16 zoneId, const KVMISC::CAxisBox &box, float threshold)
        : _Patches(patches), _ZoneId(zoneId), _Threshold(threshold), _Grid(box, threshold)
    {
        for (uint32 patch = 0; patch < _Patches.size(); ++patch)
        {
            for (uint32 corner = 0; corner < 4; ++corner)
            {
                _Edges.push_back({patch, corner});
                _Grid.insert({0, patch, corner, getStart(_Edges.back())});
            }
        }
    }

    /// Small patches bind to a large edge only once they are bound to each other, hence the passes.
    void bindFreeEdges()
    {
        // The loop ends because each bind uses up a free edge and no step here frees one. A large
        // edge listed before its small patches can fail in pass 0 and bind in pass 1.
        for (uint32 pass = 0;; ++pass)
        {
            std::map<uint32, uint32> bindsByKind;
            for (const CPatchEdge &edge : _Edges)
                if (getBind(edge).NPatchs == 0 && bindEdge(edge))
                    ++bindsByKind[getBind(edge).NPatchs];
            if (bindsByKind.empty())
                return;

            std::printf("Internal bind pass %u: ", pass);
            for (const auto &[kind, count] : bindsByKind)
                std::printf("bind1-%u %u; \n", kind, count);
        }
    }

    void insertEdgePoints()
    {
        // This must wait until binding is over, since the search for edges reads an entry's Corner
        // as an edge number, which an edge point does not have. An edge bound to four others adds
        // its points at 1/4, 1/2 and 3/4.
        for (const CPatchEdge &edge : _Edges)
            for (uint32 point = 1; point < getBind(edge).countNeighbors(); ++point)
                _Grid.insert(
                    {0, edge.Patch, CPatchVertexInfo::EdgePoint, getPoint(edge, point, getBind(edge).NPatchs)});
    }

    void weldVertices()
    {
        uint32 count = 0;
        // The edge and the one before it meet at this corner. A corner with a free edge starts no
        // weld, though a weld that starts beside it can still move it.
        for (const CPatchEdge &edge : _Edges)
            if (getBind(edge).NPatchs != 0 && getBind(edge.turned(3)).NPatchs != 0)
                count += weldVerticesAround(getStart(edge));
        if (count != 0)
            std::printf("Internal vertices welded: %u\n", count);
    }

    void weldTangents()
    {
        uint32 count = 0;
        // Next holds patch numbers of the zone in ZoneId, so a bind to another zone cannot be
        // looked up in _Patches. The corners must be final by now, because the larger edge is cut
        // between them.
        for (const CPatchEdge &edge : _Edges)
            if (getBind(edge).NPatchs == CBindInfo::PartOfLargerEdge && getBind(edge).ZoneId == _ZoneId)
                count += layOnLargerEdge(edge);
        if (count != 0)
            std::printf("Internal tangents welded: %u\n", count);
    }

private:
    CBindInfo &getBind(const CPatchEdge &edge) { return _Patches[edge.Patch].BindEdges[edge.Edge]; }
    CVector getStart(const CPatchEdge &edge) const { return _Patches[edge.Patch].Patch.Vertices[edge.Edge]; }
    CVector &getTangent(const CPatchEdge &edge, uint32 end)
    {
        return _Patches[edge.Patch].Patch.Tangents[2 * edge.Edge + end];
    }

    /// Where piece `index` of `count` starts.
    CVector getPoint(const CPatchEdge &edge, uint32 index, uint32 count) const
    {
        // The ends are the stored corners themselves, not evaluated points: index / count is 0 at
        // the start and 1 at the end, which turns to the next corner.
        if (index == 0 || index == count)
            return getStart(edge.turned(index / count));
        return evalEdgePoint(_Patches[edge.Patch].Patch, edge.Edge, float(index) / float(count));
    }

    bool bindEdge(const CPatchEdge &edge)
    {
        // The fewest pieces win, and no bind is written until all the pieces of a count are found.
        for (const uint32 count : {1, 2, 4})
        {
            const std::vector<CPatchEdge> pieces = findPiecesAlong(edge, count);
            if (pieces.empty())
                continue;
            for (uint32 piece = 0; piece < count; ++piece)
            {
                // The large edge lists its pieces in order from its start, and getBindPosition
                // relies on that order to tell which part of the curve a piece covers.
                link(edge, static_cast<uint8>(count), piece, pieces[piece]);
                link(pieces[piece], count == 1 ? 1 : CBindInfo::PartOfLargerEdge, 0, edge);
            }
            return true;
        }
        return false;
    }

    void link(const CPatchEdge &edge, uint8 kind, uint32 entry, const CPatchEdge &other)
    {
        CBindInfo &bind = getBind(edge);
        bind.NPatchs = kind;
        bind.ZoneId = _ZoneId;
        bind.Next[entry] = static_cast<uint16>(other.Patch);
        bind.Edge[entry] = static_cast<uint8>(other.Edge);
    }

    /// Exactly `count` free edges of patches that are bound side by side, or none.
    std::vector<CPatchEdge> findPiecesAlong(const CPatchEdge &edge, uint32 count)
    {
        const auto selectAt = [&](uint32 index)
        { return _Grid.selectNearVertices(getPoint(edge, index, count), _Threshold, edge.Patch); };

        std::vector<CPatchEdge> pieces;
        for (uint32 index = 0; index < count; ++index)
        {
            const std::optional<CPatchEdge> piece = findFreeEdgeBackward(selectAt(index), selectAt(index + 1));
            // Pieces run against the large edge, so the piece before starts where this one ends.
            // The sides that meet at that point are the edge before the former and the edge after
            // the latter, and they have to be bound to each other.
            if (!piece || (index > 0 && !areEdgesBound(pieces.back().turned(3), piece->turned(1))))
                return {};
            pieces.push_back(*piece);
        }
        return pieces;
    }

    /// A free edge that runs from one of `later` to one of `earlier`.
    std::optional<CPatchEdge> findFreeEdgeBackward(const TSelection &earlier, const TSelection &later)
    {
        for (const CPatchVertexInfo *end : earlier)
        {
            for (const CPatchVertexInfo *start : later)
            {
                const CPatchEdge edge{start->Patch, start->Corner};
                // An edge that starts at corner 3 has to end at corner 0 of the same patch.
                if (end->isOnPatchOf(*start) && end->Corner == edge.turned(1).Edge && getBind(edge).NPatchs == 0)
                    return edge;
            }
        }
        return std::nullopt;
    }

    bool areEdgesBound(const CPatchEdge &first, const CPatchEdge &second)
    {
        // One direction is enough: Next[0] of an edge with several neighbours names only the first
        // of them, while each small edge names the large one there.
        return getBind(first).NPatchs != 0 && getBind(second).NPatchs != 0 &&
               (getBind(first).Next[0] == second.Patch || getBind(second).Next[0] == first.Patch);
    }

    /// False when they were all in place.
    bool weldVerticesAround(const CVector &position)
    {
        const TSelection vertices = _Grid.selectNearVertices(position, _Threshold);
        // This also holds for an empty selection, so the division below never meets a count of
        // zero.
        if (std::ranges::none_of(vertices, [&](const auto *vertex) { return differs(vertex->Pos, position); }))
            return false;

        // A point of a larger edge cannot move, so the corners come to it.
        std::optional<CVector> edgePoint;
        CVector sum;
        for (const CPatchVertexInfo *vertex : vertices)
        {
            sum += vertex->Pos;
            if (vertex->Corner == CPatchVertexInfo::EdgePoint)
                edgePoint = vertex->Pos;
        }
        // Corners at x = 0, 0.3 and 0.6 all go to 0.3. With an edge point at 0.6 among them they
        // go to 0.6 instead, and with several edge points the last one read decides.
        const CVector target = edgePoint.value_or(sum / float(vertices.size()));

        for (CPatchVertexInfo *vertex : vertices)
            if (vertex->Corner != CPatchVertexInfo::EdgePoint)
                vertex->Pos = _Patches[vertex->Patch].Patch.Vertices[vertex->Corner] = target;
        return true;
    }

    /// Which of how many pieces of `larger` the edge is: the one and only, when `larger` does not list it.
    std::pair<uint32, uint32> getBindPosition(const CPatchEdge &edge, const CPatchEdge &larger)
    {
        const CBindInfo &bind = getBind(larger);
        for (uint32 entry = 0; entry < bind.countNeighbors(); ++entry)
            if (bind.Next[entry] == edge.Patch && bind.Edge[entry] == edge.Edge)
                return {entry, bind.countNeighbors()};
        return {0, 1};
    }

    /// Returns how many of the two tangents moved.
    uint32 layOnLargerEdge(const CPatchEdge &edge)
    {
        const CPatchEdge larger{getBind(edge).Next[0], getBind(edge).Edge[0]};
        kvassertAs(larger.Patch < _Patches.size(), "otherPatch<zoneInfos.size ()");
        kvassertAs(larger.Edge < 4, "otherEdge<4");
        if (larger.Patch >= _Patches.size() || larger.Edge >= 4)
            return 0;

        const auto [index, count] = getBindPosition(edge, larger);
        kvassertAs(count > 1, "( (bindCount == 1) && (otherCount == 1) ) || ( (bindCount == 5) && ( (otherCount == 2) "
                              "|| (otherCount == 4) ) )");
        const CCubicBezierCurve piece =
            cutPiece({{getStart(larger), getTangent(larger, 0), getTangent(larger, 1), getStart(larger.turned(1))}},
                     index, count);

        uint32 moved = 0;
        for (uint32 end = 0; end < 2; ++end)
        {
            // The small edge runs the other way.
            const CVector &target = piece.Points[2 - end];
            // Points 0 and 3 are the ends of the piece, so tangent 0 takes Points[2] and tangent 1
            // takes Points[1]. The comparison comes before the assignment, which is made even when
            // the move is too small to count.
            moved += differs(getTangent(edge, end), target);
            getTangent(edge, end) = target;
        }
        return moved;
    }

    std::vector<CPatchInfo> &_Patches;
    uint16 _ZoneId;
    float _Threshold;
    /// Every edge of the zone, in order.
    std::vector<CPatchEdge> _Edges;
    CPatchVertexGrid _Grid;
};

} // namespace

void CleanZone(std::vector<CPatchInfo> &patches, uint16 zoneId, const KVMISC::CAxisBox &zoneBox, float weldThreshold)
{
    CInternalWelder welder(patches, zoneId, zoneBox, weldThreshold);
    welder.bindFreeEdges();
    welder.insertEdgePoints();
    welder.weldVertices();
    welder.weldTangents();
}

} // namespace KV3D
