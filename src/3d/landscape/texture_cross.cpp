/*
 * Paints a fixed 16 x 16 picture, an arrow inside a one texel frame, with white for each # and a
 * default colour elsewhere. The picture is built into the code, and serial stops the program flow
 * instead of storing anything.
 */
#include "wyx/3d/landscape/texture_cross.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rgba.h"

#include <span>

using namespace KVMISC;

namespace KV3D
{

void CTextureCross::doGenerate(bool /*async*/)
{
    constexpr uint32 Side = 16;
    // clang-format off
    constexpr const char *Rows[Side] = {
        "################",
        "#..............#",
        "#......#.......#",
        "#.....###......#",
        "#....#####.....#",
        "#...########...#",
        "#......#.......#",
        "#......#.......#",
        "#......#.......#",
        "#......#.......#",
        "#......#.......#",
        "#......#.......#",
        "#......#.......#",
        "#......#.......#",
        "#..............#",
        "################"};
    // clang-format on

    resize(Side, Side, RGBA);
    // Taken after resize, which sets up the texels it refers to.
    const std::span<CRGBA> texels = getColors();
    // Texel 39 is row 2, column 7, the tip of the arrow.
    for (uint32 texel = 0; texel < Side * Side; ++texel)
        texels[texel] = Rows[texel / Side][texel % Side] == '#' ? CRGBA::White : CRGBA();
}

void CTextureCross::serial(IStream & /*stream*/)
{
    kvstop();
}

} // namespace KV3D
