#pragma once

#include "wyx/3d/driver/material.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/3d/types.h"
#include "wyx/misc/math/rgba.h"

namespace KV3D
{

class CPSMaterial;

/// Takes every texture out of the stages, before a set-up gives each stage it uses its own: a texture taken away, or
/// one that a set-up of another mode put on a stage, would stay bound there and alive.
inline void clearTrailStages(CMaterial &material)
{
    for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
        material.setTexture(stage, nullptr);
}

/// The stages of an untextured trail: the vertex colour of a scheme, multiplied by the constant colour when the
/// system's global colour is in use, and faded by `gradient` (with a scheme) or by grey vertex colours (without).
void setupUntexturedTrailStages(CPSMaterial &material, bool scheme, bool globalColor, bool fading, ITexture *gradient);

/// A 2 × 1 texture from transparent black to opaque white, shared by drivers as "#GradBW": the fading of the
/// trails reads it with a texture coordinate that runs from the head to the tail.
inline CTextureMem *newTrailGradientTexture()
{
    static constexpr uint8 Texels[] = {0, 0, 0, 0, 255, 255, 255, 255};
    auto *texture = new CTextureMem(Texels, sizeof(Texels), false, false, 2, 1);
    texture->setShareName("#GradBW");
    return texture;
}

/// The grey of the vertex at `x` along a faded trail, 0 at the head and 1 at the tail.
inline CRGBA trailFadingGrey(float x)
{
    const auto grey = uint8((1.f - x) * 255.f);
    return CRGBA(grey, grey, grey, grey);
}

} // namespace KV3D
