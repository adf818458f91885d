#pragma once

// The integer arithmetic of emission. A scheme or a file can give any count or period: every conversion saturates,
// so that an absurd value costs bounded work and never undefined behaviour.

#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"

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

/// How many more spawns the pending list of `emitted` takes in this step; every spawn beyond them is dropped.
inline uint32 countQueueRoom(const CPSLocated &emitted)
{
    const CParticleSystem *system = emitted.getOwner();
    if (!system || system->getAutoGrowArrays())
        return std::numeric_limits<uint32>::max();
    const uint32 index = emitted.getIndex();
    if (index >= CParticleSystem::_SpawnLists.size() || !CParticleSystem::_SpawnLists[index])
        return std::numeric_limits<uint32>::max();
    const CPSSpawnList &list = *CParticleSystem::_SpawnLists[index];
    const size_t queued = list.Requests.size();
    return queued >= list.MaxNumSpawns ? 0 : uint32(list.MaxNumSpawns - queued);
}

} // namespace KV3D
