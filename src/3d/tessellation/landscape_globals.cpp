/*
 * Derives the squares, reciprocals and spheres from the refinement settings in one call, so that
 * they stay consistent with each other.
 */
#include "wyx/3d/tessellation/landscape_globals.h"

#include <limits>

namespace KV3D
{

void CLandscapeGlobals::setRefinement(const CVector &refineCenter, float errorThreshold, float tileDistNear)
{
    RefineCenter = refineCenter;

    ErrorThreshold = errorThreshold;
    // A zero threshold gives the largest finite float here, as dividing by it would give infinity.
    OOErrorThreshold = errorThreshold != 0 ? 1 / errorThreshold : std::numeric_limits<float>::max();

    TileDistNear = tileDistNear;
    TileDistFar = tileDistNear + TileTransitionWidth;
    TileDistNearSqr = TileDistNear * TileDistNear;
    TileDistFarSqr = TileDistFar * TileDistFar;
    OOTileDistDeltaSqr = 1 / (TileDistFarSqr - TileDistNearSqr);
    NearTileSphere = {refineCenter, TileDistNear};
    FarTileSphere = {refineCenter, TileDistFar};
}

} // namespace KV3D
