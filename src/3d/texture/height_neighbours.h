#pragma once

#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/math/rgba.h"

namespace KV3D
{

/// The four texels around one, wrapping at the edges.
struct CNeighbours
{
    KVMISC::CRGBA Left;
    KVMISC::CRGBA Right;
    KVMISC::CRGBA Above;
    KVMISC::CRGBA Below;
};

/// Calls `visit(index, neighbours)` for each texel of an RGBA picture.
void forEachTexel(const KVMISC::CBitmap &picture, auto visit)
{
    const size_t width = picture.getWidth();
    const size_t height = picture.getHeight();
    const std::span<const KVMISC::CRGBA> texels = picture.getColors();
    for (size_t y = 0; y < height; ++y)
    {
        const size_t row = y * width;
        const size_t above = (y + height - 1) % height * width;
        const size_t below = (y + 1) % height * width;
        for (size_t x = 0; x < width; ++x)
            visit(row + x, CNeighbours{texels[row + (x + width - 1) % width], texels[row + (x + 1) % width],
                                       texels[above + x], texels[below + x]});
    }
}

} // namespace KV3D
