#pragma once

#include "3d/zone_lib/zone_utility.h"
#include "wyx/3d/types.h"
#include "wyx/misc/math/axis_box.h"

#include <set>
#include <string>
#include <vector>

namespace KV3D
{

struct CZoneDependencyInfo
{
    CZoneCoord Coord;
    KVMISC::CAxisBox CastingBox;
    KVMISC::CAxisBox ReceivingBox;
    /// The zone's file, and its group's when it counts.
    std::vector<std::string> Sources;
    /// The other zones that can shade this one, by column, then by row.
    std::set<CZoneCoord> Dependencies;
};

/// Fills each zone's dependencies. The light travels along `sunDirection`, which is of unit length.
void computeDependencies(std::vector<CZoneDependencyInfo> &zones, const CVector &sunDirection);

} // namespace KV3D
