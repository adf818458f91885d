#pragma once

#include "wyx/3d/animation/play_list_manager.h"
#include "wyx/3d/particle/system/particle_system_manager.h"
#include "wyx/3d/scene/model_ids.h"
#include "wyx/3d/scene/render_filter.h"
#include "wyx/3d/scene/scene_observers.h"
#include "wyx/3d/scene/scene_profile.h"
#include "wyx/3d/traversal/anim_detail_trav.h"
#include "wyx/3d/traversal/clip_trav.h"
#include "wyx/3d/traversal/hrc_trav.h"
#include "wyx/3d/traversal/light_trav.h"
#include "wyx/3d/traversal/load_balancing_trav.h"
#include "wyx/3d/traversal/render_trav.h"
#include "wyx/platform/module.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace KV3D
{

class CAnimatedLightmap;
class CAsyncTextureManager;
class CCamera;
class CCoarseMeshManager;
class CFlareModel;
class CLodCharacterManager;
class CRootModel;
class CShapeBank;
class CVisualCollisionManager;
class CWaterEnvMap;

inline constexpr uint32 MaxNumFlareContexts = 4;

/// All that is drawn together: it owns the models, and runs a frame as a fixed row of traversals. One thread uses it.
///
///     CScene::registerDefaultModels();
///     scene.setDriver(driver); scene.createDefaultRoots(); scene.setShapeBank(&bank); scene.setCam(camera);
///     for (;;) { scene.animate(time); scene.render(); }
///
/// Whatever a setter takes by pointer is borrowed and may be null.
class CScene
{
public:
    using TModelCreator = CTransform *(*)();
    using TSkeletonList = std::list<CSkeletonModel *>;

    /// A small scene has smaller lighting grids.
    explicit CScene(bool smallScene = false);
    CScene(const CScene &) = delete;
    CScene &operator=(const CScene &) = delete;
    ~CScene();

    /// Before any other model; once, or again after `release`. Before `registerDefaultModels` it reports and makes
    /// none.
    void createDefaultRoots();
    /// Speeds up the clipping of frozen models in the open air. After `createDefaultRoots`; deleting it is allowed.
    void createQuadGridClipManager();
    /// Deletes every model, and parks in the shape bank's caches the shapes that nothing else uses. Instance groups
    /// must have been removed.
    void release();

    // Model classes, for all scenes. Registering an identifier again replaces its creator.

    static void registerDefaultModels();
    /// The class is forgotten when `module`, the library that holds the creator, is unloaded, and the creator that it
    /// replaced is in force again.
    static void registerModel(const KVMISC::CClassId &idModel, const KVMISC::CClassId &idBase, TModelCreator creator,
                              KVPLATFORM::TModule module = KVPLATFORM_THIS_MODULE);

    template <class Model>
    static void registerModel(const KVMISC::CClassId &idModel, const KVMISC::CClassId &idBase)
    {
        registerModel(idModel, idBase, []() -> CTransform * { return new Model; });
    }

    // Models. One that is deleted during a frame is no longer drawn, and goes when the frame ends.

    /// Null, after a failed assertion, for an unknown identifier.
    CTransform *createModel(const KVMISC::CClassId &idModel);
    /// `createModel` for a caller that knows the class.
    template <class Model>
    Model *createModel(const KVMISC::CClassId &idModel)
    {
        return static_cast<Model *>(createModel(idModel));
    }
    /// Ignores null and models that are not of this scene, and refuses the roots, which go with `release`.
    void deleteModel(CTransform *model);

    /// Loads the shape if need be. Null when there is no such file; a damaged one throws.
    CTransformShape *createInstance(const std::string &shapeName);
    /// `*instance` is null until the end of some later frame, and for good if the load fails. It must stay valid.
    void createInstanceAsync(const std::string &shapeName, CTransformShape **instance, const CVector &position,
                             uint32 selectedTexture);
    /// Also hands the shape back to the bank.
    void deleteInstance(CTransformShape *instance);
    /// Done at the end of each frame. The textures uploaded are in proportion to the time.
    void updateWaitingInstances(double elapsedSeconds);

    // A frame. Times are in seconds.

    void animate(double time);
    /// Without the hierarchy pass all models keep their places.
    void render(bool doHrcPass = true);
    void beginPartRender();
    /// `rp` holds TRenderPart bits, each of which may come once in a frame.
    void renderPart(uint32 rp, bool doHrcPass = true);
    void endPartRender();
    bool isRendering() const { return _IsRendering; }

    /// The sum of the steps of `animate`.
    double getCurrentTime() const { return _CurrentTime; }
    /// The last step; 0 once it has been rendered.
    float getElapsedTime() const { return _ElapsedTime; }
    /// The clock at the start of the last frame.
    double getSystemTime() const { return _SystemTime; }
    uint64 getRenderCount() const { return _RenderCount; }
    /// The frames begun. A frame begins with the first render after `animate`, and every view rendered until the next
    /// `animate` belongs to it, so that a model seen in any one of them each frame sees consecutive numbers.
    uint64 getFrameNumber() const { return _FrameNumber; }
    /// The step of `animate` that began the current frame, kept for all of its views.
    float getFrameElapsedTime() const { return _FrameElapsedTime; }

    void profileNextRender();
    bool isNextRenderProfiled() const { return _NextRenderProfiled; }
    CSceneProfileResults &getProfileResults() { return _ProfileResults; }

    // The view

    void setDriver(IDriver *driver) { RenderTrav.setDriver(driver); }
    IDriver *getDriver() const { return RenderTrav.getDriver(); }
    void setCam(CCamera *camera);
    /// Null once the camera is deleted.
    CCamera *getCam() const { return CurrentCamera; }
    void setViewport(const CViewRect &viewport) { _Viewport = viewport; }
    const CViewRect &getViewport() const { return _Viewport; }
    /// `filter` holds TRenderFilter bits.
    void enableRenderFilter(uint32 filter, bool on);
    uint32 getRenderFilterFlags() const { return _RenderFilterFlags; }
    void setLayersRenderingOrder(bool forward) { RenderTrav.setLayersRenderingOrder(forward); }
    bool getLayersRenderingOrder() const { return RenderTrav.getLayersRenderingOrder(); }
    /// Flares keep one history for each context, so that one scene can be drawn in several views.
    void setFlareContext(uint32 context);
    uint32 getFlareContext() const { return _FlareContext; }
    /// For debugging: draws the meshes by which flares measure how hidden they are.
    void renderOcclusionTestMeshs();

    /// The cluster system in which a point that moves from `start`, in `startSystem`, comes to be: the global instance
    /// group for the open air. An `end` that cannot be reached is pulled back inside. Null, with `end` as it was, in a
    /// scene without its roots.
    CInstanceGroup *findClusterSystemFromRay(CInstanceGroup *startSystem, const CVector &start, CVector &end);

    // Light

    void enableLighting(bool on);
    bool isLightingEnabled() const { return _LightTrav.LightingSystemEnabled; }
    void setGlobalAmbient(CRGBA color) { RenderTrav.GlobalAmbient = color; }
    void setSunAmbient(CRGBA color) { RenderTrav.SunAmbient = color; }
    void setSunDiffuse(CRGBA color) { RenderTrav.SunDiffuse = color; }
    void setSunSpecular(CRGBA color) { RenderTrav.SunSpecular = color; }
    void setSunDirection(const CVector &direction) { RenderTrav.setSunDirection(direction); }
    CRGBA getGlobalAmbient() const { return RenderTrav.GlobalAmbient; }
    CRGBA getSunAmbient() const { return RenderTrav.SunAmbient; }
    CRGBA getSunDiffuse() const { return RenderTrav.SunDiffuse; }
    CRGBA getSunSpecular() const { return RenderTrav.SunSpecular; }
    const CVector &getSunDirection() const { return RenderTrav.getSunDirection(); }
    void setMaxLightContribution(uint32 count) { _LightTrav.LightingManager.setMaxLightContribution(count); }
    uint32 getMaxLightContribution() const { return _LightTrav.LightingManager.getMaxLightContribution(); }
    void setLightFadeBand(float band) { _LightTrav.LightingManager.setFadeBand(band); }
    float getLightFadeBand() const { return _LightTrav.LightingManager.getFadeBand(); }

    // Animated lights

    /// Shares ownership of the set. Instances play the animation named after their shape, and each track named
    /// "LightmapController.NAME" drives the animated light NAME. The group colours return to white. The instances that
    /// play the former set's animations stop where they are; the animated lights of what the scene holds follow the
    /// new set's lights of their names.
    void setAutomaticAnimationSet(CAnimationSet *animationSet);
    CAnimationSet *getAutomaticAnimationSet() const { return _AutomaticAnimationSet; }
    /// -1 for an unknown name.
    sint32 getAnimatedLightIndex(const std::string &name) const;
    void setLightGroupColor(uint32 lightGroup, CRGBA color);
    /// White for a group that was given none.
    CRGBA getLightmapGroupColor(uint32 lightGroup) const;
    /// The group's colour under that animated light, or alone for an index of -1.
    CRGBA getAnimatedLightFactor(sint32 animatedLight, uint32 lightGroup) const;
    void addInstanceGroupForLightAnimation(CInstanceGroup *ig);
    void removeInstanceGroupForLightAnimation(CInstanceGroup *ig);

    // Levels of detail

    void setPolygonBalancingMode(TPolygonBalancingMode mode) { _LoadBalancingTrav.setPolygonBalancingMode(mode); }
    TPolygonBalancingMode getPolygonBalancingMode() const { return _LoadBalancingTrav.getPolygonBalancingMode(); }
    void setGroupNbFaceWanted(const std::string &group, uint32 count);
    uint32 getGroupNbFaceWanted(const std::string &group) { return _LoadBalancingTrav.getGroupNbFaceWanted(group); }
    float getGroupNbFaceAsked(const std::string &group) const { return _LoadBalancingTrav.getGroupNbFaceAsked(group); }
    float getNbFaceAsked() const { return _LoadBalancingTrav.getNbFaceAsked(); }
    /// The other skeletons are shown as coarse characters.
    void setMaxSkeletonsInFullForm(uint32 count) { _MaxSkeletonsInFullForm = count; }
    uint32 getMaxSkeletonsInFullForm() const { return _MaxSkeletonsInFullForm; }
    /// In frames.
    void setCoarseMeshLightingPeriod(uint8 period) { _CoarseMeshLightingPeriod = period > 0 ? period : 1; }
    uint8 getCoarseMeshLightingPeriod() const { return _CoarseMeshLightingPeriod; }

    // Wind

    void setGlobalWindPower(float power) { _GlobalWindPower = power; }
    float getGlobalWindPower() const { return _GlobalWindPower; }
    /// Made horizontal and of unit length.
    void setGlobalWindDirection(const CVector &direction);
    const CVector &getGlobalWindDirection() const { return _GlobalWindDirection; }

    // Shadow maps

    /// Raised to a power of two, 2 at least; a size above 2^31 is lowered to 2^31.
    void setShadowMapTextureSize(uint32 size);
    uint32 getShadowMapTextureSize() const { return _ShadowMapTextureSize; }
    void setShadowMapBlurPasses(uint32 count) { _ShadowMapBlurPasses = count; }
    uint32 getShadowMapBlurPasses() const { return _ShadowMapBlurPasses; }
    void setShadowMapFadeStart(float distance) { _ShadowMapFadeStart = distance > 0 ? distance : 0; }
    float getShadowMapFadeStart() const { return _ShadowMapFadeStart; }
    void setShadowMapFadeEnd(float distance) { _ShadowMapFadeEnd = distance > 0 ? distance : 0; }
    float getShadowMapFadeEnd() const { return _ShadowMapFadeEnd; }
    void setMaxShadowCastersInScreen(uint32 count) { _MaxShadowCastersInScreen = count; }
    uint32 getMaxShadowCastersInScreen() const { return _MaxShadowCastersInScreen; }
    void setMaxShadowCastersAround(uint32 count) { _MaxShadowCastersAround = count; }
    uint32 getMaxShadowCastersAround() const { return _MaxShadowCastersAround; }
    void setShadowMapPolygonSmoothing(bool on);
    bool getShadowMapPolygonSmoothing() const;

    // Managers and observers

    void setShapeBank(CShapeBank *bank) { _ShapeBank = bank; }
    CShapeBank *getShapeBank() const { return _ShapeBank; }
    /// Null after `release`.
    CCoarseMeshManager *getCoarseMeshManager() const { return _CoarseMeshManager.get(); }
    void setLodCharacterManager(CLodCharacterManager *manager) { _LodCharacterManager = manager; }
    CLodCharacterManager *getLodCharacterManager() const { return _LodCharacterManager; }
    void setAsyncTextureManager(CAsyncTextureManager *manager) { _AsyncTextureManager = manager; }
    CAsyncTextureManager *getAsyncTextureManager() const { return _AsyncTextureManager; }
    /// Its meshes receive shadows.
    void setShadowCollisionManager(CVisualCollisionManager *manager) { _ShadowCollisionManager = manager; }
    CVisualCollisionManager *getShadowCollisionManager() const { return _ShadowCollisionManager; }
    /// Not owned; null for none. Water shapes that ask for it reflect its projection.
    void setWaterEnvMap(CWaterEnvMap *map) { _WaterEnvMap = map; }
    CWaterEnvMap *getWaterEnvMap() const { return _WaterEnvMap; }
    /// Takes the steps of the scene's map that are due at `time`, with the scene's driver.
    void updateWaterEnvMaps(double time);
    void setWaterCallback(IWaterSurfaceObserver *observer) { _WaterCallback = observer; }
    IWaterSurfaceObserver *getWaterCallback() const { return _WaterCallback; }
    void setDrawingObserver(IDrawingObserver *observer) { _DrawingObserver = observer; }
    IDrawingObserver *getDrawingObserver() const { return _DrawingObserver; }

    // For models and traversals

    CHrcTrav &getHrcTrav() { return _HrcTrav; }
    CClipTrav &getClipTrav() { return _ClipTrav; }
    CAnimDetailTrav &getAnimDetailTrav() { return _AnimDetailTrav; }
    CLoadBalancingTrav &getLoadBalancingTrav() { return _LoadBalancingTrav; }
    CLightTrav &getLightTrav() { return _LightTrav; }
    CRenderTrav &getRenderTrav() { return RenderTrav; }

    CTransform *getRoot() const { return _Root; }
    CCluster *getRootCluster() const { return _ClipTrav.RootCluster; }
    /// The clip father of the models under skeletons, which are visited once their skeletons are decided.
    CRootModel *getSkeletonClipRoot() const { return _SkeletonClipRoot; }
    /// The group of the root cluster.
    CInstanceGroup *getGlobalInstanceGroup() const { return _GlobalInstanceGroup.get(); }
    CQuadGridClipManager *getQuadGridClipManager() const { return _QuadGridClipManager; }

    TSkeletonList::iterator addSkeletonModel(CSkeletonModel *skeleton);
    void removeSkeletonModel(TSkeletonList::iterator position) { _SkeletonModels.erase(position); }
    const TSkeletonList &getSkeletonModels() const { return _SkeletonModels; }
    /// Runs `request` when the frame ends, since models cannot be created during one.
    void addSkeletonSpawnRequest(std::function<void()> request) { _SpawnRequests.push_back(std::move(request)); }

    void registerShadowCasterToList(CTransform *sc);
    void unregisterShadowCasterToList(CTransform *sc);
    const std::list<CTransform *> &getShadowCasters() const { return _ShadowCasters; }

    /// The flare's occlusion test is run once the flares of this frame are drawn.
    void addFlareToTest(CFlareModel *flare) { _FlaresToTest.push_back(flare); }

    CParticleSystemManager &getParticleSystemManager() { return _ParticleSystemManager; }

private:
    friend class CTransform;

    using TModelList = std::list<std::unique_ptr<CTransform>>;

    void destroyModel(const CTransform *model);
    void deleteAllModels();
    void reserveTraversalLists();
    CTransformShape *instantiate(const std::string &shapeName);
    void startAutomaticAnimation(CTransformShape &instance, const std::string &shapeName);
    void stopAutomaticAnimations();
    void rebindAnimatedLights();

    void prepareFrame(bool doHrcPass);
    void advanceSystemTime();
    void updateModels();
    void testFlareOcclusion();
    void runDeferredWork();
    void leaveDriverPrograms();

    void addAnimatedLight(const std::string &trackName, uint32 animationId);
    void animateLights(double time);

    CHrcTrav _HrcTrav;
    CClipTrav _ClipTrav{*this};
    CAnimDetailTrav _AnimDetailTrav;
    CLoadBalancingTrav _LoadBalancingTrav{*this};
    CLightTrav _LightTrav;
    CRenderTrav RenderTrav{*this};

    /// Declared before the models, which leave it as they go.
    CParticleSystemManager _ParticleSystemManager;
    /// Set by `animate`: the systems that always run have a step to take in the next frame.
    bool _ParticleSystemsPending = false;

    /// In order of creation.
    TModelList _Models;
    std::unordered_map<const CTransform *, TModelList::iterator> _ModelPositions;
    CTransform *_UpdateListHead = nullptr;
    CTransform *_Root = nullptr;
    CRootModel *_SkeletonClipRoot = nullptr;
    CQuadGridClipManager *_QuadGridClipManager = nullptr;
    std::unique_ptr<CInstanceGroup> _GlobalInstanceGroup;
    TSkeletonList _SkeletonModels;
    std::list<CTransform *> _ShadowCasters;
    std::multimap<std::string, CTransformShape **> _WaitingInstances;

    bool _IsRendering = false;
    uint32 _RenderedPart = 0;
    std::vector<std::function<void()>> _DeferredDeletions;
    std::vector<std::function<void()>> _SpawnRequests;
    std::vector<CFlareModel *> _FlaresToTest;
    bool _NextRenderProfiled = false;
    CSceneProfileResults _ProfileResults;

    std::optional<double> _RealTime;
    double _CurrentTime = 0;
    float _ElapsedTime = 0;
    double _SystemTime = 0;
    double _TimeBetweenRenders = 0;
    uint64 _RenderCount = 0;
    uint64 _FrameNumber = 0;
    float _FrameElapsedTime = 0;
    /// Set by `animate`, and at first: the next render begins a frame.
    bool _FramePending = true;

    CWeakRefPtr<CCamera> CurrentCamera;
    CViewRect _Viewport;
    uint32 _RenderFilterFlags = FilterAll;
    uint32 _FlareContext = 0;

    CCountedPtr<CAnimationSet> _AutomaticAnimationSet;
    std::map<std::string, uint32> _AnimatedLightIndexes;
    std::vector<std::unique_ptr<CAnimatedLightmap>> _AnimatedLightmaps;
    CPlayListManager _LightPlayLists;
    std::vector<CRGBA> _LightGroupColors;
    std::vector<CInstanceGroup *> _AnimatedIgSet;

    uint32 _MaxSkeletonsInFullForm = 20;
    uint8 _CoarseMeshLightingPeriod = 50;
    float _GlobalWindPower = 0.2f;
    CVector _GlobalWindDirection = CVector::I;
    uint32 _ShadowMapTextureSize = 64;
    uint32 _ShadowMapBlurPasses = 2;
    float _ShadowMapFadeStart = 40;
    float _ShadowMapFadeEnd = 50;
    uint32 _MaxShadowCastersInScreen = 16;
    uint32 _MaxShadowCastersAround = 64;

    CShapeBank *_ShapeBank = nullptr;
    std::unique_ptr<CCoarseMeshManager> _CoarseMeshManager;
    CLodCharacterManager *_LodCharacterManager = nullptr;
    CAsyncTextureManager *_AsyncTextureManager = nullptr;
    CVisualCollisionManager *_ShadowCollisionManager = nullptr;
    IWaterSurfaceObserver *_WaterCallback = nullptr;
    CWaterEnvMap *_WaterEnvMap = nullptr;
    IDrawingObserver *_DrawingObserver = nullptr;
};

} // namespace KV3D
