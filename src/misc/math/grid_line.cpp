/*
 * Lists the grid cells along a line segment in two ways. The full trace walks the longer axis
 * column by column and adds the rows crossed on the way, so that successive cells share an edge;
 * the other takes one rounded sample per step and may move diagonally. Both give up on coordinates
 * that are out of range, but only the full trace empties the vector first.
 */
#include "wyx/misc/math/grid_line.h"

#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace KVMISC
{

namespace
{

// Beyond this a float no longer tells neighbouring cells apart.
constexpr float MaxCoordinate = 1 << 24;

bool isOnGrid(float x0, float y0, float x1, float y1)
{
    // Comparisons with a NaN are false, so such a coordinate is refused too.
    return std::ranges::all_of(std::initializer_list<float>{x0, y0, x1, y1},
                               [](float coordinate) { return std::abs(coordinate) <= MaxCoordinate; });
}

sint32 nearestCell(float coordinate)
{
    return floorToInt(coordinate + 0.5f);
}

/// Appends cells as (major, minor).
void walkMajorAxis(float major0, float minor0, float major1, float minor1, std::vector<TGridCell> &cells)
{
    // The walk runs towards growing major coordinates, so a segment given the other way round
    // yields its cells from end to start.
    if (major1 < major0)
    {
        std::swap(major0, major1);
        std::swap(minor0, minor1);
    }
    const float length = major1 - major0;
    const float slope = length > 0 ? (minor1 - minor0) / length : 0;
    const sint32 firstColumn = floorToInt(major0);
    const sint32 lastStep = floorToInt(length);

    float minor = minor0;
    sint32 row = floorToInt(minor0);
    for (sint32 step = 0; step <= lastStep; ++step)
    {
        // The last step covers only what is left of the length, so minor does not run past its
        // end. From (0, 0) to (2, 1) the cells are (0, 0), (1, 0), (1, 1) and (2, 1).
        minor += std::min(length - static_cast<float>(step), 1.0f) * slope;
        const sint32 lastRow = floorToInt(minor);
        cells.emplace_back(firstColumn + step, row);
        while (row != lastRow)
        {
            row += row < lastRow ? 1 : -1;
            cells.emplace_back(firstColumn + step, row);
        }
    }
}

} // namespace

void traceFullGridLine(float x0, float y0, float x1, float y1, std::vector<TGridCell> &cells)
{
    cells.clear();
    if (!isOnGrid(x0, y0, x1, y1))
        return;
    if (std::abs(x1 - x0) > std::abs(y1 - y0))
    {
        walkMajorAxis(x0, y0, x1, y1, cells);
        return;
    }
    walkMajorAxis(y0, x0, y1, x1, cells);
    for (TGridCell &cell : cells)
        std::swap(cell.first, cell.second);
}

void traceGridLine(float x0, float y0, float x1, float y1, std::vector<TGridCell> &cells)
{
    if (!isOnGrid(x0, y0, x1, y1))
        return;
    const sint32 steps =
        std::max(std::abs(nearestCell(x1) - nearestCell(x0)), std::abs(nearestCell(y1) - nearestCell(y0)));
    // This is 0 only when both ends coincide; steps is then 0 as well and the divisions below are
    // not reached.
    const float extent = std::max(std::abs(x1 - x0), std::abs(y1 - y0));

    float x = x0;
    float y = y0;
    cells.emplace_back(nearestCell(x), nearestCell(y));
    for (sint32 step = 0; step < steps; ++step)
    {
        x += (x1 - x0) / extent;
        y += (y1 - y0) / extent;
        cells.emplace_back(nearestCell(x), nearestCell(y));
    }
}

} // namespace KVMISC
