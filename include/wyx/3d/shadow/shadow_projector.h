#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/matrix.h"

namespace KV3D
{

class CMaterial;

/// Turns a caster's projection into the texture matrices with which a receiver is drawn.
class CShadowProjector
{
public:
    CShadowProjector();

    /// The inverse of the caster's projection in world space.
    void setWorldSpaceTextMat(const CMatrix &worldToUV) { _WorldToUV = worldToUV; }
    /// Stage 0 then reads the shadow, and stage 1 the fade along its depth.
    void applyToMaterial(const CMatrix &receiverWorldMatrix, CMaterial &material) const;

private:
    CMatrix _WorldToUV;
    CMatrix _XYZToUV;
    CMatrix _XYZToWUV;
};

} // namespace KV3D
