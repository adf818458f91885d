#pragma once

#include "wyx/3d/container/quad_grid.h"
#include "wyx/3d/traversal/camera_traversal.h"
#include "wyx/3d/traversal/model_list.h"

#include <utility>
#include <vector>

namespace KV3D
{

class CCluster;
class CInstanceGroup;
class CQuadGridClipManager;
class CSkeletonModel;
class CTransformShape;

/// Finds the visible models, by walking from the camera's clusters through the portals, and so fills the lists of
/// the traversals that follow. All planes face outwards; see TPyramidPlane for their order.
class CClipTrav : public CCameraTraversal
{
public:
    /// Grows at the start of each pass.
    uint64 CurrentDate = 0;
    /// The whole frustum.
    std::vector<CPlane> WorldFrustumPyramid;
    /// What models test themselves against: the frustum as the portals on the way have narrowed it.
    std::vector<CPlane> WorldPyramid;
    /// Set while the models being visited are known to be within the pyramid.
    bool ForceNoFrustumClip = false;

    /// The open air: where all is that no other cluster holds.
    CCluster *RootCluster = nullptr;
    CTransform *Camera = nullptr;

    explicit CClipTrav(CScene &scene);

    void traverse();

    /// Files the cluster under its present world box.
    void registerCluster(CCluster *cluster);
    /// Ignores null and a cluster that is not filed.
    void unregisterCluster(CCluster *cluster);
    /// Appends the innermost clusters around `position`, of whatever group, or else the root cluster.
    void findCluster(std::vector<CCluster *> &clusters, const CVector &position);
    /// Appends the clusters of one group around `position`, or else the root cluster.
    void findClusterOfSystem(std::vector<CCluster *> &clusters, const CVector &position, const CInstanceGroup *system);

    void setQuadGridClipManager(CQuadGridClipManager *manager) { _ClipManager = manager; }

    /// Whether a pass records the clusters that it visits.
    void setVisibleClustersEnabled(bool on) { _VisibleClustersEnabled = on; }
    const std::vector<CCluster *> &getVisibleClusters() const { return _VisibleClusters; }
    /// Does nothing unless they are recorded.
    void addVisibleCluster(CCluster *cluster);

    void reserveVisibleList(uint32 modelCount) { _VisibleList.reserveFor(modelCount); }
    void addVisibleModel(CTransform *model);
    void removeVisibleModel(CTransform *model);

private:
    struct CCaster
    {
        CTransform *Model;
        float Distance;
    };

    void buildWorldPyramids();
    void clearLists();
    void resetVisibleModels();
    void enterCameraClusters();
    void relinkMovingObjects();
    void unlinkFromClusters(CTransformShape &model);
    void linkToClusters(CTransformShape &model);
    void walkFromCameraClusters();
    void chooseCoarseSkeletons();
    void clipSkeletonModels();

    void clipShadowCasters();
    bool isShadowInScreen(const CTransform &caster) const;
    void gatherShadowCasters(float fadeStep);
    void fadeNearestCastersIn(float fadeStep);
    void prepareUnseenCasters();

    CQuadGrid<CCluster *> _ClusterGrid;
    CQuadGridClipManager *_ClipManager = nullptr;
    bool _VisibleClustersEnabled = false;
    std::vector<CCluster *> _VisibleClusters;
    /// Null where a model has been destroyed since.
    CModelList _VisibleList;

    // Work lists, kept for their storage.
    std::vector<CCluster *> _CameraClusters;
    std::vector<CCluster *> _ClustersAround;
    std::vector<std::pair<uint32, CSkeletonModel *>> _SkeletonsToSort;
    std::vector<CCaster> _CastersAround;
    std::vector<CCaster> _CastersInScreen;
};

} // namespace KV3D
