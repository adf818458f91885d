/*
 * Smooths a border in place: averaging passes round off its corners, then thinning drops the
 * vertices whose triangles are smallest. The thinning keeps the polyline as a linked list of
 * vertex indices beside a heap of areas, so that a removal measures only the two neighbours again.
 * Neither step touches the first or last vertex, so borders that meet at their ends still do. The
 * length is computed apart and does not follow later changes to the vertices.
 */
#include "vesk/walkmesh_baker/computable_surface_border.h"

#include "vesk/walkmesh_baker/geometry.h"
#include "wyx/misc/log/debug.h"
#include "wyx/vesk/chain.h"

#include <functional>
#include <queue>
#include <utility>

namespace KVVESK
{

namespace
{

constexpr size_t MinVertexCount = 3;
constexpr int AveragingPasses = 3;

/// Takes the inner vertices out of a polyline, the one with the smallest triangle first and of equals the earliest.
class CThinning
{
public:
    CThinning(const std::vector<CVector> &vertices, float threshold)
        : _Vertices(vertices), _Threshold(threshold), _Candidates({}, reserved<TCandidate>(vertices.size()))
    {
        _Nodes.reserve(vertices.size());
        // The links of the two ends point outside the list: vertex 0 gets a wrapped index, the
        // last one gets the size. measure() turns back at both before reading them.
        for (uint32 i = 0; i < vertices.size(); ++i)
            _Nodes.push_back({i - 1, i + 1});
        // A loop of its own, since measure() recognises the last vertex by the size of the
        // finished node list.
        for (uint32 i = 0; i < vertices.size(); ++i)
            measure(i);
    }

    /// False when no triangle is below the threshold.
    bool removeSmallest()
    {
        while (!_Candidates.empty())
        {
            const auto [area, vertex] = _Candidates.top();
            _Candidates.pop();
            // A vertex is queued again whenever it gets another neighbour, and its earlier entries are left behind.
            if (_Nodes[vertex].Area == area)
            {
                remove(vertex);
                return true;
            }
        }
        return false;
    }

    std::vector<CVector> listRemaining(size_t count) const
    {
        std::vector<CVector> remaining;
        remaining.reserve(count);
        // The last vertex links to the size of the list, which ends the walk.
        for (uint32 i = 0; i < _Nodes.size(); i = _Nodes[i].Next)
            remaining.push_back(_Vertices[i]);
        return remaining;
    }

private:
    // Below any real area, so entries still queued for a removed vertex never match it.
    static constexpr float NoArea = -1;

    struct CNode
    {
        uint32 Previous;
        uint32 Next;
        float Area = NoArea;
    };

    using TCandidate = std::pair<float, uint32>;

    /// Most vertices are queued once, so that the queue seldom outgrows this.
    template <typename T>
    static std::vector<T> reserved(size_t count)
    {
        std::vector<T> list;
        list.reserve(count);
        return list;
    }

    void measure(uint32 vertex)
    {
        if (vertex == 0 || vertex + 1 == _Nodes.size())
            return;
        CNode &node = _Nodes[vertex];
        const CVector &apex = _Vertices[vertex];
        // Stored even when it is too large to queue, so that older entries of this vertex stop
        // matching. Height counts too: this is the area in space, not as seen from above.
        node.Area = 0.5f * (_Vertices[node.Next] - apex).cross(_Vertices[node.Previous] - apex).norm();
        if (node.Area < _Threshold)
            _Candidates.emplace(node.Area, vertex);
    }

    void remove(uint32 vertex)
    {
        CNode &node = _Nodes[vertex];
        node.Area = NoArea;
        _Nodes[node.Previous].Next = node.Next;
        _Nodes[node.Next].Previous = node.Previous;
        measure(node.Previous);
        measure(node.Next);
    }

    // Held by reference: the vertices must not change before listRemaining() has copied out the
    // rest.
    const std::vector<CVector> &_Vertices;
    float _Threshold;
    std::vector<CNode> _Nodes;
    std::priority_queue<TCandidate, std::vector<TCandidate>, std::greater<>> _Candidates;
};

} // namespace

void CComputableSurfaceBorder::smooth(float threshold)
{
    if (Vertices.size() <= MinVertexCount)
        return;
    for (int pass = 0; pass < AveragingPasses; ++pass)
        average();
    thin(threshold);
}

void CComputableSurfaceBorder::average()
{
    const bool hasLeft = Left != NoSurface;
    const bool hasRight = Right != NoSurface;
    CVector previous = Vertices.front();
    for (size_t i = 1; i + 1 < Vertices.size(); ++i)
    {
        // Kept before it is overwritten, so that the next vertex is averaged with the old position
        // and not the moved one.
        const CVector current = Vertices[i];
        const CVector &next = Vertices[i + 1];
        const CVector mean = (2 * current + previous + next) * 0.25f;

        // A vertex never moves toward a side that is not walkable.
        const float turn = cross2D(previous, current, next);
        // From (0,0) by (1,1) to (2,0) the mean is (1,0.5), the turn -2 and the mean's turn -1:
        // the vertex would move right, which is allowed without a left surface but not without a
        // right one.
        const float meanTurn = cross2D(previous, mean, next);
        if ((hasLeft && hasRight) || (!hasLeft && turn < meanTurn) || (!hasRight && turn > meanTurn))
            Vertices[i] = mean;
        previous = current;
    }
}

void CComputableSurfaceBorder::thin(float threshold)
{
    CThinning thinning(Vertices, threshold);
    size_t count = Vertices.size();
    while (count > MinVertexCount && thinning.removeSmallest())
        --count;
    Vertices = thinning.listRemaining(count);
}

void CComputableSurfaceBorder::computeLength()
{
    Length = 0;
    for (size_t i = 1; i < Vertices.size(); ++i)
        Length += (Vertices[i] - Vertices[i - 1]).norm();
}

void CComputableSurfaceBorder::dump() const
{
    kvdebug("dump border between %d and %d", Left, Right);
    for (size_t i = 0; i < Vertices.size(); ++i)
        kvdebug("  v[%d]={%g,%g,%g}", int(i), Vertices[i].x, Vertices[i].y, Vertices[i].z);
}

} // namespace KVVESK
