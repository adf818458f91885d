#pragma once

#include "wyx/misc/log/debug.h"

// A bit for each of the four corners, or edges, of a patch.

namespace KV3D
{

inline bool getCornerFlag(uint8 flags, uint32 corner)
{
    kvassertAs(corner <= 3, "corner<=3");
    return (flags >> (corner & 3)) & 1;
}

inline void setCornerFlag(uint8 &flags, uint32 corner, bool value)
{
    if (getCornerFlag(flags, corner) != value && corner <= 3)
        flags ^= 1 << corner;
}

} // namespace KV3D
