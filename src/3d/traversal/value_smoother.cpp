/*
 * Keeps the latest values in a ring together with their running sum, so adding one takes no walk
 * over the others.
 */
#include "wyx/3d/traversal/value_smoother.h"

#include <algorithm>

namespace KV3D
{

void CValueSmoother::init(uint32 count)
{
    _Values.resize(count);
    reset();
}

void CValueSmoother::reset()
{
    std::ranges::fill(_Values, 0.f);
    _CurFrame = 0;
    _NumFrame = 0;
    _ValueSum = 0;
}

void CValueSmoother::addValue(float value)
{
    const auto count = static_cast<uint32>(_Values.size());
    if (count == 0)
        return;

    // In a ring of three holding 1, 2 and 3, adding 7 gives 6 - 1 + 7 = 12.
    _ValueSum = _ValueSum - _Values[_CurFrame] + value;
    _Values[_CurFrame] = value;
    _CurFrame = (_CurFrame + 1) % count;
    _NumFrame = std::min(_NumFrame + 1, count);
}

} // namespace KV3D
