#pragma once

#include <cstddef>

namespace KVPLATFORM
{

/// Has the heap serve blocks smaller than `size` from memory that it keeps once they are freed, rather than mapping
/// each one from the system and giving it back when it is freed. A program that frees one step's memory and then
/// fills as much for the next reuses pages that the system has given it already. Larger blocks are still mapped
/// apart. The system's allocator may decline.
void keepFreedBlocksBelow(std::size_t size);

} // namespace KVPLATFORM
