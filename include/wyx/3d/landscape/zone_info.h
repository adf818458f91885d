#pragma once

#include "wyx/3d/landscape/zone.h"

#include <vector>

namespace KV3D
{

/// The editable description of a zone.
struct CZoneInfo
{
    uint16 ZoneId = 0;
    std::vector<CPatchInfo> Patchs;
    std::vector<CZoneBorderVertex> BorderVertices;
    std::vector<CPointLightNamed> PointLights;
};

} // namespace KV3D
