#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/instance_group/instance_group_callbacks.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/misc/file/async_file_manager.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// Keeps water from being reported while its models are not yet in their places.
class CWaterCallbackPause
{
public:
    explicit CWaterCallbackPause(CScene &scene) : _Scene(scene), _Callback(scene.getWaterCallback())
    {
        scene.setWaterCallback(nullptr);
    }
    CWaterCallbackPause(const CWaterCallbackPause &) = delete;
    CWaterCallbackPause &operator=(const CWaterCallbackPause &) = delete;
    ~CWaterCallbackPause() { _Scene.setWaterCallback(_Callback); }

private:
    CScene &_Scene;
    IWaterSurfaceObserver *_Callback;
};

CTransformShape *createModel(CScene &scene, const std::string &fileName)
{
    CTransformShape *model = nullptr;
    if (equalsNoCase(CFile::getExtension(fileName), "vesk_prim"))
        kvwarning("Can't read %s (not a shape)", fileName.c_str());
    else
        model = scene.createInstance(fileName);

    if (!model)
        kvwarning("Not found '%s' file", fileName.c_str());
    return model;
}

} // namespace

/// Empty for an instance that gets no model.
std::string CInstanceGroup::getShapeFileName(uint32 index) const
{
    const CInstance &instance = _InstanceDescs[index];
    if (instance.DontAddToScene)
        return {};

    std::string name = instance.ShapeName;
    if (_ShapeNameCallback && !instance.InstanceName.empty())
        name = _ShapeNameCallback->getShapeName(index, instance.InstanceName, instance.ShapeName);
    if (!name.empty() && name.find('.') == std::string::npos)
        name += ".shape";
    return name;
}

bool CInstanceGroup::addToScene(CScene &scene, IDriver *driver, uint32 selectedTexture)
{
    if (!canEnter(scene))
        return false;
    leaveFormerScene();
    _PointLightArray.initAnimatedLightIndex(scene);
    if (!checkPortalsJoinClusters())
        return false;

    cancelPendingLoads();
    prepareModelSlots();
    createModels(scene);
    return addToSceneWhenAllShapesLoaded(scene, driver, selectedTexture);
}

bool CInstanceGroup::canEnter(const CScene &scene)
{
    // Before its default roots or after its release.
    if (scene.getRoot())
        return true;
    kvwarning("The scene has no root: Instance Group Not Added To Scene.");
    return false;
}

void CInstanceGroup::leaveFormerScene()
{
    if (_AddToSceneState != InScene)
        return;
    if (CScene *scene = findFormerScene())
        removeFromScene(*scene);
    else
        forgetReleasedModels();
}

void CInstanceGroup::leaveSceneBeforeNewContent()
{
    // Its models would go on lighting themselves with the lights that the new content frees.
    if (_AddToSceneState == InScene && findFormerScene())
        kvwarning("An instance group given new content while in a scene leaves it first");
    leaveFormerScene();
}

/// Null once that scene is released, and every model of the group with it. A root made by createRoot alone also
/// ties the group to its scene.
CScene *CInstanceGroup::findFormerScene() const
{
    if (_SceneRoot)
        return _SceneRoot->getOwnerScene();
    return _Root ? _Root->getOwnerScene() : nullptr;
}

void CInstanceGroup::forgetReleasedModels()
{
    relinkPortalsToDescriptions();
    _ClusterInstances.clear();
    _LiveClusters.clear();
    _InstanceModels.clear();
    _ParentClusterSystem = nullptr;
    _SceneRoot.release();
    _AddToSceneState = NotInScene;
}

bool CInstanceGroup::checkPortalsJoinClusters() const
{
    bool allJoined = true;
    for (size_t i = 0; i < _Portals.size(); ++i)
        for (const CCluster *cluster : _Portals[i].Clusters)
            if (!cluster)
            {
                kvwarning("Portal %d (name:%s) is not linked to 2 clusters. Instance Group Not Added To Scene.",
                          static_cast<int>(i), _Portals[i].getName().c_str());
                allJoined = false;
            }
    return allJoined;
}

void CInstanceGroup::prepareModelSlots()
{
    _InstanceModels.assign(_InstanceDescs.size(), nullptr);
    if (_AddBeginCallback)
        _AddBeginCallback->onAddBegin(getNumInstance());
}

void CInstanceGroup::createModels(CScene &scene)
{
    const CWaterCallbackPause pause(scene);
    try
    {
        for (uint32 i = 0; i < getNumInstance(); ++i)
            if (const std::string fileName = getShapeFileName(i); !fileName.empty())
                _InstanceModels[i] = createModel(scene, fileName);
    }
    catch (...)
    {
        // A damaged shape file: the models made before it would stay in the scene with nothing to delete them.
        for (CWeakRefPtr<CTransformShape> &slot : _InstanceModels)
        {
            CTransformShape *model = slot;
            slot.release();
            if (model)
                scene.deleteInstance(model);
        }
        throw;
    }
}

bool CInstanceGroup::addToSceneAsync(CScene &scene, IDriver *driver, uint32 selectedTexture)
{
    if (!canEnter(scene))
        return false;
    if (!scene.getShapeBank())
    {
        kvwarning("The scene has no shape bank: Instance Group Not Added To Scene.");
        return false;
    }
    leaveFormerScene();
    cancelPendingLoads();
    _PointLightArray.initAnimatedLightIndex(scene);
    _AddToSceneState = AddingAsync;
    _SceneRoot = scene.getRoot();
    _PendingAdd = {driver, selectedTexture, scene.getShapeBank(), {}};
    prepareModelSlots();

    CShapeBank &bank = *_PendingAdd.Bank;
    for (uint32 i = 0; i < getNumInstance(); ++i)
    {
        const std::string fileName = toLower(getShapeFileName(i));
        if (fileName.empty() || bank.getPresentState(fileName) == CShapeBank::Present)
            continue;
        if (_PendingAdd.RequestedShapes.insert(fileName).second)
            bank.loadAsync(fileName, scene.getDriver(), _InstanceDescs[i].Pos, &_AddToSceneSignal, selectedTexture);
    }
    _AddToSceneSignal = _PendingAdd.RequestedShapes.empty();
    return true;
}

CInstanceGroup::TState CInstanceGroup::getAddToSceneStatus()
{
    if (_AddToSceneState != AddingAsync || !_AddToSceneSignal)
        return _AddToSceneState;

    // The scene may have been released, or destroyed, since the add began.
    CScene *scene = findFormerScene();
    if (!scene)
        kvwarning("The scene was released: Instance Group Not Added To Scene.");
    if (!scene || !addToScene(*scene, _PendingAdd.Driver, _PendingAdd.SelectedTexture))
    {
        _SceneRoot.release();
        _AddToSceneState = AddFailed;
    }
    return _AddToSceneState;
}

void CInstanceGroup::stopAddToSceneAsync()
{
    if (_AddToSceneState == AddFailed)
        _AddToSceneState = NotInScene;
    if (_AddToSceneState != AddingAsync)
        return;
    cancelPendingLoads();
    _SceneRoot.release();
    _AddToSceneState = NotInScene;
}

void CInstanceGroup::cancelPendingLoads()
{
    const std::set<std::string> requested = std::exchange(_PendingAdd.RequestedShapes, {});
    // Once the signal is set, any request that the bank holds under these names is someone else's.
    if (requested.empty() || _AddToSceneSignal)
        return;

    CAsyncFileManager::getInstance().cancelSignal(&_AddToSceneSignal);
    for (const std::string &fileName : requested)
        _PendingAdd.Bank->cancelLoadAsync(fileName, &_AddToSceneSignal);
}

bool CInstanceGroup::removeFromScene(CScene &scene)
{
    if (const CScene *former = findFormerScene(); former && former != &scene)
    {
        kvwarning("removeFromScene: the instance group is in another scene, and stays there");
        return false;
    }
    cancelPendingLoads();

    for (CWeakRefPtr<CTransformShape> &slot : _InstanceModels)
    {
        CTransformShape *model = slot;
        slot.release();
        if (!model)
            continue;
        model->unfreezeStaticLightSetup();
        scene.deleteInstance(model);
    }

    deleteClusterModels(scene);
    scene.deleteModel(_Root);
    _Root.release();
    // Its lights may have gone since it entered, by a build or a read.
    if (_AddToSceneState == InScene)
        scene.removeInstanceGroupForLightAnimation(this);

    _ParentClusterSystem = nullptr;
    _SceneRoot.release();
    _AddToSceneState = NotInScene;
    if (_AddRemoveCallback)
        _AddRemoveCallback->onRemoved();
    return true;
}

void CInstanceGroup::deleteClusterModels(CScene &scene)
{
    relinkPortalsToDescriptions();
    _ClusterInstances.clear();
    for (CCluster *cluster : std::exchange(_LiveClusters, {}))
    {
        if (!cluster)
            continue;
        // In a frame the model is deleted at its end, perhaps after the group and its portals.
        cluster->clearPortals();
        cluster->detachFromTree();
        scene.getClipTrav().unregisterCluster(cluster);
        scene.deleteModel(cluster);
    }
}

/// Only compares the cluster models' addresses, so they may be gone.
void CInstanceGroup::relinkPortalsToDescriptions()
{
    if (_ClusterInstances.empty())
        return;

    for (CPortal &portal : _Portals)
        for (CCluster *&cluster : portal.Clusters)
        {
            if (!cluster)
                continue;
            const auto model = std::ranges::find(_ClusterInstances, cluster);
            kvassertAs(model != _ClusterInstances.end(), "j!=_ClusterInstances.size()");
            if (model != _ClusterInstances.end())
                cluster = &_ClusterInfos[model - _ClusterInstances.begin()];
        }

    // A cluster model that the scene's user deleted emptied its slots. Going through the clusters in order fills them
    // as reading or building the group did.
    for (CCluster &description : _ClusterInfos)
        for (CPortal *portal : description.getPortals())
            if (std::ranges::count(portal->Clusters, &description) == 0)
                portal->setCluster(&description);
}

} // namespace KV3D
