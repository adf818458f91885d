#include "merge.h"

#include <limits>
#include <span>
#include <vector>

using namespace KV3D;

namespace
{

template <class T>
void append(std::vector<T> &list, const std::vector<T> &more)
{
    list.insert(list.end(), more.begin(), more.end());
}

void moveOrigin(CGroupContent &group, const CVector &origin)
{
    const CVector shift = group.GlobalPos - origin;
    group.GlobalPos = origin;
    // Moving by nothing would still round the clusters' boxes.
    if (shift == CVector::Null)
        return;

    CMatrix translation;
    translation.setPos(shift);
    // An instance under another stands in its parent's frame, which the parent's own move already carries.
    for (size_t index = 0; index < group.Instances.size(); ++index)
    {
        CInstanceGroup::CInstance &instance = group.Instances[index];
        const bool underParent = instance.ParentIndex >= 0 && size_t(instance.ParentIndex) < group.Instances.size() &&
                                 size_t(instance.ParentIndex) != index;
        if (!underParent)
            instance.Pos += shift;
    }
    for (CPointLightNamed &light : group.PointLights)
        light.setPosition(light.getPosition() + shift);
    for (CCluster &cluster : group.Clusters)
        cluster.applyMatrix(translation);
    for (CPortal &portal : group.Portals)
        portal.applyMatrix(translation);
}

/// Stands for a room past the end of its group, which is none and stays none however the rooms are renumbered.
constexpr uint32 NoRoom = std::numeric_limits<uint32>::max();

/// A parent or a room past the end of its group names none, and would name one of the other group's once merged.
void dropDanglingLinks(CGroupContent &group)
{
    for (CInstanceGroup::CInstance &instance : group.Instances)
    {
        if (instance.ParentIndex >= 0 && size_t(instance.ParentIndex) >= group.Instances.size())
            instance.ParentIndex = -1;
        for (uint32 &cluster : instance.Clusters)
            if (cluster >= group.Clusters.size())
                cluster = NoRoom;
    }
}

/// Makes the instances name the same parents and clusters once `before` stands in front of their group.
void renumberLinks(CGroupContent &group, const CGroupContent &before)
{
    for (CInstanceGroup::CInstance &instance : group.Instances)
    {
        if (instance.ParentIndex >= 0)
            instance.ParentIndex = static_cast<sint32>(instance.ParentIndex + before.Instances.size());
        for (uint32 &cluster : instance.Clusters)
            if (cluster != NoRoom)
                cluster += static_cast<uint32>(before.Clusters.size());
    }
}

void renumberLights(CGroupContent &group, std::span<const uint32> remap)
{
    for (CInstanceGroup::CInstance &instance : group.Instances)
        if (instance.StaticLightEnabled)
            remapStaticLights(instance.Light, instance.LocalAmbientId, remap);
}

/// Gives `first` the lights of both, already sorted: an index that would not fit a byte before sorting may do after.
void mergeLights(CGroupContent &first, CGroupContent &second)
{
    const size_t firstCount = first.PointLights.size();
    append(first.PointLights, second.PointLights);

    CPointLightNamedArray sorted;
    std::vector<uint32> remap;
    sorted.build(first.PointLights, remap);
    first.PointLights = sorted.getPointLights();
    renumberLights(first, std::span(remap).first(firstCount));
    renumberLights(second, std::span(remap).subspan(firstCount));
}

} // namespace

CGroupContent mergeGroups(CGroupContent first, CGroupContent second)
{
    // Halved before they are added, so that two origins far out on one side cannot overflow.
    const CVector midpoint = first.GlobalPos * 0.5f + second.GlobalPos * 0.5f;
    moveOrigin(first, midpoint);
    moveOrigin(second, midpoint);

    mergeLights(first, second);
    dropDanglingLinks(first);
    dropDanglingLinks(second);
    renumberLinks(second, first);
    append(first.Instances, second.Instances);
    append(first.Clusters, second.Clusters);
    append(first.Portals, second.Portals);
    return first;
}
