#pragma once

#include "wyx/3d/light/point_light_named.h"

#include <array>
#include <vector>

namespace KV3D
{

/// Blends the lights stored at the four corners of a grid cell.
class CLightInfluenceInterpolator
{
public:
    static constexpr uint32 NumLightPerCorner = 2;

    struct CCorner
    {
        /// Null for an empty place.
        std::array<CPointLightNamed *, NumLightPerCorner> Lights{};
        /// Written by `interpolate`.
        float Influence = 0;
    };

    /// At (s, t) = (0, 0), (1, 0), (0, 1) and (1, 1).
    std::array<CCorner, 4> Corners;

    /// Appends each distinct light once, with the sum of the weights of its corners.
    void interpolate(std::vector<CPointLightInfluence> &list, float s, float t);
};

} // namespace KV3D
