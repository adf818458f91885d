#pragma once

// The integer arithmetic of emission. A scheme or a file can give any count or period: every conversion saturates,
// so that an absurd value costs bounded work and never undefined behaviour.

#include "wyx/3d/types.h"

#include <limits>

namespace KV3D
{

/// Toward zero, saturated to 0 and 4294967295; NaN gives 0.
inline uint32 truncateToCount(float value)
{
    if (!(value > 0))
        return 0;
    if (!(value < 4294967296.0f))
        return std::numeric_limits<uint32>::max();
    return static_cast<uint32>(value);
}

/// trunc(count × ratio), saturated.
inline uint32 scaleCount(uint32 count, float ratio)
{
    return truncateToCount(static_cast<float>(count) * ratio);
}

inline uint32 multiplySaturated(uint32 a, uint32 b)
{
    const uint64 product = uint64(a) * b;
    return product > std::numeric_limits<uint32>::max() ? std::numeric_limits<uint32>::max() : uint32(product);
}

} // namespace KV3D
