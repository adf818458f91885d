#pragma once

#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/user/u_instance_group.h"
#include "wyx/misc/container/smart_ptr.h"

#include <map>
#include <memory>

namespace KV3D
{

class CSceneUser;
class CTransformShape;

class CInstanceGroupUser final : public UInstanceGroup
{
public:
    /// Over a group already read; null makes an empty one.
    explicit CInstanceGroupUser(std::unique_ptr<CInstanceGroup> group = nullptr);
    /// Stops an add under way; a group still in a scene leaves it first, with a warning.
    ~CInstanceGroupUser() override;

    /// Reads the group from the file found through the search paths; false when it cannot be found, opened or read.
    bool init(const std::string &fileName, bool async = false);

    CInstanceGroup &getInternalIG() { return *_Group; }
    static CInstanceGroup *internalOf(UInstanceGroup *group);

    /// Takes the group's models out of the scene that holds them, or stops their way there.
    void leaveScene();
    /// The scene whose pending request holds the group until it hands it over; told when the group is deleted first.
    void setRequestedBy(CSceneUser *scene) { _RequestedBy = scene; }
    CSceneUser *getRequestedBy() const { return _RequestedBy; }

    void setShapeNameCallback(IInstanceGroupShapeName *callback) override;
    void setAddRemoveInstanceCallback(IInstanceGroupAddRemove *callback) override;
    void setAddBeginCallback(IInstanceGroupAddBegin *callback) override;
    bool addToScene(UScene &scene, UDriver *driver = nullptr, uint32 selectedTexture = 0) override;
    void addToSceneAsync(UScene &scene, UDriver *driver = nullptr, uint32 selectedTexture = 0) override;
    void cancelAddToSceneAsync() override;
    TState getAddToSceneStatus() override;
    void removeFromScene(UScene &scene) override;

    uint32 getNumInstance() const override;
    const std::string &getShapeName(uint32 instanceNumber) const override;
    const std::string &getInstanceName(uint32 instanceNumber) const override;
    void getInstanceMatrix(uint32 instanceNumber, CMatrix &matrix) const override;
    CVector getInstancePos(uint32 instanceNumber) const override;
    CQuat getInstanceRot(uint32 instanceNumber) const override;
    CVector getInstanceScale(uint32 instanceNumber) const override;
    bool getInstanceVersion5Flag(uint32 instanceNumber) const override;
    bool getInstanceVersion6Flag(uint32 instanceNumber) const override;

    UInstanceRef getInstance(uint32 instanceNumber) const override;
    sint32 getInstanceIdByName(const std::string &name) const override;
    UInstanceRef getByName(const std::string &name) const override;
    void setBlendShapeFactor(const std::string &blendShapeName, float factor) override;
    void setDistMax(uint32 instance, float distance) override;
    float getDistMax(uint32 instance) const override;
    void setCoarseMeshDist(uint32 instance, float distance) override;
    float getCoarseMeshDist(uint32 instance) const override;

    void createRoot(UScene &scene) override;
    void setClusterSystemForInstances(UInstanceGroup *clusterSystem) override;
    bool linkToParentCluster(UInstanceGroup *father) override;
    UInstanceGroup *getParentClusterSystem() const override;
    void getDynamicPortals(std::vector<std::string> &names) const override;
    void setDynamicPortal(const std::string &name, bool opened) override;
    bool getDynamicPortal(const std::string &name) const override;
    void setPos(const CVector &position) override;
    void setRotQuat(const CQuat &rotation) override;
    CVector getPos() const override;
    CQuat getRotQuat() const override;
    void freezeHRC() override;
    void unfreezeHRC() override;
    bool getStaticLightSetup(KVMISC::CRGBA sunAmbient, uint32 retrieverId, sint32 surfaceId,
                             const CVector &localPosition, std::vector<CPointLightInfluence> &pointLights,
                             uint8 &sunContribution, KVMISC::CRGBA &localAmbient) const override;
    void drawClusters(UDriver *driver, UTextContext *textContext) override;

private:
    void fillInstanceMap();
    /// Where the models go from now on; the scene user then knows of the group.
    void joinScene(UScene &scene);
    void forgetScene();
    /// The instance record, or null after reporting `message`.
    const CInstanceGroup::CInstance *record(uint32 instanceNumber, const char *message) const;
    CTransformShape *modelOf(uint32 instanceNumber, const char *warning) const;

    std::unique_ptr<CInstanceGroup> _Group;
    /// Weak, as the group's own slots are.
    std::map<std::string, CWeakRefPtr<CTransformShape>> _Instances;
    sint32 _AddAsyncState = 0;
    UScene *_AddScene = nullptr;
    UDriver *_AddDriver = nullptr;
    /// The scene that holds the models, or that they are on their way to.
    CSceneUser *_HoldingScene = nullptr;
    CSceneUser *_RequestedBy = nullptr;
};

} // namespace KV3D
