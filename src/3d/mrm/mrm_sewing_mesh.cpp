/*
 * Plans how a sewing border loses its edges from LOD to LOD. build treats the border as a closed
 * polygon, strips it corner by corner from the finest LOD to the coarsest, and records each
 * removal in order. mustCollapseEdge then looks an edge up in that plan. The plan depends only on
 * the border, the LOD count and the divisor, so meshes that share all three collapse the border
 * alike.
 */
#include "wyx/3d/mrm/mrm_sewing_mesh.h"

#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace KV3D
{

namespace
{

constexpr uint32 MinBorderEdges = 3;

// Goes in a straight line from the minimum at LOD 1 towards the full count. With 20 edges, a
// divisor of 4 and 5 LODs the minimum is 5: LOD 1 wants 5 edges and LOD 4 wants 5.5 + 3 * 15 / 4 =
// 16.75, hence 16. Needs at least two LODs.
size_t getWantedEdges(size_t numEdges, uint32 lod, uint32 numLods, uint32 divisor)
{
    const auto minEdges = double(std::max<size_t>(numEdges / divisor, MinBorderEdges));
    const double wanted = minEdges + 0.5 + (lod - 1) * (double(numEdges) - minEdges) / (numLods - 1);
    return std::max<size_t>(size_t(std::floor(float(wanted))), MinBorderEdges);
}

/// The corner whose removal shows least: on a straight stretch, and close to the next one.
size_t findCheapestCorner(const CMesh::CSewingInterface &border, const std::vector<sint32> &polygon)
{
    const auto positionAt = [&](size_t corner) { return border.Vertices[polygon[corner % polygon.size()]].Pos; };
    size_t best = 0;
    float bestCost = 0;
    for (size_t corner = 0; corner < polygon.size(); ++corner)
    {
        const CVector leaving = positionAt(corner + 1) - positionAt(corner);
        const CVector arriving = positionAt(corner) - positionAt(corner + polygon.size() - 1);
        // The factor is 1 on a straight stretch, 2 at a right angle and 3 where the border turns
        // back.
        const float cost = (2 - leaving.normalized().dot(arriving.normalized())) * leaving.norm();
        if (corner == 0 || cost < bestCost)
        {
            best = corner;
            bestCost = cost;
        }
    }
    return best;
}

} // namespace

void CMRMSewingMesh::build(const CMesh::CSewingInterface &border, uint32 numLods, uint32 divisor)
{
    _Lods.assign(numLods, {});
    std::vector<sint32> polygon(border.Vertices.size());
    std::iota(polygon.begin(), polygon.end(), 0);

    // The polygon carries over, so each LOD lists only what it removes beyond the finer ones. LOD
    // 0 gets no collapses.
    for (uint32 lod = numLods; lod-- > 1;)
    {
        const size_t wanted = getWantedEdges(border.Vertices.size(), lod, numLods, divisor);
        while (polygon.size() > wanted)
        {
            const size_t corner = findCheapestCorner(border, polygon);
            // Recorded before the erase, which shifts the corners. The place in the list is the
            // rank that mustCollapseEdge returns.
            _Lods[lod].push_back({polygon[corner], polygon[(corner + 1) % polygon.size()]});
            polygon.erase(polygon.begin() + std::ptrdiff_t(corner));
        }
    }
}

sint32 CMRMSewingMesh::mustCollapseEdge(uint32 lod, const CMRMEdgeKey &edge, sint32 &vertexToRemove) const
{
    const sint32 count = getNumCollapseEdge(lod);
    for (sint32 rank = 0; rank < count; ++rank)
    {
        const auto [removed, kept] = _Lods[lod][rank];
        // The edge matches in either direction, but the vertex to remove is the one recorded.
        if (std::minmax(removed, kept) == std::minmax(edge.V0, edge.V1))
        {
            vertexToRemove = removed;
            return rank;
        }
    }
    return -1;
}

sint32 CMRMSewingMesh::getNumCollapseEdge(uint32 lod) const
{
    kvassertAs(lod < _Lods.size(), "lod<_Lods.size()");
    return lod < _Lods.size() ? sint32(_Lods[lod].size()) : 0;
}

} // namespace KV3D
