#pragma once

#include "wyx/3d/driver/material.h"
#include "wyx/3d/types.h"

namespace KV3D
{

/// Sets one stage to multiply two sources, for colour and alpha alike.
void setupModulatedStage(CMaterial &material, uint32 stage, CMaterial::TTexSource source0,
                         CMaterial::TTexSource source1);

/// The material of a particle kind that draws its own geometry, seen through the few settings a kind offers: a
/// blending mode, the depth test and the depth bias.
class CPSMaterial
{
public:
    /// The numbers are stored in files.
    enum TBlendingMode : uint32
    {
        Add = 0,
        Modulate = 1,
        AlphaBlend = 2,
        AlphaTest = 3
    };

    /// Additive blending, without depth writes.
    CPSMaterial();

    /// A mode above 3 changes nothing.
    void setBlendingMode(TBlendingMode mode);
    /// Blend factors that no mode sets report a failed assertion and give `AlphaTest`.
    TBlendingMode getBlendingMode() const;

    void enableZTest(bool enabled);
    bool isZTestEnabled() const;

    /// Multiplies what stage 0 gives by `color` on stage 1; without `force`, stage 1 loses its texture.
    void forceModulateConstantColor(bool force, CRGBA color);
    /// Stages below `count` that have no texture get the shared white pixel; the others lose theirs.
    void forceTexturedMaterialStages(uint32 count);

    /// Version 3: the blending mode, then a byte of depth test and whether a depth bias follows.
    void serial(IStream &stream);

    CMaterial &getMaterial() { return _Mat; }
    const CMaterial &getMaterial() const { return _Mat; }

protected:
    /// Sets the material's colour; the material is touched only when the colour changes.
    void updateColor(CRGBA color)
    {
        if (_Mat.getColor() != color)
            _Mat.setColor(color);
    }

    CMaterial _Mat;
};

} // namespace KV3D
