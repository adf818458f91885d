// Mirroring and turning the description of a painted zone.

#include "wyx/3d/landscape/patch_info.h"
#include "wyx/3d/landscape/zone_symmetrisation.h"
#include "wyx/3d/tile/tile_bank.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <utility>

namespace KV3D
{
namespace
{

// getTileSymmetryRotate accepts this number as "no tile" and succeeds without a lookup.
constexpr uint32 NoTileNumber = 0xFFFFFFFF;

// Reads the four borders as a counterclockwise ring, mirrors and turns the ring, then looks up the
// transition with the resulting borders. The lookup can miss, so transformTile checks for
// CTileSet::notfound.
CTileSet::TTransition transformTransition(CTileSet::TTransition transition, bool symmetry, bool mirrorTopDown,
                                          uint32 rotate)
{
    constexpr CTileBorder::TEdge counterClockwise[] = {CTileBorder::left, CTileBorder::bottom, CTileBorder::right,
                                                       CTileBorder::top};
    CTileSet::TBorderKind borders[4];
    for (uint32 side = 0; side < 4; ++side)
    {
        const CTileBorder::TEdge edge = counterClockwise[side];
        borders[side] = CTileSet::getOrientedBorder(edge, CTileSet::getEdgeKind(transition, edge));
        if (symmetry)
            borders[side] = CTileSet::getInvertBorder(borders[side]);
    }
    // The bool serves as an index: false swaps left with right (0 and 2), true swaps bottom with
    // top (1 and 3).
    if (symmetry)
        std::swap(borders[mirrorTopDown], borders[mirrorTopDown + 2]);

    // With rotate 1 the left side takes the old bottom, the bottom the old right, the right the
    // old top and the top the old left.
    const auto turned = [&](uint32 side)
    { return CTileSet::getOrientedBorder(counterClockwise[side], borders[(side + rotate) & 3]); };
    return CTileSet::findTransition(turned(3), turned(1), turned(0), turned(2));
}

// A mirrored edge is walked the other way, so its neighbours come in the opposite order. Next and
// Edge are parallel arrays and must be reversed together.
void mirrorBind(CPatchInfo::CBindInfo &bind)
{
    const uint32 count = bind.countNeighbors();
    std::reverse(bind.Next, bind.Next + count);
    std::reverse(bind.Edge, bind.Edge + count);
    // The neighbours are mirrored too, so their edges 0 and 2 trade numbers while 1 and 3 keep
    // theirs.
    for (uint32 i = 0; i < count; ++i)
        if (bind.Edge[i] % 2 == 0)
            bind.Edge[i] ^= 2;
}

/// Reverses s in everything but the tiles.
void mirrorLayout(CPatchInfo &info)
{
    for (uint32 row = 0; row < 4; ++row)
        for (uint32 column = 0; column < 2; ++column)
            std::swap(info.Patch.gridPoint(column, row), info.Patch.gridPoint(3 - column, row));

    // The iterators need OrderS + 1 colours in each of OrderT + 1 rows, which transform checks
    // before it changes a patch.
    const uint32 rowLength = info.OrderS + 1;
    for (uint32 row = 0; row <= info.OrderT; ++row)
        std::reverse(info.TileColors.begin() + row * rowLength, info.TileColors.begin() + (row + 1) * rowLength);

    const bool firstEdgeSmooth = info.getSmoothFlag(0);
    info.setSmoothFlag(0, info.getSmoothFlag(2));
    info.setSmoothFlag(2, firstEdgeSmooth);
    // The corners are renumbered like the vertices, and each keeps its own flag.
    for (const auto &[corner, mirrored] : {std::pair(0u, 3u), std::pair(1u, 2u)})
    {
        const bool smooth = info.getCornerSmoothFlag(corner);
        info.setCornerSmoothFlag(corner, info.getCornerSmoothFlag(mirrored));
        info.setCornerSmoothFlag(mirrored, smooth);
    }

    std::ranges::reverse(info.BaseVertices);
    std::swap(info.BindEdges[0], info.BindEdges[2]);
    std::ranges::for_each(info.BindEdges, mirrorBind);
}

// symmetry and rotate are copies, because getTileSymmetryRotate may clear rotate for this layer's
// tile set while the other layers still need the full turn. On failure element stays as it was.
bool transformLayer(CTileElement &element, uint32 layer, const CTileBank &bank, bool symmetry, uint32 rotate,
                    bool turned)
{
    uint32 tile = element.Tile[layer];
    const uint32 oldOrientation = element.getTileOrient(layer);
    uint32 orientation = oldOrientation;
    // The second call uses the rotate that the first may have cleared, so their order matters.
    // -rotate & 3 is the opposite turn: 1 becomes 3, and 2 stays 2.
    if (!CPatchInfo::getTileSymmetryRotate(bank, tile, symmetry, rotate) ||
        !CPatchInfo::transformTile(bank, tile, orientation, symmetry, -rotate & 3, turned))
        return false;
    element.Tile[layer] = static_cast<uint16>(tile);
    element.setTileOrient(layer, static_cast<uint8>(orientation));

    bool is256 = false;
    uint8 quarter = 0;
    element.getTile256Info(is256, quarter);
    // The layers share one 256 state, so it is changed with layer 0 only and from the orientation
    // before the turn.
    if (layer == 0 && is256)
    {
        CPatchInfo::transform256Case(bank, quarter, oldOrientation, symmetry, -rotate & 3, turned);
        element.setTile256Info(true, quarter);
    }
    return true;
}

bool transformTiles(CPatchInfo &info, uint32 patch, const CZoneSymmetrisation &states, const CTileBank &bank,
                    bool symmetry, uint32 rotate)
{
    const std::vector<CTileElement> oldTiles = info.Tiles;
    for (uint32 index = 0; index < oldTiles.size(); ++index)
    {
        const uint32 s = index % info.OrderS;
        // With OrderS 4, index 5 has s 1 and reads source 5 - 1 + 2 = 6. Such sources may already
        // be overwritten in info.Tiles, hence the copy.
        const uint32 source = symmetry ? index - s + (info.OrderS - 1 - s) : index;
        CTileElement &element = info.Tiles[index] = oldTiles[source];
        for (uint32 layer = 0; layer < CTileElement::NumLayers; ++layer)
        {
            // The states were built before the mirroring, so they are looked up by the source tile
            // and not by its new place.
            const bool turned =
                symmetry && states.getTileState(patch, source, layer) == CZoneSymmetrisation::StateTurned;
            if (element.Tile[layer] != CTileElement::NoTile &&
                !transformLayer(element, layer, bank, symmetry, rotate, turned))
                return false;
        }
    }
    return true;
}

} // namespace

// Fits the requested change to the tile's set: a set that keeps its orientation gets rotate 0,
// while symmetry still applies. If there is a change to make, a tile outside the bank or without a
// set gives false.
bool CPatchInfo::getTileSymmetryRotate(const CTileBank &bank, uint32 tile, bool &symmetry, uint32 &rotate)
{
    if ((!symmetry && rotate == 0) || tile == NoTileNumber)
        return true;
    if (tile >= uint32(bank.getTileCount()))
        return false;

    const CTileSet *tileSet = bank.findTileSetOfTile(tile);
    if (!tileSet)
        kvwarning("tile %d has an unknown tileSet (%d)", tile, -1);
    else if (tileSet->getKeepOrientation())
        rotate = 0;
    return tileSet;
}

bool CPatchInfo::transformTile(const CTileBank &bank, uint32 &tile, uint32 &tileRotation, bool symmetry, uint32 rotate,
                               bool turned)
{
    if (!symmetry && rotate == 0)
        return true;
    if (tile >= uint32(bank.getTileCount()))
        return false;

    sint32 tileSet = -1;
    sint32 number = 0;
    CTileBank::TTileKind kind = CTileBank::NotPlaced;
    bank.getTileXRef(tile, tileSet, number, kind);
    // Only transition tiles get a new number. Other tiles keep theirs and change by rotation
    // alone.
    if (tileSet >= 0 && kind == CTileBank::Transition)
    {
        // A left to right mirror of the zone runs top down in a tile with an odd rotation, and the
        // turned state flips that choice.
        const auto transition = transformTransition(number, symmetry, bool(tileRotation & 1) != turned, rotate);
        kvassertAs(transition != CTileSet::notfound, "(CTileSet::TTransition)transition != CTileSet::notfound");
        const sint32 newTile =
            transition == CTileSet::notfound ? -1 : bank.getTileSet(tileSet).getTransitionTile(transition);
        if (newTile < 0)
            return false;
        tile = newTile;
    }
    // A mirrored tile in the turned state gets an extra half turn: rotation 3 with rotate 3 gives
    // 3 + 3 + 2 = 8, which wraps to 0.
    tileRotation = (tileRotation + rotate + (symmetry && turned ? 2 : 0)) & 3;
    return true;
}

void CPatchInfo::transform256Case(const CTileBank &, uint8 &case256, uint32 tileRotation, bool symmetry, uint32 rotate,
                                  bool turned)
{
    // Mirroring pairs quarter 0 with 3 and 1 with 2. The added 2 changes the pairs to 0 with 1 and
    // 2 with 3 once the next line has wrapped the result.
    const uint32 mirrored = 3 - case256 + (bool(tileRotation & 1) != turned ? 2 : 0);
    case256 = ((symmetry ? mirrored : case256) - rotate) & 3;
}

// A rotation changes the tiles alone; only symmetry also changes the layout. A false from the tile
// step leaves the patches partly changed.
bool CPatchInfo::transform(std::vector<CPatchInfo> &patches, CZoneSymmetrisation &symmetrisation, const CTileBank &bank,
                           bool symmetry, uint32 rotate, float snapCell, float weldThreshold,
                           const CMatrix &toGridSpace)
{
    const auto colorsFit = [](const CPatchInfo &info)
    { return info.TileColors.size() == size_t(info.OrderS + 1) * (info.OrderT + 1); };
    const bool mirrorable = !symmetry || std::ranges::all_of(patches, colorsFit);
    kvassertAs(mirrorable, "TileColors.size() == (OrderS + 1) * (OrderT + 1)");
    std::vector<std::string> errors;
    // build must see the patches before mirrorLayout renumbers them, since transformTiles asks for
    // states by the old tile places.
    if (!mirrorable || !symmetrisation.build(patches, snapCell, weldThreshold, bank, errors, toGridSpace))
        return false;

    if (symmetry)
        std::ranges::for_each(patches, mirrorLayout);
    for (uint32 patch = 0; patch < patches.size(); ++patch)
        if (!transformTiles(patches[patch], patch, symmetrisation, bank, symmetry, rotate))
        {
            kvwarning("Error getting symmetrical / rotated zone tile.");
            return false;
        }
    return true;
}

} // namespace KV3D
