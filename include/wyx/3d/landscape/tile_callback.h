#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/vector.h"

namespace KV3D
{

/// A tile on the smooth surface, without the noise.
struct CTileCallbackInfo
{
    /// Never given twice, by any landscape.
    uint64 TileID = 0;
    /// At (0, 0), (1, 0), (1, 1) and (0, 1) of the tile.
    CVector Corners[4];
    CVector Center;
    CVector Normal;
};

/// Told as the tessellation reaches a tile and as it leaves it. The calls come in the middle of a refinement, so they
/// must not use the landscape. A tile that was there before the callback is announced only when it goes.
class ITileCallback
{
public:
    virtual ~ITileCallback() = default;

    virtual void tileAdded(const CTileCallbackInfo &info) = 0;
    virtual void tileRemoved(uint64 tileId) = 0;
};

} // namespace KV3D
