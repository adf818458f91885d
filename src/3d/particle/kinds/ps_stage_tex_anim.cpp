/*
 * Builds the texture matrix of one animated texture stage as a closed function of the date, so no
 * state is carried between calls, and serialises the coefficients it reads.
 */
#include "wyx/3d/particle/kinds/ps_stage_tex_anim.h"

#include "wyx/misc/math/matrix.h"
#include "wyx/misc/stream/stream.h"

#include <cmath>

namespace KV3D
{

void CStageTexAnim::computeTexMatrix(float date, CMatrix &dest) const
{
    const float half = 0.5f * date * date;
    const float cube = date * half;
    const KVMISC::CVec2 offset = Translation + date * TranslationSpeed + cube * TranslationAccel;
    const KVMISC::CVec2 scale = ScaleStart + date * ScaleRate + cube * ScaleRateAccel;
    const float angle = date * RotationSpeed + half * RotationAccel;
    const float c = angle == 0 ? 1.f : std::cos(-angle);
    const float s = angle == 0 ? 0.f : std::sin(-angle);
    dest.identity();
    dest.setRot(scale.x * CVector(c, s, 0), scale.y * CVector(-s, c, 0), CVector(0, 0, 1));
    const CVector center(-0.5f, -0.5f, 0);
    // The rotation set above must already be in place here, since it turns and scales the centre.
    // The result pivots about (0.5, 0.5): with scale 2 and no angle the position is -1 + 0.5 =
    // -0.5, so 0.5 maps to 2 * 0.5 - 0.5 = 0.5.
    dest.setPos(CVector(offset.x, offset.y, 0) + dest.mulVector(center) - center);
}

void CStageTexAnim::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(1);
    if (version >= 1)
        stream.serial(Translation);
    stream.serial(TranslationSpeed, TranslationAccel, ScaleStart, ScaleRate, ScaleRateAccel, RotationSpeed,
                  RotationAccel);
}

} // namespace KV3D
