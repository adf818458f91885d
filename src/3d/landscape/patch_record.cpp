/*
 * Converts a patch between the editable CPatchInfo and the compact form kept in CPatchRecord, and
 * answers lookups on the compact form. Control points become 16-bit steps from a bias, and the
 * shadow map becomes one compressed block of lumels per tile. buildSurface sets the orders first,
 * because the sizes of the arrays follow from them, and extractSurface goes the other way. Lookups
 * by `uv` go through nearestCell, for tiles as well as for lumels.
 */
#include "wyx/3d/landscape/patch_record.h"

#include "corner_flags.h"
#include "wyx/3d/landscape/patch_info.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/uv.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{
namespace
{

/// The cell of a row of `count` whose start is nearest to `fraction`.
uint32 nearestCell(float fraction, sint32 count)
{
    // Adding 128, half a cell in 256ths, rounds to the nearest start. With 4 cells, 0.4 gives 537
    // >> 8, which is cell 2, and 1.0 gives 4, which is clamped to 3. `count` must be at least 1.
    return std::clamp(floorToInt(256.0f * count * fraction + 128) >> 8, 0, count - 1);
}

void copyLumelRows(const uint8 *from, uint32 fromStride, uint8 *to, uint32 toStride)
{
    for (uint32 row = 0; row < KV_LUMEL_BY_TILE; ++row)
        std::copy_n(from + row * fromStride, KV_LUMEL_BY_TILE, to + row * toStride);
}

} // namespace

void CPackedVector::pack(const CVector &point, const CVector &bias, float scale)
{
    // Steps are cut towards zero, so at scale 0.5 an offset of 3.7 becomes 7 and -3.7 becomes -7.
    // Offsets beyond the 16-bit range stick at its ends instead of wrapping. `scale` must not be
    // zero, and unpacking needs the same bias and scale.
    const auto toSteps = [scale](float offset)
    { return sint16(std::clamp(truncateToInt(offset / scale), -32768, 32767)); };
    const CVector offset = point - bias;
    *this = {toSteps(offset.x), toSteps(offset.y), toSteps(offset.z)};
}

bool CPatchRecord::getCornerSmoothFlag(uint32 corner) const
{
    return getCornerFlag(_CornerSmoothFlag, corner);
}

void CPatchRecord::setCornerSmoothFlag(uint32 corner, bool smooth)
{
    setCornerFlag(_CornerSmoothFlag, corner, smooth);
}

void CPatchRecord::packNet(const CBezierControlNet &net, const CVector &bias, float scale)
{
    for (uint32 index = 0; index < NumPoints; ++index)
        point(index).pack(net.point(index), bias, scale);
}

CBezierControlNet CPatchRecord::unpackNet(const CVector &bias, float scale) const
{
    CBezierControlNet net;
    for (uint32 index = 0; index < NumPoints; ++index)
        net.point(index) = point(index).unpack(bias, scale);
    return net;
}

void CPatchRecord::buildSurface(const CPatchInfo &info)
{
    OrderS = info.OrderS;
    OrderT = info.OrderT;
    NoiseRotation = info.NoiseRotation;
    // Cleared first, because the loop only ORs bits in and would keep the smooth flags of an
    // earlier build.
    Flags = 0;
    for (uint32 k = 0; k < 4; ++k)
    {
        Flags |= info.getSmoothFlag(k) << (SmoothFlagShift + k);
        setCornerSmoothFlag(k, info.getCornerSmoothFlag(k));
    }

    Tiles = info.Tiles;
    TileColors = info.TileColors;
    kvassertAs(Tiles.size() == countTiles(), "pa.Tiles.size()== (uint)pi.OrderS*pi.OrderT");
    kvassertAs(TileColors.size() == countTileCorners(), "pa.TileColors.size()== (uint)(pi.OrderS+1)*(pi.OrderT+1)");

    // Light influences are optional: an array of another size is replaced by default entries, one
    // for each block corner, so later lookups by corner stay within bounds.
    if (info.TileLightInfluences.size() == countBlockCorners())
        TileLightInfluences = info.TileLightInfluences;
    else
        clearTileLightInfluences();

    // The shadow map is optional too. Without a full set of lumels each tile still gets its block,
    // filled with zero bytes.
    if (info.Lumels.size() == countTiles() * LumelsPerBlock)
        packShadowMap(info.Lumels.data());
    else
        resetCompressedLumels();
}

void CPatchRecord::extractSurface(CPatchInfo &info) const
{
    info.OrderS = OrderS;
    info.OrderT = OrderT;
    info.NoiseRotation = NoiseRotation;
    for (uint32 k = 0; k < 4; ++k)
    {
        info.setSmoothFlag(k, getSmoothFlag(k));
        info.setCornerSmoothFlag(k, getCornerSmoothFlag(k));
    }
    info.Tiles = Tiles;
    info.TileColors = TileColors;
    info.TileLightInfluences = TileLightInfluences;
    // The output has its full size even if buildSurface was given no lumels, as there is a stored
    // block for each tile.
    info.Lumels.resize(countTiles() * LumelsPerBlock);
    unpackShadowMap(info.Lumels.data());
}

uint32 CPatchRecord::getTileIndex(const CUV &uv) const
{
    return nearestCell(uv.u, OrderS) + nearestCell(uv.v, OrderT) * OrderS;
}

const CTileElement &CPatchRecord::getTileElement(const CUV &uv) const
{
    return Tiles[getTileIndex(uv)];
}

CTileElement &CPatchRecord::getTileElement(const CUV &uv)
{
    return Tiles[getTileIndex(uv)];
}

void CPatchRecord::copyTileFlagsFromPatch(const CPatchRecord *src)
{
    const bool sameOrders = OrderS == src->OrderS && OrderT == src->OrderT;
    kvassertAs(sameOrders, "OrderS == src->OrderS && OrderT == src->OrderT");
    // The orders are tested again in the loop condition, so that nothing is copied between patches
    // of different shape even where the assertion lets execution go on.
    for (size_t tile = 0; sameOrders && tile < Tiles.size(); ++tile)
        Tiles[tile].Flags = src->Tiles[tile].Flags;
}

void CPatchRecord::setTileColorsFromVegetableState(const CRGBA colors[4])
{
    for (sint32 t = 0; t <= OrderT; ++t)
        for (sint32 s = 0; s <= OrderS; ++s)
        {
            // There is one more corner than tiles each way, so the last row and column borrow the
            // last tile: with OrderS 4, corner 4 reads tile 3. The vegetable state of the tile is
            // the index into the four `colors`.
            const CTileElement &tile = Tiles[std::min(s, OrderS - 1) + std::min(t, OrderT - 1) * OrderS];
            TileColors[s + t * (OrderS + 1)].Color565 = colors[tile.getVegetableState()].get565();
        }
}

void CPatchRecord::packShadowMap(const uint8 *lumels)
{
    // Besides clearing, this gives the array its size, which the writes through `block` rely on.
    resetCompressedLumels();
    const uint32 stride = OrderS * KV_LUMEL_BY_TILE;
    uint8 *block = CompressedLumels.data();
    for (uint32 tt = 0; tt < OrderT; ++tt)
        for (uint32 ts = 0; ts < OrderS; ++ts, block += LumelBlockBytes)
        {
            uint8 tileLumels[LumelsPerBlock];
            // The map stores whole rows across the patch, so the rows of a tile lie `stride` apart
            // and are gathered before compression. The offset amounts to ts tiles to the right and
            // tt * KV_LUMEL_BY_TILE rows down.
            copyLumelRows(lumels + (ts + tt * stride) * KV_LUMEL_BY_TILE, stride, tileLumels, KV_LUMEL_BY_TILE);
            compressLumelBlock(block, tileLumels);
        }
}

void CPatchRecord::unpackShadowMap(uint8 *lumels) const
{
    const uint32 stride = OrderS * KV_LUMEL_BY_TILE;
    for (uint32 tt = 0; tt < OrderT; ++tt)
        for (uint32 ts = 0; ts < OrderS; ++ts)
            copyTileLumels(ts, tt, lumels + (ts + tt * stride) * KV_LUMEL_BY_TILE, stride);
}

void CPatchRecord::resetCompressedLumels()
{
    CompressedLumels.assign(countTiles() * LumelBlockBytes, 0);
}

void CPatchRecord::clearTileLightInfluences()
{
    TileLightInfluences.assign(countBlockCorners(), {});
}

uint8 CPatchRecord::getStoredLumel(uint32 ts, uint32 tt, uint32 ls, uint32 lt) const
{
    return decodeLumelFromBlock(getLumelBlock(ts, tt), ls + lt * KV_LUMEL_BY_TILE);
}

// Picks the nearest lumel over the whole patch, without filtering. The quotient then names the
// tile and the remainder the lumel inside it.
uint8 CPatchRecord::sampleLumel(const CUV &uv) const
{
    const uint32 x = nearestCell(uv.u, OrderS * KV_LUMEL_BY_TILE);
    const uint32 y = nearestCell(uv.v, OrderT * KV_LUMEL_BY_TILE);
    return getStoredLumel(x / KV_LUMEL_BY_TILE, y / KV_LUMEL_BY_TILE, x % KV_LUMEL_BY_TILE, y % KV_LUMEL_BY_TILE);
}

// Decodes the block once and spreads its rows `stride` apart, so a tile can be written straight
// into a larger image. `dest` must have room for KV_LUMEL_BY_TILE such rows.
void CPatchRecord::copyTileLumels(uint32 ts, uint32 tt, uint8 *dest, uint32 stride) const
{
    uint8 tileLumels[LumelsPerBlock];
    decodeLumelBlock(getLumelBlock(ts, tt), tileLumels);
    copyLumelRows(tileLumels, KV_LUMEL_BY_TILE, dest, stride);
}

} // namespace KV3D
