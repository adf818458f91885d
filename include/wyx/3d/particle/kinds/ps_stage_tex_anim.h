#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/vec2.h"

namespace KV3D
{

/// How a texture stage of a mesh particle moves over time: an offset, a scale and a turn, each with a speed and an
/// acceleration, in texture-coordinate units, seconds and radians. The default record leaves the stage still.
struct CStageTexAnim
{
    KVMISC::CVec2 Translation{0, 0};
    KVMISC::CVec2 TranslationSpeed{0, 0};
    KVMISC::CVec2 TranslationAccel{0, 0};
    KVMISC::CVec2 ScaleStart{1, 1};
    KVMISC::CVec2 ScaleRate{0, 0};
    KVMISC::CVec2 ScaleRateAccel{0, 0};
    float RotationSpeed = 0;
    float RotationAccel = 0;

    /// The texture matrix at `date` seconds after the animation started: scaling and turning act about the
    /// texture's centre (0.5, 0.5). The acceleration of the offset and of the scale counts t³ / 2.
    void computeTexMatrix(float date, CMatrix &dest) const;

    /// Version 1; a version 0 record keeps the offset it had.
    void serial(IStream &stream);
};

} // namespace KV3D
