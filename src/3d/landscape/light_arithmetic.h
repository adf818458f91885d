#pragma once

// What the far images and the light maps do to colours.

#include "wyx/3d/landscape/tile_element.h"
#include "wyx/misc/math/rgba.h"

namespace KV3D
{

inline constexpr uint8 CRGBA::*ColorChannels[] = {&CRGBA::R, &CRGBA::G, &CRGBA::B};

/// Opaque.
inline CRGBA expandTileColor(CTileColor color)
{
    CRGBA expanded = CRGBA::Black;
    expanded.set565(color.Color565);
    return expanded;
}

/// These two leave the alpha of `result`.
inline void modulateRGB(CRGBA &result, CRGBA color, CRGBA factor)
{
    for (const auto channel : ColorChannels)
        result.*channel = static_cast<uint8>(color.*channel * factor.*channel >> 8);
}

inline void modulateRGB565(CRGBA &result, CRGBA color, CTileColor factor)
{
    result.R = static_cast<uint8>(color.R * (factor.Color565 >> 11) >> 5);
    result.G = static_cast<uint8>(color.G * (factor.Color565 >> 5 & 63) >> 6);
    result.B = static_cast<uint8>(color.B * (factor.Color565 & 31) >> 5);
}

} // namespace KV3D
