#include "wyx/3d/landscape/height_map.h"

#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

void CHeightMap::resize(uint32 width, uint32 height)
{
    _Width = width;
    _Height = height;
    Samples.resize(size_t(width) * height);
}

void CHeightMap::buildFromBitmap(const CBitmap &bitmap)
{
    CBitmap grey = bitmap;
    // Compressed pixels reach luminance only through RGBA.
    if (CBitmap::isCompressed(grey.getPixelFormat()))
        grey.convertToType(CBitmap::RGBA);
    if (!grey.convertToType(CBitmap::Luminance))
        grey.reset(CBitmap::Luminance);
    resize(grey.getWidth(), grey.getHeight());
    for (size_t y = 0; y < _Height; ++y)
        std::copy_n(grey.getPixels().data() + (_Height - 1 - y) * _Width, _Width, Samples.data() + y * _Width);
}

float CHeightMap::getZ(uint32 x, uint32 y) const
{
    const bool inside = x < _Width && y < _Height;
    kvassertAs(inside, "x<_Width && y<_Height");
    // Samples is the user's to fill, and may stop short of the size.
    const size_t index = size_t(y) * _Width + x;
    const bool filled = index < Samples.size();
    kvassertAs(!inside || filled, "Samples.size() == _Width * _Height");
    return inside && filled ? Samples[index] * MaxHeight / 255 : 0;
}

} // namespace KV3D
