#include "wyx/misc/bitmap/dxtc_block.h"

#include "little_endian.h"

namespace KVMISC
{

namespace
{

CRGBA opaque565(uint16 packed)
{
    CRGBA color = CRGBA::Black;
    color.set565(packed);
    return color;
}

CRGBA opaqueBlend(CRGBA from, CRGBA to, uint32 factor)
{
    CRGBA color = CRGBA::Black;
    color.blendRGBOnly(from, to, factor);
    return color;
}

} // namespace

CDxtcColorBlock CDxtcColorBlock::load(const uint8 *bytes)
{
    return {uint16(loadLittleEndian(bytes, 2)), uint16(loadLittleEndian(bytes + 2, 2)),
            uint32(loadLittleEndian(bytes + 4, 4))};
}

void CDxtcColorBlock::store(uint8 *bytes) const
{
    storeLittleEndian(bytes, 2, Color0);
    storeLittleEndian(bytes + 2, 2, Color1);
    storeLittleEndian(bytes + 4, 4, Indices);
}

std::array<CRGBA, 4> CDxtcColorBlock::palette(bool fourColors) const
{
    const CRGBA first = opaque565(Color0);
    const CRGBA second = opaque565(Color1);
    if (fourColors)
        return {first, second, opaqueBlend(first, second, 85), opaqueBlend(first, second, 171)};
    return {first, second, opaqueBlend(first, second, 128), CRGBA(0, 0, 0, 0)};
}

TBlockColors CDxtcColorBlock::decode(bool fourColors) const
{
    const std::array<CRGBA, 4> entries = palette(fourColors);
    TBlockColors colors;
    for (uint32 pixel = 0; pixel < DxtcBlockPixels; ++pixel)
        colors[pixel] = entries[(Indices >> (2 * pixel)) & 3];
    return colors;
}

} // namespace KVMISC
