#pragma once

#include "wyx/3d/instance_group/cluster.h"
#include "wyx/3d/instance_group/ig_surface_light.h"
#include "wyx/3d/instance_group/portal.h"
#include "wyx/3d/light/point_light_named_array.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/math/quat.h"

#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace KV3D
{

class CScene;
class CShapeBank;
class CTextContext;
class CTransformShape;
class IDriver;
class IInstanceGroupAddBegin;
class IInstanceGroupAddRemove;
class IInstanceGroupShapeName;
class UInstanceGroup;

/// A saved arrangement of shapes, with its rooms, doors and static lights: the content of an ".ig" file.
/// Every position in it is relative to the global position.
///
/// While it is in a scene it must not be read or built: call removeFromScene first. Destroying it takes it out of its
/// scene, with a warning, and withdraws the requests of shapes that it is waiting for.
class CInstanceGroup : public CRefCount
{
public:
    static constexpr uint32 NumStaticLightPerInstance = std::tuple_size_v<TStaticLights>;

    struct CInstance
    {
        /// Without a dot, ".shape" is understood.
        std::string ShapeName;
        /// The instance that this one hangs from, or -1 for the group's root.
        sint32 ParentIndex = -1;
        /// The group's clusters that the instance stands in.
        std::vector<uint32> Clusters;
        CQuat Rot;
        CVector Pos;
        CVector Scale{1, 1, 1};
        std::string InstanceName;
        bool DontAddToScene = false;
        bool Visible = true;

        /// Casts no baked shadow at all.
        bool DontCastShadow = false;
        /// Is to be left without static lighting.
        bool NoStaticLightCompute = false;
        /// The next three fields are valid. Without it they may hold anything.
        bool StaticLightEnabled = false;
        uint8 SunContribution = 0;
        TStaticLights Light{};
        uint8 LocalAmbientId = NoLight;
        /// Casts no baked shadow in an interior.
        bool DontCastShadowAlt = false;
        /// Casts no baked shadow on the landscape and what stands on it.
        bool Flag6 = false;

        void serial(IStream &stream);
    };

    enum TState
    {
        NotInScene,
        AddingAsync,
        InScene,
        /// The asynchronous add found the group unfit for the scene; nothing of it is there.
        AddFailed
    };

    CInstanceGroup();
    /// The links between portals and clusters are pointers into the group.
    CInstanceGroup(const CInstanceGroup &) = delete;
    CInstanceGroup &operator=(const CInstanceGroup &) = delete;
    ~CInstanceGroup() override;

    // Content

    /// Links each portal to the clusters that contain it, sorts the lights and renumbers the references to them.
    /// Throws Exception for a reference to a light that does not exist or ends up above index 254. A group in a scene
    /// leaves it first, as it does before it is read.
    void build(const CVector &globalPos, const std::vector<CInstance> &instances, const std::vector<CCluster> &clusters,
               const std::vector<CPortal> &portals, const std::vector<CPointLightNamed> &pointLights = {},
               const CIGSurfaceLight::TRetrieverGridMap *surfaceGrids = nullptr, float cellSize = 0);
    /// What `build` takes, free of links.
    void retrieve(CVector &globalPos, std::vector<CInstance> &instances, std::vector<CCluster> &clusters,
                  std::vector<CPortal> &portals, std::vector<CPointLightNamed> &pointLights) const;
    /// `remap` receives the new index of each light.
    void buildPointLightList(const std::vector<CPointLightNamed> &pointLights, std::vector<uint32> &remap);

    /// Reading throws EStream for a portal or a light that does not exist. Parent and cluster indices are taken as
    /// they come, and checked on entering a scene.
    void serial(IStream &stream);

    const CVector &getGlobalPos() const { return _GlobalPos; }
    /// Whether the sun still lights the group in real time.
    void setFirstFlag(bool flag) { _FirstFlag = flag; }
    bool getFirstFlag() const { return _FirstFlag; }

    uint32 getNumInstance() const { return static_cast<uint32>(_InstanceDescs.size()); }
    const std::vector<CInstance> &getInstances() const { return _InstanceDescs; }
    const CInstance &getInstance(uint32 index) const { return _InstanceDescs.at(index); }
    CInstance &getInstance(uint32 index) { return _InstanceDescs.at(index); }
    const std::string &getInstanceName(uint32 index) const { return getInstance(index).InstanceName; }
    const CVector &getInstancePos(uint32 index) const { return getInstance(index).Pos; }
    const CQuat &getInstanceRot(uint32 index) const { return getInstance(index).Rot; }
    const CVector &getInstanceScale(uint32 index) const { return getInstance(index).Scale; }
    sint32 getInstanceParent(uint32 index) const { return getInstance(index).ParentIndex; }
    /// Scales, then rotates, then moves. Neither the parent nor the global position takes part.
    void getInstanceMatrix(uint32 index, CMatrix &matrix) const;

    const std::vector<CCluster> &getClusterInfos() const { return _ClusterInfos; }
    const std::vector<CPortal> &getPortals() const { return _Portals; }
    const std::vector<CPointLightNamed> &getPointLights() const { return _PointLightArray.getPointLights(); }
    CPointLightNamedArray &getPointLightArray() { return _PointLightArray; }
    /// Null for NoLight and for an index without a light.
    CPointLightNamed *findStaticLight(uint8 index);
    const CIGSurfaceLight &getSurfaceLight() const { return _SurfaceLight; }

    // Entering and leaving a scene. The global position is not applied: use setPos.

    /// With a driver the textures are uploaded at once. False when some portal does not join two clusters, or the
    /// scene has no roots (it was never set up, or was released).
    bool addToScene(CScene &scene, IDriver *driver = nullptr, uint32 selectedTexture = 0);
    /// The second half of addToScene: places and links the models that exist. False, with a warning, when the group
    /// is in a scene.
    bool addToSceneWhenAllShapesLoaded(CScene &scene, IDriver *driver = nullptr, uint32 selectedTexture = 0);
    /// Starts loading the shapes. Poll getAddToSceneStatus, which adds the group once they are there, or gives
    /// AddFailed when the scene was released or destroyed meanwhile. False, and nothing asked, when the scene has no
    /// roots or no shape bank.
    bool addToSceneAsync(CScene &scene, IDriver *driver = nullptr, uint32 selectedTexture = 0);
    void stopAddToSceneAsync();
    TState getAddToSceneStatus();
    /// False, and nothing changes, when the group is in another scene.
    bool removeFromScene(CScene &scene);

    /// The callbacks are borrowed; null removes one.
    void setShapeNameCallback(IInstanceGroupShapeName *callback) { _ShapeNameCallback = callback; }
    void setAddRemoveCallback(IInstanceGroupAddRemove *callback) { _AddRemoveCallback = callback; }
    void setAddBeginCallback(IInstanceGroupAddBegin *callback) { _AddBeginCallback = callback; }

    // In a scene

    /// Null for an instance that has no model.
    CTransformShape *getInstanceModel(uint32 index) const;

    /// Keeps the root that the group has in that scene already, and puts it back at the origin.
    void createRoot(CScene &scene);
    /// Without a root the setters do nothing and the getters give the identity.
    void setPos(const CVector &position);
    CVector getPos() const;
    void setRotQuat(const CQuat &rotation);
    CQuat getRotQuat() const;
    void linkRoot(CTransform *father);
    /// A group enters a scene frozen, and must be unfrozen to move.
    void freezeHRC();
    void unfreezeHRC();

    void addCluster(CCluster *cluster)
    {
        _ClusterInstances.push_back(cluster);
        _LiveClusters.emplace_back(cluster);
    }
    const std::vector<CCluster *> &getClusterInstances() const { return _ClusterInstances; }
    /// For the instances that stand in none of this group's clusters.
    void setClusterSystemForInstances(CInstanceGroup *system);
    /// Hangs each cluster that sees or is seen from outside under the last of `parent`'s that it overlaps.
    bool linkToParent(CInstanceGroup *parent);
    CInstanceGroup *getParentClusterSystem() const { return _ParentClusterSystem; }

    /// Appends the portals' names, repeated ones too.
    void getDynamicPortals(std::vector<std::string> &names) const;
    void setDynamicPortal(const std::string &name, bool opened);
    bool getDynamicPortal(const std::string &name) const;

    void setPointLightFactor(const CScene &scene) { _PointLightArray.setPointLightFactor(scene); }
    /// Reaches the one factor that a mesh takes by name: see CMeshBaseInstance::setBlendShapeWeight.
    void setLightmapFactor(const std::string &name, float factor);
    void getLightmapNames(std::set<std::string> &names) const;
    void getBlendShapeNames(std::set<std::string> &names) const;

    /// Draws the clusters and their portals and, with a text context, the clusters' names.
    void displayDebugClusters(IDriver *driver, CTextContext *textContext) const;

    /// The user layer's object around this group, which `findClusterSystemFromRay` leads back to.
    void setUserGroup(UInstanceGroup *user) { _UserGroup = user; }
    UInstanceGroup *getUserGroup() const { return _UserGroup; }

private:
    void linkPortalsByVolume();
    void serialPortalList(IStream &stream, CCluster &cluster);
    void checkLightIndices(const IStream &stream) const;

    static bool canEnter(const CScene &scene);
    std::string getShapeFileName(uint32 index) const;
    void leaveFormerScene();
    /// The models, clusters and lights that the scene holds are of the content that is going.
    void leaveSceneBeforeNewContent();
    bool checkPortalsJoinClusters() const;
    void prepareModelSlots();
    void createModels(CScene &scene);
    void cancelPendingLoads();
    void placeModels(CScene &scene, IDriver *driver, uint32 selectedTexture);
    void applyStaticLighting(const CInstance &instance, CTransform &model);
    void linkHierarchy();
    void createClusterModels(CScene &scene);
    void putModelsInClusters();
    void deleteClusterModels(CScene &scene);
    CScene *findFormerScene() const;
    void relinkPortalsToDescriptions();
    void forgetReleasedModels();

    std::vector<CInstance> _InstanceDescs;
    /// Empty until the group is added; then one slot for each record. Weak, for the scene's users may delete a
    /// model that the group made: its slot then reads null, and the group neither draws nor deletes it again.
    std::vector<CWeakRefPtr<CTransformShape>> _InstanceModels;
    std::vector<CPortal> _Portals;
    std::vector<CCluster> _ClusterInfos;
    /// The addresses, which the portals name, and whether each model is still there: the scene's users may delete one,
    /// and a scene that is released deletes them all.
    std::vector<CCluster *> _ClusterInstances;
    std::vector<CWeakRefPtr<CCluster>> _LiveClusters;
    /// Weak, for a scene that is released deletes it with every other model of the group.
    CWeakRefPtr<CTransform> _Root;
    /// The root of the scene that the group is in, or is being added to. It goes only with the scene's release, which
    /// deletes every model and forgets every group: the group can tell by it whether that scene is still there.
    CWeakRefPtr<CTransform> _SceneRoot;
    CWeakRefPtr<CInstanceGroup> _InstancesClusterSystem;
    CWeakRefPtr<CInstanceGroup> _ParentClusterSystem;
    CVector _GlobalPos;
    bool _FirstFlag = true;
    CPointLightNamedArray _PointLightArray;
    CIGSurfaceLight _SurfaceLight;

    std::atomic<bool> _AddToSceneSignal = false;
    TState _AddToSceneState = NotInScene;
    struct CPendingAdd
    {
        IDriver *Driver = nullptr;
        uint32 SelectedTexture = 0;
        /// Where the shapes were asked for, which outlives a scene that is released.
        CShapeBank *Bank = nullptr;
        std::set<std::string> RequestedShapes;
    } _PendingAdd;

    IInstanceGroupShapeName *_ShapeNameCallback = nullptr;
    IInstanceGroupAddRemove *_AddRemoveCallback = nullptr;
    IInstanceGroupAddBegin *_AddBeginCallback = nullptr;
    UInstanceGroup *_UserGroup = nullptr;
};

} // namespace KV3D
