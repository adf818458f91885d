#pragma once

#include "wyx/3d/container/quad_grid.h"

#include <algorithm>

namespace KV3D
{

/// Creates a grid of the size that a setting asks for, up to a limit: the largest allowed would take gigabytes. The
/// grid repeats, so a smaller one only offers more candidates.
template <class T>
void createSearchGrid(CQuadGrid<T> &grid, uint32 size, float cellSize)
{
    constexpr uint32 maxUsefulSize = 2048;
    grid.create(std::min(size, maxUsefulSize), cellSize);
}

} // namespace KV3D
