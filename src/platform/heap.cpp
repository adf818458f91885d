#include "wyx/platform/heap.h"

#include <malloc.h>

#include <algorithm>
#include <climits>

namespace KVPLATFORM
{

void keepFreedBlocksBelow(std::size_t size)
{
    // The C library refuses a threshold above its own limit and keeps the one it had.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
}

void growHeapsInStepsOf(std::size_t size)
{
    mallopt(M_TOP_PAD, static_cast<int>(std::min<std::size_t>(size, INT_MAX)));
}

} // namespace KVPLATFORM
