#pragma once

#include "wyx/misc/types.h"

#include <cmath>
#include <limits>

namespace KVMISC
{

/// Rounds toward zero. Unlike a cast it is defined for every value: it saturates, and NaN gives 0.
constexpr sint32 truncateToInt(double value)
{
    constexpr sint32 lowest = std::numeric_limits<sint32>::min();
    constexpr sint32 highest = std::numeric_limits<sint32>::max();
    if (value > lowest && value < highest)
        return static_cast<sint32>(value);
    return value > 0 ? highest : value < 0 ? lowest : 0;
}

inline sint32 floorToInt(double value)
{
    return truncateToInt(std::floor(value));
}

/// Saturates as well.
constexpr uint8 floorToByte(double value)
{
    return value >= 255 ? 255 : value > 0 ? static_cast<uint8>(value) : 0;
}

inline sint32 ceilToInt(double value)
{
    return truncateToInt(std::ceil(value));
}

} // namespace KVMISC
