/*
 * Splits a power-of-two depth into columns and rows: an exponent of 5 gives 4 by 8.
 */
#include "wyx/3d/cloud/slice_grid.h"

#include "wyx/misc/runtime/common.h"

namespace KV3D
{

CSliceGrid CSliceGrid::forDepth(uint32 depth)
{
    const uint32 exponent = KVMISC::getPowerOf2(depth);
    const uint32 columns = 1u << (exponent / 2);
    return {columns, exponent % 2 == 0 ? columns : 2 * columns};
}

} // namespace KV3D
