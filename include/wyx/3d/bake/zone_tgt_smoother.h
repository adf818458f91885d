#pragma once

#include "wyx/3d/landscape/zone_info.h"

#include <vector>

namespace KV3D
{

/// Smooths the surface at the vertices that a zone shares with its neighbours.
class CZoneTgtSmoother
{
public:
    /// At each border vertex of the first zone where four patches meet one to one, lines up the opposite tangents, so
    /// that all four lie in one plane. Tangents of edges that are not smooth stay where they are.
    static void makeVerticesCoplanar(std::vector<CZoneInfo> &zones);
};

} // namespace KV3D
