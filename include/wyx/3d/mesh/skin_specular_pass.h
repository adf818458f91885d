#pragma once

#include "wyx/misc/types.h"

namespace KV3D
{

/// A specular pass of a grouped skin, put off until its skeleton has drawn all the others.
struct CSkinSpecularPass
{
    uint16 SkinIndex = 0;
    uint16 PassIndex = 0;
    /// The driver's identifier of the specular texture; 0 without one.
    uint32 SpecularTextureId = 0;
};

} // namespace KV3D
