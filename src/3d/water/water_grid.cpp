/*
 * Splits the unit cells under a polygon into whole cells, kept as a span of columns per row, and
 * cells cut by the border, kept as clipped outlines with their sizes. cover drives the work: it
 * finds the touched and the whole spans, builds the edge planes, then clips what is touched but
 * not whole. _VertexCount grows alongside, as the length of a plain triangle list for the result.
 */
#include "wyx/3d/water/water_grid.h"

#include "wyx/misc/log/debug.h"

using namespace KVMISC;

namespace KV3D
{

void CWaterGrid::clear()
{
    _Inside.clear();
    _ClippedCellPoints.clear();
    _ClippedCellSizes.clear();
    _VertexCount = 0;
}

void CWaterGrid::cover(const CPolygon2D &polygon)
{
    clear();
    sint32 minYBorder = 0;
    polygon.computeOuterBorders(_Touched, minYBorder);
    polygon.computeInnerBorders(_Inside, _MinYInside);
    if (_Inside.empty())
        _MinYInside = minYBorder;
    kvassert(minYBorder == _MinYInside);
    // Rows without whole cells at the end get the empty span {0, -1}, so one row index serves both
    // arrays.
    _Inside.resize(_Touched.size(), {0, -1});
    if (_Touched.empty())
        return;

    buildEdgePlanes(polygon);
    for (size_t row = 0; row < _Touched.size(); ++row)
    {
        const sint32 y = _MinYInside + static_cast<sint32>(row);
        const auto [firstTouched, lastTouched] = _Touched[row];
        const auto [firstWhole, lastWhole] = _Inside[row];
        if (firstWhole > lastWhole)
        {
            clipCells(firstTouched, lastTouched, y);
            continue;
        }
        // Touched 2 to 7 with whole 4 to 5 clips cells 2, 3, 6 and 7, and adds 2 * 6 = 12
        // vertices.
        clipCells(firstTouched, firstWhole - 1, y);
        _VertexCount += 6 * (lastWhole - firstWhole + 1);
        clipCells(lastWhole + 1, lastTouched, y);
    }
}

/// They face outwards.
void CWaterGrid::buildEdgePlanes(const CPolygon2D &polygon)
{
    // Clipping to the view can leave two vertices so close that rounding decides which way their edge runs.
    constexpr float MinEdgeLength = 1e-3f;

    _EdgePlanes.clear();
    const float outwards = polygon.isCCWOriented() ? 1 : -1;
    CVec2 start = polygon.Vertices.back();
    for (const CVec2 &end : polygon.Vertices)
    {
        // Counterclockwise, a bottom edge (1, 0) gives the normal (0, -1), away from the inside.
        const CVec2 edge = end - start;
        if (edge.norm() >= MinEdgeLength)
            _EdgePlanes.emplace_back().make(CVector(edge.y, -edge.x, 0) * outwards, end.toVector());
        start = end;
    }
}

void CWaterGrid::clipCells(sint32 firstX, sint32 lastX, sint32 y)
{
    // With fewer, what they bound is not closed: the polygon is a speck or a line.
    if (_EdgePlanes.size() < 3)
        return;

    const auto bottom = static_cast<float>(y);
    for (sint32 x = firstX; x <= lastX; ++x)
    {
        const auto left = static_cast<float>(x);
        _Cell.Vertices = {{left, bottom, 0}, {left + 1, bottom, 0}, {left + 1, bottom + 1, 0}, {left, bottom + 1, 0}};
        _Cell.clip(_EdgePlanes);
        const auto size = static_cast<uint32>(_Cell.Vertices.size());
        if (size < 3)
            continue;
        _ClippedCellSizes.push_back(size);
        for (const CVector &vertex : _Cell.Vertices)
            _ClippedCellPoints.emplace_back(vertex);
        // Drawn as a fan: five corners make three triangles, so 9 vertices.
        _VertexCount += 3 * (size - 2);
    }
}

} // namespace KV3D
