#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/rgba.h"

namespace KV3D
{

class CPatch;

/// The final colours of the lumels of one tile: the static light and the point lights, or else the sun's shading,
/// tinted by the tile colours. 128 stands for full light before the tint, which may double it.
class CTileLighter
{
public:
    CTileLighter(const CPatch &patch, uint32 ts, uint32 tt);

    /// Writes four rows of four, `stride` colours apart.
    void lightTile(CRGBA *dest, uint32 stride) const;
    /// The four lumels along an edge, by increasing s or t unless `reversed`.
    void lightTileEdge(uint32 edge, CRGBA *dest, uint32 stride, bool reversed) const;
    CRGBA lightLumel(uint32 ls, uint32 lt) const;

private:
    CRGBA light(uint32 ls, uint32 lt, uint8 storedLumel) const;
    uint8 shadeLumelFromSun(uint32 ls, uint32 lt) const;

    const CPatch &_Patch;
    uint32 _Ts;
    uint32 _Tt;
    /// At (0, 0), (1, 0), (0, 1) and (1, 1).
    CRGBA _TileColors[4];
    CRGBA _PointLightColors[4];
};

} // namespace KV3D
