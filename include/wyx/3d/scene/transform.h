#pragma once

#include "wyx/3d/scene/model_ids.h"
#include "wyx/3d/scene/render_filter.h"
#include "wyx/3d/scene/scene_links.h"
#include "wyx/3d/scene/transformable.h"
#include "wyx/misc/math/axis_box.h"

#include <span>
#include <string>
#include <vector>

namespace KV3D
{

class CInstanceGroup;
class CMaterial;
class CShadowMap;
class IDriver;
struct CSkinSpecularPass;

/// The base of all scene models. The scene creates and deletes them.
///
/// A model sits in two graphs. The hierarchy gives it its world matrix and inherited visibility; the clip graph, where
/// it may have several fathers, decides from where it can be seen.
class CTransform : public ITransformable, protected CSceneLinks
{
public:
    enum TVisibility : uint32
    {
        Show,
        Hide,
        Herit
    };

    enum TStateFlag : uint32
    {
        IsAnimDetailable = 0x1,
        IsLoadBalancable = 0x2,
        IsLightable = 0x4,
        IsRenderable = 0x8,
        IsTransparent = 0x10,
        IsOpaque = 0x20,
        QuadGridClipEnabled = 0x40,
        IsUserLightable = 0x80,
        IsFinalLightable = 0x100,
        /// Lit as a sphere, not as a point.
        IsBigLightable = 0x200,
        IsNeedUpdateLighting = 0x400,
        IsNeedUpdateFrozenStaticLightSetup = 0x800,
        IsSkeleton = 0x1000,
        IsSkinned = 0x2000,
        /// The model owns its mixer.
        IsDeleteChannelMixer = 0x4000,
        IsForceAnimDetail = 0x8000,
        IsMeshBaseInstance = 0x10000,
        IsTransformShape = 0x20000,
        IsCluster = 0x40000,
        ForceClipVisible = 0x80000,
        CanCastShadowMap = 0x100000,
        IsCastingShadowMap = 0x200000,
        CanReceiveShadowMap = 0x400000,
        IsReceivingShadowMap = 0x800000,
        IsGeneratingShadowMap = 0x1000000,
        ForceClipRoot = 0x2000000,
        ClusterSystemAuto = 0x4000000,
        /// Stuck to a skeleton, but placed in its world spawn frame and not on a bone.
        StickedWorldFrame = 0x8000000,
        IsTransparencyForced = 0x10000000
    };

    CTransform() = default;
    /// A copy is in no scene.
    CTransform(const CTransform &) = default;
    CTransform &operator=(const CTransform &) = default;
    ~CTransform() override;

    static void registerToScene();

    CScene *getOwnerScene() const { return _OwnerScene; }
    bool getStateFlag(TStateFlag flag) const { return (_StateFlags & flag) != 0; }
    bool isSkinned() const { return getStateFlag(IsSkinned); }

    // Place and visibility. The results are those of the last frame.

    const CMatrix &getWorldMatrix() const { return _WorldMatrix; }
    CVector getWorldPos() const { return _WorldMatrix.getPos(); }
    /// Changes whenever the hierarchy pass computes the world matrix.
    sint64 getWorldDate() const { return _WorldDate; }
    /// Brings the local matrix up to date outside a frame, and the world matrix too of a model under a skeleton.
    void forceCompute();

    void hide() { setVisibility(Hide); }
    void show() { setVisibility(Show); }
    void heritVisibility() { setVisibility(Herit); }
    TVisibility getVisibility() const { return _Visibility; }
    bool isHrcVisible() const { return _WorldVis; }
    bool isClipVisible() const { return _Visible; }

    // Hierarchy

    /// Ignores null and a model that is frozen or about to be. Refuses, with an assertion, a bound skin and a model
    /// that this one hangs below.
    void hrcLinkSon(CTransform *son);
    void hrcUnlink();
    CTransform *hrcGetParent() const { return _HrcParent; }
    uint32 hrcGetNumChildren() const { return _HrcSons.size(); }
    CTransform *hrcGetChild(uint32 index) const;

    /// Two frames later the model leaves the hierarchy, keeps its place, and costs nothing while out of sight. A bound
    /// skin, which its skeleton moves, is not frozen.
    void freezeHRC();
    void unfreezeHRC();
    /// Updates now, and declares that the model stays in the clusters that it was given until it moves.
    void updateStaticPlacement();
    /// Lets the children keep their clusters when this model moves.
    void setSonsPlacedStatic(bool on) { _SonsPlacedStatic = on; }

    void linkToUpdateList();
    void unlinkFromUpdateList();

    // Clip graph

    void clipAddChild(CTransform *son);
    void clipDelChild(CTransform *son);
    void clipUnlinkFromAll();
    bool clipHasParent(const CTransform *father) const;
    uint32 clipGetNumParents() const { return _NumClipParents; }
    uint32 clipGetNumChildren() const { return _ClipSons.size(); }
    CTransform *clipGetParent(uint32 index) const;
    CTransform *clipGetChild(uint32 index) const;

    /// The group in whose clusters the model moves; null for the open air.
    void setClusterSystem(CInstanceGroup *group);
    /// For a camera: it is in the innermost clusters around it, whatever their group.
    void setClusterSystemAuto();
    /// Null as well when the system is automatic or the group is gone.
    CInstanceGroup *getClusterSystem() const { return _ClusterSystem; }

    /// Puts the model under the scene's root for good, outside all clusters.
    void setForceClipRoot(bool on);
    void setForceClipVisible(bool on) { setStateFlag(ForceClipVisible, on); }
    bool getForceClipVisible() const { return getStateFlag(ForceClipVisible); }

    // Rendering

    void setIsRenderable(bool on) { setStateFlag(IsRenderable, on); }
    /// A model may be both, and is then drawn in both passes.
    void setTransparency(bool on) { changeSkinFlag(IsTransparent, on); }
    void setOpacity(bool on) { changeSkinFlag(IsOpaque, on); }
    /// Keeps a change of level of detail from touching those two.
    void setTransparencyForced(bool on) { setStateFlag(IsTransparencyForced, on); }
    /// 0 to 2. Transparent models are drawn by priority, then by layer, then from far to near; layer 1 is not sorted.
    void setOrderingLayer(uint8 layer) { _OrderingLayer = layer; }
    uint8 getOrderingLayer() const { return _OrderingLayer; }
    void setTransparencyPriority(uint8 priority) { _TransparencyPriority = priority; }
    uint8 getTransparencyPriority() const { return _TransparencyPriority; }
    uint32 getRenderFilterType() const { return _RenderFilterType; }
    /// The tint of flares.
    void setUserColor(CRGBA color) { _UserColor = color; }
    CRGBA getUserColor() const { return _UserColor; }

    void setIsLoadbalancable(bool on) { setStateFlag(IsLoadBalancable, on); }
    void setLoadBalancingGroup(const std::string &name);
    CLoadBalancingGroup *getLoadBalancingGroup() const { return _LoadBalancingGroup; }

    // Lighting. A model is lit when both its class and its user want that.

    void setIsLightable(bool on) { setLightableFlag(IsLightable, on); }
    void setUserLightable(bool on) { setLightableFlag(IsUserLightable, on); }
    void setIsBigLightable(bool on) { setStateFlag(IsBigLightable, on); }
    /// Borrowed, and may be null.
    void setStaticLightProvider(IStaticLightProvider *provider) { _StaticLightProvider = provider; }
    const CLightContribution &getLightContribution() const { return _LightContribution; }

    /// Leaves the dynamic lights; they are chosen again when the model is next seen.
    void resetLighting();
    /// Fixes the first lights. They and `frozenAmbientLight`, which may be null, are borrowed until the unfreezing.
    void freezeStaticLightSetup(std::span<CPointLight *const> pointLights, uint8 sunContribution,
                                CPointLight *frozenAmbientLight);
    void unfreezeStaticLightSetup();

    // Shadow maps. Each switch stays off in a class that lacks the ability.

    void enableCastShadowMap(bool on);
    void enableReceiveShadowMap(bool on);
    void setGeneratingShadowMap(bool on);
    bool canCastShadowMap() const { return getStateFlag(CanCastShadowMap); }
    /// The highest z, from -1 to 1, that the direction of the shadow may have.
    void setShadowMapDirectionZThreshold(float z);
    float getShadowMapDirectionZThreshold() const { return _ShadowMapDirectionZThreshold; }
    void setShadowMapMaxDepth(float depth) { _ShadowMapMaxDepth = depth > 0 ? depth : 0; }
    float getShadowMapMaxDepth() const { return _ShadowMapMaxDepth; }

    // Animation and skeletons

    ITrack *getDefaultTrack(uint32 valueId) override;
    void registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix) override;
    CChannelMixer *getChannelMixer() const { return _ChannelMixer; }
    /// Runs the animation-detail step even without a mixer.
    void setIsForceAnimDetail(bool on);
    void setIsSkeleton(bool on) { setStateFlag(IsSkeleton, on); }
    CSkeletonModel *getFatherSkeletonModel() const { return _FatherSkeletonModel; }
    CSkeletonModel *getAncestorSkeletonModel() const { return _AncestorSkeletonModel; }
    bool canFastIntersect() const { return _CanFastIntersect; }

    // The steps of a frame, in their order. Overrides call those that do something here.

    /// Once, when the model has entered its scene.
    virtual void initModel();
    virtual void update();
    virtual void traverseHrc();
    /// Puts a visible model into the lists of the steps below.
    virtual void traverseClip();
    /// Whether the model is within the clip traversal's current pyramid.
    virtual bool clip() { return true; }
    virtual void traverseAnimDetail();
    virtual void traverseLoadBalancing() {}
    virtual void traverseLight();
    virtual void traverseRender() {}
    virtual void profileRender() {}

    // Questions about the model

    /// In the model's own space.
    virtual void getAxisBox(KVMISC::CAxisBox &box) const { box = {}; }
    virtual void getLightingCenterInWorld(CVector &center, float &radius) const;
    virtual bool isFlare() const { return false; }
    /// Tests a ray in world space; false when the model cannot answer.
    virtual bool fastIntersect(const CVector &origin, const CVector &direction, float &dist2D, float &distZ,
                               bool computeDist2D);
    virtual void unlinkFromQuadCluster() {}

    // Casting and receiving shadows

    virtual void generateShadowMap(const CVector & /*lightDirection*/) {}
    virtual CShadowMap *getShadowMap() { return nullptr; }
    virtual bool computeWorldAxisBoxForShadow(KVMISC::CAxisBox & /*box*/) { return false; }
    virtual void renderIntoSkeletonShadowMap(CSkeletonModel * /*rootSkeleton*/, CMaterial & /*castMaterial*/) {}
    virtual void getReceiverAxisBox(KVMISC::CAxisBox &box) { box = {}; }
    virtual void receiveShadowMap(CShadowMap * /*map*/, const CVector & /*casterPos*/, CMaterial & /*material*/) {}
    virtual const CMatrix &getReceiverRenderWorldMatrix() const { return _WorldMatrix; }

    // Being a skin. `alpha` is the level of detail, from 0 to 1.

    virtual bool isSkinnable() const { return false; }
    /// Overrides call it.
    virtual void setApplySkin(bool on) { setStateFlag(IsSkinned, on); }
    virtual const std::vector<sint32> *getSkinBoneUsage() const { return nullptr; }
    /// One for each bone in use.
    virtual const std::vector<KVMISC::CBoundSphere> *getSkinBoneSphere() const { return nullptr; }
    virtual bool getSkinBoneBBox(KVMISC::CAxisBox & /*box*/, uint32 /*boneId*/) { return false; }
    virtual void renderSkin(float /*alpha*/) {}

    /// The two geometry operations return the number of vertices written, or -1 when they would not fit.
    virtual bool supportSkinGrouping() const { return false; }
    virtual sint32 renderSkinGroupGeom(float alpha, uint32 remainingVertices, uint8 *destination);
    virtual void renderSkinGroupPrimitives(uint32 baseVertex, std::vector<CSkinSpecularPass> &specularPasses,
                                           uint32 skinIndex);
    virtual void renderSkinGroupSpecularRdrPass(uint32 /*pass*/) {}
    virtual bool supportShadowSkinGrouping() const { return false; }
    virtual sint32 renderShadowSkinGeom(uint32 /*remainingVertices*/, uint8 * /*destination*/) { return 0; }
    virtual void renderShadowSkinPrimitives(CMaterial &castMaterial, IDriver *driver, uint32 baseVertex);

    virtual bool supportIntersectSkin() const { return false; }
    virtual bool intersectSkin(const CMatrix &toRaySpace, float &dist2D, float &distZ, bool computeDist2D);

protected:
    virtual void createShadowMap() {}
    virtual void deleteShadowMap() {}

    void setStateFlag(TStateFlag flag, bool on) { _StateFlags = on ? _StateFlags | flag : _StateFlags & ~flag; }

    /// The two halves of `traverseAnimDetail`.
    void updateWorldFromSkeleton();
    void evalDetailChannels();

    uint32 _RenderFilterType = FilterAll;
    bool _CanFastIntersect = false;
    /// Stays in sight while the skeleton that it is stuck to is shown as a coarse character.
    bool _VisibleWithCoarseSkeleton = false;

    CMatrix _LocalMatrix;
    sint64 _LocalDate = 0;
    sint64 _WorldDate = -1;
    /// Of the clip pass that last tested the model.
    uint64 _ClipDate = 0;
    bool _WorldVis = true;
    bool _Visible = false;

private:
    friend class CClipTrav;
    friend class CRenderTrav;
    friend class CScene;
    friend class CShadowMapManager;
    friend class CSkeletonModel;
    friend class CSkeletonSpawnScript;

    /// The model stays in the hierarchy for one more pass, so that it freezes at its latest place.
    enum class TFreezeState
    {
        NotFrozen,
        Asked,
        Ready,
        Frozen
    };

    void setVisibility(TVisibility visibility);
    void setFrozenWorldVis(bool visible);
    void changeSkinFlag(TStateFlag flag, bool on);
    void setLightableFlag(TStateFlag flag, bool on);
    void updateAnimDetailable();
    void notifyFatherSkeleton();
    void leaveFatherSkeleton();
    void refreshAncestorSkeleton();
    void setAncestorSkeleton(CSkeletonModel *skeleton);
    bool isShownBySkeleton() const;

    void advanceFreeze();
    /// Whether `model` is this one or above it, counting the skeleton that a model is stuck or bound to as a father.
    bool hrcIsBelow(const CTransform *model) const;
    /// The hierarchy father, or for a bound skin its skeleton: the models whose frames this one's depends on.
    CTransform *getFrameParent() const;
    void leaveStaticLightGrids();
    void inheritFromParent();
    void updateWorldMatrix();
    void updateSkeletonClipLink();

    bool testVisibility();
    void enterVisibleLists();
    uint32 findClipParent(const CTransform *father) const;
    /// Whether `model` is this one or above it in the clip graph.
    bool clipIsBelow(const CTransform *model) const;
    void removeClipParent(uint32 index);
    void computeFrozenLightFactors();

    uint32 _StateFlags = IsOpaque | IsUserLightable;
    TVisibility _Visibility = Herit;
    TVisibility _LocalVis = Herit;
    bool _TransformDirty = true;
    uint64 _LastLocalMatrixDate = 0;
    TFreezeState _FreezeHRCState = TFreezeState::NotFrozen;
    bool _PlacedStatic = false;
    bool _SonsPlacedStatic = false;
    CWeakRefPtr<CInstanceGroup> _ClusterSystem;

    uint8 _OrderingLayer = 2;
    uint8 _TransparencyPriority = 0;
    CRGBA _UserColor = CRGBA::White;
    IStaticLightProvider *_StaticLightProvider = nullptr;
    float _ShadowMapDirectionZThreshold = -0.5f;
    float _ShadowMapMaxDepth = 8;

protected:
    // Last, so that the world position shares a cache line with the first members of the derived models: the round
    // robin that releases far particle systems reads the position, the shape and the system of thousands of models.
    CMatrix _WorldMatrix;
};

} // namespace KV3D
