#pragma once

#include "wyx/misc/types.h"

#include <array>
#include <span>

namespace KVVESK
{

/// What following its neighbours reads and changes of an element, packed so that the sweeps stay within the cache,
/// where the elements themselves do not.
struct CFollowedQuantas
{
    uint16 WaterShape = 0;
    uint16 ZoneId = 0;
    uint8 QuantHeight = 0;
    bool IsValid = false;
    bool IsUnderWater = false;

    bool operator==(const CFollowedQuantas &) const = default;
};

/// An element that may follow its neighbours, by the positions of all four among the quantas.
struct CFollower
{
    uint32 Element = 0;
    std::array<uint32, 3> Neighbours{};
};

/// Each follower in turn takes whatever two of its neighbours agree on: the first two, then the last two, then the
/// first and the last. A follower sees what those before it changed in the same sweep. Each element is to follow
/// once a sweep at most.
void followNeighbours(std::span<CFollowedQuantas> quantas, std::span<const CFollower> followers, int sweeps);

} // namespace KVVESK
