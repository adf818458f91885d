#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/uv.h"

namespace KV3D
{

/// Where the image of a patch lies in a far texture.
struct CFarMapping
{
    float UScale = 0;
    float VScale = 0;
    float UBias = 0;
    float VBias = 0;
    /// Images are stored with their longer side horizontal.
    bool Rotated = false;

    /// From the parameters of the patch to the texture.
    CUV map(const CUV &point) const
    {
        const CUV stored = Rotated ? CUV(point.v, 1 - point.u) : point;
        return {UBias + UScale * stored.u, VBias + VScale * stored.v};
    }
};

} // namespace KV3D
