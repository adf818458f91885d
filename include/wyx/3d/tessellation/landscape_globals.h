#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/bound_sphere.h"
#include "wyx/misc/math/plane.h"

namespace KV3D
{

constexpr uint32 KV3D_TESSBLOCK_NUM_CLIP_PLANE = 4;

/// The settings of the landscape that is being refined or drawn, which publishes them before each pass.
/// Distances are in metres, and "OO" stands for "one over".
class CLandscapeGlobals
{
public:
    /// The width of the band in which the pull toward the tile level fades.
    static constexpr float TileTransitionWidth = 20;
    /// Where far levels 2 and 3 begin.
    static constexpr float FarDist2 = 200;
    static constexpr float FarDist3 = 400;

    static constexpr float TileTexSize = 128;
    static constexpr float HalfTexel128 = 0.5f / TileTexSize;
    static constexpr float TexelScale128 = 1 - 1 / TileTexSize;
    static constexpr float HalfTexel256 = 0.25f / TileTexSize;
    static constexpr float TexelScale256 = 1 - 0.5f / TileTexSize;

    /// The eye.
    static inline constinit CVector RefineCenter;
    /// Counts the refinement passes, and so dates the error that a face remembers.
    static inline sint32 RefineDate = 0;
    static inline sint32 TileMaxSubdivision = 0;

    static inline float ErrorThreshold = 0.001f;
    static inline float OOErrorThreshold = 1000;

    static inline float TileDistNear = 50;
    static inline float TileDistFar = 70;
    static inline float TileDistNearSqr = 50 * 50;
    static inline float TileDistFarSqr = 70 * 70;
    static inline float OOTileDistDeltaSqr = 1.0f / (70 * 70 - 50 * 50);
    static inline constinit KVMISC::CBoundSphere NearTileSphere;
    static inline constinit KVMISC::CBoundSphere FarTileSphere;
    static inline float FarFadeWidth = 10;

    /// Whether the graphics card geomorphs the vertices, leaving their `CurrentPos` out of date.
    static inline bool UseVertexProgram = false;
    /// What the vertices are drawn relative to.
    static inline constinit CVector PZBModelPosition;
    static inline constinit CPlane ClipPlanes[KV3D_TESSBLOCK_NUM_CLIP_PLANE];

    /// Sets these three and all that derives from them.
    static void setRefinement(const CVector &refineCenter, float errorThreshold, float tileDistNear);

    /// How strongly a face is pulled toward the tile level: 1 at TileDistNear, 0 at TileDistFar, not clamped.
    static float getTileTransition(float sqrDist) { return (TileDistFarSqr - sqrDist) * OOTileDistDeltaSqr; }
};

} // namespace KV3D
