#pragma once

#include "wyx/plor/prim_kinds.h"

#include <string>
#include <vector>

namespace KVPLOR
{

/// The flat layout that came before primitive trees. See CPrimitives::convertRegion.
struct CPrimRegionData
{
    void serial(KVMISC::IStream &stream);

    std::string Name;
    std::vector<CPrimPoint> Points;
    std::vector<CPrimZone> Zones;
    std::vector<CPrimPath> Paths;
    std::vector<bool> HidePoints;
    std::vector<bool> HideZones;
    std::vector<bool> HidePaths;
};

} // namespace KVPLOR
