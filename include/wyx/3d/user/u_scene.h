#pragma once

#include "wyx/3d/driver/view_rect.h"
#include "wyx/3d/scene/scene_profile.h"
#include "wyx/3d/traversal/load_balancing_trav.h"
#include "wyx/3d/user/u_transformable.h"
#include "wyx/misc/math/rgba.h"

#include <string>

namespace KV3D
{

class IDrawingObserver;
class IWaterSurfaceObserver;
class UAnimationSet;
class UCloudScape;
class UInstanceGroup;
class ULandscape;
class UPlayListManager;
class UVisualCollisionManager;
class UWaterEnvMap;

/// Told of the groups that `createAndAddInstanceGroupAsync` brings.
class IAsyncLoadCallback
{
public:
    virtual ~IAsyncLoadCallback() = default;
    /// Read, and about to be added to the scene.
    virtual void instanceGroupCreated(UInstanceGroup *group) = 0;
};

/// One 3D scene: its camera and viewport, its models and the user objects that live in it, and its frame. Made and
/// deleted by the user driver, whose managers all its scenes share.
class UScene
{
public:
    using TPolygonBalancingMode = KV3D::TPolygonBalancingMode;
    static constexpr uint32 CountPolygonBalancing = KV3D::CountPolygonBalancing;

    /// What an asynchronous group request leaves in its caller's slot when it failed.
    static UInstanceGroup *failedGroup() { return reinterpret_cast<UInstanceGroup *>(~std::uintptr_t(0)); }

    virtual ~UScene() = default;

    // The frame

    /// Renders with the current camera; then completes the waiting requests, and restores the driver's render state,
    /// when asked.
    virtual void render(bool updateWaitingInstances = true, bool restoreMatrixContextAfterRender = true) = 0;
    virtual void beginPartRender() = 0;
    virtual void renderPart(uint32 renderParts) = 0;
    virtual void endPartRender(bool updateWaitingInstances = true, bool restoreMatrixContextAfterRender = true) = 0;
    virtual void updateWaitingInstances(double elapsedSeconds) = 0;
    virtual void animate(double time) = 0;

    // Camera and viewport

    /// Reported when null, or made by another scene (then set all the same).
    virtual void setCam(UCameraRef camera) = 0;
    /// Empty once the camera is deleted.
    virtual UCameraRef getCam() = 0;
    virtual void setViewRect(const CViewRect &viewport) = 0;
    virtual CViewRect getViewRect() = 0;
    /// The cluster system in which the ray from `start` ends; it may move `end`. Null for the scene's own.
    virtual UInstanceGroup *findClusterSystemFromRay(UInstanceGroup *startClusterSystem, const CVector &start,
                                                     CVector &end) = 0;

    // Models. A delete empties the handle.

    virtual UCameraRef createCamera() = 0;
    virtual void deleteCamera(UCameraRef &camera) = 0;
    /// Empty when the shape cannot be loaded.
    virtual UInstanceRef createInstance(const std::string &shapeName) = 0;
    /// `instance` is written by a later update of the waiting requests, once the shape is in.
    virtual void createInstanceAsync(const std::string &shapeName, UInstanceRef *instance,
                                     const CVector &position = CVector::Null, uint32 selectedTexture = 0) = 0;
    virtual void deleteInstance(UInstanceRef &instance) = 0;
    /// `group` receives the group once it is in the scene, or `failedGroup()`.
    virtual void createAndAddInstanceGroupAsync(const std::string &fileName, UInstanceGroup **group,
                                                const CVector &position, const CQuat &rotation,
                                                uint32 selectedTexture = 0, IAsyncLoadCallback *callback = nullptr) = 0;
    /// Withdraws the request of that slot, and frees what it brought; the slot is left alone.
    virtual void cancelCreateAndAddInstanceGroup(UInstanceGroup **group) = 0;
    /// Null and `failedGroup()` do nothing.
    virtual void deleteInstanceGroup(UInstanceGroup *group) = 0;
    virtual UTransformRef createTransform() = 0;
    virtual void deleteTransform(UTransformRef &transform) = 0;
    virtual USkeletonRef createSkeleton(const std::string &shapeName) = 0;
    virtual void deleteSkeleton(USkeletonRef &skeleton) = 0;
    virtual ULandscape *createLandscape() = 0;
    virtual void deleteLandscape(ULandscape *landscape) = 0;
    virtual UCloudScape *createCloudScape() = 0;
    virtual void deleteCloudScape(UCloudScape *cloudScape) = 0;
    virtual void linkToSceneClusterSystem(UInstanceGroup *group) = 0;
    virtual UPointLightRef createPointLight() = 0;
    virtual void deletePointLight(UPointLightRef &light) = 0;
    virtual UPlayListManager *createPlayListManager() = 0;
    virtual void deletePlayListManager(UPlayListManager *manager) = 0;
    /// Builds the set, and animates with it the shapes that name their animation.
    virtual void setAutomaticAnimationSet(UAnimationSet *animationSet) = 0;
    virtual UVisualCollisionManager *createVisualCollisionManager() = 0;
    virtual void deleteVisualCollisionManager(UVisualCollisionManager *manager) = 0;

    // Load balancing and levels of detail

    virtual void setPolygonBalancingMode(TPolygonBalancingMode mode) = 0;
    virtual TPolygonBalancingMode getPolygonBalancingMode() const = 0;
    virtual float getLoadBalancingFaceCount() const = 0;
    /// At least 1; the group is made when there is none of that name.
    virtual void setGroupMaxFaceCount(const std::string &group, uint32 faceCount) = 0;
    virtual uint32 getGroupMaxFaceCount(const std::string &group) = 0;
    virtual float getGroupFaceCountAsked(const std::string &group) const = 0;
    virtual void setMaxFullSkeletons(uint32 count) = 0;
    virtual uint32 getMaxFullSkeletons() const = 0;
    virtual void setCoarseMeshTexture(const std::string &fileName) = 0;
    /// At least 1.
    virtual void setCoarseMeshLightingPeriod(uint8 period) = 0;
    virtual uint8 getCoarseMeshLightingPeriod() const = 0;

    // Lighting

    virtual void enableLighting(bool on) = 0;
    virtual void setGlobalAmbient(KVMISC::CRGBA color) = 0;
    virtual void setSunAmbient(KVMISC::CRGBA color) = 0;
    virtual void setSunDiffuse(KVMISC::CRGBA color) = 0;
    virtual void setSunSpecular(KVMISC::CRGBA color) = 0;
    /// Normalised.
    virtual void setSunDirection(const CVector &direction) = 0;
    virtual void setLightGroupColor(uint32 lightGroup, KVMISC::CRGBA color) = 0;
    virtual KVMISC::CRGBA getGlobalAmbient() const = 0;
    virtual KVMISC::CRGBA getSunAmbient() const = 0;
    virtual KVMISC::CRGBA getSunDiffuse() const = 0;
    virtual KVMISC::CRGBA getSunSpecular() const = 0;
    virtual CVector getSunDirection() const = 0;
    /// At most 6.
    virtual void setMaxLightContribution(uint32 count) = 0;
    virtual uint32 getMaxLightContribution() const = 0;
    /// In [0, 1].
    virtual void setLightTransitionThreshold(float threshold) = 0;
    virtual float getLightTransitionThreshold() const = 0;
    virtual void setTransparentLayersDirectOrder(bool directOrder) = 0;
    virtual bool getTransparentLayersDirectOrder() const = 0;

    // Wind

    virtual void setGlobalWindPower(float power) = 0;
    virtual float getGlobalWindPower() const = 0;
    /// Made horizontal and normalised.
    virtual void setGlobalWindDirection(const CVector &direction) = 0;
    virtual CVector getGlobalWindDirection() const = 0;

    // Character levels of detail

    virtual void resetCLodManager() = 0;
    /// The new bank's id. A bank that cannot be found or read throws, and leaves no bank behind.
    virtual uint32 loadCLodShapeBank(const std::string &fileName) = 0;
    virtual void deleteCLodShapeBank(uint32 bankId) = 0;
    virtual sint32 getCLodShapeIdByName(const std::string &name) const = 0;
    virtual sint32 getCLodAnimIdByName(uint32 shapeId, const std::string &name) const = 0;

    // Flares, filters and profiling

    virtual uint32 getFlareContextCount() const = 0;
    /// Below 4; another is a warning, and changes nothing.
    virtual void setFlareContext(uint32 context) = 0;
    virtual uint32 getFlareContext() const = 0;
    virtual void enableRenderFilter(uint32 filter, bool on) = 0;
    virtual void profileNextRender() = 0;
    virtual void getProfileResults(CSceneProfileResults &results) = 0;
    virtual void profileClipManager() = 0;

    // Shadows

    virtual uint32 getShadowMapTextureSize() const = 0;
    /// A power of two, at least 2 and at most 2^31.
    virtual void setShadowMapTextureSize(uint32 size) = 0;
    virtual uint32 getShadowMapBlurSize() const = 0;
    virtual void setShadowMapBlurSize(uint32 size) = 0;
    virtual void setShadowMapDriverSwitch(bool on) = 0;
    virtual bool getShadowMapDriverSwitch() const = 0;
    virtual void setShadowMapFadeStart(float distance) = 0;
    virtual float getShadowMapFadeStart() const = 0;
    virtual void setShadowMapFadeEnd(float distance) = 0;
    virtual float getShadowMapFadeEnd() const = 0;
    virtual void setShadowMapMaxCastersInScreen(uint32 count) = 0;
    virtual uint32 getShadowMapMaxCastersInScreen() const = 0;
    virtual void setShadowMapMaxCastersAround(uint32 count) = 0;
    virtual uint32 getShadowMapMaxCastersAround() const = 0;
    /// Shadows fall on its meshes too; null for none.
    virtual void setShadowCollisionManager(UVisualCollisionManager *manager) = 0;

    // Observers, not owned

    virtual void setWaterCallback(IWaterSurfaceObserver *observer) = 0;
    virtual IWaterSurfaceObserver *getWaterCallback() const = 0;
    virtual void setLandscapeRenderCallback(IDrawingObserver *observer) = 0;
    virtual IDrawingObserver *getLandscapeRenderCallback() const = 0;

    /// The map that water of the scene reflects, made by this scene's driver; null for none.
    virtual void setWaterEnvMap(UWaterEnvMap *map) = 0;
    virtual UWaterEnvMap *getWaterEnvMap() const = 0;
    /// Takes the refresh steps of the scene's map that are due at `time`, in seconds.
    virtual void updateWaterEnvMaps(double time) = 0;

    /// Tables for `priorityCount` + 1 priorities of transparent models, each of `distanceEntries` places.
    virtual void setupTransparencySorting(uint8 priorityCount = 0, uint32 distanceEntries = 1024) = 0;
};

} // namespace KV3D
