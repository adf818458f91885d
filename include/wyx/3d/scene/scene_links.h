#pragma once

#include "wyx/3d/container/fast_ptr_list.h"
#include "wyx/3d/light/lighting_manager.h"
#include "wyx/misc/container/smart_ptr.h"

#include <list>
#include <memory>
#include <vector>

namespace KV3D
{

class CChannelMixer;
class CLoadBalancingGroup;
class CScene;
class CSkeletonModel;
class CTransform;

/// The part of a CTransform that ties it to a scene and to other models. It belongs to the object and not to its
/// value: a copy starts without ties, and assignment keeps them.
class CSceneLinks
{
protected:
    /// A model's membership of the clip children of one father.
    struct CClipNode : CFastPtrListNode
    {
        CTransform *Parent = nullptr;
    };

    CSceneLinks() = default;
    CSceneLinks(const CSceneLinks &) noexcept {}
    CSceneLinks &operator=(const CSceneLinks &) noexcept { return *this; }
    ~CSceneLinks() = default;

    CScene *_OwnerScene = nullptr;
    CLoadBalancingGroup *_LoadBalancingGroup = nullptr;
    CWeakRefPtr<CChannelMixer> _ChannelMixer;

    CFastPtrListNode _HrcNode;
    CFastPtrList<CTransform> _HrcSons;
    CTransform *_HrcParent = nullptr;
    /// The father to return to when the model is unfrozen.
    CWeakRefPtr<CTransform> _HrcParentUnfreeze;

    CFastPtrList<CTransform> _ClipSons;
    /// Moving models change fathers every frame, so the nodes past `_NumClipParents` are kept for reuse.
    std::vector<std::unique_ptr<CClipNode>> _ClipParents;
    uint32 _NumClipParents = 0;
    bool _InSkeletonClipRoot = false;

    CTransform *_PrevModelToUpdate = nullptr;
    CTransform *_NextModelToUpdate = nullptr;

    /// The skeleton that the model is stuck to or is a skin of.
    CSkeletonModel *_FatherSkeletonModel = nullptr;
    uint32 _FatherBoneId = 0;
    /// The topmost skeleton above the model, which animates, clips and lights it. Weak, for the hierarchy pass that
    /// finds it again may be skipped, and never reaches what hangs below a frozen model.
    CWeakRefPtr<CSkeletonModel> _AncestorSkeletonModel;

    CLightContribution _LightContribution;
    CLightingManager::TStaticModelHandle _LightedModelIt;

    std::list<CTransform *>::iterator _ShadowCasterListPosition;
    sint32 _IndexInVisibleList = -1;
    uint8 _IndexLSBInRenderList = 0;
    /// Deleted during a frame: still alive, but no longer drawn.
    bool _DeletionPending = false;
};

} // namespace KV3D
