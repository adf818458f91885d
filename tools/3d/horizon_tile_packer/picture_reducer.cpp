/*
 * Shrinks a tile picture to the small mip maps that a far tile stores, and keeps each result under
 * its path, side and rotation. fillTileFar looks there first and calls reduce only on a miss;
 * reduce loads, turns and resizes the picture, then copies the far levels out of its mip maps.
 * Only successes are kept, so a picture that failed is tried and logged again for the next tile
 * that names it.
 */
#include "picture_reducer.h"

#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/log/debug.h"

#include <cstdio>
#include <utility>

using namespace KVMISC;
using KV3D::CFarTile;

namespace
{

/// The mip map that is 32 times smaller than the tile.
constexpr uint32 FirstFarLevel = 5;

CBitmap loadTurned(CIFile &file, uint32 rotation)
{
    CBitmap picture;
    // The exception ends in the catch of reduce, which logs it and returns nothing.
    if (picture.load(file) == 0 || picture.getSize() == 0 || !picture.convertToType(CBitmap::RGBA))
        file.throwInvalidData("not a picture");

    // A DDS brings its own mip maps, which serve only when they go far enough and need no turning.
    if (rotation != 0 || picture.getMipMapCount() < FirstFarLevel + CFarTile::OrderCount)
        picture.releaseMipMaps();
    // Four quarter turns change nothing, so a rotation of 5 turns once.
    for (uint32 turn = 0; turn < rotation % 4; ++turn)
        picture.rotateCounterClockwise();
    return picture;
}

} // namespace

bool CPictureReducer::fillTileFar(CFarTile &farTile, const std::string &path, KV3D::CTile::TBitmap kind, uint32 side,
                                  uint32 rotation)
{
    std::printf("Computing %s...\n", path.c_str());
    const std::tuple key(path, side, rotation);
    if (!_Reductions.contains(key))
    {
        std::optional<CReduction> reduction = reduce(path, side, rotation);
        if (!reduction)
            return false;
        _Reductions.emplace(key, std::move(*reduction));
    }

    const CReduction &reduction = _Reductions.at(key);
    // The flag is kept with the pixels so that the warning appears for every tile that uses the
    // picture, not just the first.
    if (reduction.Resized)
        kvwarning("WARNING resize %s to %d x %d\n", path.c_str(), sint32(side), sint32(side));
    for (uint32 order = 0; order < CFarTile::OrderCount; ++order)
        farTile.setPixels(kind, order, reduction.Orders[order]);
    return true;
}

std::optional<CPictureReducer::CReduction> CPictureReducer::reduce(const std::string &path, uint32 side,
                                                                   uint32 rotation)
{
    CIFile file;
    if (!file.open(path))
    {
        kvwarning("ERROR can't open bitmap %s for reading\n", path.c_str());
        return std::nullopt;
    }

    try
    {
        CBitmap picture = loadTurned(file, rotation);
        CReduction reduction;
        reduction.Resized = picture.getWidth() != side || picture.getHeight() != side;
        if (reduction.Resized)
            picture.resample(sint32(side), sint32(side));
        // Has to follow the resize, for the levels are counted from the tile's side: level 5 of a
        // side of 128 is 4 pixels wide, of 256 it is 8.
        picture.buildMipMaps();
        for (uint32 order = 0; order < CFarTile::OrderCount; ++order)
        {
            const std::span<const CRGBA> pixels = picture.getColors(FirstFarLevel + order);
            // The span points into the picture, which dies on return, so the pixels are copied.
            reduction.Orders[order].assign(pixels.begin(), pixels.end());
        }
        return reduction;
    }
    catch (const Exception &error)
    {
        kvwarning("ERROR %s\n", error.what());
        return std::nullopt;
    }
}
