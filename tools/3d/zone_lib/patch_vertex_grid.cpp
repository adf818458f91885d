#include "patch_vertex_grid.h"

#include "wyx/misc/math/uv.h"

#include <algorithm>

namespace KV3D
{

CVector evalEdgePoint(const CBezierControlNet &patch, uint32 edge, float fraction)
{
    static const CUV corners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const CUV point = corners[edge] * (1 - fraction) + corners[(edge + 1) % 4] * fraction;
    return patch.eval(point.u, point.v);
}

CPatchVertexGrid::CPatchVertexGrid(const KVMISC::CAxisBox &zoneBox, float weldThreshold)
    : _Reach(std::max(weldThreshold, 0.f))
{
    constexpr uint32 NumCells = 128;
    // A vertex is filed in every cell that its reach meets, and a search walks them all: with cells much smaller than
    // the reach, each vertex would be filed in up to all 16384 of them.
    constexpr float MostCellsAcrossReach = 8;
    const float zoneSize = std::max({zoneBox.getSize().x, zoneBox.getSize().y, 1.f});
    _Grid.create(NumCells, std::max((2 * _Reach + zoneSize) / NumCells, 2 * _Reach / MostCellsAcrossReach));
}

void CPatchVertexGrid::insert(const CPatchVertexInfo &vertex)
{
    const CVector reach(_Reach, _Reach, _Reach);
    _Grid.insert(vertex.Pos - reach, vertex.Pos + reach, vertex);
}

CPatchVertexGrid::TSelection CPatchVertexGrid::selectNearVertices(const CVector &point, float radius,
                                                                  std::optional<uint32> patchLeftOut)
{
    const CVector reach(radius, radius, radius);
    _Grid.select(point - reach, point + reach);

    TSelection selection;
    for (CPatchVertexInfo &vertex : _Grid)
    {
        const bool leftOut = vertex.Zone == 0 && vertex.Patch == patchLeftOut;
        if (!leftOut && (vertex.Pos - point).norm() < radius)
            selection.push_back(&vertex);
    }
    return selection;
}

} // namespace KV3D
