#pragma once

#include "wyx/3d/cloud/slice_grid.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/texture/texture_mem.h"

#include <string>

namespace KV3D
{

/// A sliced volume of alpha that grows from 32 at its centre to 255 on the surface of the ellipsoid it holds, and the
/// material that adds it, and its colour's alpha, to the emptiness of a cloud.
class CCloudShapeMask
{
public:
    CCloudShapeMask();

    /// Sizes are rounded up to powers of two. A file name is not read: only the built ellipsoid is known. Nothing
    /// when already done.
    void init(uint32 width, uint32 height, uint32 depth, const std::string &fileName = {});

    uint32 Width = 0;
    uint32 Height = 0;
    uint32 Depth = 0;
    CSliceGrid Grid;
    /// Alpha, (Width x columns) x (Height x rows).
    KVMISC::CCountedPtr<CTextureMem> Texture;
    CMaterial Material;
};

} // namespace KV3D
