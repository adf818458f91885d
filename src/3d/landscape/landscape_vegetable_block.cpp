/*
 * Keeps the plants on a square of two by two tiles in step with the viewer's distance. `update`
 * turns the distance into a class and creates or deletes instance groups, so that the block has
 * been through generation for its current class and the farther ones. The patch fills each group,
 * with a create context at hand that interpolates positions on the ground. Groups live in the sort
 * block of their tile, so they are created after it and deleted before it.
 */
#include "wyx/3d/landscape/landscape_vegetable_block.h"

#include "wyx/3d/landscape/patch.h"
#include "wyx/3d/vegetation/vegetable_manager.h"

#include <utility>

namespace KV3D
{
namespace
{

/// Tiles are about two metres wide.
constexpr float TileRadius = 1;

/// Where a class begins.
float sqrDistOf(uint32 distType)
{
    const float distance = distType * VegetableDistanceStep;
    return distance * distance;
}

} // namespace

CVector CLandscapeVegetableBlockCreateContext::eval(uint32 ts, uint32 tt, const CUV &point)
{
    // The nine corners wait for the first call, so a context that is never asked costs no surface
    // evaluation. `update` shares one context between the classes it adds.
    if (std::exchange(_PositionsPending, false))
        for (uint32 row = 0; row < 3; ++row)
            for (uint32 column = 0; column < 3; ++column)
            {
                const CUV corner = _Patch.fromTileSpace({float(_Ts + column), float(_Tt + row)});
                _CornerPos[row][column] = _Patch.computePosition(corner.u, corner.v);
            }

    // The difference is unsigned: a tile before `_Ts` wraps to a huge value and fails as well.
    kvassertAs(ts - _Ts < 2, "ts==_Ts || ts==_Ts+1");
    kvassertAs(tt - _Tt < 2, "tt==_Tt || tt==_Tt+1");
    // Parity stands for the offset from `_Ts` and `_Tt`, which holds when both are even.
    const CVector *upper = &_CornerPos[tt % 2][ts % 2];
    const CVector *lower = &_CornerPos[tt % 2 + 1][ts % 2];
    return (upper[0] * (1 - point.u) + upper[1] * point.u) * (1 - point.v) +
           (lower[0] * (1 - point.u) + lower[1] * point.u) * point.v;
}

CLandscapeVegetableBlock::CLandscapeVegetableBlock(const CPatch &patch, uint32 ts, uint32 tt,
                                                   CVegetableManager &manager, CVegetableClipBlock *clipBlock,
                                                   TList &blockList)
    : _Patch(patch), _Ts(ts), _Tt(tt), _Manager(manager), _BlockList(blockList),
      _Center(patch.evalAtTilePoint(ts + 1, tt + 1))
{
    for (uint32 tile = 0; tile < NumTiles; ++tile)
    {
        const CVector center = patch.evalAtTilePoint(ts + tile % 2 + 0.5f, tt + tile / 2 + 0.5f);
        _SortBlock[tile] = manager.createSortBlock(clipBlock, center, TileRadius);
    }
    _BlockList.append(this);
}

CLandscapeVegetableBlock::~CLandscapeVegetableBlock()
{
    for (uint32 distType = 0; distType < KV3D_VEGETABLE_BLOCK_NUMDIST; ++distType)
        deleteVegetableIGForDistType(distType);
    for (CVegetableSortBlock *sortBlock : _SortBlock)
        _Manager.deleteSortBlock(sortBlock);
    _BlockList.remove(this);
}

uint32 CLandscapeVegetableBlock::chooseDistType(float sqrDist) const
{
    // The search starts at the current class, and a distance exactly on a border keeps it. At 2.5
    // steps, class 0 climbs to 2 because 4 < 6.25 < 9, and class 4 comes down to 2. Class 0 begins
    // at distance 0, which ends the first loop.
    uint32 distType = _CurDistType;
    while (sqrDistOf(distType) > sqrDist)
        --distType;
    while (distType < KV3D_VEGETABLE_BLOCK_NUMDIST && sqrDistOf(distType + 1) < sqrDist)
        ++distType;
    return distType;
}

void CLandscapeVegetableBlock::update(const CVector &viewCenter)
{
    const uint32 newDistType = chooseDistType((viewCenter - _Center).squaredNorm());
    if (newDistType == _CurDistType)
        return;

    CLandscapeVegetableBlockCreateContext context(_Patch, _Ts, _Tt);
    // Coming closer adds the classes from the new one up to the old one; going from 3 to 1 creates
    // 1 and 2.
    for (uint32 distType = newDistType; distType < _CurDistType; ++distType)
        createVegetableIGForDistType(distType, context);
    for (uint32 distType = _CurDistType; distType < newDistType; ++distType)
        deleteVegetableIGForDistType(distType);
    for (CVegetableSortBlock *sortBlock : _SortBlock)
        sortBlock->updateSortBlock();
    _CurDistType = newDistType;
}

void CLandscapeVegetableBlock::createVegetableIGForDistType(uint32 distType,
                                                            CLandscapeVegetableBlockCreateContext &context)
{
    for (uint32 tile = 0; tile < NumTiles; ++tile)
    {
        CVegetableInstanceGroup *const ig = _Manager.createIg(_SortBlock[tile]);
        _Patch.generateTileVegetable(ig, distType, _Ts + tile % 2, _Tt + tile / 2, context);
        // An empty group is not kept, so its slot stays null.
        if (ig->isEmpty())
            _Manager.deleteIg(ig);
        else
            _VegetableIG[tile][distType] = ig;
    }
}

void CLandscapeVegetableBlock::deleteVegetableIGForDistType(uint32 distType)
{
    // Slots are nulled as they are handed over, and tiles without plants pass null to `deleteIg`.
    for (auto &groups : _VegetableIG)
        _Manager.deleteIg(std::exchange(groups[distType], nullptr));
}

} // namespace KV3D
