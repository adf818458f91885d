/*
 * Stores the pixels of far tiles by bitmap kind and order, and streams them behind two magic
 * words. Alpha is not kept as a picture of its own but goes into the A channel of the stored ones.
 */
#include "wyx/3d/tile/far_tile_bank.h"

#include "wyx/misc/stream/stream.h"

namespace KV3D
{

void CFarTile::setPixels(CTile::TBitmap kind, uint32 order, std::span<const CRGBA> pixels)
{
    if (kind != CTile::alpha)
    {
        _Pixels.at(kind).at(order).assign(pixels.begin(), pixels.end());
        return;
    }

    // Alpha has to be set after the colours, since assigning a colour picture replaces its A
    // values too.
    for (auto &orders : _Pixels)
    {
        std::vector<CRGBA> &picture = orders.at(order);
        picture.resize(pixels.size());
        for (size_t index = 0; index < pixels.size(); ++index)
            picture[index].A = pixels[index].A;
    }
}

void CFarTile::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(_Pixels);
}

void CFarTileBank::serial(IStream &stream)
{
    stream.serialMagicCheck(KVMISC::fourLetters("FAR_"));
    stream.serialMagicCheck(KVMISC::fourLetters("BANK"));
    stream.serialClassVersion(0);
    stream.serial(_FarTiles);
}

} // namespace KV3D
