#pragma once

#include "wyx/3d/types.h"

namespace KV3D
{

/// Plants of distance class d are seen up to (d + 1) x VegetableDistanceStep metres, and fade over the last step.
inline constexpr uint32 KV3D_VEGETABLE_BLOCK_NUMDIST = 5;
inline constexpr float VegetableDistanceStep = 10;

/// Transparent plants are sorted ahead of time for this many horizontal directions of view.
inline constexpr uint32 KV3D_VEGETABLE_NUM_QUADRANT = 8;

/// The lighted passes are lit by the vertex program; the others are unlit, or carry their lighting in their colours.
enum TVegetableRdrPass : uint32
{
    RdrPassLighted,
    RdrPassLighted2Sided,
    RdrPassUnlit,
    RdrPassUnlit2Sided,
    RdrPassUnlit2SidedZSort
};
inline constexpr uint32 KV3D_VEGETABLE_NRDRPASS = 5;

constexpr bool isLightedRdrPass(uint32 rdrPass)
{
    return rdrPass <= RdrPassLighted2Sided;
}

/// Where a plant stands with respect to the water surface. One that crosses it cannot be sorted, and is drawn opaque.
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
