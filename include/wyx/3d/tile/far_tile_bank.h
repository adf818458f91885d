#pragma once

#include "wyx/3d/tile/tile.h"
#include "wyx/misc/math/rgba.h"

#include <array>
#include <span>
#include <vector>

namespace KV3D
{

/// The few pixels that stand for a tile in the distance: its diffuse and additive pictures at three sizes, each with
/// the tile's alpha picture in its alpha bytes.
class CFarTile
{
public:
    /// Order 0 is the largest picture; each next one has half its side.
    static constexpr uint32 OrderCount = 3;

    /// The side of the picture of `order` for a tile of 128 or 256 pixels.
    static constexpr uint32 sideOf(uint32 tileSide, uint32 order) { return tileSide / 32 >> order; }

    // `kind` is diffuse or additive, except for setPixels.

    bool hasPixels(CTile::TBitmap kind) const { return !getPixels(kind, 0).empty(); }
    /// A square, row by row. A file may hold any number of pixels: check the size.
    const std::vector<CRGBA> &getPixels(CTile::TBitmap kind, uint32 order) const { return _Pixels.at(kind).at(order); }
    void erasePixels(CTile::TBitmap kind) { _Pixels.at(kind) = {}; }

    /// Alpha goes into the alpha bytes of both pictures, which become black where they were absent; so set it last.
    void setPixels(CTile::TBitmap kind, uint32 order, std::span<const CRGBA> pixels);

    bool operator==(const CFarTile &) const = default;

    void serial(IStream &stream);

private:
    std::array<std::array<std::vector<CRGBA>, OrderCount>, 2> _Pixels;
};

/// The far tiles (".farbank") of a tile bank, under the same numbers.
class CFarTileBank
{
public:
    sint32 getTileCount() const { return static_cast<sint32>(_FarTiles.size()); }
    void resize(sint32 tileCount) { _FarTiles.resize(tileCount); }

    /// Throws std::out_of_range for a tile that the bank lacks.
    const CFarTile &getTile(sint32 tile) const { return _FarTiles.at(tile); }
    CFarTile &getTile(sint32 tile) { return _FarTiles.at(tile); }

    void serial(IStream &stream);

private:
    std::vector<CFarTile> _FarTiles;
};

} // namespace KV3D
