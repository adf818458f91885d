#pragma once

#include "wyx/misc/types.h"

#include <cstddef>

namespace KVMISC
{

constexpr std::size_t KV_DEFAULT_MEMORY_ALIGNMENT = alignof(std::max_align_t);

/// Hands out blocks of one size, aligned for any plain type, in constant time. A chunk of blocks goes back to the
/// system as soon as all of it is free, unless it is the only one. Takes no lock.
class CFixedSizeAllocator
{
public:
    /// A chunk has at least three blocks.
    CFixedSizeAllocator(uint32 numBytesPerBlock, uint32 numBlockPerChunk);
    CFixedSizeAllocator(const CFixedSizeAllocator &) = delete;
    CFixedSizeAllocator &operator=(const CFixedSizeAllocator &) = delete;

    /// While any block is still handed out the memory is left in place.
    ~CFixedSizeAllocator();

    void *alloc();

    /// Ignores null.
    void free(void *block);

    uint32 getNumBlockPerChunk() const { return _NumBlockPerChunk; }
    uint32 getNumAllocatedBlocks() const { return _NumAllocatedBlocks; }
    uint32 getNumChunks() const { return _NumChunks; }

private:
    struct CNode;
    struct CChunk;

    CNode *_FreeList = nullptr;
    uint32 _NumChunks = 0;
    std::size_t _NumBytesPerBlock;
    uint32 _NumBlockPerChunk;
    uint32 _NumAllocatedBlocks = 0;
};

} // namespace KVMISC
