/*
 * Lights a tile lumel by lumel, blending between colours held at its four corners. The constructor
 * copies the corner tints and point-light colours, so a lighter made before those change keeps the
 * old ones. lightTile decodes the whole lumel block at once, while lightTileEdge goes through
 * lightLumel, which fetches single lumels. Both ways end in `light`, which asks the landscape each
 * time whether to use the stored lumel or shade from the sun.
 */
#include "tile_lighter.h"

#include "light_arithmetic.h"
#include "wyx/3d/landscape/landscape.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{
namespace
{

/// One channel at the centre of a lumel, in 64ths.
uint32 bilinearColor(const CRGBA corners[4], uint8 CRGBA::*channel, uint32 ls, uint32 lt)
{
    // A lumel centre lies at (2 * ls + 1) / 8 of the tile, hence the eighths, which hold only for
    // four lumels a side. The weights add up to 64: the first lumel takes 49, 7, 7 and 1 parts of
    // the four corners.
    static_assert(KV_LUMEL_BY_TILE == 4);
    const uint32 right = 2 * ls + 1;
    const uint32 down = 2 * lt + 1;
    return (8 - down) * ((8 - right) * (corners[0].*channel) + right * (corners[1].*channel)) +
           down * ((8 - right) * (corners[2].*channel) + right * (corners[3].*channel));
}

void modulateByBilinearColor(CRGBA &color, const CRGBA corners[4], uint32 ls, uint32 lt)
{
    // The shift by 13 divides by 64 for the weights and by 128 for the tint, so a tint of 128
    // changes nothing. A tint of 255 turns 100 into 199.
    for (const auto channel : ColorChannels)
        color.*channel = uint8(std::min(255u, color.*channel * bilinearColor(corners, channel, ls, lt) >> 13));
}

void addHalfBilinearColor(CRGBA &color, const CRGBA corners[4], uint32 ls, uint32 lt)
{
    // The shift by 7 removes the 64 and halves the light, bringing it to the scale where 128 is
    // full: 255 adds 127.
    for (const auto channel : ColorChannels)
        color.*channel = uint8(std::min(255u, color.*channel + (bilinearColor(corners, channel, ls, lt) >> 7)));
}

} // namespace

CTileLighter::CTileLighter(const CPatch &patch, uint32 ts, uint32 tt) : _Patch(patch), _Ts(ts), _Tt(tt)
{
    // Bit 0 of the corner number steps along s and bit 1 along t. Rows are OrderS + 1 long, as the
    // colours sit on tile corners.
    for (uint32 corner = 0; corner < 4; ++corner)
        _TileColors[corner] =
            expandTileColor(patch.TileColors[ts + corner % 2 + (tt + corner / 2) * (patch.OrderS + 1)]);
    patch.getTilePointLightCorners(ts, tt, _PointLightColors);
}

void CTileLighter::lightTile(CRGBA *dest, uint32 stride) const
{
    uint8 lumels[LumelsPerBlock];
    decodeLumelBlock(_Patch.getLumelBlock(_Ts, _Tt), lumels);
    for (uint32 lt = 0; lt < KV_LUMEL_BY_TILE; ++lt)
        for (uint32 ls = 0; ls < KV_LUMEL_BY_TILE; ++ls)
            dest[ls + lt * stride] = light(ls, lt, lumels[ls + lt * KV_LUMEL_BY_TILE]);
}

void CTileLighter::lightTileEdge(uint32 edge, CRGBA *dest, uint32 stride, bool reversed) const
{
    constexpr uint32 Last = KV_LUMEL_BY_TILE - 1;
    // Even edges run along t, at s = 0 for edge 0 and the last s for edge 2. Odd edges run along
    // s, at the last t for edge 1 and t = 0 for edge 3.
    const uint32 across = edge == 1 || edge == 2 ? Last : 0;
    for (uint32 along = 0; along <= Last; ++along)
        dest[(reversed ? Last - along : along) * stride] =
            edge & 1 ? lightLumel(along, across) : lightLumel(across, along);
}

CRGBA CTileLighter::lightLumel(uint32 ls, uint32 lt) const
{
    return light(ls, lt, _Patch.getStoredLumel(_Ts, _Tt, ls, lt));
}

CRGBA CTileLighter::light(uint32 ls, uint32 lt, uint8 storedLumel) const
{
    const CLandscape &landscape = *_Patch.getLandscape();
    const bool fromSun = landscape.getLightingSwitch();
    // Under the sun the stored lumel is ignored and the point lights are left out, but the tint
    // below applies either way.
    CRGBA color = landscape.getStaticLight(fromSun ? shadeLumelFromSun(ls, lt) : storedLumel);
    if (!fromSun)
        addHalfBilinearColor(color, _PointLightColors, ls, lt);
    modulateByBilinearColor(color, _TileColors, ls, lt);
    return color;
}

uint8 CTileLighter::shadeLumelFromSun(uint32 ls, uint32 lt) const
{
    const auto pointAt = [&](float right, float down)
    {
        const CUV uv =
            _Patch.fromTileSpace({_Ts + (ls + right) / KV_LUMEL_BY_TILE, _Tt + (lt + down) / KV_LUMEL_BY_TILE});
        return _Patch.computePosition(uv.u, uv.v);
    };
    const CVector origin = pointAt(0, 0);
    // The normal comes from three points on the lumel's own piece of the real surface. The order
    // of the cross product sets its sign; swapped, surfaces facing away from the light would be
    // the bright ones.
    const CVector normal = (pointAt(0, 1) - origin).cross(pointAt(1, 0.5f) - origin).normalized();
    return floorToByte(-normal.dot(_Patch.getLandscape()->getSwitchLightDirection()) * 256);
}

} // namespace KV3D
