#pragma once

#include <cmath>

namespace KVTEST
{

/// The ground's z over the world's x and y, in metres. Its steepest slopes cannot be walked on.
inline float hillyGround(float x, float y)
{
    return 19 * std::sin(x / 23 + 1) * std::cos(y / 31) + 9 * std::sin((x + y) / 19);
}

} // namespace KVTEST
