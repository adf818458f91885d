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
/// The same faces, with the landscape left that fine for `coarsenLandscape`.
std::vector<KVMISC::CTriangle> collectRefinedLandscapeTriangles(CLandscape &landscape,
                                                                const std::vector<uint32> &zoneIds, uint32 subdivision);
/// Merges the faces as far as the error metric lets them from the origin, which keeps the tiles nearest to it.
void coarsenLandscape(CLandscape &landscape);

} // namespace KV3D
