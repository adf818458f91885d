#pragma once

#include "wyx/3d/types.h"

namespace KV3D
{

class CIndexBuffer;

/// Orders triangles so that each reuses the vertices that a first-in first-out cache still holds.
class CStripifier
{
public:
    static constexpr uint32 DefaultCacheSize = 10;

    /// `out`, which may be `in`, gets the format and the whole triangles of `in`, each with its corners in order.
    /// The order ends up in shape files. `cacheSize` is at least 1.
    static void optimizeTriangles(const CIndexBuffer &in, CIndexBuffer &out, uint32 cacheSize = DefaultCacheSize);
};

} // namespace KV3D
