// Splitting a flat polygon into convex pieces, and bridging holes into its outline.

#include "edge_bsp.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/polygon.h"
#include "wyx/misc/math/vec2.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace KVMISC
{
namespace
{

constexpr uint32 None = CEdgeBspNode::None;

/// A polygon in the x-y plane of a basis.
struct CLocalPolygon
{
    std::vector<CVector> Vertices;
    CEdgeBsp Edges;

    uint32 size() const { return static_cast<uint32>(Vertices.size()); }
    uint32 next(uint32 vertex) const { return vertex + 1 == size() ? 0 : vertex + 1; }
    uint32 prev(uint32 vertex) const { return (vertex == 0 ? size() : vertex) - 1; }

    float turn(uint32 a, uint32 b, uint32 c) const
    {
        return CVec2(Vertices[b] - Vertices[a]).cross(CVec2(Vertices[c] - Vertices[a]));
    }
    bool isNegativeTurn(uint32 a, uint32 b, uint32 c) const { return turn(a, b, c) < 0; }
    bool isNegativeOrFlatTurn(uint32 a, uint32 b, uint32 c) const { return turn(a, b, c) <= 0; }

    /// Whether the way from `a` to `b` starts inside the polygon.
    bool isInCone(uint32 a, uint32 b) const
    {
        if (isNegativeOrFlatTurn(a, prev(a), next(a)))
            return isNegativeTurn(a, b, next(a)) && isNegativeTurn(b, a, prev(a));
        return !(isNegativeTurn(a, b, prev(a)) && isNegativeTurn(b, a, next(a)));
    }

    /// Edges count as diagonals.
    bool isDiagonal(uint32 a, uint32 b) const
    {
        return next(a) == b || next(b) == a ||
               (isInCone(a, b) && isInCone(b, a) && !Edges.isCrossedBy(Vertices[a], Vertices[b]));
    }
};

CLocalPolygon buildLocalVerticesAndBsp(const CPolygon &polygon, const CMatrix &basis)
{
    const CMatrix toLocal = basis.inverted();
    std::vector<CVector> local;
    for (const CVector &vertex : polygon.Vertices)
        local.push_back(CVec2(toLocal.mulPoint(vertex)).toVector());
    CEdgeBsp edges(local);
    return {std::move(local), std::move(edges)};
}

/// Grows convex pieces along an outline and cuts them off. Positions index the vertices that remain.
class CConvexSplitter
{
public:
    CConvexSplitter(const CPolygon &polygon, const CMatrix &basis)
        : _Polygon(polygon), _Corners(findCorners(polygon)),
          _Local(buildLocalVerticesAndBsp(cornersOf(polygon, _Corners), basis)), _Remaining(_Corners.size())
    {
        std::iota(_Remaining.begin(), _Remaining.end(), 0);
    }

    bool split(std::list<CPolygon> &pieces)
    {
        size_t start = 0;
        size_t failures = 0;
        while (_Remaining.size() >= 3 && failures < _Remaining.size())
        {
            CRun run{start, next(start)};
            if (growForward(run))
            {
                pieces.push_back(toPolygon({0, _Remaining.size() - 1}));
                return true;
            }
            growBackward(run);

            if (next(run.First) == run.Last)
            {
                ++failures;
                start = next(start);
            }
            else
            {
                pieces.push_back(toPolygon(run));
                failures = 0;
                start = cutOff(run);
            }
        }
        return _Remaining.size() < 3;
    }

private:
    /// Consecutive positions, both ends included.
    struct CRun
    {
        size_t First;
        size_t Last;
    };

    size_t next(size_t position) const { return (position + 1) % _Remaining.size(); }
    size_t prev(size_t position) const { return (position == 0 ? _Remaining.size() : position) - 1; }
    bool isDiagonal(size_t a, size_t b) const { return _Local.isDiagonal(_Remaining[a], _Remaining[b]); }

    /// The vertices that differ from the one before them. A repeated point has no direction to its neighbour, so
    /// that no diagonal would reach it and the split would fail. A triangle is kept whole.
    static std::vector<uint32> findCorners(const CPolygon &polygon)
    {
        const std::vector<CVector> &vertices = polygon.Vertices;
        std::vector<uint32> corners;
        for (uint32 vertex = 0; vertex < vertices.size(); ++vertex)
        {
            if (corners.empty() || vertices[vertex] != vertices[corners.back()])
                corners.push_back(vertex);
        }
        while (corners.size() > 1 && vertices[corners.back()] == vertices[corners.front()])
            corners.pop_back();
        if (corners.size() < 3)
        {
            corners.resize(vertices.size());
            std::iota(corners.begin(), corners.end(), 0);
        }
        return corners;
    }

    static CPolygon cornersOf(const CPolygon &polygon, const std::vector<uint32> &corners)
    {
        CPolygon result;
        for (const uint32 vertex : corners)
            result.Vertices.push_back(polygon.Vertices[vertex]);
        return result;
    }

    /// Returns whether the run took in all that remains.
    bool growForward(CRun &run) const
    {
        for (size_t added = next(run.Last); added != run.First; added = next(added))
        {
            if (!isDiagonal(prev(run.Last), added) || !isDiagonal(next(run.First), added) ||
                !isDiagonal(added, run.First))
                return false;
            run.Last = added;
        }
        return true;
    }

    void growBackward(CRun &run) const
    {
        for (size_t added = prev(run.First); added != run.Last; added = prev(added))
        {
            if (!isDiagonal(next(run.First), added) || !isDiagonal(prev(run.Last), added) ||
                !isDiagonal(added, run.Last))
                return;
            run.First = added;
        }
    }

    CPolygon toPolygon(CRun run) const
    {
        CPolygon piece;
        for (size_t position = run.First;; position = next(position))
        {
            piece.Vertices.push_back(_Polygon.Vertices[_Corners[_Remaining[position]]]);
            if (position == run.Last)
                return piece;
        }
    }

    /// Removes the vertices between the ends of the run, and returns the new position of its last.
    size_t cutOff(CRun run)
    {
        const uint32 lastVertex = _Remaining[run.Last];
        for (size_t position = next(run.First); position != run.Last; position = next(position))
            _Remaining[position] = None;
        std::erase(_Remaining, None);
        return std::ranges::find(_Remaining, lastVertex) - _Remaining.begin();
    }

    const CPolygon &_Polygon;
    /// The polygon's vertices that the split works on.
    std::vector<uint32> _Corners;
    CLocalPolygon _Local;
    std::vector<uint32> _Remaining;
};

/// Bridges each hole to the outline or, failing that, to a later hole. Loop 0 is the outline.
class CHoleSplicer
{
public:
    void addLoop(const CPolygon &polygon, const CMatrix &basis)
    {
        std::vector<CCorner> &path = _Paths.emplace_back();
        for (uint32 vertex = 0; vertex < polygon.Vertices.size(); ++vertex)
            path.push_back({_Loops.size(), vertex, polygon.Vertices[vertex]});
        _Loops.push_back(buildLocalVerticesAndBsp(polygon, basis));
    }

    bool splice(std::vector<CVector> &result)
    {
        for (size_t hole = 1; hole < _Loops.size(); ++hole)
        {
            bool bridged = tryBridge(0, hole);
            for (size_t host = hole + 1; !bridged && host < _Loops.size(); ++host)
                bridged = tryBridge(host, hole);
            if (!bridged)
                return false;
        }
        result.clear();
        for (const CCorner &corner : _Paths[0])
            result.push_back(corner.Position);
        return true;
    }

private:
    struct CCorner
    {
        size_t Loop;
        uint32 Vertex;
        CVector Position;
    };

    bool tryBridge(size_t host, size_t hole)
    {
        for (uint32 hostVertex = 0; hostVertex < _Loops[host].size(); ++hostVertex)
            for (uint32 holeVertex = 0; holeVertex < _Loops[hole].size(); ++holeVertex)
            {
                if (isClear(host, hostVertex, hole, holeVertex))
                {
                    join(host, hostVertex, hole, holeVertex);
                    return true;
                }
            }
        return false;
    }

    bool isClear(size_t host, uint32 hostVertex, size_t hole, uint32 holeVertex) const
    {
        const CVector &from = _Loops[host].Vertices[hostVertex];
        const CVector &to = _Loops[hole].Vertices[holeVertex];
        // A bridge between two holes is not tested against the outline.
        for (size_t loop = host == 0 ? 0 : 1; loop < _Loops.size(); ++loop)
        {
            if (_Loops[loop].Edges.isCrossedBy(from, to))
                return false;
        }
        return true;
    }

    std::vector<CCorner>::iterator findCorner(size_t loop, uint32 vertex)
    {
        return std::ranges::find_if(_Paths[loop],
                                    [&](const CCorner &c) { return c.Loop == loop && c.Vertex == vertex; });
    }

    /// The host's path crosses the bridge, goes once around the hole and comes back.
    void join(size_t host, uint32 hostVertex, size_t hole, uint32 holeVertex)
    {
        std::vector<CCorner> &detour = _Paths[hole];
        std::ranges::rotate(detour, findCorner(hole, holeVertex));
        const auto anchor = findCorner(host, hostVertex);
        detour.push_back(detour.front());
        detour.push_back(*anchor);
        _Paths[host].insert(anchor + 1, detour.begin(), detour.end());
    }

    std::vector<CLocalPolygon> _Loops;
    /// Each loop with the holes joined to it so far.
    std::vector<std::vector<CCorner>> _Paths;
};

} // namespace

bool CPolygon::toConvexPolygons(std::list<CPolygon> &outputPolygons, const CMatrix &basis) const
{
    return Vertices.size() >= 3 && CConvexSplitter(*this, basis).split(outputPolygons);
}

bool CPolygon::spliceHoles(const std::vector<CPolygon> &holes, const CMatrix &basis)
{
    if (Vertices.empty() || std::ranges::any_of(holes, [](const CPolygon &hole) { return hole.Vertices.empty(); }))
        return false;

    CHoleSplicer splicer;
    splicer.addLoop(*this, basis);
    for (const CPolygon &hole : holes)
        splicer.addLoop(hole, basis);
    return splicer.splice(Vertices);
}

} // namespace KVMISC
