/*
 * Lists the bones that a skin needs, ancestors included, and raises or lowers their usage counts.
 * Numbers past the end of the skeleton stay in the list, so that changeBoneUsage reports them
 * instead of counting them.
 */
#include "wyx/3d/mesh/skin_bone_usage.h"

#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <utility>

namespace KV3D
{

std::vector<sint32> listBonesAndAncestors(const CSkeletonModel &skeleton, std::span<const sint32> boneIds)
{
    std::vector<sint32> listed;
    std::vector<bool> used(skeleton.Bones.size());
    for (const sint32 bone : boneIds)
    {
        // Compares by value, so that -1 is not taken for a huge unsigned number. Negative entries
        // are dropped.
        if (std::cmp_greater_equal(bone, used.size()))
            listed.push_back(bone);
        else if (bone >= 0)
            skeleton.flagBoneAndParents(static_cast<uint32>(bone), used);
    }
    for (uint32 bone = 0; bone < used.size(); ++bone)
    {
        if (used[bone])
            listed.push_back(static_cast<sint32>(bone));
    }
    std::ranges::sort(listed);
    return listed;
}

// Expects no negative numbers, as listBonesAndAncestors returns them; the casts below would turn
// one into a huge index.
void changeBoneUsage(CSkeletonModel &skeleton, std::span<const sint32> boneIds, bool increment)
{
    for (const sint32 bone : boneIds)
    {
        if (std::cmp_greater_equal(bone, skeleton.Bones.size()))
            kverror(" Skin is incompatible with Skeleton: tries to use bone %d", bone);
        else if (increment)
            skeleton.incBoneUsage(static_cast<uint32>(bone), CSkeletonModel::UsageNormal);
        else
            skeleton.decBoneUsage(static_cast<uint32>(bone), CSkeletonModel::UsageNormal);
    }
}

} // namespace KV3D
