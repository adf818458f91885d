#pragma once

#include "wyx/3d/landscape/tile_element.h"
#include "wyx/3d/tile/far_tile_bank.h"

#include <vector>

namespace KV3D
{

/// The pixels of a far tile as one layer of a tile element shows them: the right quarter, the right way round.
class CFarTileView
{
public:
    CFarTileView(const CFarTile &tile, CTile::TBitmap kind, uint32 order, const CTileElement &element, sint32 layer)
    {
        bool is256 = false;
        uint8 quarter = 0;
        element.getTile256Info(is256, quarter);
        const sint32 side = CFarTile::sideOf(128, order);
        const sint32 row = is256 ? 2 * side : side;

        const std::vector<CRGBA> &pixels = tile.getPixels(kind, order);
        if (pixels.size() < size_t(row * row))
            return;

        const sint32 top = is256 ? (quarter & 2 ? side : 0) + (quarter == 1 || quarter == 2 ? row * side : 0) : 0;
        const sint32 bottom = top + row * (side - 1);
        const struct
        {
            sint32 Start, StepS, StepT;
        } walks[] = {{top, 1, row}, {top + side - 1, row, -1}, {bottom + side - 1, -1, -row}, {bottom, -row, 1}};
        const auto &walk = walks[element.getTileOrient(layer)];
        _First = &pixels[walk.Start];
        _StepS = walk.StepS;
        _StepT = walk.StepT;
    }

    /// False when the tile lacks that picture, or has too small a one for the element.
    explicit operator bool() const { return _First; }
    CRGBA at(sint32 s, sint32 t) const { return _First[s * _StepS + t * _StepT]; }

private:
    const CRGBA *_First = nullptr;
    sint32 _StepS = 0;
    sint32 _StepT = 0;
};

} // namespace KV3D
