#include "wyx/3d/scene/transform.h"

#include "wyx/3d/animation/channel_mixer.h"
#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/instance_group/cluster.h"
#include "wyx/3d/scene/scene.h"

#include <algorithm>

namespace KV3D
{

CTransform::~CTransform()
{
    leaveFatherSkeleton();
    resetLighting();
    if (_OwnerScene)
    {
        leaveStaticLightGrids();
        _OwnerScene->getClipTrav().removeVisibleModel(this);
    }
    if (getStateFlag(IsDeleteChannelMixer))
        _ChannelMixer.kill();
    unlinkFromUpdateList();

    setStateFlag(ForceClipRoot, false);
    hrcUnlink();
    clipUnlinkFromAll();
    // The sons go on under the scene's root: with no father, no hierarchy pass would place them or hide them again.
    CTransform *const root = _OwnerScene ? _OwnerScene->getRoot() : nullptr;
    while (!_HrcSons.empty())
    {
        CTransform *son = _HrcSons[0];
        if (root && root != this)
            root->hrcLinkSon(son);
        if (son->_HrcParent != this)
            continue;
        // A son that is about to freeze leaves the hierarchy anyway. One tied to the root is alone when the root goes.
        son->setStateFlag(ForceClipRoot, false);
        son->hrcUnlink();
    }
    // A son seen only through this model, as one standing in a room of a group that goes, is seen in the open air:
    // until it moved, no clip pass would reach it again.
    CTransform *const openAir = _OwnerScene ? _OwnerScene->getRootCluster() : nullptr;
    while (!_ClipSons.empty())
    {
        CTransform *son = _ClipSons[0];
        clipDelChild(son);
        if (openAir && openAir != this && son->clipGetNumParents() == 0)
            openAir->clipAddChild(son);
    }
}

void CTransform::registerToScene()
{
    CScene::registerModel<CTransform>(TransformId, KVMISC::CClassId::Null);
}

void CTransform::initModel()
{
    _LoadBalancingGroup = _OwnerScene->getLoadBalancingTrav().getDefaultGroup();
}

void CTransform::setLoadBalancingGroup(const std::string &name)
{
    _LoadBalancingGroup = _OwnerScene->getLoadBalancingTrav().getOrCreateGroup(name);
}

void CTransform::setVisibility(TVisibility visibility)
{
    if (_Visibility == visibility)
        return;
    _Visibility = visibility;
    _TransformDirty = true;
    notifyFatherSkeleton();
    // A frozen model, as every model of an instance group is, has left the update list and the hierarchy, which would
    // take the change only once it is unfrozen. It inherits from the father that it will return to.
    if (_FreezeHRCState == TFreezeState::Frozen)
    {
        _LocalVis = visibility;
        const CTransform *father = _HrcParentUnfreeze;
        setFrozenWorldVis(visibility == Herit ? !father || father->_WorldVis : visibility == Show);
    }
}

void CTransform::setFrozenWorldVis(bool visible)
{
    if (_WorldVis == visible)
        return;
    _WorldVis = visible;
    // The frozen models below, which inherit from this one as they would in the hierarchy, have left it and name their
    // father only for the unfreezing. Changing a frozen model's visibility is rare enough to search the scene for them.
    if (!_OwnerScene)
        return;
    for (const auto &model : _OwnerScene->_Models)
        if (model->_FreezeHRCState == TFreezeState::Frozen && model->_LocalVis == Herit &&
            model->_HrcParentUnfreeze == this)
            model->setFrozenWorldVis(visible);
}

void CTransform::changeSkinFlag(TStateFlag flag, bool on)
{
    if (getStateFlag(flag) == on)
        return;
    setStateFlag(flag, on);
    notifyFatherSkeleton();
}

ITrack *CTransform::getDefaultTrack(uint32 valueId)
{
    static CTrackDefaultVector null;
    static CTrackDefaultQuat identity;
    static CTrackDefaultVector unit(CVector(1, 1, 1));

    switch (valueId)
    {
    case PosValue:
    case RotEulerValue:
    case PivotValue:
        return &null;
    case RotQuatValue:
        return &identity;
    case ScaleValue:
        return &unit;
    default:
        kvstop();
        return nullptr;
    }
}

void CTransform::registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix)
{
    if (getStateFlag(IsDeleteChannelMixer) && _ChannelMixer != chanMixer)
    {
        _ChannelMixer.kill();
        setStateFlag(IsDeleteChannelMixer, false);
    }
    _ChannelMixer = chanMixer;
    updateAnimDetailable();

    if (!chanMixer)
        return;
    for (uint32 valueId = PosValue; valueId <= PivotValue; ++valueId)
        addValue(chanMixer, valueId, OwnerBit, prefix, false);
}

void CTransform::setIsForceAnimDetail(bool on)
{
    setStateFlag(IsForceAnimDetail, on);
    updateAnimDetailable();
}

void CTransform::updateAnimDetailable()
{
    setStateFlag(IsAnimDetailable, _ChannelMixer || getStateFlag(IsForceAnimDetail));
    notifyFatherSkeleton();
}

void CTransform::traverseAnimDetail()
{
    updateWorldFromSkeleton();
    evalDetailChannels();
}

void CTransform::evalDetailChannels()
{
    if (_ChannelMixer)
        _ChannelMixer->eval(true, _OwnerScene->getAnimDetailTrav().CurrentDate);
}

void CTransform::enableCastShadowMap(bool on)
{
    const bool casting = on && canCastShadowMap();
    if (casting == getStateFlag(IsCastingShadowMap))
        return;

    setStateFlag(IsCastingShadowMap, casting);
    if (casting)
    {
        createShadowMap();
        kvassert(getShadowMap());
    }
    else
    {
        setStateFlag(IsGeneratingShadowMap, false);
        deleteShadowMap();
    }
}

void CTransform::enableReceiveShadowMap(bool on)
{
    setStateFlag(IsReceivingShadowMap, on && getStateFlag(CanReceiveShadowMap));
}

void CTransform::setGeneratingShadowMap(bool on)
{
    setStateFlag(IsGeneratingShadowMap, on && getStateFlag(IsCastingShadowMap));
}

void CTransform::setShadowMapDirectionZThreshold(float z)
{
    _ShadowMapDirectionZThreshold = std::clamp(z, -1.f, 1.f);
}

// What a model answers that has no geometry.

bool CTransform::fastIntersect(const CVector &, const CVector &, float &, float &, bool)
{
    return false;
}

sint32 CTransform::renderSkinGroupGeom(float, uint32, uint8 *)
{
    return 0;
}

void CTransform::renderSkinGroupPrimitives(uint32, std::vector<CSkinSpecularPass> &, uint32) {}

void CTransform::renderShadowSkinPrimitives(CMaterial &, IDriver *, uint32) {}

bool CTransform::intersectSkin(const CMatrix &, float &, float &, bool)
{
    return false;
}

} // namespace KV3D
