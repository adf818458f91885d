/*
 * Turns a height map into a grid of cubic Bezier cells and reads smooth heights from it. Building
 * takes the corner heights from the samples, derives tangents from neighbouring samples and
 * completes the interiors. A lookup finds the cell by its row-major index and evaluates it at the
 * position's fractions.
 */
#include "wyx/3d/landscape/height_field.h"

#include "bernstein.h"
#include "wyx/3d/landscape/height_map.h"
#include "wyx/misc/math/rounding.h"

namespace KV3D
{
namespace
{

// Offsets of the four corners in order around the cell, which `nearCornerOf` and `farCornerOf`
// count on.
constexpr uint32 CornerX[4] = {0, 0, 1, 1};
constexpr uint32 CornerY[4] = {0, 1, 1, 0};

/// The slope at a sample is that between its two neighbours, or toward its only one at the map's border.
float computeTangent(const CHeightMap &map, uint32 cellX, uint32 cellY, uint32 tangent)
{
    const uint32 baseX = cellX + CornerX[nearCornerOf(tangent)];
    const uint32 baseY = cellY + CornerY[nearCornerOf(tangent)];
    const uint32 nextX = cellX + CornerX[farCornerOf(tangent)];
    const uint32 nextY = cellY + CornerY[farCornerOf(tangent)];
    // Before the first sample these wrap, and so count as outside too.
    const uint32 previousX = 2 * baseX - nextX;
    // The sample opposite to the next one. For base 0 and next 1 it wraps to the largest uint32,
    // which fails the size test below.
    const uint32 previousY = 2 * baseY - nextY;

    const float base = map.getZ(baseX, baseY);
    float delta = map.getZ(nextX, nextY) - base;
    if (previousX < map.getWidth() && previousY < map.getHeight())
        delta = (delta - (map.getZ(previousX, previousY) - base)) / 2;
    // With heights 0, 3 and 12 in a row, the slope at the middle is (9 + 3) / 2 = 6, so this
    // tangent is 5. The one on the other side is 1, in line with 3 and 5, so neighbouring cells
    // join without a crease.
    return base + delta / 3;
}

CControlPoints<float> buildCell(const CHeightMap &map, uint32 x, uint32 y)
{
    CControlPoints<float> cell;
    for (uint32 corner = 0; corner < 4; ++corner)
        cell.Vertices[corner] = map.getZ(x + CornerX[corner], y + CornerY[corner]);
    for (uint32 tangent = 0; tangent < 8; ++tangent)
        cell.Tangents[tangent] = computeTangent(map, x, y, tangent);
    completeInteriors(cell);
    return cell;
}

} // namespace

void CHeightField::build(const CHeightMap &map)
{
    // Too small a map has no cell, and the field keeps what it held before.
    if (map.getWidth() <= 1 || map.getHeight() <= 1)
        return;
    _OriginX = map.OriginX;
    _OriginY = map.OriginY;
    _OOSizeX = 1 / map.CellSizeX;
    _OOSizeY = 1 / map.CellSizeY;
    // Cells lie between samples, so there is one fewer along each axis.
    _Width = map.getWidth() - 1;
    _Height = map.getHeight() - 1;

    _Cells.clear();
    // x runs fastest, as the index in `heightAt` expects.
    for (sint32 y = 0; y < _Height; ++y)
        for (sint32 x = 0; x < _Width; ++x)
            _Cells.push_back(buildCell(map, x, y));
}

float CHeightField::heightAt(float x, float y) const
{
    const float gridX = (x - _OriginX) * _OOSizeX;
    const float gridY = (y - _OriginY) * _OOSizeY;
    // Written as a negation so that a coordinate that is not a number also gives 0. The upper
    // border is excluded, because no cell begins there.
    if (!(gridX >= 0 && gridX < _Width && gridY >= 0 && gridY < _Height))
        return 0;
    const sint32 column = KVMISC::floorToInt(gridX);
    const sint32 row = KVMISC::floorToInt(gridY);
    // A grid position of 2.25 is column 2 at fraction 0.25. The row is widened first, so the
    // product does not overflow 32 bits.
    return weightedSum<float>(_Cells[column + size_t(row) * _Width], bernsteinWeights(gridX - column),
                              bernsteinWeights(gridY - row));
}

} // namespace KV3D
