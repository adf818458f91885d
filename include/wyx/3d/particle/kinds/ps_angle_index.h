#pragma once

#include "wyx/3d/types.h"

#include <cmath>

namespace KV3D
{

/// The entry of a 256-entry table for an angle in 256ths of a turn: its integer part toward zero, low 8 bits. NaN
/// and angles too large for an integer give entry 0.
inline uint32 truncatedAngleIndex(float angle)
{
    if (!(std::fabs(angle) < 9.2e18f))
        return 0;
    return static_cast<uint32>(static_cast<sint64>(angle)) & 0xFF;
}

/// The same for the largest integer not above the angle.
inline uint32 flooredAngleIndex(float angle)
{
    return truncatedAngleIndex(std::floor(angle));
}

} // namespace KV3D
