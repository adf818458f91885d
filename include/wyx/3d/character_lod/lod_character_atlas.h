#pragma once

#include "wyx/3d/texture/lod_character_tex_info.h"
#include "wyx/3d/texture/texture.h"
#include "wyx/misc/math/rgba.h"
#include "wyx/misc/math/uv.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace KV3D
{

/// A small copy of one material's texture, addressed from 0 to 255 on both axes.
class CLodCharacterTmpBitmap
{
public:
    /// A side that is no power of two, or is above 256, is resampled.
    void build(const KVMISC::CBitmap &source);
    void setSingleColor(CRGBA color);
    void reset() { setSingleColor(CRGBA::Black); }

    CRGBA getPixel(uint8 u, uint8 v) const { return _Bitmap[(u >> _UShift) + ((v >> _VShift) << _WidthPower)]; }

private:
    std::vector<CRGBA> _Bitmap{CRGBA::Black};
    uint32 _WidthPower = 0;
    uint32 _UShift = 8;
    uint32 _VShift = 8;
};

/// The one texture of all character LODs, in which each has a cell of its own.
class CLodCharacterAtlas
{
public:
    CLodCharacterAtlas();

    ITexture *getTexture() const { return _BigTexture; }

    /// Nothing when all are taken.
    std::optional<uint32> takeCell();
    void giveBack(uint32 cell) { _FreeIds.push_back(cell); }
    static CUV mapIntoCell(const CUV &uv, uint32 cell);

    // Painting a cell: each texel keeps the best that any of the tables offers.

    void startPainting(uint32 cell);
    void paint(uint32 cell, const CLodCharacterTexInfo &lodTexture,
               std::span<const CLodCharacterTmpBitmap, 256> sources);
    void endPainting(uint32 cell);

private:
    CRGBA &texelAt(uint32 cell, uint32 index);

    CCountedPtr<ITexture> _BigTexture;
    /// Taken from the end.
    std::vector<uint32> _FreeIds;
};

} // namespace KV3D
