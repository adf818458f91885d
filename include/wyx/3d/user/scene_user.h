#pragma once

#include "wyx/3d/scene/scene.h"
#include "wyx/3d/user/cloud_scape_user.h"
#include "wyx/3d/user/landscape_user.h"
#include "wyx/3d/user/play_list_user.h"
#include "wyx/3d/user/ptr_set.h"
#include "wyx/3d/user/u_scene.h"
#include "wyx/3d/user/visual_collision_user.h"

#include <list>
#include <map>
#include <memory>
#include <vector>

namespace KV3D
{

class CDriverUser;
class CInstanceGroupUser;
template <class T>
class CLoadSlot;

class CSceneUser : public UScene
{
public:
    CSceneUser(CDriverUser *driver, bool smallScene);
    /// Stops and frees the requests still waiting; their callers' slots are left alone.
    ~CSceneUser() override;

    CScene &getScene() { return _Scene; }
    CDriverUser *getDriverUser() const { return _DriverUser; }

    /// The groups whose models are in this scene or on their way to it. They leave it before the scene goes.
    void noteGroupInScene(CInstanceGroupUser &group);
    void noteGroupLeft(CInstanceGroupUser &group);
    /// A group that a callback was handed before its request ended, deleted by its caller: the request ends with it,
    /// and its caller's slot is left alone.
    void noteRequestedGroupDeleted(CInstanceGroupUser &group);

    void render(bool updateWaitingInstances = true, bool restoreMatrixContextAfterRender = true) override;
    void beginPartRender() override;
    void renderPart(uint32 renderParts) override;
    void endPartRender(bool updateWaitingInstances = true, bool restoreMatrixContextAfterRender = true) override;
    void updateWaitingInstances(double elapsedSeconds) override;
    void animate(double time) override;

    void setCam(UCameraRef camera) override;
    UCameraRef getCam() override;
    void setViewRect(const CViewRect &viewport) override;
    CViewRect getViewRect() override;
    UInstanceGroup *findClusterSystemFromRay(UInstanceGroup *startClusterSystem, const CVector &start,
                                             CVector &end) override;

    UCameraRef createCamera() override;
    void deleteCamera(UCameraRef &camera) override;
    UInstanceRef createInstance(const std::string &shapeName) override;
    void createInstanceAsync(const std::string &shapeName, UInstanceRef *instance,
                             const CVector &position = CVector::Null, uint32 selectedTexture = 0) override;
    void deleteInstance(UInstanceRef &instance) override;
    void createAndAddInstanceGroupAsync(const std::string &fileName, UInstanceGroup **group, const CVector &position,
                                        const CQuat &rotation, uint32 selectedTexture = 0,
                                        IAsyncLoadCallback *callback = nullptr) override;
    void cancelCreateAndAddInstanceGroup(UInstanceGroup **group) override;
    void deleteInstanceGroup(UInstanceGroup *group) override;
    UTransformRef createTransform() override;
    void deleteTransform(UTransformRef &transform) override;
    USkeletonRef createSkeleton(const std::string &shapeName) override;
    void deleteSkeleton(USkeletonRef &skeleton) override;
    ULandscape *createLandscape() override;
    void deleteLandscape(ULandscape *landscape) override;
    UCloudScape *createCloudScape() override;
    void deleteCloudScape(UCloudScape *cloudScape) override;
    void linkToSceneClusterSystem(UInstanceGroup *group) override;
    UPointLightRef createPointLight() override;
    void deletePointLight(UPointLightRef &light) override;
    UPlayListManager *createPlayListManager() override;
    void deletePlayListManager(UPlayListManager *manager) override;
    void setAutomaticAnimationSet(UAnimationSet *animationSet) override;
    UVisualCollisionManager *createVisualCollisionManager() override;
    void deleteVisualCollisionManager(UVisualCollisionManager *manager) override;

    void setPolygonBalancingMode(TPolygonBalancingMode mode) override;
    TPolygonBalancingMode getPolygonBalancingMode() const override;
    float getLoadBalancingFaceCount() const override;
    void setGroupMaxFaceCount(const std::string &group, uint32 faceCount) override;
    uint32 getGroupMaxFaceCount(const std::string &group) override;
    float getGroupFaceCountAsked(const std::string &group) const override;
    void setMaxFullSkeletons(uint32 count) override;
    uint32 getMaxFullSkeletons() const override;
    void setCoarseMeshTexture(const std::string &fileName) override;
    void setCoarseMeshLightingPeriod(uint8 period) override;
    uint8 getCoarseMeshLightingPeriod() const override;

    void enableLighting(bool on) override;
    void setGlobalAmbient(KVMISC::CRGBA color) override;
    void setSunAmbient(KVMISC::CRGBA color) override;
    void setSunDiffuse(KVMISC::CRGBA color) override;
    void setSunSpecular(KVMISC::CRGBA color) override;
    void setSunDirection(const CVector &direction) override;
    void setLightGroupColor(uint32 lightGroup, KVMISC::CRGBA color) override;
    KVMISC::CRGBA getGlobalAmbient() const override;
    KVMISC::CRGBA getSunAmbient() const override;
    KVMISC::CRGBA getSunDiffuse() const override;
    KVMISC::CRGBA getSunSpecular() const override;
    CVector getSunDirection() const override;
    void setMaxLightContribution(uint32 count) override;
    uint32 getMaxLightContribution() const override;
    void setLightTransitionThreshold(float threshold) override;
    float getLightTransitionThreshold() const override;
    void setTransparentLayersDirectOrder(bool directOrder) override;
    bool getTransparentLayersDirectOrder() const override;

    void setGlobalWindPower(float power) override;
    float getGlobalWindPower() const override;
    void setGlobalWindDirection(const CVector &direction) override;
    CVector getGlobalWindDirection() const override;

    void resetCLodManager() override;
    uint32 loadCLodShapeBank(const std::string &fileName) override;
    void deleteCLodShapeBank(uint32 bankId) override;
    sint32 getCLodShapeIdByName(const std::string &name) const override;
    sint32 getCLodAnimIdByName(uint32 shapeId, const std::string &name) const override;

    uint32 getFlareContextCount() const override { return MaxNumFlareContexts; }
    void setFlareContext(uint32 context) override;
    uint32 getFlareContext() const override;
    void enableRenderFilter(uint32 filter, bool on) override;
    void profileNextRender() override;
    void getProfileResults(CSceneProfileResults &results) override;
    void profileClipManager() override;

    uint32 getShadowMapTextureSize() const override;
    void setShadowMapTextureSize(uint32 size) override;
    uint32 getShadowMapBlurSize() const override;
    void setShadowMapBlurSize(uint32 size) override;
    void setShadowMapDriverSwitch(bool on) override;
    bool getShadowMapDriverSwitch() const override;
    void setShadowMapFadeStart(float distance) override;
    float getShadowMapFadeStart() const override;
    void setShadowMapFadeEnd(float distance) override;
    float getShadowMapFadeEnd() const override;
    void setShadowMapMaxCastersInScreen(uint32 count) override;
    uint32 getShadowMapMaxCastersInScreen() const override;
    void setShadowMapMaxCastersAround(uint32 count) override;
    uint32 getShadowMapMaxCastersAround() const override;
    void setShadowCollisionManager(UVisualCollisionManager *manager) override;
    /// Called by a manager that goes while this scene casts its shadows on it.
    void dropShadowCollisionManager(CVisualCollisionManagerUser &manager);

    void setWaterCallback(IWaterSurfaceObserver *observer) override;
    IWaterSurfaceObserver *getWaterCallback() const override;
    void setLandscapeRenderCallback(IDrawingObserver *observer) override;
    IDrawingObserver *getLandscapeRenderCallback() const override;
    void setupTransparencySorting(uint8 priorityCount = 0, uint32 distanceEntries = 1024) override;
    void setWaterEnvMap(UWaterEnvMap *map) override;
    UWaterEnvMap *getWaterEnvMap() const override { return _WaterEnvMap; }
    void updateWaterEnvMaps(double time) override;

    /// Hands over the instances and groups whose loads have answered.
    virtual void updateWaitingRequests();

private:
    /// Each request for a handle waits in a place of its own, which the scene fills.
    struct CWaitingInstance
    {
        std::list<CTransformShape *> Slots;
    };

    struct CWaitingGroup
    {
        std::shared_ptr<CLoadSlot<CInstanceGroup>> Slot;
        /// Owned here until it is handed over.
        CInstanceGroupUser *Group = nullptr;
        UInstanceGroup **CallerSlot = nullptr;
        CVector Position;
        CQuat Rotation;
        uint32 SelectedTexture = 0;
        IAsyncLoadCallback *Callback = nullptr;
        /// Cancelled by the callback while the records were walked: erased by the walk.
        bool Withdrawn = false;
    };

    bool resolveCamera();
    void finishFrame(bool updateWaitingInstances, bool restoreMatrixContext);
    void handOverInstances();
    /// True when the record is done with.
    bool advanceGroup(CWaitingGroup &waiting);
    /// Withdraws a request: a loaded group leaves the scene if it has joined it, and is destroyed.
    void dropGroupRequest(CWaitingGroup &waiting);

    CDriverUser *_DriverUser;
    CScene _Scene;
    CPtrSet<CLandscapeUser> _Landscapes;
    CPtrSet<CCloudScapeUser> _CloudScapes;
    CPtrSet<CVisualCollisionManagerUser> _VisualCollisionManagers;
    CPtrSet<CPlayListManagerUser> _PlayListManagers;
    std::map<UInstanceRef *, CWaitingInstance> _WaitingInstances;
    std::list<CWaitingGroup> _WaitingGroups;
    bool _AdvancingGroups = false;
    /// The record whose group a callback may be running in: withdrawing it frees its group once the walk is back.
    CWaitingGroup *_AdvancedRecord = nullptr;
    std::vector<CInstanceGroupUser *> _GroupsInScene;
    UWaterEnvMap *_WaterEnvMap = nullptr;
    /// Of this scene or of any other, of any driver user.
    CVisualCollisionManagerUser *_ShadowCollisionManager = nullptr;
};

} // namespace KV3D
