#pragma once

#include "wyx/3d/instance_group/group_content.h"

/// All of `first`, then all of `second`, in their former world positions around the midpoint of the two origins.
/// Throws Exception when an instance's light would get an index that it cannot store.
KV3D::CGroupContent mergeGroups(KV3D::CGroupContent first, KV3D::CGroupContent second);
