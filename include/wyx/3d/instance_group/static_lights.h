#pragma once

#include "wyx/misc/types.h"

#include <array>
#include <span>

namespace KV3D
{

/// In place of a light's index: ends a list of lights, or stands for no ambient light.
inline constexpr uint8 NoLight = 255;

/// Indices into the point lights of a group, up to the first NoLight.
using TStaticLights = std::array<uint8, 2>;

/// Calls `visit` with each index in use: the lights, then the ambient light.
template <class Lights, class Index, class Visit>
void forEachStaticLight(Lights &lights, Index &ambient, Visit visit)
{
    for (auto &light : lights)
    {
        if (light == NoLight)
            break;
        visit(light);
    }
    if (ambient != NoLight)
        visit(ambient);
}

/// Replaces each index in use by its entry in `remap`. Throws Exception when it has none, or one above 254.
void remapStaticLights(TStaticLights &lights, uint8 &ambient, std::span<const uint32> remap);

} // namespace KV3D
