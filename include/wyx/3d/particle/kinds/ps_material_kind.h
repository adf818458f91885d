#pragma once

#include "wyx/3d/particle/kinds/ps_material.h"

namespace KV3D
{

/// A kind drawn with one particle material, built on `TBase` (the particle base or the trails' base). It draws in
/// the transparent pass unless its material is alpha tested, no scene light reaches it, it takes the system's lit
/// global colour, and its depth bias is its material's.
template <class TBase>
class CPSMaterialKind : public TBase, public CPSMaterial
{
public:
    using TBase::TBase;

    bool hasTransparentFaces() const override { return getBlendingMode() != AlphaTest; }
    bool hasOpaqueFaces() const override { return !hasTransparentFaces(); }
    bool hasLightableFaces() const override { return false; }
    bool acceptsGlobalColorLighting() const override { return true; }
    float getZBias() const override { return _Mat.getZBias(); }
    void setDepthBias(float bias) override { _Mat.setZBias(bias); }
};

} // namespace KV3D
