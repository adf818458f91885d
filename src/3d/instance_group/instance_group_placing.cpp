/*
 * Puts the models of a group into a scene. The models are placed first, then linked under the
 * group's root or under one another, after which cluster models are made from the descriptions and
 * the placed models are filed in them. Parents read from the descriptions are cleaned of cycles
 * and of excessive depth before any link is made. The steps share `_InstanceModels` and
 * `_ClusterInstances`, both indexed like their descriptions, so their order matters.
 */
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/instance_group/instance_group_callbacks.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/water/water_shape.h"

#include <array>
#include <span>
#include <utility>
#include <vector>

namespace KV3D
{

namespace
{

// Not an index, so test for it before using a parent to index an array.
constexpr sint32 UnderRoot = -1;

/// Puts the members of every cycle under the root.
void breakCycles(std::vector<sint32> &parents)
{
    // `reachedFrom` keeps the start of the walk that first came to an index. Walks stop at indices
    // seen before, so the whole takes linear time.
    constexpr sint32 unseen = -1;
    std::vector<sint32> reachedFrom(parents.size(), unseen);
    for (sint32 start = 0; start < std::ssize(parents); ++start)
    {
        sint32 index = start;
        for (; index != UnderRoot && reachedFrom[index] == unseen; index = parents[index])
            reachedFrom[index] = start;

        // Meeting its own start value means that this walk has closed a cycle, while an older
        // value means that it joined a path already dealt with. With parents {1, 2, 1}, the walk
        // from 0 comes back to 1; instances 1 and 2 go under the root, and 0 stays below 1.
        if (index != UnderRoot && reachedFrom[index] == start)
            while (index != UnderRoot)
                index = std::exchange(parents[index], UnderRoot);
    }
}

/// The scene walks its hierarchy recursively, and a file may chain every instance to the one before.
constexpr sint32 MaxHierarchyDepth = 1000;

/// Puts under the root every instance that would lie deeper than that. There must be no cycle left.
void limitDepth(std::vector<sint32> &parents)
{
    constexpr sint32 unknown = -1;
    std::vector<sint32> depths(parents.size(), unknown);
    std::vector<sint32> chain;
    for (sint32 start = 0; start < std::ssize(parents); ++start)
    {
        chain.clear();
        // Depths are filled in only after this walk, so a cycle would keep it going forever.
        for (sint32 index = start; index != UnderRoot && depths[index] == unknown; index = parents[index])
            chain.push_back(index);

        // From the top of the chain down, each below a parent whose depth is known.
        for (auto index = chain.rbegin(); index != chain.rend(); ++index)
        {
            // A reference, so that the new parent below is written back. In a chain where each
            // instance hangs on the one before, instance 1000 has depth 1000 and stays, 1001 moves
            // under the root with depth 0, and 1002 follows it at depth 1.
            sint32 &parent = parents[*index];
            depths[*index] = parent == UnderRoot ? 0 : depths[parent] + 1;
            if (depths[*index] > MaxHierarchyDepth)
            {
                parent = UnderRoot;
                depths[*index] = 0;
            }
        }
    }
}

} // namespace

bool CInstanceGroup::addToSceneWhenAllShapesLoaded(CScene &scene, IDriver *driver, uint32 selectedTexture)
{
    if (!canEnter(scene))
        return false;
    // A second set of cluster models would take the portals from the first, which nothing would delete.
    if (_AddToSceneState == InScene && findFormerScene())
    {
        kvwarning("The instance group is in a scene already: Instance Group Not Added To Scene.");
        return false;
    }
    // Gets here when the state still says InScene but no former scene was found.
    if (_AddToSceneState == InScene)
        forgetReleasedModels();
    _SceneRoot = scene.getRoot();
    placeModels(scene, driver, selectedTexture);
    // The links and the cluster placement below both need the root. One that exists already is
    // kept.
    if (!_Root)
        createRoot(scene);
    linkHierarchy();
    scene.getRoot()->hrcLinkSon(_Root);

    // Must come before the models are filed, which looks clusters up by index in
    // `_ClusterInstances`.
    createClusterModels(scene);
    putModelsInClusters();
    _Root->updateStaticPlacement();
    for (CCluster *cluster : _ClusterInstances)
    {
        cluster->moveInScene(_Root->getWorldMatrix());
        _Root->hrcLinkSon(cluster);
    }
    linkToParent(scene.getGlobalInstanceGroup());

    freezeHRC();
    if (!getPointLights().empty())
        scene.addInstanceGroupForLightAnimation(this);

    // Set before the callback runs, so that `onAdded` finds the group already in the scene state.
    _AddToSceneState = InScene;
    if (_AddRemoveCallback)
        _AddRemoveCallback->onAdded();
    return true;
}

void CInstanceGroup::placeModels(CScene &scene, IDriver *driver, uint32 selectedTexture)
{
    // One slot for each description, at the same index. An instance without a model leaves its
    // slot empty rather than shifting the others.
    _InstanceModels.resize(_InstanceDescs.size());
    for (uint32 i = 0; i < getNumInstance(); ++i)
    {
        const CInstance &instance = _InstanceDescs[i];
        if (instance.DontAddToScene)
            _InstanceModels[i].release();
        CTransformShape *model = _InstanceModels[i];
        if (!model)
            continue;

        model->setPos(instance.Pos);
        model->setRotQuat(instance.Rot);
        model->setScale(instance.Scale);
        model->setPivot(CVector::Null);
        if (instance.Visible)
            model->show();
        else
            model->hide();

        // Has to follow the placement above, since the observer is given the model's matrix.
        if (IWaterSurfaceObserver *observer = scene.getWaterCallback())
            if (const auto *water = dynamic_cast<const CWaterShape *>(model->Shape.get()))
                water->reportTo(*observer, model->getMatrix());
        if (instance.StaticLightEnabled)
            applyStaticLighting(instance, *model);
        if (driver)
            model->Shape->flushTextures(*driver, selectedTexture);
    }
}

void CInstanceGroup::applyStaticLighting(const CInstance &instance, CTransform &model)
{
    std::array<CPointLight *, NumStaticLightPerInstance> lights{};
    size_t count = 0;
    for (const uint8 index : instance.Light)
    {
        // The first index that yields no light ends the list, even if later ones would yield some.
        // If the first two are found and the third is not, `count` is 2 and the model gets a span
        // of two lights.
        CPointLight *light = findStaticLight(index);
        if (!light)
            break;
        lights[count++] = light;
    }
    model.freezeStaticLightSetup(std::span(lights).first(count), instance.SunContribution,
                                 findStaticLight(instance.LocalAmbientId));
}

void CInstanceGroup::linkHierarchy()
{
    // A negative parent, or one without a model, counts as the root, so that children of an
    // instance left out of the scene still have a place in the hierarchy.
    std::vector<sint32> parents(_InstanceDescs.size(), UnderRoot);
    for (uint32 i = 0; i < getNumInstance(); ++i)
        if (const sint32 parent = getInstanceParent(i); parent >= 0 && getInstanceModel(parent))
            parents[i] = parent;
    breakCycles(parents);
    limitDepth(parents);

    for (uint32 i = 0; i < getNumInstance(); ++i)
    {
        CTransform *father = parents[i] == UnderRoot ? _Root.get() : _InstanceModels[parents[i]].get();
        father->hrcLinkSon(_InstanceModels[i]);
    }
}

void CInstanceGroup::createClusterModels(CScene &scene)
{
    _ClusterInstances.clear();
    _LiveClusters.clear();
    for (const CCluster &description : _ClusterInfos)
    {
        auto *cluster = scene.createModel<CCluster>(ClusterId);
        cluster->Group = this;
        cluster->copyDescription(description);
        scene.getClipTrav().registerCluster(cluster);
        cluster->clipUnlinkFromAll();
        addCluster(cluster);
    }

    // Portals point into the array of descriptions here, and the offset in it is the index of the
    // live cluster that takes over: a pointer to the third description becomes
    // `_ClusterInstances[2]`. This needs both arrays in the same order, and pointers not yet
    // exchanged, as the offset of a live cluster would mean nothing.
    for (CPortal &portal : _Portals)
        for (CCluster *&cluster : portal.Clusters)
            if (cluster)
                cluster = _ClusterInstances[cluster - _ClusterInfos.data()];
}

void CInstanceGroup::putModelsInClusters()
{
    const auto clusterCount = static_cast<uint32>(_ClusterInstances.size());
    for (uint32 i = 0; i < getNumInstance(); ++i)
    {
        CTransformShape *model = _InstanceModels[i];
        if (!model)
            continue;
        if (_InstanceDescs[i].Clusters.empty())
        {
            model->setClusterSystem(_InstancesClusterSystem);
            continue;
        }

        // Drops the former clip links first, so that the clusters listed for the instance replace
        // them. A model may go into several clusters.
        model->clipUnlinkFromAll();
        for (const uint32 cluster : _InstanceDescs[i].Clusters)
        {
            // An index out of range costs only that one link; the remaining clusters of the
            // instance are still handled.
            if (cluster < clusterCount)
                _ClusterInstances[cluster]->clipAddChild(model);
            else
                kvwarning("IG: BUG: Cluster infos size %u, indexing %u", clusterCount, cluster);
        }
        model->updateStaticPlacement();
        model->setClusterSystem(this);
    }
}

} // namespace KV3D
