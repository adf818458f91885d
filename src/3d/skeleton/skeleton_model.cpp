#include "wyx/3d/skeleton/skeleton_model.h"

#include "wyx/3d/scene/scene.h"
#include "wyx/3d/shadow/shadow_map.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>

namespace KV3D
{

CSkeletonModel::CSkeletonModel()
{
    resize(SkeletonValueCount);
    setIsSkeleton(true);
    setTransparency(false);
    setOpacity(true);
    setIsForceAnimDetail(true);
    setIsLoadbalancable(true);
    setIsLightable(true);
    setIsRenderable(true);
    setStateFlag(CanCastShadowMap, true);
    _RenderFilterType = FilterSkeleton;
    gatherLevelDetail({});
}

CSkeletonModel::~CSkeletonModel()
{
    if (_OwnerScene)
    {
        _SpawnScript.release(*_OwnerScene);
        _OwnerScene->removeSkeletonModel(_SceneListPos);
    }
    while (!_BoundSkins.empty())
        detachSkeletonSon(_BoundSkins.front());
    while (!_StuckObjects.empty())
        detachSkeletonSon(_StuckObjects.front());
    deleteShadowMap();
}

void CSkeletonModel::registerToScene()
{
    CScene::registerModel<CSkeletonModel>(SkeletonModelId, TransformShapeId);
}

void CSkeletonModel::initModel()
{
    _SceneListPos = _OwnerScene->addSkeletonModel(this);
    CTransformShape::initModel();
}

void CSkeletonModel::createBones(std::span<CBoneDesc> descriptions)
{
    Bones.reserve(descriptions.size());
    for (CBoneDesc &description : descriptions)
        Bones.emplace_back(description).attachToFather(this, SkeletonOwnerBit);
    _BoneUsage.assign(Bones.size(), {});
    _BonesToEvaluate.reserve(Bones.size());
}

IAnimatedValue *CSkeletonModel::getValue(uint32 valueId)
{
    return valueId == SpawnScriptValue ? &_SpawnScriptValue : CTransformShape::getValue(valueId);
}

const char *CSkeletonModel::getValueName(uint32 valueId) const
{
    return valueId == SpawnScriptValue ? "spawn_script" : CTransformShape::getValueName(valueId);
}

ITrack *CSkeletonModel::getDefaultTrack(uint32 valueId)
{
    return valueId == SpawnScriptValue ? &_DefaultSpawnScript : CTransformShape::getDefaultTrack(valueId);
}

void CSkeletonModel::registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix)
{
    _SpawnScriptChannelId = addValue(chanMixer, SpawnScriptValue, SkeletonOwnerBit, prefix, true);
    CTransformShape::registerToChannelMixer(chanMixer, prefix);
    for (CBone &bone : Bones)
        bone.registerToChannelMixer(chanMixer, prefix + bone.getBoneName() + '.');
}

bool CSkeletonModel::bindSkin(CTransform *mi)
{
    kvassert(mi);
    if (!mi || !mi->isSkinnable())
        return false;
    // Taken out of the hierarchy, a skin above the skeleton would take the skeleton with it, and the skeleton would
    // place the skin from a frame that it takes from the skin.
    const bool closesLoop = hrcIsBelow(mi);
    kvassertAs(!closesLoop, "mi is not above this skeleton");
    if (closesLoop)
        return false;
    if (mi->_FatherSkeletonModel)
        mi->_FatherSkeletonModel->detachSkeletonSon(mi);

    _BoundSkins.push_back(mi);
    mi->_FatherSkeletonModel = this;
    try
    {
        mi->setApplySkin(true);
    }
    catch (const KVMISC::Exception &error)
    {
        // The skin cannot follow these bones. It stays where the old skeleton left it, drawn by itself.
        kvwarning("The skin is not bound: %s", error.what());
        mi->setApplySkin(false);
        mi->_FatherSkeletonModel = nullptr;
        _BoundSkins.pop_back();
        return false;
    }

    mi->unfreezeHRC();
    mi->unlinkFromUpdateList();
    mi->hrcUnlink();
    mi->clipUnlinkFromAll();
    mi->_InSkeletonClipRoot = false;

    _CLodAlphaDirty = true;
    _RenderListsDirty = true;
    return true;
}

void CSkeletonModel::stickObjectEx(CTransform *mi, uint32 boneId, bool forceCLod)
{
    kvassert(mi);
    if (!mi || !checkBoneId(boneId))
        return;
    // A frozen model would stay where it is, out of the hierarchy that the loop test below walks.
    mi->unfreezeHRC();
    // Stuck below itself, the skeleton would be its own ancestor, and be neither animated nor seen again.
    const bool closesLoop = hrcIsBelow(mi);
    kvassertAs(!closesLoop, "mi is not this skeleton nor above it");
    if (closesLoop)
        return;
    if (mi->_FatherSkeletonModel)
        mi->_FatherSkeletonModel->detachSkeletonSon(mi);

    // A rider does not vanish with its mount's bones.
    forceCLod |= mi->getStateFlag(IsSkeleton);

    _StuckObjects.push_back(mi);
    incForcedBoneAndParents(boneId, forceCLod);
    mi->_FatherSkeletonModel = this;
    mi->_FatherBoneId = boneId;
    mi->_VisibleWithCoarseSkeleton = forceCLod;
    hrcLinkSon(mi);
    _CLodAlphaDirty = true;
}

void CSkeletonModel::detachSkeletonSon(CTransform *tr)
{
    kvassert(tr);
    if (!tr || tr->_FatherSkeletonModel != this)
        return;
    for (auto *list : {&_BoundSkins, &_StuckObjects, &_OpaqueSkinList, &_TransparentSkinList, &_AnimDetailSkinList})
        std::erase(*list, tr);

    const bool wasSkin = tr->isSkinned();
    if (wasSkin)
        tr->setApplySkin(false);
    else
        decForcedBoneAndParents(tr->_FatherBoneId, tr->_VisibleWithCoarseSkeleton);
    tr->_FatherSkeletonModel = nullptr;
    tr->_VisibleWithCoarseSkeleton = false;
    // The world spawn frame was this skeleton's: stuck anywhere again, the model follows its new bone.
    tr->setStateFlag(StickedWorldFrame, false);
    _CLodAlphaDirty = true;
    _RenderListsDirty |= wasSkin;

    // A scene that is being released may have lost its root already.
    if (CTransform *root = _OwnerScene ? _OwnerScene->getRoot() : nullptr)
    {
        root->hrcLinkSon(tr);
        if (wasSkin)
        {
            root->clipAddChild(tr);
            tr->linkToUpdateList();
        }
    }
    // What hangs below the model must not name this skeleton once it is gone.
    tr->refreshAncestorSkeleton();
}

void CSkeletonModel::remapSkinBones(const std::vector<std::string> &boneNames, std::vector<sint32> &boneIds,
                                    std::vector<uint32> &remap) const
{
    boneIds.clear();
    remap.clear();
    for (const std::string &name : boneNames)
    {
        const sint32 boneId = getBoneIdByName(name);
        if (boneId < 0)
            kvwarning("Bone %s not found in the skeleton.", name.c_str());
        boneIds.push_back(boneId);
        remap.push_back(std::max(boneId, 0));
    }
}

void CSkeletonModel::getLightingCenterInWorld(CVector &center, float &radius) const
{
    center = isBoneComputed(0) ? Bones[0].getWorldMatrix().getPos() : getWorldPos();
    radius = 0;
}

CMatrix CSkeletonModel::getWorldSpawnMatrix() const
{
    const CVector direction = _SpawnWorldDir == CVector::Null ? CVector::J : _SpawnWorldDir;
    CMatrix frame;
    frame.setRot(CVector::I, direction, CVector::K);
    // Straight up or down, no axis can stay level: the x axis is kept instead.
    if (!frame.normalize(CMatrix::YZX))
        frame.normalize(CMatrix::YXZ);
    frame.setPos(_SpawnWorldPos);
    return frame;
}

} // namespace KV3D
