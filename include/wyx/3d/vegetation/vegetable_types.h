#pragma once

#include "wyx/3d/types.h"

namespace KV3D
{

/// Plants of distance class d are seen up to (d + 1) x VegetableDistanceStep metres.
inline constexpr uint32 KV3D_VEGETABLE_BLOCK_NUMDIST = 5;
inline constexpr float VegetableDistanceStep = 10;

/// Where a plant stands with respect to the water surface.
enum TVegetableWater : sint32
{
    AboveWater,
    UnderWater,
    IntersectWater
};

/// A plant's texel in the dynamic light map, in 255ths.
struct CVegetableUV8
{
    uint8 U = 0;
    uint8 V = 0;
};

} // namespace KV3D
