#pragma once

#include "wyx/3d/light/light_influence_interpolator.h"
#include "wyx/3d/user/u_transformable.h"
#include "wyx/misc/math/rgba.h"

#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

class CInstanceGroup;
class IInstanceGroupAddBegin;
class IInstanceGroupAddRemove;
class IInstanceGroupShapeName;
class UDriver;
class UScene;
class UTextContext;
template <class T>
class CLoadSlot;

/// A group of placed shapes with clusters and portals, added to a scene and removed from it as a unit.
class UInstanceGroup
{
public:
    enum TState
    {
        StateNotAdded,
        StateAdding,
        StateAdded,
        StateError
    };

    /// The caller owns the group. Null when the file cannot be found, opened or read.
    static UInstanceGroup *createInstanceGroup(const std::string &fileName);
    /// The loader's thread reads the file into `slot`; the scene user wraps what comes.
    static void createInstanceGroupAsync(const std::string &fileName,
                                         const std::shared_ptr<CLoadSlot<CInstanceGroup>> &slot);
    /// Gives up a load: a group that it still brings is freed with the slot.
    static void discardInstanceGroupAsync(std::shared_ptr<CLoadSlot<CInstanceGroup>> &slot);

    /// Leave the scene before.
    virtual ~UInstanceGroup() = default;

    virtual void setShapeNameCallback(IInstanceGroupShapeName *callback) = 0;
    virtual void setAddRemoveInstanceCallback(IInstanceGroupAddRemove *callback) = 0;
    virtual void setAddBeginCallback(IInstanceGroupAddBegin *callback) = 0;
    /// `driver` may be null.
    virtual bool addToScene(UScene &scene, UDriver *driver = nullptr, uint32 selectedTexture = 0) = 0;
    virtual void addToSceneAsync(UScene &scene, UDriver *driver = nullptr, uint32 selectedTexture = 0) = 0;
    virtual void cancelAddToSceneAsync() = 0;
    /// Completes an asynchronous add once its shapes are in.
    virtual TState getAddToSceneStatus() = 0;
    virtual void removeFromScene(UScene &scene) = 0;

    // The stored instances. A bad index is reported, and gives an empty value.

    virtual uint32 getNumInstance() const = 0;
    virtual const std::string &getShapeName(uint32 instanceNumber) const = 0;
    virtual const std::string &getInstanceName(uint32 instanceNumber) const = 0;
    virtual void getInstanceMatrix(uint32 instanceNumber, CMatrix &matrix) const = 0;
    virtual CVector getInstancePos(uint32 instanceNumber) const = 0;
    virtual CQuat getInstanceRot(uint32 instanceNumber) const = 0;
    virtual CVector getInstanceScale(uint32 instanceNumber) const = 0;
    virtual bool getInstanceVersion5Flag(uint32 instanceNumber) const = 0;
    virtual bool getInstanceVersion6Flag(uint32 instanceNumber) const = 0;

    // The models made by the last add

    virtual UInstanceRef getInstance(uint32 instanceNumber) const = 0;
    /// -1 for a name without model.
    virtual sint32 getInstanceIdByName(const std::string &name) const = 0;
    virtual UInstanceRef getByName(const std::string &name) const = 0;
    virtual void setBlendShapeFactor(const std::string &blendShapeName, float factor) = 0;
    /// A warning for a bad index; -1 from the getters then, and for an instance without its model.
    virtual void setDistMax(uint32 instance, float distance) = 0;
    virtual float getDistMax(uint32 instance) const = 0;
    virtual void setCoarseMeshDist(uint32 instance, float distance) = 0;
    virtual float getCoarseMeshDist(uint32 instance) const = 0;

    // Placement and clusters

    virtual void createRoot(UScene &scene) = 0;
    virtual void setClusterSystemForInstances(UInstanceGroup *clusterSystem) = 0;
    /// False, with a warning, for a null parent.
    virtual bool linkToParentCluster(UInstanceGroup *father) = 0;
    virtual UInstanceGroup *getParentClusterSystem() const = 0;
    virtual void getDynamicPortals(std::vector<std::string> &names) const = 0;
    virtual void setDynamicPortal(const std::string &name, bool opened) = 0;
    virtual bool getDynamicPortal(const std::string &name) const = 0;
    /// Through the root; nothing, or the origin and no turn, without one.
    virtual void setPos(const CVector &position) = 0;
    virtual void setRotQuat(const CQuat &rotation) = 0;
    virtual CVector getPos() const = 0;
    virtual CQuat getRotQuat() const = 0;
    virtual void freezeHRC() = 0;
    virtual void unfreezeHRC() = 0;
    virtual bool getStaticLightSetup(KVMISC::CRGBA sunAmbient, uint32 retrieverId, sint32 surfaceId,
                                     const CVector &localPosition, std::vector<CPointLightInfluence> &pointLights,
                                     uint8 &sunContribution, KVMISC::CRGBA &localAmbient) const = 0;
    /// Nothing without a driver; `textContext` labels the clusters and may be null.
    virtual void drawClusters(UDriver *driver, UTextContext *textContext) = 0;
};

} // namespace KV3D
