// The displacement of the surface along its normal. Near a bound edge both the amount and the normal are blended with
// the neighbour's, so that the two patches displace their common edge alike.
//
// Points are in tile coordinates. A "tile point" only selects the tile whose map is read; the texel comes from the
// point being displaced.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/patch.h"

#include <algorithm>
#include <cmath>

using namespace KVMISC;

namespace KV3D
{
namespace
{

// It must be a power of two, because coordinates are wrapped with MapSide - 1 as a mask.
constexpr sint32 MapSide = CDisplacementMapEntry::Side;
constexpr float TexelsPerTile = 4;

/// Which border a point is near along each axis: -1 at the start, +1 at the end, 0 for neither.
struct CBorders
{
    sint32 X = 0;
    sint32 Y = 0;

    CBorders(const CPatch &patch, const CUV &point, float width)
        : X(sideOf(point.u, patch.OrderS, width)), Y(sideOf(point.v, patch.OrderT, width))
    {
    }

    // Edge 0 is the start of s and 2 its end, 3 is the start of t and 1 its end. The result means
    // something only if the point is near a border on that axis.
    uint32 edgeX() const { return X < 0 ? 0 : 2; }
    uint32 edgeY() const { return Y < 0 ? 3 : 1; }
    /// For a point near one border only.
    uint32 edge() const { return X ? edgeX() : edgeY(); }
    uint32 corner() const { return X < 0 ? (Y < 0 ? 0 : 1) : (Y < 0 ? 3 : 2); }

private:
    static sint32 sideOf(float coordinate, float order, float width)
    {
        // With an order of 8 and a width of 0.5, 0.4 gives -1, 7.6 gives 1, and 0.5 itself gives
        // 0.
        return coordinate < width ? -1 : coordinate > order - width ? 1 : 0;
    }
};

// The amount

/// How a point divides between its tile and the next one along one axis.
struct CAxisBlend
{
    float Center;
    float Direction;
    float Own;
    float Other;

    CAxisBlend(float coordinate, float order)
    {
        const float tile = std::floor(coordinate);
        const float fraction = coordinate - tile;
        // A point on the far border would fall in a tile past the last one. At 8 of 8 tiles the
        // centre is 8.5, so it goes back to 7.5.
        Center = tile + 0.5f > order ? tile - 0.5f : tile + 0.5f;
        Direction = fraction < 0.5f ? -1 : 1;
        // The own weight is 1 in the middle of a tile and 0.5 at its border, where both tiles
        // count alike. A fraction of 0.25 gives 0.75 to the tile and 0.25 to the one before.
        Own = 1 - std::abs(0.5f - fraction);
        Other = 1 - Own;
    }
};

uint32 computeNoiseCoordinates(const CPatch &patch, const CUV &point)
{
    CUV texel = point * TexelsPerTile;
    switch (patch.NoiseRotation & 3)
    {
    case 1:
        texel = {MapSide - texel.v, texel.u};
        break;
    case 2:
        texel = {MapSide - texel.u, MapSide - texel.v};
        break;
    case 3:
        texel = {texel.v, MapSide - texel.u};
        break;
    }
    // The mask wraps negative coordinates too, and a rotated one that equals MapSide becomes 0, so
    // the result is always a valid index.
    return (floorToInt(texel.u) & (MapSide - 1)) + (floorToInt(texel.v) & (MapSide - 1)) * MapSide;
}

float sampleTileNoise(const CPatch &patch, const CUV &tilePoint, uint32 texel)
{
    // Tile points outside the patch read its nearest border tile, so callers may step past an edge
    // that has no neighbour.
    const sint32 column = std::clamp(truncateToInt(tilePoint.u), 0, patch.OrderS - 1);
    const sint32 row = std::clamp(truncateToInt(tilePoint.v), 0, patch.OrderT - 1);
    const CTileElement &tile = patch.Tiles[column + row * patch.OrderS];
    const sint8 *map = patch.getLandscape()->TileBank.getTileNoiseMap(tile.Tile[0], tile.getTileSubNoise());
    return map ? map[texel] * (1.0f / CDisplacementMapEntry::MaxValue) : 0;
}

float computeDisplaceRaw(const CPatch &patch, const CUV &tilePoint, const CUV &point)
{
    return sampleTileNoise(patch, tilePoint, computeNoiseCoordinates(patch, point));
}

using TDisplace = float(const CPatch &patch, const CUV &tilePoint, const CUV &point);

float displaceAcross(const CPatchUVLocator &locator, const CUV &tilePoint, const CUV &point,
                     TDisplace displace = computeDisplaceRaw)
{
    // The patch is chosen by the tile point, and both points go through its basis. If `point`
    // chose for itself, near a boundary between two neighbours it might end up in the coordinates
    // of the other one.
    const uint32 neighbor = locator.selectPatch(tilePoint);
    const CPatchUVBasis &basis = locator.NeighborBases[neighbor];
    return displace(*locator.NeighborPatches[neighbor], basis.mapUV(tilePoint), basis.mapUV(point));
}

float computeDisplaceRawOnNeighbor(const CPatch &patch, const CUV &tilePoint, const CUV &point)
{
    const bool beyond[4] = {tilePoint.u<0, tilePoint.v> patch.OrderT, tilePoint.u > patch.OrderS, tilePoint.v < 0};
    // If the point is beyond no edge, the search ends at 4 and the patch reads its own map.
    const uint32 edge = std::ranges::find(beyond, true) - beyond;
    const CPatchUVLocator *locator = edge < 4 ? patch.getEdgeLocator(edge) : nullptr;
    return locator ? displaceAcross(*locator, tilePoint, point) : computeDisplaceRaw(patch, tilePoint, point);
}

float computeDisplaceInteriorSmooth(const CPatch &patch, const CUV &point)
{
    const CAxisBlend s(point.u, patch.OrderS);
    const CAxisBlend t(point.v, patch.OrderT);
    // All four tiles are read at the same texel, so only the choice of map is blended, and where
    // the maps are equal the noise is unchanged.
    const uint32 texel = computeNoiseCoordinates(patch, point);
    const CUV tile(std::floor(point.u), std::floor(point.v));
    const auto raw = [&](float ds, float dt) { return sampleTileNoise(patch, tile + CUV(ds, dt), texel); };
    // The weights add up to 1. At (2.25, 3.25), tile (2, 3) has 0.5625, tiles (1, 3) and (2, 2)
    // have 0.1875 each, and tile (1, 2) has 0.0625.
    return raw(0, 0) * s.Own * t.Own + raw(s.Direction, 0) * s.Other * t.Own + raw(0, t.Direction) * s.Own * t.Other +
           raw(s.Direction, t.Direction) * s.Other * t.Other;
}

float computeDisplaceEdgeSmooth(const CPatch &patch, const CUV &point, const CBorders &borders)
{
    const CPatchUVLocator *locator = patch.getEdgeLocator(borders.edge());
    if (!locator)
        return computeDisplaceInteriorSmooth(patch, point);

    const CAxisBlend s(point.u, patch.OrderS);
    const CAxisBlend t(point.v, patch.OrderT);
    // Tile points are put at tile centres, half a tile from any border, so rounding can't make
    // them select a different tile or neighbour.
    const CUV center(s.Center, t.Center);
    const auto own = [&](float ds, float dt) { return computeDisplaceRaw(patch, center + CUV(ds, dt), point); };
    const auto across = [&](float ds, float dt) { return displaceAcross(*locator, center + CUV(ds, dt), point); };

    // The side to cross is taken from `borders`, not from Direction. On the far border itself the
    // fraction is 0 and Direction is -1, which would lead back into the patch.
    if (borders.X)
        return own(0, 0) * s.Own * t.Own + own(0, t.Direction) * s.Own * t.Other +
               across(borders.X, 0) * s.Other * t.Own + across(borders.X, t.Direction) * s.Other * t.Other;
    return own(0, 0) * s.Own * t.Own + own(s.Direction, 0) * s.Other * t.Own + across(0, borders.Y) * s.Own * t.Other +
           across(s.Direction, borders.Y) * s.Other * t.Other;
}

float computeDisplaceCornerSmooth(const CPatch &patch, const CUV &point, const CBorders &borders)
{
    const CPatchUVLocator *acrossX = patch.getEdgeLocator(borders.edgeX());
    const CPatchUVLocator *acrossY = patch.getEdgeLocator(borders.edgeY());
    if (!acrossX || !acrossY)
        return computeDisplaceInteriorSmooth(patch, point);

    const CAxisBlend s(point.u, patch.OrderS);
    const CAxisBlend t(point.v, patch.OrderT);
    const CUV center(s.Center, t.Center);
    const CUV stepX(borders.X, 0);
    const CUV stepY(0, borders.Y);
    // The diagonal tile is reached in two steps: across the Y edge first, then from that neighbour
    // across whichever of its edges the tile point is still beyond.
    return computeDisplaceRaw(patch, center, point) * s.Own * t.Own +
           displaceAcross(*acrossX, center + stepX, point) * s.Other * t.Own +
           displaceAcross(*acrossY, center + stepY, point) * s.Own * t.Other +
           displaceAcross(*acrossY, center + stepX + stepY, point, computeDisplaceRawOnNeighbor) * s.Other * t.Other;
}

// The direction

CVector normalAt(const CPatch &patch, const CUV &point)
{
    const CUV uv = patch.fromTileSpace(point);
    return patch.getCachedBezier()->evalNormal(uv.u, uv.v);
}

CVector normalAcross(const CPatchUVLocator &locator, const CUV &point)
{
    CUV located;
    const CPatch &neighbor = locator.locate(point, located);
    return normalAt(neighbor, located);
}

/// Moves `point` straight onto the edge, and returns how far that was.
float projectOntoEdge(const CPatch &patch, uint32 edge, CUV &point)
{
    const CUV start = patch.getEdgePoint(edge, 0);
    // Edges 1 and 3 have a fixed v, the others a fixed u. Only that coordinate is replaced, so the
    // position along the edge is kept.
    const float before = edge & 1 ? std::exchange(point.v, start.v) : std::exchange(point.u, start.u);
    return std::abs(before - (edge & 1 ? start.v : start.u));
}

float ownShareAt(float distanceToEdge)
{
    // At the edge each patch has a weight of one half, so both sides arrive at the same mean. Half
    // a tile away it is 0.75, and from one tile on, where blending stops, it is 1. The distance
    // must not exceed 1.
    return 0.5f * distanceToEdge + 0.5f;
}

CVector computeNormalEdgeSmooth(const CPatch &patch, const CUV &point, uint32 edge)
{
    CUV onEdge = point;
    const float distance = projectOntoEdge(patch, edge, onEdge);
    const CVector own = normalAt(patch, point);
    // Two patches that meet at a crease have no direction in common, so the displacement fades out toward it.
    if (!patch.getSmoothFlag(edge))
        return own * distance;

    const CPatchUVLocator *locator = patch.getEdgeLocator(edge);
    // The neighbour's normal is taken on the edge, not at `point`, which lies outside the
    // neighbour. Without a neighbour the patch's own normal is used unblended.
    return locator ? own * ownShareAt(distance) + normalAcross(*locator, onEdge) * (1 - ownShareAt(distance)) : own;
}

CVector computeNormalOnNeighbor(const CPatch &patch, const CUV &point, uint32 skippedEdge)
{
    bool near[4] = {point.u<1, point.v> patch.OrderT - 1, point.u > patch.OrderS - 1, point.v < 1};
    // The edge that was just crossed is near as well, and following it would lead straight back.
    near[skippedEdge] = false;
    const uint32 edge = std::ranges::find(near, true) - near;
    const CPatchUVLocator *locator = edge < 4 ? patch.getEdgeLocator(edge) : nullptr;
    return locator ? normalAcross(*locator, point) : normalAt(patch, point);
}

/// The normal of the patch that touches `corner` from across both edges.
CVector diagonalNormal(const CPatch &patch, uint32 edge, const CUV &corner)
{
    // The locator is used unchecked, so the caller must know that `edge` has a neighbour.
    const CPatchUVLocator &locator = *patch.getEdgeLocator(edge);
    CPatchBindInfo bindInfo;
    patch.getBindNeighbor(edge, bindInfo);
    CUV located;
    const CPatch &neighbor = locator.locate(corner, located);
    // The edge to skip is the neighbour's own number for the shared edge, which only the binding
    // knows.
    return computeNormalOnNeighbor(neighbor, located, bindInfo.Edge[locator.selectPatch(corner)]);
}

CVector computeNormalCornerSmooth(const CPatch &patch, const CUV &point, const CBorders &borders)
{
    CUV corner = point;
    const float dS = projectOntoEdge(patch, borders.edgeX(), corner);
    // The second projection starts from the result of the first, so `corner` ends up on both
    // edges.
    const float dT = projectOntoEdge(patch, borders.edgeY(), corner);

    if (!patch.getCornerSmoothFlag(borders.corner()))
    {
        // At the corner itself both distances are 0 and the division below would fail.
        if (!(dS + dT > 0))
            return CVector::Null;
        const CVector nearX = computeNormalEdgeSmooth(patch, point, borders.edgeX());
        const CVector nearY = computeNormalEdgeSmooth(patch, point, borders.edgeY());
        // Each edge counts more the closer it is. On the X edge dS is 0 and nearX * dT remains,
        // which shrinks to nothing at the corner. With dS = 0.5 and dT = 1 the sum is scaled by 1
        // / 1.5.
        return (nearX * dT + nearY * dS) * std::max(dS, dT) / (dS + dT);
    }

    const CPatchUVLocator *acrossX = patch.getEdgeLocator(borders.edgeX());
    const CPatchUVLocator *acrossY = patch.getEdgeLocator(borders.edgeY());
    if (!acrossX || !acrossY)
        return normalAt(patch, point);

    const float wS = ownShareAt(dS);
    const float wT = ownShareAt(dT);
    // The four weights add up to 1. At the corner each is 0.25, so the patches that meet there
    // agree on the direction.
    return normalAt(patch, point) * (wS * wT) + normalAcross(*acrossX, corner) * ((1 - wS) * wT) +
           normalAcross(*acrossY, corner) * (wS * (1 - wT)) +
           diagonalNormal(patch, borders.edgeY(), corner) * ((1 - wS) * (1 - wT));
}

float computeAmount(const CPatch &patch, const CUV &point)
{
    // The amount is blended between tile centres, so a neighbour matters only within half a tile.
    // computeDirection() needs a whole tile, the distance at which ownShareAt() reaches 1.
    const CBorders borders(patch, point, 0.5f);
    if (borders.X && borders.Y)
        return computeDisplaceCornerSmooth(patch, point, borders);
    return borders.X || borders.Y ? computeDisplaceEdgeSmooth(patch, point, borders)
                                  : computeDisplaceInteriorSmooth(patch, point);
}

CVector computeDirection(const CPatch &patch, const CUV &point)
{
    const CBorders borders(patch, point, 1);
    if (borders.X && borders.Y)
        return computeNormalCornerSmooth(patch, point, borders);
    return borders.X || borders.Y ? computeNormalEdgeSmooth(patch, point, borders.edge()) : normalAt(patch, point);
}

} // namespace

CVector CPatch::computeNoise(float s, float t) const
{
    // Map 0 displaces nothing.
    if (_Landscape->TileBank.getDisplacementMapCount() <= 1)
        return CVector::Null;
    const CUV point = toTileSpace({s, t});
    const float amount = computeAmount(*this, point);
    // The direction is the costlier part and is left out when there is no displacement. It isn't
    // normalised: blending and creases shorten it on purpose, and the offset shrinks with it.
    return amount != 0 ? computeDirection(*this, point) * amount : CVector::Null;
}

} // namespace KV3D
