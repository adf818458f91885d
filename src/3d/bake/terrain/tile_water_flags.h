#pragma once

#include "wyx/3d/bake/terrain_illuminator.h"

#include <span>

namespace KV3D
{

class CWorkerTeam;

/// Marks each tile of a zone as above, under or crossing the water, except those whose vegetation is disabled.
/// The zone must be in a landscape, and refined down to its tiles.
void computeTileWaterFlags(CZone &zone, std::span<const CTerrainIlluminator::CShapeInfo> waterShapes,
                           float vegetableHeight, const CWorkerTeam &team);

} // namespace KV3D
