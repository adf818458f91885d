#pragma once

#include <cstddef>

namespace KVPLATFORM
{

/// Has the heap serve blocks smaller than `size` from memory that it keeps once they are freed, rather than mapping
/// each one from the system and giving it back when it is freed. A program that frees one step's memory and then
/// fills as much for the next reuses pages that the system has given it already. Larger blocks are still mapped
/// apart. The system's allocator may decline.
void keepFreedBlocksBelow(std::size_t size);

/// Has the heap take at least `size` more from the system whenever it grows, in the heap of each thread as well,
/// rather than the few pages that a block needs. Each of those requests takes the lock of the whole address space,
/// which threads that allocate as they work then wait for in turn. Room that is never written costs no memory. The
/// system's allocator may decline.
void growHeapsInStepsOf(std::size_t size);

} // namespace KVPLATFORM
