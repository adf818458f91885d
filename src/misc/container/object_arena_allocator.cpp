#include "wyx/misc/container/object_arena_allocator.h"

#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace KVMISC
{

namespace
{

/// Stands before each block, since `free` is not told the size.
struct alignas(KV_DEFAULT_MEMORY_ALIGNMENT) CBlockHeader
{
    std::size_t Size;
};

void *allocOnHeap(std::size_t size)
{
    if (size > PTRDIFF_MAX - sizeof(CBlockHeader))
        return nullptr;
    return ::operator new(sizeof(CBlockHeader) + size, std::nothrow);
}

} // namespace

CObjectArenaAllocator::CObjectArenaAllocator(uint32 maxAllocSize, uint32 granularity)
    : _Granularity(std::max(granularity, 1U)), _MaxAllocSize(getSizeClass(maxAllocSize) * _Granularity),
      _ObjectSizeToAllocator(getSizeClass(maxAllocSize) + 1)
{
    kvassert(granularity > 0);
    kvassert(maxAllocSize > 0);
}

void *CObjectArenaAllocator::allocPooled(std::size_t size)
{
    const std::size_t sizeClass = getSizeClass(size);
    const CScopedLock lock(_Mutex);
    std::unique_ptr<CFixedSizeAllocator> &allocator = _ObjectSizeToAllocator[sizeClass];
    if (!allocator)
    {
        const auto blockSize = static_cast<uint32>(sizeof(CBlockHeader) + sizeClass * _Granularity);
        allocator = std::make_unique<CFixedSizeAllocator>(blockSize, static_cast<uint32>(_MaxAllocSize / size));
    }
    return allocator->alloc();
}

void *CObjectArenaAllocator::alloc(std::size_t size)
{
    size = std::max<std::size_t>(size, 1);
    void *memory = size < _MaxAllocSize ? allocPooled(size) : allocOnHeap(size);
    return memory ? new (memory) CBlockHeader{size} + 1 : nullptr;
}

void CObjectArenaAllocator::free(void *block)
{
    if (!block)
        return;

    CBlockHeader *header = static_cast<CBlockHeader *>(block) - 1;
    if (header->Size >= _MaxAllocSize)
    {
        ::operator delete(header);
        return;
    }
    const CScopedLock lock(_Mutex);
    _ObjectSizeToAllocator[getSizeClass(header->Size)]->free(header);
}

uint32 CObjectArenaAllocator::getNumAllocatedBlocks() const
{
    const CScopedLock lock(_Mutex);
    uint32 count = 0;
    for (const auto &allocator : _ObjectSizeToAllocator)
        count += allocator ? allocator->getNumAllocatedBlocks() : 0;
    return count;
}

CObjectArenaAllocator &getObjectArenaAllocator()
{
    constexpr uint32 MaxPooledSize = 32768;
    static auto *const arena = new CObjectArenaAllocator(MaxPooledSize);
    return *arena;
}

void defaultArenaFree(void *block)
{
    getObjectArenaAllocator().free(block);
}

} // namespace KVMISC
