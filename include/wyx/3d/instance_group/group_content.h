#pragma once

#include "wyx/3d/instance_group/instance_group.h"

#include <vector>

namespace KV3D
{

/// A group taken apart, to be edited and built again. The surface light and the sun flag are no part of it.
struct CGroupContent
{
    CVector GlobalPos;
    std::vector<CInstanceGroup::CInstance> Instances;
    std::vector<CCluster> Clusters;
    std::vector<CPortal> Portals;
    std::vector<CPointLightNamed> PointLights;

    CGroupContent() = default;
    explicit CGroupContent(const CInstanceGroup &group)
    {
        group.retrieve(GlobalPos, Instances, Clusters, Portals, PointLights);
    }

    void buildInto(CInstanceGroup &group) const { group.build(GlobalPos, Instances, Clusters, Portals, PointLights); }
};

} // namespace KV3D
