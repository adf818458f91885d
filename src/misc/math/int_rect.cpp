/*
 * Builds a rectangle from two corners or grows it to take in a cell, measuring in 64 bits because
 * the distance between two sint32 can exceed their range.
 */
#include "wyx/misc/math/int_rect.h"

#include <algorithm>
#include <cstdlib>

namespace KVMISC
{
namespace
{

uint32 distanceBetween(sint64 a, sint64 b)
{
    return static_cast<uint32>(std::abs(a - b));
}

void extendAxis(sint32 &start, uint32 &length, sint32 cell)
{
    if (cell < start)
    {
        // The far end stays in place: start 5 with length 3 extended to 2 becomes start 2 with
        // length 6.
        length += distanceBetween(start, cell);
        start = cell;
    }
    else
        length = std::max(length, distanceBetween(start, cell) + 1);
}

} // namespace

void CIntRect::setFromCorners(sint32 x0, sint32 y0, sint32 x1, sint32 y1)
{
    set(std::min(x0, x1), std::min(y0, y1), distanceBetween(x0, x1), distanceBetween(y0, y1));
}

void CIntRect::extend(sint32 x, sint32 y)
{
    extendAxis(X, Width, x);
    extendAxis(Y, Height, y);
}

} // namespace KVMISC
