#pragma once

#include "wyx/3d/cloud/slice_grid.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/texture/texture_mem.h"

namespace KV3D
{

/// The three render targets that every cloud update draws into, and the materials that move light and density
/// between them. One set serves all the clouds of a sky, one cloud at a time.
class CCloudRenderTargets
{
public:
    /// Builds the materials; the textures come with `init`.
    CCloudRenderTargets();

    /// Slices of w x h, d of them, each size rounded up to a power of two. Nothing when already done.
    void init(uint32 width, uint32 height, uint32 depth);

    uint32 SliceWidth = 0;
    uint32 SliceHeight = 0;
    uint32 Depth = 0;
    CSliceGrid Grid;

    /// Sliced, RGBA. Alpha: the emptiness of each texel of the cloud being updated, 0 dense and 255 empty.
    KVMISC::CCountedPtr<CTextureMem> DensityTexture;
    /// Sliced, RGBA. Colour: the light that reaches each slice; alpha: the density of the slice.
    KVMISC::CCountedPtr<CTextureMem> LightSlicesTexture;
    /// One slice, RGBA: the light accumulated down to the slice being lit.
    KVMISC::CCountedPtr<CTextureMem> LightTexture;

    /// Multiplies the light by the emptiness of a slice of the density.
    CMaterial LightAttenuationMaterial;
    /// Writes the density of a slice as alpha.
    CMaterial DensityCopyMaterial;
    /// Draws the lit slices over each other; its colour is the ambient light.
    CMaterial SliceShadingMaterial;
    /// Copies the light into the light slices where the driver cannot.
    CMaterial LightCopyMaterial;
};

} // namespace KV3D
