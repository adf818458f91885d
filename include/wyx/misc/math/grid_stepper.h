#pragma once

#include "wyx/misc/math/vec2.h"
#include "wyx/misc/types.h"

namespace KVMISC
{

/// Walks, one by one, the unit cells that the segment from `start` to `start + dir` crosses.
class CGridStepper
{
public:
    static void startCell(const CVec2 &start, sint32 &x, sint32 &y);

    /// Moves to the next cell; false when the segment ends in this one, and (x, y) then means nothing.
    /// Through a grid corner the walk steps along y first.
    static bool nextCell(const CVec2 &start, const CVec2 &dir, sint32 &x, sint32 &y);
};

} // namespace KVMISC
