#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/triangle.h"

#include <vector>

namespace KV3D
{

class CLandscape;
class CPatch;

/// Sets, for every patch of those zones, whether CLandscape::refineAll passes it over. Ignores zones that are absent.
void excludeZonesFromRefineAll(CLandscape &landscape, const std::vector<uint32> &zoneIds, bool exclude);

/// The faces of the landscape, with those zones split `subdivision` levels below their tiles. The tessellation is
/// coarse again afterwards.
std::vector<KVMISC::CTriangle> collectLandscapeTriangles(CLandscape &landscape, const std::vector<uint32> &zoneIds,
                                                         uint32 subdivision);
/// The same in steps, for a caller that reads the patches on several threads: the landscape stays that fine until
/// `coarsenLandscape`, and the faces by zone, then by patch, are those of collectLandscapeTriangles.
void refineForTriangles(CLandscape &landscape, const std::vector<uint32> &zoneIds, uint32 subdivision);
/// Appends the faces of the patch's tessellation.
void appendPatchTriangles(const CPatch &patch, std::vector<KVMISC::CTriangle> &triangles);
/// Merges the faces as far as the error metric lets them from the origin, which keeps the tiles nearest to it.
void coarsenLandscape(CLandscape &landscape);

} // namespace KV3D
