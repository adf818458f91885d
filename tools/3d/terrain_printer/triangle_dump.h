#pragma once

#include "3d/zone_lib/zone_utility.h"
#include "wyx/3d/types.h"

#include <string>
#include <vector>

namespace KV3D
{

/// Writes the number of triangles, then the triangles of `zones`, whose files have the directory and extension of
/// `modelPath`. A zone without a file is skipped; an unreadable one throws.
void dumpZones(IStream &output, const std::vector<CZoneCoord> &zones, const std::string &modelPath);

} // namespace KV3D
