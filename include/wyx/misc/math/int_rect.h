#pragma once

#include "wyx/misc/types.h"

namespace KVMISC
{

/// The cells X <= x < X + Width, Y <= y < Y + Height.
class CIntRect
{
public:
    sint32 X = 0;
    sint32 Y = 0;
    uint32 Width = 0;
    uint32 Height = 0;

    constexpr CIntRect() = default;
    constexpr CIntRect(sint32 x, sint32 y, uint32 width, uint32 height) : X(x), Y(y), Width(width), Height(height) {}

    constexpr void set(sint32 x, sint32 y, uint32 width, uint32 height) { *this = {x, y, width, height}; }
    /// The corners may come in any order; the larger coordinates are excluded.
    void setFromCorners(sint32 x0, sint32 y0, sint32 x1, sint32 y1);
    /// Grows just enough to hold the cell (x, y).
    void extend(sint32 x, sint32 y);

    constexpr bool operator==(const CIntRect &) const = default;
};

} // namespace KVMISC
