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

/// How far a date has come from one key to the next, held to [0, 1]. What is not a number, such as 0 x infinity at a
/// key whose span is too short to invert, or a date that is not one, is at the first key.
inline float segmentFraction(float along)
{
    return along > 0 ? std::fmin(along, 1.0f) : 0;
}

} // namespace KV3D
