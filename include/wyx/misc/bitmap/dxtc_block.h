#pragma once

#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/types.h"

#include <algorithm>
#include <array>

namespace KVMISC
{

inline constexpr uint32 DxtcBlockSide = 4;
inline constexpr uint32 DxtcBlockPixels = DxtcBlockSide * DxtcBlockSide;

/// The pixels of one block, row by row.
using TBlockColors = std::array<CRGBA, DxtcBlockPixels>;

/// Blocks along one side of a level.
constexpr uint32 dxtcBlocksAlong(uint32 pixels)
{
    return uint32(std::max<uint64>(1, (uint64(pixels) + DxtcBlockSide - 1) / DxtcBlockSide));
}

constexpr uint32 dxtcBlockBytes(CBitmap::TPixelFormat format)
{
    return CBitmap::bitsPerPixel(format) * DxtcBlockPixels / 8;
}

constexpr uint64 dxtcLevelBytes(CBitmap::TPixelFormat format, uint32 width, uint32 height)
{
    return uint64(dxtcBlocksAlong(width)) * dxtcBlocksAlong(height) * dxtcBlockBytes(format);
}

/// A whole DXT1 block, or the second half of a DXT3 or DXT5 block.
struct CDxtcColorBlock
{
    static constexpr uint32 Bytes = 8;

    uint16 Color0 = 0; ///< R5 G6 B5.
    uint16 Color1 = 0;
    uint32 Indices = 0; ///< Two bits a pixel, from the lowest.

    static CDxtcColorBlock load(const uint8 *bytes);
    void store(uint8 *bytes) const;

    /// False where DXT1 reads the block as three colours and a hole. DXT3 and DXT5 always have four colours.
    bool hasFourColorsAsDXT1() const { return Color0 > Color1; }

    std::array<CRGBA, 4> palette(bool fourColors = true) const;
    TBlockColors decode(bool fourColors = true) const;
};

} // namespace KVMISC
