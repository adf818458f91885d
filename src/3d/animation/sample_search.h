#pragma once

#include "wyx/3d/animation/track_sampled.h"

#include <algorithm>
#include <functional>
#include <span>

namespace KV3D
{

/// The index of the last of the ascending entries that is not above `limit`; 0 when all are.
template <class Range, class Projection = std::identity>
size_t findLastNotAbove(const Range &entries, sint32 limit, Projection projection = {})
{
    const auto above = std::ranges::upper_bound(entries, limit, std::less<>(), projection);
    return above == entries.begin() ? 0 : above - entries.begin() - 1;
}

inline CQuat blendPackedKeys(std::span<const CQuatPack> keys, const CSamplePosition &position)
{
    const CQuatPack &first = keys[position.Key];
    if (!position.Factor || first == keys[position.Key + 1])
        return first.unpack();
    const CQuat start = first.unpack();
    const CQuat end = keys[position.Key + 1].unpack();
    // Opposite quaternions are one rotation, and no arc joins them: a blend would pass through no rotation at all.
    if (start.dot(end) <= -1 + 1e-6)
        return start;
    return CQuat::slerp(start, end, *position.Factor);
}

} // namespace KV3D
