#include "atlas.h"

#include "wyx/misc/math/rgba.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>

using namespace KVMISC;

namespace
{

/// Pictures start on, and are padded to, the blocks of DXTC, so that no block mixes two of them.
constexpr uint32 CellSide = 4;

/// The engine loads nothing larger. Both sides grow in turn, so one long thin picture is enough to get there.
constexpr uint64 MaxAtlasPixels = uint64{1} << 29;

uint32 cellsAlong(uint32 pixels)
{
    return (pixels + CellSide - 1) / CellSide;
}

/// In pixels.
struct CSpot
{
    uint32 X;
    uint32 Y;
};

/// The size of the atlas and which of its cells are taken.
class CLayout
{
public:
    uint32 getWidth() const { return _Width; }
    uint32 getHeight() const { return _Height; }

    /// Nothing when the atlas would have to grow too large.
    std::optional<CSpot> place(uint32 width, uint32 height)
    {
        std::optional<CSpot> spot;
        while (!(spot = findFreeSpot(width, height)))
        {
            if (uint64{_Width} * _Height >= MaxAtlasPixels)
                return std::nullopt;
            growAtlas();
        }

        const uint32 endColumn = cellsAlong(spot->X + width);
        for (uint32 row = spot->Y / CellSide; row < cellsAlong(spot->Y + height); ++row)
            std::fill_n(_TakenUntil[row].begin() + spot->X / CellSide, cellsAlong(width), endColumn);
        return spot;
    }

private:
    /// The first, row by row.
    std::optional<CSpot> findFreeSpot(uint32 width, uint32 height) const
    {
        for (uint32 y = 0; y + height <= _Height; y += CellSide)
            for (uint32 x = 0; x + width <= _Width;)
            {
                const uint32 obstacleEnd = findObstacle({x, y}, width, height);
                if (obstacleEnd == 0)
                    return CSpot{x, y};
                x = obstacleEnd * CellSide;
            }
        return std::nullopt;
    }

    /// The column after a picture that is in the way, or 0.
    uint32 findObstacle(CSpot spot, uint32 width, uint32 height) const
    {
        for (uint32 row = spot.Y / CellSide; row < cellsAlong(spot.Y + height); ++row)
            for (uint32 column = spot.X / CellSide; column < cellsAlong(spot.X + width); ++column)
                if (_TakenUntil[row][column] != 0)
                    return _TakenUntil[row][column];
        return 0;
    }

    void growAtlas()
    {
        (_Height < _Width ? _Height : _Width) *= 2;
        _TakenUntil.resize(cellsAlong(_Height));
        for (std::vector<uint32> &row : _TakenUntil)
            row.resize(cellsAlong(_Width));
    }

    uint32 _Width = 1;
    uint32 _Height = 1;
    /// For each row and column of cells, the column after the picture that lies there; 0 for a free cell.
    std::vector<std::vector<uint32>> _TakenUntil = {{0}};
};

/// An exchange sort. It is not stable, and the order that it gives to equal areas decides the layout.
void sortByArea(std::vector<CAtlasPicture> &pictures)
{
    std::vector<std::pair<uint32, CAtlasPicture *>> order;
    for (CAtlasPicture &picture : pictures)
        order.emplace_back(picture.Pixels.getSize(), &picture);

    std::vector<CAtlasPicture> sorted;
    for (auto first = order.begin(); first != order.end(); ++first)
    {
        for (auto later = first + 1; later != order.end(); ++later)
            if (first->first < later->first)
                std::iter_swap(first, later);
        sorted.push_back(std::move(*first->second));
    }
    pictures = std::move(sorted);
}

/// Repeats the last column and the last row up to the end of their cell, or to the border of the atlas.
void blitPadded(CBitmap &atlas, const CBitmap &picture, CSpot spot)
{
    const size_t width = picture.getWidth();
    const size_t height = picture.getHeight();
    const size_t atlasWidth = atlas.getWidth();
    const size_t paddedWidth = std::min(cellsAlong(picture.getWidth()) * CellSide, atlas.getWidth() - spot.X);
    const size_t paddedHeight = std::min(cellsAlong(picture.getHeight()) * CellSide, atlas.getHeight() - spot.Y);

    const std::span<const CRGBA> source = picture.getColors();
    const std::span<CRGBA> dest = atlas.getColors();
    for (size_t y = 0; y < paddedHeight; ++y)
        for (size_t x = 0; x < paddedWidth; ++x)
            dest[(spot.Y + y) * atlasWidth + spot.X + x] =
                source[std::min(y, height - 1) * width + std::min(x, width - 1)];
}

CUVRect rectOf(const CBitmap &atlas, const CBitmap &picture, CSpot spot)
{
    const auto width = float(atlas.getWidth());
    const auto height = float(atlas.getHeight());
    return {float(spot.X) / width, float(spot.Y) / height, float(spot.X + picture.getWidth()) / width,
            float(spot.Y + picture.getHeight()) / height};
}

} // namespace

CBitmap packAtlas(std::vector<CAtlasPicture> &pictures)
{
    sortByArea(pictures);

    CLayout layout;
    std::vector<CSpot> spots;
    for (const CAtlasPicture &picture : pictures)
    {
        const std::optional<CSpot> spot = layout.place(picture.Pixels.getWidth(), picture.Pixels.getHeight());
        if (!spot)
            throw Exception("%s does not fit the largest atlas", picture.Name.c_str());
        spots.push_back(*spot);
    }

    CBitmap atlas;
    atlas.resize(layout.getWidth(), layout.getHeight(), CBitmap::RGBA);
    for (size_t index = 0; index < pictures.size(); ++index)
    {
        blitPadded(atlas, pictures[index].Pixels, spots[index]);
        pictures[index].Rect = rectOf(atlas, pictures[index].Pixels, spots[index]);
    }
    return atlas;
}
