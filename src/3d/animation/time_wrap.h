#pragma once

#include <cmath>

namespace KV3D
{

/// Brings `time` into [start, start + length) by whole periods.
inline float wrapTime(float time, float start, float length, float invLength)
{
    const auto isInside = [=](float candidate) { return candidate >= start && candidate < start + length; };
    if (isInside(time))
        return time;

    const auto wrapped = static_cast<float>(time - std::floor((double(time) - start) * invLength) * length);
    return isInside(wrapped) ? wrapped : start;
}

} // namespace KV3D
