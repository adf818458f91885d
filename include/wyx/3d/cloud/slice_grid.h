#pragma once

#include "wyx/3d/types.h"

namespace KV3D
{

/// How the slices of a volume of a power-of-two depth lie side by side in one 2D texture: slice k is the cell in
/// column k mod Columns and row k div Columns.
struct CSliceGrid
{
    uint32 Columns = 1;
    uint32 Rows = 1;

    /// 2^(L div 2) columns, and as many rows or twice as many, for a depth of 2^L.
    static CSliceGrid forDepth(uint32 depth);
};

} // namespace KV3D
