#pragma once

#include "wyx/misc/container/fixed_size_allocator.h"
#include "wyx/misc/runtime/mutex.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace KVMISC
{

/// Serves small blocks from one CFixedSizeAllocator for each class of sizes, and the others from the heap.
/// Any thread may use it.
class CObjectArenaAllocator
{
public:
    /// Sizes from `maxAllocSize` up go to the heap; `granularity` is the step between classes.
    explicit CObjectArenaAllocator(uint32 maxAllocSize, uint32 granularity = 4);

    /// Null when the heap cannot give a large block.
    void *alloc(std::size_t size);

    /// Ignores null.
    void free(void *block);

    /// Blocks from the heap are not counted.
    uint32 getNumAllocatedBlocks() const;

private:
    std::size_t getSizeClass(std::size_t size) const { return (size + _Granularity - 1) / _Granularity; }
    void *allocPooled(std::size_t size);

    std::size_t _Granularity;
    std::size_t _MaxAllocSize;
    std::vector<std::unique_ptr<CFixedSizeAllocator>> _ObjectSizeToAllocator;
    mutable CSpinMutex _Mutex;
};

/// The process-wide arena. It is never destroyed, so static objects may use it.
CObjectArenaAllocator &getObjectArenaAllocator();

void defaultArenaFree(void *block);

} // namespace KVMISC
