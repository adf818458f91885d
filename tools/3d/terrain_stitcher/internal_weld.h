#pragma once

#include "wyx/3d/landscape/patch_info.h"
#include "wyx/misc/math/axis_box.h"

#include <vector>

namespace KV3D
{

/// Repairs the inside of a zone: binds the free edges that lie along one, two or four others, welds the corners nearer
/// than `weldThreshold`, and lays the edges of small patches exactly on the large edge that they are bound to.
/// Says on standard output what it changed. The corners keep their numbers.
void CleanZone(std::vector<CPatchInfo> &patches, uint16 zoneId, const KVMISC::CAxisBox &zoneBox, float weldThreshold);

} // namespace KV3D
