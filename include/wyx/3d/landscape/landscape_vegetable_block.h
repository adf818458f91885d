#pragma once

#include "wyx/3d/container/tess_list.h"
#include "wyx/3d/vegetation/vegetable_types.h"
#include "wyx/misc/math/uv.h"
#include "wyx/misc/math/vector.h"

namespace KV3D
{

class CPatch;
class CVegetableClipBlock;
class CVegetableInstanceGroup;
class CVegetableManager;
class CVegetableSortBlock;

/// The ground of 2 x 2 tiles, on which plants are stood. It is computed only if one is.
class CLandscapeVegetableBlockCreateContext
{
public:
    CLandscapeVegetableBlockCreateContext(const CPatch &patch, uint32 ts, uint32 tt) : _Patch(patch), _Ts(ts), _Tt(tt)
    {
    }

    /// `point` runs from 0 to 1 over the tile.
    CVector eval(uint32 ts, uint32 tt, const CUV &point);

private:
    const CPatch &_Patch;
    uint32 _Ts;
    uint32 _Tt;
    bool _PositionsPending = true;
    CVector _CornerPos[3][3];
};

/// The plants of a tess block, which come and go one distance class at a time as the viewer moves.
class CLandscapeVegetableBlock : public CTessListNode
{
public:
    using TList = CTessList<CLandscapeVegetableBlock>;

    /// Starts bare. `ts` and `tt` are even. The block is in `blockList` for as long as it lives.
    CLandscapeVegetableBlock(const CPatch &patch, uint32 ts, uint32 tt, CVegetableManager &manager,
                             CVegetableClipBlock *clipBlock, TList &blockList);
    CLandscapeVegetableBlock(const CLandscapeVegetableBlock &) = delete;
    ~CLandscapeVegetableBlock();

    /// The manager's buffers must be locked.
    void update(const CVector &viewCenter);

private:
    static constexpr uint32 NumTiles = 4;

    uint32 chooseDistType(float sqrDist) const;
    void createVegetableIGForDistType(uint32 distType, CLandscapeVegetableBlockCreateContext &context);
    void deleteVegetableIGForDistType(uint32 distType);

    const CPatch &_Patch;
    uint32 _Ts;
    uint32 _Tt;
    CVegetableManager &_Manager;
    TList &_BlockList;
    CVector _Center;
    /// The block holds this class and those above it.
    uint32 _CurDistType = KV3D_VEGETABLE_BLOCK_NUMDIST;
    CVegetableSortBlock *_SortBlock[NumTiles] = {};
    /// Null where nothing grows.
    CVegetableInstanceGroup *_VegetableIG[NumTiles][KV3D_VEGETABLE_BLOCK_NUMDIST] = {};
};

} // namespace KV3D
