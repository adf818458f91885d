#include "wyx/3d/scene/transform.h"
#include "wyx/3d/skeleton/skeleton_model.h"

namespace KV3D
{

void CTransform::notifyFatherSkeleton()
{
    if (!isSkinned())
        return;
    kvassert(_FatherSkeletonModel);
    if (_FatherSkeletonModel)
        _FatherSkeletonModel->dirtSkinRenderLists();
}

void CTransform::leaveFatherSkeleton()
{
    if (!_FatherSkeletonModel)
        return;
    // Unbinding a skin takes the derived class, which is already gone.
    if (isSkinned())
        kvstop();
    else
        _FatherSkeletonModel->detachSkeletonSon(this);
}

// The hierarchy pass would find the same, but it may not come before a skeleton that let go of the model is deleted:
// it is skipped on demand, and it never reaches a frozen model.
void CTransform::refreshAncestorSkeleton()
{
    CSkeletonModel *fathers = _HrcParent ? _HrcParent->_AncestorSkeletonModel.get() : nullptr;
    setAncestorSkeleton(fathers ? fathers : _HrcParent ? _FatherSkeletonModel : nullptr);
    _HrcSons.forEach([](CTransform &son) { son.refreshAncestorSkeleton(); });
}

void CTransform::setAncestorSkeleton(CSkeletonModel *skeleton)
{
    // Most models keep theirs from frame to frame.
    if (_AncestorSkeletonModel.get() != skeleton)
        _AncestorSkeletonModel = skeleton;
}

bool CTransform::isShownBySkeleton() const
{
    const bool fatherIsCoarse = _FatherSkeletonModel && _FatherSkeletonModel->isDisplayedAsLodCharacter();
    return _AncestorSkeletonModel->isClipVisible() && (!fatherIsCoarse || _VisibleWithCoarseSkeleton);
}

void CTransform::updateWorldFromSkeleton()
{
    if (isSkinned() || !_AncestorSkeletonModel)
        return;

    if (!_FatherSkeletonModel)
        _WorldMatrix = _HrcParent ? _HrcParent->_WorldMatrix * _LocalMatrix : _LocalMatrix;
    else if (getStateFlag(StickedWorldFrame))
        _WorldMatrix = _FatherSkeletonModel->getWorldSpawnMatrix() * _LocalMatrix;
    else if (_FatherBoneId < _FatherSkeletonModel->Bones.size())
        _WorldMatrix = _FatherSkeletonModel->Bones[_FatherBoneId].getWorldMatrix() * _LocalMatrix;
}

void CTransform::forceCompute()
{
    if (_FatherSkeletonModel)
        _FatherSkeletonModel->forceComputeBone(_FatherBoneId);
    else if (_HrcParent)
        _HrcParent->forceCompute();
    update();
    updateWorldFromSkeleton();
}

} // namespace KV3D
