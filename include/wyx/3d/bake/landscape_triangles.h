#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/triangle.h"

#include <vector>

namespace KV3D
{

class CLandscape;

/// Sets, for every patch of those zones, whether CLandscape::refineAll passes it over. Ignores zones that are absent.
void excludeZonesFromRefineAll(CLandscape &landscape, const std::vector<uint32> &zoneIds, bool exclude);

/// The faces of the landscape, with those zones split `subdivision` levels below their tiles. The tessellation is
/// coarse again afterwards.
std::vector<KVMISC::CTriangle> collectLandscapeTriangles(CLandscape &landscape, const std::vector<uint32> &zoneIds,
                                                         uint32 subdivision);

} // namespace KV3D
