#include "wyx/3d/instance_group/cluster.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <limits>

namespace KV3D
{

namespace
{

/// Brings `end` back into the cluster that the segment leaves last. Null when it crosses none.
const CCluster *pullBackInside(const std::vector<CCluster *> &clusters, const CVector &start, CVector &end)
{
    constexpr float Margin = 0.05f;

    const CCluster *nearest = nullptr;
    float overshoot = std::numeric_limits<float>::max();
    for (const CCluster *cluster : clusters)
    {
        CVector entry = start;
        CVector exit = end;
        if (cluster->clipSegment(entry, exit) && (end - exit).norm() < overshoot)
        {
            nearest = cluster;
            overshoot = (end - exit).norm();
        }
    }
    if (nearest)
        end += (start - end).normalized() * std::min(overshoot + Margin, (start - end).norm());
    return nearest;
}

uint32 getNestingDepth(const CInstanceGroup *system)
{
    // Two groups may have been made each other's parent.
    constexpr uint32 MaxDepth = 256;
    uint32 depth = 0;
    for (; system && depth < MaxDepth; system = system->getParentClusterSystem())
        ++depth;
    return depth;
}

} // namespace

CInstanceGroup *CScene::findClusterSystemFromRay(CInstanceGroup *startSystem, const CVector &start, CVector &end)
{
    // Without its roots, or once released, the scene has no clusters to walk.
    kvassert(getRootCluster());
    if (!getRootCluster())
        return nullptr;

    std::vector<CCluster *> startClusters;
    _ClipTrav.findClusterOfSystem(startClusters, start, startSystem);
    std::vector<CCluster *> visited;
    for (CCluster *cluster : startClusters)
        cluster->collectAlongRay(start, end, visited);

    std::vector<CInstanceGroup *> systems;
    for (const CCluster *cluster : visited)
        if (cluster->contains(end) && std::ranges::count(systems, cluster->Group) == 0)
            systems.push_back(cluster->Group);
    if (systems.empty())
    {
        const CCluster *cluster = pullBackInside(visited, start, end);
        if (!cluster)
            return nullptr;
        systems.push_back(cluster->Group);
    }

    if (systems.size() == 1 && systems.front() == getRootCluster()->getClusterSystem())
        return nullptr;

    // The innermost system, and of equally deep ones the last.
    return *std::ranges::max_element(systems.rbegin(), systems.rend(), {}, getNestingDepth);
}

} // namespace KV3D
