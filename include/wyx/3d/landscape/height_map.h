#pragma once

#include "wyx/misc/types.h"

#include <vector>

namespace KVMISC
{
class CBitmap;
}

namespace KV3D
{

/// A grid of 8-bit heights over the world's x and y.
class CHeightMap
{
public:
    /// Row by row, y growing with the world's y.
    std::vector<uint8> Samples;
    /// Where sample (0, 0) lies, and how far apart the samples are.
    float OriginX = 0;
    float OriginY = 0;
    float CellSizeX = 1;
    float CellSizeY = 1;
    /// The height of the value 255.
    float MaxHeight = 0;

    void resize(uint32 width, uint32 height);
    /// From the picture's luminance, in any of its formats. Its bottom row becomes y = 0.
    void buildFromBitmap(const KVMISC::CBitmap &bitmap);

    uint32 getWidth() const { return _Width; }
    uint32 getHeight() const { return _Height; }
    /// 0 outside the grid, and for a sample that `Samples` is too short to hold.
    float getZ(uint32 x, uint32 y) const;

private:
    uint32 _Width = 0;
    uint32 _Height = 0;
};

} // namespace KV3D
