#include "wyx/3d/scene/root_model.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/skeleton/skeleton_model.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace KV3D
{

void CTransform::hrcLinkSon(CTransform *son)
{
    if (!son || son->_FreezeHRCState != TFreezeState::NotFrozen || son->_HrcParent == this)
        return;
    // A bound skin is placed and drawn by its skeleton: in the hierarchy it would be drawn a second time, by itself.
    kvassertAs(!son->isSkinned(), "son is not a bound skin");
    if (son->isSkinned())
        return;
    // Hung below itself, the model would leave the scene's hierarchy, and placing it at once would never end.
    const bool closesLoop = hrcIsBelow(son);
    kvassertAs(!closesLoop, "son is not this model nor above it");
    if (closesLoop)
        return;

    son->hrcUnlink();
    _HrcSons.insert(son, &son->_HrcNode);
    son->_HrcParent = this;
    son->_WorldDate = -1;
}

void CTransform::hrcUnlink()
{
    if (!_HrcParent)
        return;

    kvassert(!getStateFlag(ForceClipRoot));
    _HrcNode.unlink();
    _HrcParent = nullptr;
    _WorldDate = -1;
    // No hierarchy pass will reach the model to notice that its skeleton is gone.
    if (!_FatherSkeletonModel)
        setAncestorSkeleton(nullptr);
}

bool CTransform::hrcIsBelow(const CTransform *model) const
{
    // Up both ways: a model stuck to a bone follows its skeleton even when it was hung below another father since, and
    // a bound skin has only its skeleton. Each model is seen once, which ends the search in a loop that the user made
    // of fathers above this model.
    std::vector<const CTransform *> seen{this};
    for (size_t next = 0; next < seen.size(); ++next)
    {
        const CTransform *above = seen[next];
        if (above == model)
            return true;
        const CTransform *const fathers[] = {above->_HrcParent, above->_FatherSkeletonModel};
        for (const CTransform *father : fathers)
            if (father && std::ranges::find(seen, father) == seen.end())
                seen.push_back(father);
    }
    return false;
}

// A bound skin is out of the hierarchy, and its skeleton places it.
CTransform *CTransform::getFrameParent() const
{
    return _HrcParent ? _HrcParent : static_cast<CTransform *>(_FatherSkeletonModel);
}

CTransform *CTransform::hrcGetChild(uint32 index) const
{
    kvassert(index < _HrcSons.size());
    return index < _HrcSons.size() ? _HrcSons[index] : nullptr;
}

void CTransform::linkToUpdateList()
{
    if (!_OwnerScene || _PrevModelToUpdate || _OwnerScene->_UpdateListHead == this)
        return;

    _NextModelToUpdate = std::exchange(_OwnerScene->_UpdateListHead, this);
    if (_NextModelToUpdate)
        _NextModelToUpdate->_PrevModelToUpdate = this;
}

void CTransform::unlinkFromUpdateList()
{
    if (!_OwnerScene || (!_PrevModelToUpdate && _OwnerScene->_UpdateListHead != this))
        return;

    (_PrevModelToUpdate ? _PrevModelToUpdate->_NextModelToUpdate : _OwnerScene->_UpdateListHead) = _NextModelToUpdate;
    if (_NextModelToUpdate)
        _NextModelToUpdate->_PrevModelToUpdate = _PrevModelToUpdate;
    _PrevModelToUpdate = _NextModelToUpdate = nullptr;
}

void CTransform::freezeHRC()
{
    // A bound skin is out of the hierarchy already, and its skeleton moves it: when it thawed, it would come back into
    // the hierarchy and be drawn a second time, by itself.
    if (_FreezeHRCState != TFreezeState::NotFrozen || isSkinned())
        return;

    _FreezeHRCState = TFreezeState::Asked;
    setStateFlag(QuadGridClipEnabled, true);
    // Counting as moved is what gets the model into the quad grid.
    if (!_PlacedStatic)
        _TransformDirty = true;
}

void CTransform::advanceFreeze()
{
    if (_FreezeHRCState == TFreezeState::Asked)
    {
        _FreezeHRCState = TFreezeState::Ready;
    }
    else if (_FreezeHRCState == TFreezeState::Ready)
    {
        _HrcParentUnfreeze = _HrcParent;
        hrcUnlink();
        unlinkFromUpdateList();
        leaveStaticLightGrids();
        if (getStateFlag(IsFinalLightable))
            _LightedModelIt = _OwnerScene->getLightTrav().LightingManager.insertStaticLightedModel(this);
        _FreezeHRCState = TFreezeState::Frozen;
    }
}

void CTransform::unfreezeHRC()
{
    const TFreezeState state = std::exchange(_FreezeHRCState, TFreezeState::NotFrozen);
    if (state == TFreezeState::NotFrozen)
        return;

    if (state == TFreezeState::Frozen)
    {
        kvassertAs(!_HrcParent, "_HrcParent == NULL");
        // A skin that is being bound stays out of the hierarchy and the update list: its skeleton does their work.
        if (!isSkinned())
        {
            CTransform *father = _HrcParentUnfreeze;
            // The former father may have been hung below this model meanwhile, and the two would be lost in a loop.
            if (!father || father->hrcIsBelow(this))
                father = _OwnerScene->getRoot();
            father->hrcLinkSon(this);
            linkToUpdateList();
        }
        leaveStaticLightGrids();
    }
    unlinkFromQuadCluster();
    setStateFlag(QuadGridClipEnabled, false);
    // Out of the quad grid, the model needs a clip father again.
    _WorldDate = -1;
}

void CTransform::updateStaticPlacement()
{
    update();
    _PlacedStatic = true;
}

void CTransform::update()
{
    const bool matrixChanged = hasMatrixChangedSince(_LastLocalMatrixDate);
    advanceFreeze();
    if (!matrixChanged && !_TransformDirty)
        return;

    _LocalMatrix = getMatrix();
    _LastLocalMatrixDate = getMatrixDate();
    _LocalVis = _Visibility;
    _LocalDate = _OwnerScene->getHrcTrav().CurrentDate;
    _PlacedStatic = false;
    _TransformDirty = false;
}

void CTransform::inheritFromParent()
{
    _WorldVis = _LocalVis != Hide;
    if (!_HrcParent)
    {
        setAncestorSkeleton(nullptr);
        return;
    }

    if (!_HrcParent->_PlacedStatic && !_HrcParent->_SonsPlacedStatic)
        _PlacedStatic = false;
    CSkeletonModel *fathers = _HrcParent->_AncestorSkeletonModel;
    setAncestorSkeleton(fathers ? fathers : _FatherSkeletonModel);
    if (_LocalVis == Herit)
        _WorldVis = _HrcParent->_WorldVis;
}

void CTransform::updateWorldMatrix()
{
    const bool outdated = _LocalDate > _WorldDate || (_HrcParent && _HrcParent->_WorldDate > _WorldDate);
    if (!outdated)
        return;

    CHrcTrav &hrcTrav = _OwnerScene->getHrcTrav();
    _WorldMatrix = _HrcParent ? _HrcParent->_WorldMatrix * _LocalMatrix : _LocalMatrix;
    _WorldDate = hrcTrav.CurrentDate;
    if (!_PlacedStatic && getStateFlag(IsTransformShape) && !getStateFlag(ForceClipRoot))
        hrcTrav.addMovingObject(static_cast<CTransformShape *>(this));
}

void CTransform::updateSkeletonClipLink()
{
    const bool underSkeleton = _AncestorSkeletonModel != nullptr;
    if (_InSkeletonClipRoot == underSkeleton)
        return;

    CTransform *skeletonRoot = _OwnerScene->getSkeletonClipRoot();
    if (underSkeleton || (clipGetNumParents() == 1 && clipHasParent(skeletonRoot)))
    {
        clipUnlinkFromAll();
        (underSkeleton ? skeletonRoot : _OwnerScene->getRoot())->clipAddChild(this);
    }
    _InSkeletonClipRoot = underSkeleton;
}

void CTransform::traverseHrc()
{
    inheritFromParent();
    // Under a skeleton both wait for the bones, which are only computed if it is seen.
    if (!_AncestorSkeletonModel)
    {
        updateWorldMatrix();
        if (!_LightContribution.Frozen && getStateFlag(IsFinalLightable))
            resetLighting();
    }
    updateSkeletonClipLink();
    _HrcSons.forEach([](CTransform &son) { son.traverseHrc(); });
}

} // namespace KV3D
