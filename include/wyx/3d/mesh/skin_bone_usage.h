#pragma once

// How every kind of skin keeps the bones that it follows alive in its skeleton.

#include "wyx/3d/types.h"

#include <span>
#include <vector>

namespace KV3D
{

class CSkeletonModel;

/// In increasing order. Negative ids are left out; one beyond the skeleton stays, for `changeBoneUsage` to report.
std::vector<sint32> listBonesAndAncestors(const CSkeletonModel &skeleton, std::span<const sint32> boneIds);

/// Adds one user to each of those bones, or takes one away.
void changeBoneUsage(CSkeletonModel &skeleton, std::span<const sint32> boneIds, bool increment);

} // namespace KV3D
