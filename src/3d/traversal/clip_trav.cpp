/*
 * Finds what the camera sees in a frame by walking the scene from the clusters that the camera is
 * in. Models that moved are first linked again to the clusters that their bounds touch, since the
 * walk goes down those links. The steps of traverse share the visible lists, the camera clusters
 * and the world pyramids, and their order matters: the last frame's lists are emptied before the
 * walk, and the skeletons and shadow casters come after it. Where no cluster fits a position or a
 * model, the root cluster stands in.
 */
#include "wyx/3d/traversal/clip_trav.h"

#include "wyx/3d/instance_group/cluster.h"
#include "wyx/3d/scene/root_model.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/3d/traversal/quad_grid_clip_manager.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace KV3D
{

namespace
{

// Climbs from the father of cluster, so a cluster is not its own ancestor. The climb ends at the
// top, on coming back to cluster, or after MaxNesting steps, which also stops it in a loop that
// does not pass through cluster.
bool isAncestorOf(const CCluster *ancestor, const CCluster *cluster)
{
    // Two groups may have been made each other's parent, so the chain of fathers need not end.
    constexpr uint32 MaxNesting = 256;
    const CCluster *father = cluster->Father;
    for (uint32 depth = 0; father && father != cluster && depth < MaxNesting; ++depth, father = father->Father)
        if (father == ancestor)
            return true;
    return false;
}

} // namespace

CClipTrav::CClipTrav(CScene &scene) : CCameraTraversal(scene)
{
    _ClusterGrid.create(64, 16);
}

void CClipTrav::registerCluster(CCluster *cluster)
{
    // A cluster registered again, for instance with a new box, must not keep its former grid node.
    unregisterCluster(cluster);
    cluster->GridNode = _ClusterGrid.insert(cluster->getBBox().getMin(), cluster->getBBox().getMax(), cluster);
}

void CClipTrav::unregisterCluster(CCluster *cluster)
{
    if (!cluster)
        return;
    _ClusterGrid.erase(std::exchange(cluster->GridNode, {}));
    std::erase(_VisibleClusters, cluster);
}

void CClipTrav::findCluster(std::vector<CCluster *> &clusters, const CVector &position)
{
    _ClusterGrid.query(position, position, _ClustersAround);
    std::erase_if(_ClustersAround, [&](const CCluster *cluster) { return !cluster->contains(position); });

    const size_t before = clusters.size();
    // Only the innermost clusters are kept: if a house and a room whose father is the house both
    // contain the position, the room is added and the house is not.
    for (CCluster *cluster : _ClustersAround)
        if (std::ranges::none_of(_ClustersAround, [=](const CCluster *other) { return isAncestorOf(cluster, other); }))
            clusters.push_back(cluster);
    // Compared with the size at entry, since the caller's list may already hold clusters.
    if (clusters.size() == before)
        clusters.push_back(RootCluster);
}

void CClipTrav::findClusterOfSystem(std::vector<CCluster *> &clusters, const CVector &position,
                                    const CInstanceGroup *system)
{
    const size_t before = clusters.size();
    _ClusterGrid.select(position, position);
    // Unlike in findCluster, fathers are not dropped: all clusters of the group that contain the
    // position are added.
    for (CCluster *cluster : _ClusterGrid)
        if (cluster->Group == system && cluster->contains(position))
            clusters.push_back(cluster);
    if (clusters.size() == before)
        clusters.push_back(RootCluster);
}

void CClipTrav::addVisibleCluster(CCluster *cluster)
{
    if (_VisibleClustersEnabled)
        _VisibleClusters.push_back(cluster);
}

void CClipTrav::addVisibleModel(CTransform *model)
{
    model->_IndexInVisibleList = static_cast<sint32>(_VisibleList.size());
    _VisibleList.push_back(model);
}

void CClipTrav::removeVisibleModel(CTransform *model)
{
    const sint32 index = std::exchange(model->_IndexInVisibleList, -1);
    const bool inList = index < std::ssize(_VisibleList);
    kvassertAs(inList, "_IndexInVisibleList < (sint)clipTrav._CurrentNumVisibleModels");
    // The slot is emptied rather than erased, because the other models store their own index into
    // this list. A model with index -1 is not listed, and nothing happens to it.
    if (index >= 0 && inList)
        _VisibleList[index] = nullptr;
}

void CClipTrav::traverse()
{
    KV_TIMED_SCOPE("KV3D_TravClip");
    ++CurrentDate;
    // Must come first, as the pyramids need ViewMatrix and the clip manager needs CamPos.
    update();
    buildWorldPyramids();
    // The cells have to follow the camera before relinkMovingObjects links models into them.
    if (_ClipManager)
        _ClipManager->updateClusters(CamPos);

    clearLists();
    resetVisibleModels();
    enterCameraClusters();
    relinkMovingObjects();
    walkFromCameraClusters();
    chooseCoarseSkeletons();
    clipSkeletonModels();
}

void CClipTrav::buildWorldPyramids()
{
    WorldFrustumPyramid.clear();
    // Planes transform by the inverse of the matrix that moves points, so the view matrix takes
    // them from camera space to the world.
    for (const CPlane &plane : buildViewPyramid(*this))
        WorldFrustumPyramid.push_back(plane * ViewMatrix);
    WorldPyramid = WorldFrustumPyramid;
}

void CClipTrav::clearLists()
{
    KV_TIMED_SCOPE("KV3D_TravClip_ClearLists");
    Scene->getAnimDetailTrav().clearVisibleList();
    Scene->getLoadBalancingTrav().clearVisibleList();
    Scene->getLightTrav().clearLightedList();
    Scene->getRenderTrav().clearRenderList();
}

void CClipTrav::resetVisibleModels()
{
    KV_TIMED_SCOPE("KV3D_TravClip_ResetVisible");
    for (CTransform *model : _VisibleList)
    {
        if (!model)
            continue;
        model->_Visible = false;
        model->_IndexInVisibleList = -1;
    }
    _VisibleList.clear();
    _VisibleClusters.clear();
}

void CClipTrav::enterCameraClusters()
{
    KV_TIMED_SCOPE("KV3D_TravClip_FindCameraCluster");
    _CameraClusters.clear();
    if (Camera->getStateFlag(CTransform::ClusterSystemAuto))
        findCluster(_CameraClusters, CamPos);
    else
        findClusterOfSystem(_CameraClusters, CamPos, Camera->getClusterSystem());

    // Detached so that the root cluster is walked only if it is itself among the camera clusters,
    // and then only once. walkFromCameraClusters detaches the camera clusters again after the
    // walk.
    Scene->getRoot()->clipDelChild(RootCluster);
    for (CCluster *cluster : _CameraClusters)
    {
        Scene->getRoot()->clipAddChild(cluster);
        cluster->CameraIn = true;
    }
}

void CClipTrav::relinkMovingObjects()
{
    KV_TIMED_SCOPE("KV3D_TravClip_MovingObjects");
    const auto models = Scene->getHrcTrav().getMovingObjects();
    for (CTransformShape *model : models)
        unlinkFromClusters(*model);
    for (CTransformShape *model : models)
        linkToClusters(*model);
    // A frame without a hierarchy pass must not meet these again: they may be gone by then.
    Scene->getHrcTrav().clearMovingObjects();
}

void CClipTrav::unlinkFromClusters(CTransformShape &model)
{
    // Counts down because clipDelChild shortens the list of parents. Parents that are neither a
    // cluster nor the scene's root keep the model.
    for (uint32 index = model.clipGetNumParents(); index-- > 0;)
    {
        CTransform *father = model.clipGetParent(index);
        if (father->getStateFlag(CTransform::IsCluster) || father == Scene->getRoot())
            father->clipDelChild(&model);
    }
    model.unlinkFromQuadCluster();
}

void CClipTrav::linkToClusters(CTransformShape &model)
{
    KVMISC::CAxisBox box;
    model.getAxisBox(box);
    const CVector center = model.getWorldMatrix().mulPoint(box.getCenter());
    // The radius of a sphere around the box, from its centre to one corner: half sizes of 1, 2 and
    // 2 without scaling give 3.
    const float radius = (model.getWorldMatrix().mulPoint(box.getMax()) - center).norm();
    const CVector reach(radius, radius, radius);

    bool linked = false;
    _ClusterGrid.select(center - reach, center + reach);
    // The grid only narrows the choice, so each cluster is tested again against the sphere. A
    // model that spans several clusters is linked to each of them, and can then be reached from
    // any one.
    for (CCluster *cluster : _ClusterGrid)
    {
        if (cluster->Group == model.getClusterSystem() && cluster->contains(center, radius))
        {
            cluster->clipAddChild(&model);
            linked = true;
        }
    }
    if (!linked && _ClipManager && model.getStateFlag(CTransform::QuadGridClipEnabled))
        linked = _ClipManager->linkModel(&model);
    if (!linked)
        RootCluster->clipAddChild(&model);
}

void CClipTrav::walkFromCameraClusters()
{
    KV_TIMED_SCOPE("KV3D_TravClip_Traverse");
    Scene->getRoot()->traverseClip();
    for (CCluster *cluster : _CameraClusters)
    {
        cluster->CameraIn = false;
        Scene->getRoot()->clipDelChild(cluster);
    }
}

void CClipTrav::chooseCoarseSkeletons()
{
    KV_TIMED_SCOPE("KV3D_TravClip_LoadBalanceCLod");
    _SkeletonsToSort.clear();
    for (CSkeletonModel *skeleton : Scene->getSkeletonModels())
    {
        // The bits of a positive float rank as the float does, also beyond the character LOD distance, where the
        // priority passes 1.
        const float priority = skeleton->computeDisplayLodCharacterPriority();
        if (priority > 0)
            _SkeletonsToSort.emplace_back(std::bit_cast<uint32>(priority), skeleton);
    }

    // The lowest priorities keep their full form: with 5 skeletons and room for 2, ranks 0 and 1
    // are shown in full and ranks 2 to 4 get the flag. If all of them fit, no rank reaches the
    // limit and the order does not matter.
    const size_t numInFullForm = Scene->getMaxSkeletonsInFullForm();
    if (numInFullForm < _SkeletonsToSort.size())
        std::ranges::sort(_SkeletonsToSort, {}, [](const auto &entry) { return entry.first; });
    for (size_t rank = 0; rank < _SkeletonsToSort.size(); ++rank)
        _SkeletonsToSort[rank].second->setDisplayLodCharacterFlag(rank >= numInFullForm);
}

void CClipTrav::clipSkeletonModels()
{
    KV_TIMED_SCOPE("KV3D_TravClip_SkeletonClip");
    if (CRootModel *skeletonRoot = Scene->getSkeletonClipRoot())
        skeletonRoot->traverseClip();
    clipShadowCasters();
    for (CSkeletonModel *skeleton : Scene->getSkeletonModels())
        skeleton->updateSkinRenderLists();
}

} // namespace KV3D
