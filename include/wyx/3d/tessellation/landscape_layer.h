#pragma once

#include "wyx/misc/types.h"

#include <array>

namespace KV3D
{

/// The three ways in which a patch is drawn, each from a vertex buffer of its own.
enum class TLandscapeLayer : uint32
{
    /// One image for the whole patch.
    Far0,
    /// The next coarser image, which fades in over Far0 or over the tiles.
    Far1,
    /// Tile by tile, in place of Far0.
    Tile
};

inline constexpr std::array LandscapeLayers = {TLandscapeLayer::Far0, TLandscapeLayer::Far1, TLandscapeLayer::Tile};

} // namespace KV3D
