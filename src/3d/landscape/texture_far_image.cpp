// Painting the far image of a patch.

#include "far_tile_view.h"
#include "light_arithmetic.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/texture_far.h"

#include <algorithm>
#include <array>

namespace KV3D
{
namespace
{

// A patch side of 16 tiles has 17 corners, which is the most these fixed buffers can take.
constexpr uint32 MaxCorners = 17 * 17;
constexpr uint32 MaxTexels = KV_MAX_FAR_PATCH_EDGE * KV_MAX_FAR_PATCH_EDGE;
using TImage = std::array<CRGBA, MaxTexels>;

/// Stretches a line of `intervals` + 1 colours over `count`, keeping both ends. Both lines have the same stride.
void stretchLine(const CRGBA *source, uint32 intervals, CRGBA *dest, uint32 count, uint32 stride)
{
    // The step is in 256ths of an interval, rounded down, and `count` must be at least 2.
    // Stretching 2 intervals over 8 colours gives 512 / 7 = 73, so index 6 lands at 438: interval
    // 1, fraction 182. The last colour is copied separately, because the rounded steps fall short
    // of it.
    const uint32 step = (intervals << 8) / (count - 1);
    for (uint32 index = 0; index < count - 1; ++index)
    {
        const uint32 position = index * step;
        const CRGBA *before = source + (position >> 8) * stride;
        dest[index * stride].blendByFactor(before[0], before[stride], position & 255);
    }
    dest[(count - 1) * stride] = source[intervals * stride];
}

/// From a colour for each tile corner to one for each texel.
void expandCorners(const CPatch &patch, const CRGBA *corners, uint32 tileSide, TImage &image)
{
    // Rows are stretched first, into OrderT + 1 lines, and then columns. The lines are packed at
    // the width of the image because stretchLine uses one stride for both source and destination.
    const uint32 width = patch.OrderS * tileSide;
    std::array<CRGBA, 17 * KV_MAX_FAR_PATCH_EDGE> lines;
    for (uint32 row = 0; row <= patch.OrderT; ++row)
        stretchLine(corners + row * (patch.OrderS + 1), patch.OrderS, &lines[row * width], width, 1);
    for (uint32 column = 0; column < width; ++column)
        stretchLine(&lines[column], patch.OrderT, &image[column], patch.OrderT * tileSide, width);
}

uint32 averageLumels(const uint8 *first, uint32 side, uint32 stride)
{
    uint32 sum = 0;
    for (uint32 row = 0; row < side; ++row)
        for (uint32 column = 0; column < side; ++column)
            sum += first[column + row * stride];
    return sum / (side * side);
}

/// The light on each texel: the static light and the point lights, tinted by the tile colours.
void KV3D_expandLightmap(const CPatch &patch, uint32 tileSide, TImage &light)
{
    std::array<CRGBA, MaxCorners> corners;
    TImage tints;
    std::ranges::transform(patch.TileColors, corners.begin(), expandTileColor);
    expandCorners(patch, corners.data(), tileSide, tints);
    // The corner buffer can be reused here, since the tints are already expanded into their own
    // image. From now on `light` holds the point lights, and the loop below adds the static light
    // to them.
    patch.computePointLightColorGrid(corners.data());
    expandCorners(patch, corners.data(), tileSide, light);

    std::array<uint8, MaxTexels> lumels;
    patch.unpackShadowMap(lumels.data());
    const uint32 lumelStride = patch.OrderS * KV_LUMEL_BY_TILE;
    // A tile side of 4 texels reads one lumel for each, a side of 2 averages 2 by 2, and a side of
    // 1 averages all 16.
    const uint32 lumelsByTexel = KV_LUMEL_BY_TILE / tileSide;

    const uint32 width = patch.OrderS * tileSide;
    for (uint32 index = 0; index < width * patch.OrderT * tileSide; ++index)
    {
        // With OrderS 2 and a tile side of 2, the image is 4 texels wide and the lumel rows are 8
        // long. Texel 5 is column 1, row 1, so its block starts at (1 + 8) * 2 = 18, which is
        // lumel column 2, row 2.
        const uint8 *first = &lumels[(index % width + index / width * lumelStride) * lumelsByTexel];
        CRGBA &texel = light[index];
        texel.addRGBClamped(texel,
                            patch.getLandscape()->getStaticLight(averageLumels(first, lumelsByTexel, lumelStride)));
        modulateRGB(texel, texel, tints[index]);
        // 128 stood for full light.
        texel.addRGBClamped(texel, texel);
    }
}

/// A corner of an image, and the way to the next texel along s and along t.
template <class Texel>
struct CImageWalk
{
    // The steps are signed, so that a walk can also run up the rows of a turned image while the
    // drawing code keeps using plain s and t.
    Texel *First;
    sint32 StepS;
    sint32 StepT;

    Texel &at(sint32 s, sint32 t) const { return First[s * StepS + t * StepT]; }
    CImageWalk from(sint32 s, sint32 t) const { return {&at(s, t), StepS, StepT}; }
};

// The weights add up to 255 but the shift divides by 256, so the sum fits a byte; 255 over 255
// gives 254 at any alpha.
void blendOver(CRGBA &texel, CRGBA color, uint32 alpha)
{
    for (const auto channel : ColorChannels)
        texel.*channel = static_cast<uint8>((color.*channel * alpha + texel.*channel * (255 - alpha)) >> 8);
}

void drawLayer(const CFarTile &tile, uint32 order, const CTileElement &element, uint32 layer,
               const CImageWalk<const CRGBA> &light, const CImageWalk<CRGBA> &dest)
{
    const CFarTileView diffuse(tile, CTile::diffuse, order, element, layer);
    const CFarTileView additive(tile, CTile::additive, order, element, layer);
    // The additive tile is drawn with the topmost layer only, where no later layer can blend over
    // it. The test on the layer number comes first and keeps Tile[layer + 1] inside the array.
    const bool isLast = layer + 1 == CTileElement::NumLayers || element.Tile[layer + 1] == CTileElement::NoTile;
    if (!diffuse)
        return;

    const sint32 side = CFarTile::sideOf(128, order);
    for (sint32 t = 0; t < side; ++t)
        for (sint32 s = 0; s < side; ++s)
        {
            CRGBA color = CRGBA::Black;
            modulateRGB(color, diffuse.at(s, t), light.at(s, t));
            if (isLast && additive)
                color.addRGBClamped(color, additive.at(s, t));
            // Layer 0 overwrites whatever the space held before, so a reused space needs no
            // clearing. Higher layers blend by the alpha of their diffuse tile.
            if (layer == 0)
                dest.at(s, t) = color;
            else
                blendOver(dest.at(s, t), color, diffuse.at(s, t).A);
        }
}

} // namespace

void CTextureFar::rebuildPatch(CFarTexelPos position, const CImage &image)
{
    const CPatch &patch = *image.Patch;
    const uint32 order = image.FarIndex - 1;
    // The side of a tile must come to KV_LUMEL_BY_TILE >> order, or the painted image would not
    // fill the space that getImageSize reserved.
    const sint32 side = CFarTile::sideOf(128, order);

    TImage lightImage;
    KV3D_expandLightmap(patch, side, lightImage);
    const CImageWalk<const CRGBA> light{lightImage.data(), 1, patch.OrderS * side};

    CImageWalk<CRGBA> dest{&getColors()[position.first + position.second * Side], 1, Side};
    // The reserved space is always wider than high, so a patch longer in t is laid on its side: s
    // runs up the rows and t along them. For 2 by 4 tiles of 4 texels, (0, 0) goes to column 0,
    // row 7, and (7, 15) to column 15, row 0.
    if (patch.OrderS < patch.OrderT)
        dest = {&dest.at(0, patch.OrderS * side - 1), -sint32(Side), 1};

    for (sint32 tile = 0; tile < patch.OrderS * patch.OrderT; ++tile)
    {
        const CTileElement &element = patch.Tiles[tile];
        const sint32 s = tile % patch.OrderS * side;
        const sint32 t = tile / patch.OrderS * side;
        // Layers are filled from 0 upward, so the first NoTile ends the tile. An id beyond the
        // bank only skips its own layer.
        for (uint32 layer = 0; layer < CTileElement::NumLayers && element.Tile[layer] != CTileElement::NoTile; ++layer)
        {
            if (element.Tile[layer] < _Bank.getTileCount())
                drawLayer(_Bank.getTile(element.Tile[layer]), order, element, layer, light.from(s, t), dest.from(s, t));
            else
                kvwarning("FarBank is not valid!");
        }
    }
}

} // namespace KV3D
