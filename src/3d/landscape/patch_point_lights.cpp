// The static point lights on a patch.

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/patch.h"
#include "wyx/3d/light/light_influence_interpolator.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{
namespace
{

/// Leaves the alpha of `result`.
void averageRGB(CRGBA &result, CRGBA first, CRGBA second)
{
    // A weight of 128 out of 256 gives both colours an equal share.
    result.blendRGBOnly(first, second, 128);
}

/// The block that holds `fraction` of a row of `count`, and how far into it that is, to a 256th.
std::pair<uint32, float> locateBlock(float fraction, sint32 count)
{
    // Fraction 0.5 of 4 blocks gives position 512, so block 2 at 0.0. Fraction 1 gives 1024, and
    // the cap on the next line keeps it in block 3 at 1.0 instead of opening a block 4.
    const sint32 position = std::clamp(floorToInt(count * 256.0f * fraction), 0, count * 256);
    const sint32 block = std::min(position >> 8, count - 1);
    return {block, (position - block * 256) / 256.0f};
}

} // namespace

// Finds the block of two by two tiles under `uv`, gathers the lights stored at its four corners
// and lets the interpolator add the blended result to `lights`. The pointers handed over lead into
// the light array of the zone.
void CPatch::appendTileLightInfluences(const CUV &uv, std::vector<CPointLightInfluence> &lights) const
{
    static_assert(CLightInfluenceInterpolator::NumLightPerCorner == CTileLightInfluence::NumLightPerCorner);
    const auto [x, fractionS] = locateBlock(uv.u, OrderS / 2);
    const auto [y, fractionT] = locateBlock(uv.v, OrderT / 2);
    const std::span<CPointLightNamed> zoneLights = Zone->getPointLightArray().getEditablePointLights();

    CLightInfluenceInterpolator interpolator;
    for (uint32 corner = 0; corner < 4; ++corner)
    {
        // Bit 0 of `corner` steps along S and bit 1 along T. A row has one corner more than it has
        // blocks, and locateBlock stops at the last block, so x + 1 is still in the same row.
        const CTileLightInfluence &influence =
            TileLightInfluences[x + corner % 2 + (y + corner / 2) * (OrderS / 2 + 1)];
        for (uint32 slot = 0; slot < influence.countLights(); ++slot)
            interpolator.Corners[corner].Lights[slot] = &zoneLights[influence.Light[slot]];
    }
    interpolator.interpolate(lights, fractionS, fractionT);
}

// Here `x` and `y` count block corners, so they run to OrderS / 2 and OrderT / 2 inclusive. The
// sum is clamped, so several strong lights saturate instead of wrapping round.
CRGBA CPatch::getPointLightCornerColor(uint32 x, uint32 y) const
{
    const std::vector<CPointLightNamed> &zoneLights = Zone->getPointLightArray().getPointLights();
    const CTileLightInfluence &influence = TileLightInfluences[x + y * (OrderS / 2 + 1)];

    CRGBA sum = CRGBA::Black;
    for (uint32 slot = 0; slot < influence.countLights(); ++slot)
    {
        CRGBA color;
        color.modulate(zoneLights[influence.Light[slot]].getUnanimatedDiffuse(),
                       _Landscape->getPointLightMaterialColor());
        color.modulateFromScalar(color, influence.getDiffuseLightFactor(slot));
        sum.addRGBClamped(sum, color);
    }
    return sum;
}

void CPatch::getTilePointLightCorners(uint32 ts, uint32 tt, CRGBA corners[4]) const
{
    std::fill_n(corners, 4, CRGBA::Black);
    if (Zone->getPointLightArray().getPointLights().empty())
        return;

    // The tile corners of the block, by row and column.
    CRGBA grid[3][3];
    // Only the outer columns are read from the stored corners. For ts 5 these are block corners 2
    // and 3, since (5 + 0) / 2 is 2 and (5 + 2) / 2 is 3.
    for (uint32 column = 0; column < 3; column += 2)
    {
        grid[0][column] = getPointLightCornerColor((ts + column) / 2, tt / 2);
        grid[2][column] = getPointLightCornerColor((ts + column) / 2, tt / 2 + 1);
        averageRGB(grid[1][column], grid[0][column], grid[2][column]);
    }
    // This must follow the loop above, because the middle row needs its outer columns before its
    // centre can be averaged from them.
    for (CRGBA *row : grid)
        averageRGB(row[1], row[0], row[2]);

    for (uint32 corner = 0; corner < 4; ++corner)
    {
        // An odd `ts` or `tt` picks the second half of the block: ts 5 takes columns 1 and 2. The
        // averages leave alpha alone, so it is set here.
        corners[corner] = grid[tt % 2 + corner / 2][ts % 2 + corner % 2];
        corners[corner].A = 255;
    }
}

// `dest` must hold (OrderS + 1) * (OrderT + 1) colours. The even texels come from the block
// corners, and the odd ones are averaged from their neighbours, first between rows and then
// between columns.
void CPatch::computePointLightColorGrid(CRGBA *dest) const
{
    const auto texel = [&](uint32 column, uint32 row) -> CRGBA & { return dest[column + row * (OrderS + 1)]; };

    for (uint32 row = 0; row <= OrderT; row += 2)
        for (uint32 column = 0; column <= OrderS; column += 2)
        {
            CRGBA &color = texel(column, row) = getPointLightCornerColor(column / 2, row / 2);
            // Averaging with black halves the colour. It happens before the row in between is
            // filled, so both neighbours of that row are already halved.
            averageRGB(color, color, CRGBA::Black);
            if (row > 0)
                averageRGB(texel(column, row - 1), texel(column, row - 2), color);
        }
    for (uint32 row = 0; row <= OrderT; ++row)
        for (uint32 column = 1; column < OrderS; column += 2)
            averageRGB(texel(column, row), texel(column - 1, row), texel(column + 1, row));
}

} // namespace KV3D
