/*
 * Paints small character textures into the cells of one shared 16 by 16 atlas. A cell comes from
 * `takeCell`, is whitened by `startPainting`, takes the better texels of each `paint` call and is
 * finished by `endPainting`, which also tells the texture what changed; `mapIntoCell` moves
 * texture coordinates to match. The sources are copies whose sides are powers of two, so that they
 * can be addressed by shifts.
 */
#include "wyx/3d/character_lod/lod_character_atlas.h"

#include "wyx/3d/texture/texture_blank.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <bit>
#include <numeric>

using KVMISC::CBitmap;

namespace KV3D
{
namespace
{

constexpr uint32 CellSide = CLodCharacterTexInfo::Side;
constexpr uint32 KV3D_CLOD_TEXT_SIZE = CellSide * CellSide;
constexpr uint32 CellsAcross = 16;
constexpr uint32 AtlasSide = CellSide * CellsAcross;

uint32 toUsableSide(uint32 side)
{
    // A side of 100 becomes 128, and one of 300 becomes 256.
    return std::bit_ceil(std::min(side, 256u));
}

} // namespace

void CLodCharacterTmpBitmap::build(const CBitmap &source)
{
    CBitmap copy = source;
    if (copy.getSize() == 0 || !copy.convertToType(CBitmap::RGBA))
        return reset();

    const uint32 width = toUsableSide(copy.getWidth());
    const uint32 height = toUsableSide(copy.getHeight());
    if (width != copy.getWidth() || height != copy.getHeight())
        copy.resample(sint32(width), sint32(height));

    _Bitmap.assign(copy.getColors().begin(), copy.getColors().end());
    _WidthPower = std::countr_zero(width);
    // A width of 64 has the power 6 and the shift 2, which takes 0 to 255 down to 0 to 63.
    _UShift = 8 - _WidthPower;
    _VShift = 8 - std::countr_zero(height);
}

void CLodCharacterTmpBitmap::setSingleColor(CRGBA color)
{
    *this = {};
    _Bitmap.front() = color;
}

CLodCharacterAtlas::CLodCharacterAtlas() : _BigTexture(new CTextureBlank), _FreeIds(CellsAcross * CellsAcross)
{
    // Cells are taken from the back, so cell 0 goes last.
    std::iota(_FreeIds.begin(), _FreeIds.end(), 0);
    _BigTexture->resize(AtlasSide, AtlasSide, CBitmap::RGBA);
    _BigTexture->setReleasable(false);
    _BigTexture->setUploadFormat(ITexture::RGB565);
    _BigTexture->setFilterMode(ITexture::Linear, ITexture::LinearNoMipMap);
    _BigTexture->setWrapS(ITexture::Clamp);
    _BigTexture->setWrapT(ITexture::Clamp);

    // Characters that get no cell show this texel.
    texelAt(0, 0) = CRGBA::White;
}

std::optional<uint32> CLodCharacterAtlas::takeCell()
{
    if (_FreeIds.empty())
        return std::nullopt;
    const uint32 cell = _FreeIds.back();
    _FreeIds.pop_back();
    return cell;
}

CUV CLodCharacterAtlas::mapIntoCell(const CUV &uv, uint32 cell)
{
    constexpr float share = 1.0f / CellsAcross;
    // The middle of cell 18, in column 2 and row 1, maps to (2.5 / 16, 1.5 / 16).
    return uv * share + CUV(float(cell % CellsAcross), float(cell / CellsAcross)) * share;
}

// While a cell is being painted, the alpha of each texel holds the quality of its colour.

void CLodCharacterAtlas::startPainting(uint32 cell)
{
    // White also has an alpha of 255, the worst quality, so any offer below that replaces it.
    for (uint32 index = 0; index < KV3D_CLOD_TEXT_SIZE; ++index)
        texelAt(cell, index) = CRGBA::White;
}

void CLodCharacterAtlas::paint(uint32 cell, const CLodCharacterTexInfo &lodTexture,
                               std::span<const CLodCharacterTmpBitmap, 256> sources)
{
    kvassertAs(lodTexture.Texture.size() == KV3D_CLOD_TEXT_SIZE, "lodTexture.Texture.size()==KV3D_CLOD_TEXT_SIZE");
    if (lodTexture.Texture.size() != KV3D_CLOD_TEXT_SIZE)
        return;

    for (uint32 index = 0; index < KV3D_CLOD_TEXT_SIZE; ++index)
    {
        const CLodCharacterTexInfo::CTexel &offer = lodTexture.Texture[index];
        CRGBA &texel = texelAt(cell, index);
        // Lower is better, and on a tie the earlier paint stays.
        if (offer.Quality >= texel.A)
            continue;
        texel = sources[offer.TextureIndex].getPixel(offer.U, offer.V);
        // Must follow the copy of the colour, which overwrites the alpha.
        texel.A = offer.Quality;
    }
}

void CLodCharacterAtlas::endPainting(uint32 cell)
{
    for (uint32 index = 0; index < KV3D_CLOD_TEXT_SIZE; ++index)
        texelAt(cell, index).A = 255;
    // Painting cell 0 may have covered the white texel that characters without a cell show. For
    // other cells this changes nothing, so touching only the painted cell is enough.
    texelAt(0, 0) = CRGBA::White;
    _BigTexture->touchRect(
        {sint32(cell % CellsAcross * CellSide), sint32(cell / CellsAcross * CellSide), CellSide, CellSide});
}

CRGBA &CLodCharacterAtlas::texelAt(uint32 cell, uint32 index)
{
    const uint32 x = cell % CellsAcross * CellSide + index % CellSide;
    const uint32 y = cell / CellsAcross * CellSide + index / CellSide;
    return _BigTexture->getColors()[y * AtlasSide + x];
}

} // namespace KV3D
