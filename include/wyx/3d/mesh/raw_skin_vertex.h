#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/uv.h"
#include "wyx/misc/math/vector.h"

namespace KV3D
{

inline constexpr uint32 KV3D_RAWSKIN_VERTEX_SIZE = 32;
inline constexpr uint32 KV3D_RAWSKIN_NORMAL_OFF = 12;
inline constexpr uint32 KV3D_RAWSKIN_UV_OFF = 24;

/// The one vertex layout in which skins can be drawn in groups.
struct CRawSkinVertex
{
    CVector Pos;
    CVector Normal;
    CUV UV;
};

static_assert(sizeof(CRawSkinVertex) == KV3D_RAWSKIN_VERTEX_SIZE);

} // namespace KV3D
