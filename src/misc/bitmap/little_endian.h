#pragma once

#include "wyx/misc/types.h"

namespace KVMISC
{

/// An unsigned value of `count` bytes, at most 8, at any alignment.
inline uint64 loadLittleEndian(const uint8 *bytes, uint32 count)
{
    uint64 value = 0;
    for (uint32 index = 0; index < count; ++index)
        value |= uint64(bytes[index]) << (8 * index);
    return value;
}

inline void storeLittleEndian(uint8 *bytes, uint32 count, uint64 value)
{
    for (uint32 index = 0; index < count; ++index)
        bytes[index] = uint8(value >> (8 * index));
}

} // namespace KVMISC
