#pragma once

#include "wyx/3d/instance_group/group_content.h"

#include <string>

namespace KVTEST
{

/// A box-shaped cluster.
KV3D::CCluster makeRoom(const std::string &name, const KVMISC::CVector &min, const KVMISC::CVector &max);

/// A square portal that faces along y.
KV3D::CPortal makeDoor(const std::string &name, const KVMISC::CVector &center, float halfSide = 1);

KV3D::CInstanceGroup::CInstance makeInstance(const std::string &shapeName, const KVMISC::CVector &position,
                                             const std::vector<uint32> &clusters = {});

KV3D::CPointLightNamed makeLamp(const std::string &animatedLight, const KVMISC::CVector &position,
                                uint32 lightGroup = 0);

/// Empty cubes of side 10 in a row along y. Room i, "room<i>", is centred on (0, 10 i + 5, 0), and "door<i>", two
/// units wide, is in the middle of its far wall.
KV3D::CGroupContent makeRowOfRooms(uint32 roomCount, const KVMISC::CVector &globalPos = {});

/// Builds the group and writes its file.
void writeGroup(const std::string &path, const KV3D::CGroupContent &content);

} // namespace KVTEST
