/*
 * Lights a height map as a relief: the slope at each texel gives a normal, and its angle to
 * _LightDir scales the diffuse colour that is added to the ambient one.
 */
#include "wyx/3d/texture/texture_emboss.h"

#include "height_neighbours.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

void CTextureEmboss::buildFromHeights(const CBitmap &heights)
{
    resize(heights.getWidth(), heights.getHeight(), RGBA);
    const std::span<CRGBA> texels = getColors();

    // The clamp limits the tilt to 45 degrees on each axis; a difference of 64 with a _SlopeFactor
    // of 2 gives 0.5.
    const auto toSlope = [&](int difference)
    { return std::clamp(static_cast<float>(difference) / 256 * _SlopeFactor, -1.f, 1.f); };
    const auto light = [&](size_t index, const CNeighbours &around)
    {
        const CVector normal(toSlope(around.Right.R - around.Left.R), toSlope(around.Above.R - around.Below.R), 1);
        // Texels that face away from the light get no diffuse part, only the ambient colour.
        const float lighting = std::max(0.f, _LightDir.dot(normal.normalized()));
        CRGBA diffuse;
        diffuse.modulateFromScalar(_Diffuse, static_cast<uint32>(std::min(lighting * 255, 256.f)));
        texels[index].addRGBClamped(_Ambient, diffuse);
        texels[index].A = 255;
    };
    forEachTexel(heights, light);
}

void CTextureEmboss::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    serialSource(stream);
    stream.serial(_Ambient, _Diffuse, _LightDir, _SharingForbidden);
}

} // namespace KV3D
