/*
 * Files landscape quads under the cells of a wrapping two-dimensional grid, so that one lookup
 * finds the candidates for a position. build empties the grid, keeps the offset _Delta and links a
 * node for each quad into every cell its bounds touch; select applies the same offset and returns
 * a cell's list. Nodes come from _Owner and go back to it in clear.
 */
#include "wyx/3d/visual_collision/landscape_collision_grid.h"

#include "wyx/3d/landscape/patch_triangle.h"
#include "wyx/3d/visual_collision/visual_collision_manager.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <bit>
#include <utility>

using KVMISC::floorToInt;

namespace KV3D
{

namespace
{

static_assert(std::has_single_bit(uint32{KV_COLGRID_SIZE}));

size_t getCellIndex(sint32 x, sint32 y)
{
    // The mask wraps coordinates, negative ones too: -1 lands in the last column. Places a whole
    // grid apart share a cell, so a list may hold quads far from the position asked for.
    constexpr sint32 Mask = KV_COLGRID_SIZE - 1;
    return (x & Mask) + (y & Mask) * KV_COLGRID_SIZE;
}

/// The cells under a span of metres, the end excluded, and none of them twice.
std::pair<sint32, sint32> getCellSpan(sint32 first, sint32 last)
{
    // Cells are 2 metres wide: metres 3 to 6 give cells 1 to 3, returned as {1, 4}.
    const sint32 begin = first >> 1;
    return {begin, std::min((last >> 1) + 1, begin + KV_COLGRID_SIZE)};
}

} // namespace

void CLandscapeCollisionGrid::clear()
{
    if (std::exchange(_Cleared, true))
        return;
    // The head moves on to Next before the node is handed back, so a returned node is not read
    // again.
    for (CVisualTileDescNode *&head : _Cells)
        while (head)
            _Owner.deleteVisualTileDescNode(std::exchange(head, head->Next));
}

void CLandscapeCollisionGrid::build(std::span<CPatchQuadBlock *const> blocks, const CVector &delta)
{
    clear();
    _Delta = delta;
    for (size_t index = 0; index < blocks.size(); ++index)
        addBlock(static_cast<uint16>(index), *blocks[index]);
}

void CLandscapeCollisionGrid::addBlock(uint16 blockId, const CPatchQuadBlock &block)
{
    constexpr uint32 Row = CPatchQuadBlock::RowLength;
    const uint32 columns = block.PatchBlockId.S1 - block.PatchBlockId.S0;
    const uint32 rows = block.PatchBlockId.T1 - block.PatchBlockId.T0;

    for (uint32 t = 0; t < rows; ++t)
    {
        for (uint32 s = 0; s < columns; ++s)
        {
            const CVector *corner = &block.QuadVertices[t * Row + s];
            const auto [minX, maxX] = std::minmax({corner[0].x, corner[1].x, corner[Row].x, corner[Row + 1].x});
            const auto [minY, maxY] = std::minmax({corner[0].y, corner[1].y, corner[Row].y, corner[Row + 1].y});
            // The quad id has its own row stride, KV_PATCH_BLOCK_MAX_QUAD, unlike the vertices,
            // which use RowLength.
            addQuadToGrid(blockId, static_cast<uint16>(s + t * KV_PATCH_BLOCK_MAX_QUAD), floorToInt(_Delta.x + minX),
                          floorToInt(_Delta.x + maxX), floorToInt(_Delta.y + minY), floorToInt(_Delta.y + maxY));
        }
    }
}

void CLandscapeCollisionGrid::addQuadToGrid(uint16 blockId, uint16 quadId, sint32 x0, sint32 x1, sint32 y0, sint32 y1)
{
    // _Delta must shift all quads to coordinates of zero or more.
    kvassertAs(x0 >= 0 && x1 >= x0, "x0>=0 && x1>=x0");
    kvassertAs(y0 >= 0 && y1 >= y0, "y0>=0 && y1>=y0");
    _Cleared = false;

    const auto [beginX, endX] = getCellSpan(x0, x1);
    const auto [beginY, endY] = getCellSpan(y0, y1);
    for (sint32 y = beginY; y < endY; ++y)
    {
        for (sint32 x = beginX; x < endX; ++x)
        {
            CVisualTileDescNode *&head = _Cells[getCellIndex(x, y)];
            CVisualTileDescNode *node = _Owner.newVisualTileDescNode();
            *node = {blockId, quadId, head};
            head = node;
        }
    }
}

const CVisualTileDescNode *CLandscapeCollisionGrid::select(const CVector &position) const
{
    // Halving before the floor matches the shift in getCellSpan: 5.7 metres gives 2.85, so cell 2,
    // just as 5 >> 1 does.
    const CVector cell = (position + _Delta) * 0.5f;
    return _Cells[getCellIndex(floorToInt(cell.x), floorToInt(cell.y))];
}

} // namespace KV3D
