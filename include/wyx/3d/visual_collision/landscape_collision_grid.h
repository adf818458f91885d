#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/vector.h"

#include <array>
#include <span>

namespace KV3D
{

class CPatchQuadBlock;
class CVisualCollisionManager;

/// Cells a side, each two metres wide.
inline constexpr sint32 KV_COLGRID_SIZE = 32;

/// One tile in a cell's list.
struct CVisualTileDescNode
{
    /// In the list of blocks that the grid was built from.
    uint16 PatchQuadBlockId = 0;
    /// See CPatchQuadBlock::buildTileTriangles.
    uint16 QuadId = 0;
    CVisualTileDescNode *Next = nullptr;
};

/// Finds the tiles that may lie under a position. The grid repeats without end, so far tiles may be listed too.
class CLandscapeCollisionGrid
{
public:
    /// The manager lends the nodes, and must outlive the grid.
    explicit CLandscapeCollisionGrid(CVisualCollisionManager &owner) : _Owner(owner) {}
    CLandscapeCollisionGrid(const CLandscapeCollisionGrid &) = delete;
    CLandscapeCollisionGrid &operator=(const CLandscapeCollisionGrid &) = delete;
    ~CLandscapeCollisionGrid() { clear(); }

    void clear();
    /// Adding `delta` must make the x and y of every vertex positive.
    void build(std::span<CPatchQuadBlock *const> blocks, const CVector &delta);
    /// The bounds are included, and in metres with the delta added.
    void addQuadToGrid(uint16 blockId, uint16 quadId, sint32 x0, sint32 x1, sint32 y0, sint32 y1);

    /// The head of a list, the tile added last first; null for an empty cell.
    const CVisualTileDescNode *select(const CVector &position) const;

private:
    void addBlock(uint16 blockId, const CPatchQuadBlock &block);

    CVisualCollisionManager &_Owner;
    std::array<CVisualTileDescNode *, KV_COLGRID_SIZE * KV_COLGRID_SIZE> _Cells{};
    CVector _Delta;
    bool _Cleared = true;
};

} // namespace KV3D
