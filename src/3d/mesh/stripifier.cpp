/*
 * Reorders the triangles of an index list so that neighbours in the list share vertices that a
 * simulated cache still holds. CTriangleSorter inserts a triangle, touches its corners in
 * CVertexCacheSim, and picks the next one among the users of the cached vertices by an estimate of
 * misses. When no candidate is cheap enough, it goes on from the next triangle in input order that
 * is not yet inserted. Each triangle comes out once, with its corners in their old order.
 */
#include "wyx/3d/mesh/stripifier.h"

#include "wyx/3d/driver/index_buffer.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <span>
#include <vector>

namespace KV3D
{

namespace
{

struct CStripTriangle
{
    std::array<uint32, 3> Vertex;
    bool Inserted = false;
};

/// A first-in first-out cache: a hit does not move its vertex.
class CVertexCacheSim
{
public:
    static constexpr uint32 NoVertex = ~uint32{0};

    // The size must be above 0, since touch reads the front entry. A vertex's flag is set exactly
    // while it is among the entries, except between markOut and markIn.
    CVertexCacheSim(uint32 cacheSize, size_t vertexCount) : _Entries(cacheSize, NoVertex), _Cached(vertexCount) {}

    /// Oldest first.
    std::span<const uint32> getEntries() const { return _Entries; }

    void touch(uint32 vertex)
    {
        if (_Cached[vertex])
            return;
        // The oldest entry loses its flag before the shift overwrites it. With 4, 5, 6 cached,
        // touching 7 clears 4 and leaves 5, 6, 7.
        if (_Entries.front() != NoVertex)
            _Cached[_Entries.front()] = false;
        std::shift_left(_Entries.begin(), _Entries.end(), 1);
        _Entries.back() = vertex;
        _Cached[vertex] = true;
    }

    /// For an estimate: makes entries count as misses, and as hits again.
    void markOut(std::span<const uint32> entries) { mark(entries, false); }
    void markIn(std::span<const uint32> entries) { mark(entries, true); }

    uint32 missCount(const CStripTriangle &triangle) const
    {
        return 3 - _Cached[triangle.Vertex[0]] - _Cached[triangle.Vertex[1]] - _Cached[triangle.Vertex[2]];
    }

private:
    void mark(std::span<const uint32> entries, bool cached)
    {
        for (const uint32 vertex : entries)
        {
            if (vertex != NoVertex)
                _Cached[vertex] = cached;
        }
    }

    std::vector<uint32> _Entries;
    std::vector<uint8> _Cached;
};

class CTriangleSorter
{
public:
    // Needs at least one index. The two extra places are for vertex 0 and for an end mark, so that
    // getUsers can read the entry after the highest vertex; size_t keeps the sum from wrapping.
    CTriangleSorter(std::span<const uint32> indices, uint32 cacheSize)
        : _FirstUser(size_t{std::ranges::max(indices)} + 2), _Cache(cacheSize, _FirstUser.size())
    {
        _Triangles.reserve(indices.size() / 3);
        for (size_t first = 0; first < indices.size(); first += 3)
            _Triangles.push_back({{indices[first], indices[first + 1], indices[first + 2]}});
        listUsers(indices);
        _Output.reserve(indices.size());
    }

    std::vector<uint32> sort() &&
    {
        for (uint32 start = 0; start < _Triangles.size(); ++start)
        {
            // Follows one chain of neighbours until findNext has none to offer. A start that an
            // earlier chain inserted is passed over.
            for (std::optional<uint32> next = start; next && !_Triangles[*next].Inserted; next = findNext())
                insert(_Triangles[*next]);
        }
        return std::move(_Output);
    }

private:
    /// A triangle that would cost this much is no better than a fresh start.
    static constexpr uint32 CostLimit = 3;

    void listUsers(std::span<const uint32> indices)
    {
        for (const uint32 vertex : indices)
            ++_FirstUser[vertex];
        // The sums give the end of each vertex's range, and filling backwards moves them to its
        // beginning. For 0 1 2, 2 1 3 the counts 1 2 2 1 0 become 1 3 5 6 6 and end as 0 1 3 5 6,
        // so vertex 1 owns places 1 and 2, with triangles 1 and 0.
        std::partial_sum(_FirstUser.begin(), _FirstUser.end(), _FirstUser.begin());
        _Users.resize(indices.size());
        for (uint32 corner = 0; corner < indices.size(); ++corner)
            _Users[--_FirstUser[indices[corner]]] = corner / 3;
    }

    /// The triangles of a cache entry, highest first, once for each corner.
    std::span<const uint32> getUsers(uint32 vertex) const
    {
        if (vertex == CVertexCacheSim::NoVertex)
            return {};
        return std::span(_Users).subspan(_FirstUser[vertex], _FirstUser[vertex + 1] - _FirstUser[vertex]);
    }

    void insert(CStripTriangle &triangle)
    {
        for (const uint32 vertex : triangle.Vertex)
        {
            _Output.push_back(vertex);
            _Cache.touch(vertex);
        }
        triangle.Inserted = true;
    }

    /// The cheapest neighbour of the cache. Those that cost nothing are inserted on the way.
    std::optional<uint32> findNext()
    {
        std::optional<uint32> next;
        uint32 best = CostLimit;
        for (const uint32 vertex : _Cache.getEntries())
        {
            for (const uint32 candidate : getUsers(vertex))
            {
                CStripTriangle &triangle = _Triangles[candidate];
                if (triangle.Inserted)
                    continue;
                const uint32 misses = _Cache.missCount(triangle);
                // With every corner cached, the insertion changes no cache entry, so the loops
                // over the entries stay valid and the costs found so far still hold.
                if (misses == 0)
                    insert(triangle);
                else if (const uint32 cost = estimateCost(candidate, misses, best); cost < best)
                {
                    best = cost;
                    next = candidate;
                }
            }
        }
        return next;
    }

    /// Its own misses, and those that the other triangles of the newest entries would have without these entries.
    /// Counting stops at `limit`.
    uint32 estimateCost(uint32 candidate, uint32 misses, uint32 limit)
    {
        // The second test also keeps last() within a cache that has fewer entries than the
        // triangle has misses.
        if (misses >= limit || misses > _Cache.getEntries().size())
            return misses;

        const std::span<const uint32> newest = _Cache.getEntries().last(misses);
        uint32 cost = misses;
        _Cache.markOut(newest);
        for (const uint32 vertex : newest)
        {
            for (const uint32 other : getUsers(vertex))
            {
                // Leaves only the inner loop, so markIn below still restores the flags.
                if (cost >= limit)
                    break;
                if (other != candidate && !_Triangles[other].Inserted)
                    cost += _Cache.missCount(_Triangles[other]);
            }
        }
        _Cache.markIn(newest);
        return cost;
    }

    std::vector<CStripTriangle> _Triangles;
    /// Where each vertex's triangles begin in `_Users`.
    std::vector<uint32> _FirstUser;
    std::vector<uint32> _Users;
    CVertexCacheSim _Cache;
    std::vector<uint32> _Output;
};

} // namespace

void CStripifier::optimizeTriangles(const CIndexBuffer &in, CIndexBuffer &out, uint32 cacheSize)
{
    std::vector<uint32> indices = in.getIndexes();
    // Drops up to two indices at the end that form no triangle: 8 become 6.
    indices.resize(indices.size() - indices.size() % 3);
    // An empty list has no highest index and a cache of size 0 has no front entry, so either way
    // the triangles keep their order.
    if (!indices.empty() && cacheSize > 0)
        indices = CTriangleSorter(indices, cacheSize).sort();

    out.setFormat(in.getFormat());
    out.reserve(static_cast<uint32>(indices.size()));
    out.setIndexes(indices);
}

} // namespace KV3D
