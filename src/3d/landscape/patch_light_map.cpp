// The near light maps: one for each tess block, with a border taken from the tiles around it.

#include "tile_lighter.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/patch.h"

using namespace KVMISC;

namespace KV3D
{
namespace
{

constexpr sint32 Side = KV_TILE_LIGHTMAP_SIZE;
constexpr sint32 TileSide = KV_LUMEL_BY_TILE;
// A map holds two tiles along each side and a border of one texel at either end.
static_assert(Side == 2 * TileSide + 2);

/// `point` is in tile coordinates. With `follow`, it may lie across one edge. Writes nothing where there is no lumel.
void lightLumelAcrossBorder(const CPatch &patch, const CUV &point, CRGBA &dest, bool follow)
{
    // Rounding down matters for points just outside: -0.5 has to become -1 to count as beyond,
    // where truncation would give 0 and light a lumel inside.
    const sint32 x = floorToInt(point.u * TileSide);
    const sint32 y = floorToInt(point.v * TileSide);
    const bool beyond[] = {x < 0, y >= patch.OrderT * TileSide, x >= patch.OrderS * TileSide, y < 0};
    for (uint32 edge = 0; edge < 4; ++edge)
    {
        if (!beyond[edge])
            continue;
        if (const CPatchUVLocator *locator = follow ? patch.getEdgeLocator(edge) : nullptr)
        {
            CUV across;
            const CPatch &neighbor = locator->locate(point, across);
            // Passing false stops the search after this crossing. A point that is still outside
            // the neighbour leaves `dest` as it was.
            lightLumelAcrossBorder(neighbor, across, dest, false);
        }
        return;
    }
    // Neither coordinate is negative here, so division and remainder split it into tile and lumel.
    dest = CTileLighter(patch, x / TileSide, y / TileSide).lightLumel(x % TileSide, y % TileSide);
}

// Fills the map of one block of 2 x 2 tiles. lightTiles() must run first, because the border
// methods may copy from the texels it writes.
class CBlockLighter
{
public:
    CBlockLighter(const CPatch &patch, sint32 ts, sint32 tt, TNearLightMap &map)
        : _Patch(patch), _Ts(ts), _Tt(tt), _Map(map),
          _OnBorder{ts == 0, tt == patch.OrderT - 2, ts == patch.OrderS - 2, tt == 0}
    {
    }

    void lightTiles()
    {
        for (sint32 row = 0; row < 2; ++row)
            for (sint32 column = 0; column < 2; ++column)
                CTileLighter(_Patch, _Ts + column, _Tt + row)
                    .lightTile(&texel(1 + column * TileSide, 1 + row * TileSide), Side);
    }

    /// The four texels of an edge that face the first or the second tile along it.
    void lightHalfEdge(uint32 edge, sint32 half)
    {
        const bool isFar = edge == 1 || edge == 2;
        const bool horizontal = edge & 1;
        const sint32 across = isFar ? Side - 1 : 0;
        const sint32 along = 1 + half * TileSide;
        CRGBA *const dest = horizontal ? &texel(along, across) : &texel(across, along);
        const sint32 stride = horizontal ? 1 : Side;

        const sint32 outside = isFar ? 2 : -1;
        const sint32 ts = _Ts + (horizontal ? half : outside);
        const sint32 tt = _Tt + (horizontal ? outside : half);
        // The tile outside belongs to this patch too, and it touches the block with its opposite
        // edge: beyond edge 0 it is the tile's edge 2 that is lit.
        if (!_OnBorder[edge])
            return CTileLighter(_Patch, ts, tt).lightTileEdge((edge + 2) & 3, dest, stride, false);

        const CPatchUVLocator *locator = _Patch.getSmoothFlag(edge) ? _Patch.getEdgeLocator(edge) : nullptr;
        // Lumels can be taken over one for one only if both sides have the same number of tiles
        // along the edge.
        if (locator && locator->SameEdgeOrder)
            return lightFromNeighbor(*locator, CUV(ts + 0.5f, tt + 0.5f), dest, stride);

        // At a crease, an open edge or one of unequal order, the border repeats the nearest texels
        // inside, so filtering brings in no foreign light.
        const sint32 inward = (isFar ? -1 : 1) * (horizontal ? Side : 1);
        for (sint32 lumel = 0; lumel < TileSide; ++lumel)
            dest[lumel * stride] = dest[lumel * stride + inward];
    }

    void lightCorner(uint32 corner)
    {
        const bool right = corner >= 2;
        const bool bottom = corner == 1 || corner == 2;
        CRGBA &dest = texel(right ? Side - 1 : 0, bottom ? Side - 1 : 0);
        // Starts from the nearest lumel inside, which remains if nothing below finds a lumel to
        // light.
        dest = texel(right ? Side - 2 : 1, bottom ? Side - 2 : 1);

        constexpr float HalfLumel = 0.5f / TileSide;
        // This is the centre of the border lumel. With 4 lumels to a tile, half a lumel is 0.125,
        // so a block at _Ts = 2 has its corners at 1.875 and 4.125.
        CUV point(right ? _Ts + 2 + HalfLumel : _Ts - HalfLumel, bottom ? _Tt + 2 + HalfLumel : _Tt - HalfLumel);
        // Corner k lies between edges k - 1 and k, so corner 0 joins edges 3 and 0.
        const uint32 edgeBefore = (corner + 3) & 3;
        if (_OnBorder[corner] && _OnBorder[edgeBefore])
            return lightPatchCorner(corner, point, dest);

        const uint32 edge = _OnBorder[corner] ? corner : edgeBefore;
        // Light must not cross a crease, so the point is moved back by a whole lumel, for instance
        // from -0.125 to 0.125, and lands in this patch.
        if (_OnBorder[edge] && !_Patch.getSmoothFlag(edge))
            (edge & 1 ? point.v : point.u) += edge == 1 || edge == 2 ? -2 * HalfLumel : 2 * HalfLumel;
        lightLumelAcrossBorder(_Patch, point, dest, true);
    }

private:
    CRGBA &texel(sint32 column, sint32 row) { return _Map[column + row * Side]; }

    void lightFromNeighbor(const CPatchUVLocator &locator, const CUV &tileCenter, CRGBA *dest, sint32 stride) const
    {
        CPatchBindInfo bind;
        _Patch.getBindNeighbor(locator.CenterEdge, bind);
        const uint32 edge = bind.Edge[locator.selectPatch(tileCenter)];

        // Edges 0 and 1 run the way of their coordinate, 2 and 3 against it, and bound edges against each other.
        const bool reversed = locator.CenterEdge / 2 == edge / 2;
        CUV across;
        const CPatch &neighbor = locator.locate(tileCenter, across);
        CTileLighter(neighbor, floorToInt(across.u), floorToInt(across.v)).lightTileEdge(edge, dest, stride, reversed);
    }

    /// The diagonal neighbour lies two edges away.
    void lightPatchCorner(uint32 corner, const CUV &point, CRGBA &dest) const
    {
        const CPatchUVLocator *locator = _Patch.getCornerSmoothFlag(corner) ? _Patch.getEdgeLocator(corner) : nullptr;
        if (!locator)
            return;
        CUV across;
        const CPatch &neighbor = locator->locate(point, across);
        // The point is outside two edges. locate() has taken it across the first, and following is
        // allowed once more to get across the second.
        lightLumelAcrossBorder(neighbor, across, dest, true);
    }

    const CPatch &_Patch;
    sint32 _Ts;
    sint32 _Tt;
    TNearLightMap &_Map;
    /// Which edges of the block are edges of the patch.
    bool _OnBorder[4];
};

} // namespace

TNearLightMap CPatch::computeNearBlockLightmap(uint32 ts, uint32 tt) const
{
    TNearLightMap map;
    // Clearing the lowest bit finds the first tile of the block: tile (5, 2) is in the block at
    // (4, 2).
    CBlockLighter lighter(*this, ts & ~1u, tt & ~1u, map);
    lighter.lightTiles();
    for (uint32 k = 0; k < 4; ++k)
    {
        lighter.lightHalfEdge(k, 0);
        lighter.lightHalfEdge(k, 1);
        lighter.lightCorner(k);
    }
    return map;
}

CPatchRdrPass *CPatch::getTileLightMap(uint32 ts, uint32 tt)
{
    CTessBlock &block = getTessBlockOfTile(ts, tt);
    // The tiles of a block share one map. The first user computes it, and later ones only raise
    // the count. Each call needs a matching releaseTileLightMap().
    if (block.LightMapRefCount++ == 0)
        block.LightMapId = _Landscape->getTileLightMap(computeNearBlockLightmap(ts, tt), block.LightMapPass);
    return block.LightMapPass;
}

CVector CPatch::getTileLightMapUvInfo(uint32 ts, uint32 tt)
{
    const CVector uvScaleBias = CLandscape::getTileLightMapUvInfo(getTessBlockOfTile(ts, tt).LightMapId);
    // z is the extent of one tile in the map, so tiles with odd coordinates start that much
    // further on. Adding 0 to z leaves the scale itself unchanged.
    return uvScaleBias + CVector(ts % 2, tt % 2, 0) * uvScaleBias.z;
}

void CPatch::releaseTileLightMap(uint32 ts, uint32 tt)
{
    CTessBlock &tessBlock = getTessBlockOfTile(ts, tt);
    kvassertAs(tessBlock.LightMapRefCount > 0, "tessBlock.LightMapRefCount>0");
    if (--tessBlock.LightMapRefCount == 0)
        _Landscape->releaseTileLightMap(tessBlock.LightMapId);
}

uint32 CPatch::updateTessBlockLighting(uint32 numTb)
{
    kvassertAs(numTb < TessBlocks.size(), "numTb<TessBlocks.size()");
    // A block that nobody holds has no map to refill. Its light is computed when getTileLightMap()
    // next asks for it.
    if (numTb >= TessBlocks.size() || TessBlocks[numTb].LightMapRefCount == 0)
        return 0;
    // There are OrderS / 2 blocks in a row. With an OrderS of 8, block 6 starts at tile 12 % 8 = 4
    // and 12 / 8 * 2 = 2. The division has to come before the last multiplication, as it rounds
    // down to a row.
    const TNearLightMap map = computeNearBlockLightmap(2 * numTb % OrderS, 2 * numTb / OrderS * 2);
    _Landscape->refillTileLightMap(TessBlocks[numTb].LightMapId, map);
    return static_cast<uint32>(map.size());
}

void CPatch::linkBeforeNearUL(CPatch *patchNext)
{
    kvassert(patchNext);
    // The patch must leave its old ring first, or its former neighbours would keep pointing to it.
    removeFromNearUL();
    _ULNearNext = patchNext;
    _ULNearPrec = patchNext->_ULNearPrec;
    _ULNearPrec->_ULNearNext = _ULNearNext->_ULNearPrec = this;
}

// The list is a ring, and a patch outside any list points to itself. The links are therefore never
// tested for null, and removing a patch twice changes nothing.
void CPatch::removeFromNearUL()
{
    _ULNearPrec->_ULNearNext = _ULNearNext;
    _ULNearNext->_ULNearPrec = _ULNearPrec;
    _ULNearPrec = _ULNearNext = this;
}

} // namespace KV3D
