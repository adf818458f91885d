#pragma once

#include "wyx/3d/driver/material.h"
#include "wyx/3d/types.h"

namespace KV3D
{

class IDriver;

/// Fades a material for the length of one render pass. Each preparation is followed by its own restoration, with the
/// same material, driver and `disableZWrite`.
class CMeshBlender
{
public:
    static uint8 toAlphaByte(float globalAlpha);

    void prepareGlobalAlpha(CMaterial &material, IDriver &driver, float globalAlpha, uint8 alphaByte,
                            bool disableZWrite);
    void restoreGlobalAlpha(CMaterial &material, const IDriver &driver, bool disableZWrite) const;

    /// For the material of coarse meshes, which comes back to its resting state: opaque, with depth writes.
    void prepareGlobalAlphaCoarse(CMaterial &material, IDriver &driver, CRGBA color, float globalAlpha,
                                  bool disableZWrite);
    void restoreGlobalAlphaCoarse(CMaterial &material, const IDriver &driver, bool disableZWrite) const;

private:
    uint8 SavedDiffuseAlpha = 255;
    bool SavedZWrite = true;
    bool SavedBlend = false;
    CMaterial::TBlend SavedSrcBlend{};
    CMaterial::TBlend SavedDstBlend{};
    float SavedAlphaTestThreshold = 0;
    CRGBA SavedColor;
};

} // namespace KV3D
