#pragma once

#include "wyx/3d/types.h"

namespace KV3D
{

/// How a progressive mesh is built.
struct CMRMSettings
{
    /// How many bones a vertex keeps when two are merged.
    enum TSkinReductionMode : sint32
    {
        SkinReductionFewer, ///< As many as the one of the two that has fewer.
        SkinReductionMore,
        SkinReductionUpToFour
    };

    uint32 NumLods = 11;
    /// The coarsest LOD keeps the face count divided by this, and at least 4 faces.
    uint32 Divisor = 20;
    TSkinReductionMode SkinReductionMode = SkinReductionMore;
    /// Increasing, from 0 up, and finite. See CLevelDetailCurve.
    float DistanceFinest = 5;
    float DistanceMiddle = 30;
    float DistanceCoarsest = 200;
};

} // namespace KV3D
