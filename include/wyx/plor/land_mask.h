#pragma once

#include "wyx/misc/types.h"

#include <vector>

namespace KVPLOR
{

struct SLandMask
{
    /// Mirrors the rows when `flip` is 1, then makes `rot` quarter turns, up to 3. The first takes the last row to the
    /// first column.
    void rotateAndFlip(uint8 rot, uint8 flip);

    sint32 Width = 0;
    sint32 Height = 0;
    /// Row after row.
    std::vector<uint8> Entries;
};

} // namespace KVPLOR
