#pragma once

#include "wyx/misc/types.h"

#include <cstring>

namespace KVMISC
{

/// Copies the bytes of one number. The usual widths are fixed moves, where a copy of any length would be a call.
inline void copyScalarBytes(uint8 *target, const uint8 *source, uint8 size)
{
    switch (size)
    {
    case 1:
        *target = *source;
        break;
    case 2:
        std::memcpy(target, source, 2);
        break;
    case 4:
        std::memcpy(target, source, 4);
        break;
    case 8:
        std::memcpy(target, source, 8);
        break;
    default:
        std::memcpy(target, source, size);
    }
}

} // namespace KVMISC
