#include "wyx/misc/math/grid_stepper.h"

#include "wyx/misc/math/rounding.h"

#include <limits>

namespace KVMISC
{
namespace
{

/// False at the end of the range of cells, and for a direction that is zero or not a number.
bool step(float dir, sint32 &cell)
{
    if (dir > 0 && cell < std::numeric_limits<sint32>::max())
        ++cell;
    else if (dir < 0 && cell > std::numeric_limits<sint32>::min())
        --cell;
    else
        return false;
    return true;
}

bool stepAlongAxis(float start, float dir, sint32 &cell)
{
    const sint32 last = floorToInt(start + dir);
    return step(dir, cell) && (dir > 0 ? cell <= last : cell >= last);
}

/// The fraction of the segment at which it leaves `cell` on one axis.
float exitFraction(float start, float dir, sint32 cell)
{
    const sint64 border = dir > 0 ? sint64{cell} + 1 : cell;
    return (static_cast<float>(border) - start) / dir;
}

} // namespace

void CGridStepper::startCell(const CVec2 &start, sint32 &x, sint32 &y)
{
    x = floorToInt(start.x);
    y = floorToInt(start.y);
}

bool CGridStepper::nextCell(const CVec2 &start, const CVec2 &dir, sint32 &x, sint32 &y)
{
    if (dir.y == 0)
        return stepAlongAxis(start.x, dir.x, x);
    if (dir.x == 0)
        return stepAlongAxis(start.y, dir.y, y);

    const float exitX = exitFraction(start.x, dir.x, x);
    const float exitY = exitFraction(start.y, dir.y, y);
    return exitX < exitY ? exitX <= 1 && step(dir.x, x) : exitY <= 1 && step(dir.y, y);
}

} // namespace KVMISC
