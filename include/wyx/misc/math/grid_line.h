#pragma once

#include "wyx/misc/types.h"

#include <utility>
#include <vector>

namespace KVMISC
{

/// x, then y.
using TGridCell = std::pair<sint32, sint32>;

/// Replaces `cells` by those that the segment passes through, a point lying in the cell of its floored coordinates.
/// The walk goes in unit steps up the longer axis, from whichever end is lower on it.
/// A segment that leaves the range of cells, or has an end that is not a number, gives none.
void traceFullGridLine(float x0, float y0, float x1, float y1, std::vector<TGridCell> &cells);

/// Appends the nearest cell at each unit step from the first point to the second; none for such a segment.
void traceGridLine(float x0, float y0, float x1, float y1, std::vector<TGridCell> &cells);

} // namespace KVMISC
