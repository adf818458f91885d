/*
 * Maps a receiver's own space into the shadow volume and hands the material two texture matrices
 * for it, which differ only in the axis order that the constructor fixes.
 */
#include "wyx/3d/shadow/shadow_projector.h"

#include "wyx/3d/driver/material.h"

namespace KV3D
{

CShadowProjector::CShadowProjector()
{
    _XYZToUV.setRot(CVector::I, CVector::K, CVector::J, true);
    _XYZToWUV.setRot(CVector::K, CVector::I, CVector::J, true);
}

void CShadowProjector::applyToMaterial(const CMatrix &receiverWorldMatrix, CMaterial &material) const
{
    const CMatrix receiverToVolume = _WorldToUV * receiverWorldMatrix;
    material.setUserTexMat(0, _XYZToUV * receiverToVolume);
    material.setUserTexMat(1, _XYZToWUV * receiverToVolume);
}

} // namespace KV3D
