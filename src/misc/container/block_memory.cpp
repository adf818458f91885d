#include "wyx/misc/container/block_memory.h"

#include "wyx/misc/log/debug.h"
#include "wyx/platform/huge_pages.h"

#include <algorithm>
#include <span>

namespace KVMISC
{
namespace
{

using KVPLATFORM::HugePageSize;

/// The bytes that a block of `size` may use.
size_t usableBytes(size_t size)
{
    return size < HugePageSize ? size : (size + HugePageSize - 1) / HugePageSize * HugePageSize;
}

/// The bytes that allocateBytes takes from the heap for a block of `size`.
size_t allocatedBytes(size_t size)
{
    return size < HugePageSize ? size : usableBytes(size) + HugePageSize;
}

/// Filling a large block costs less than the page faults that it takes, so one is laid on huge pages, and may use all
/// of them. The bytes that it may use: usableBytes(size).
std::span<std::byte> allocateBytes(std::unique_ptr<std::byte[]> &owner, size_t size)
{
    if (size < HugePageSize)
    {
        owner = std::make_unique_for_overwrite<std::byte[]>(size);
        return {owner.get(), size};
    }

    const size_t wholePages = usableBytes(size);
    size_t space = allocatedBytes(size);
    owner = std::make_unique_for_overwrite<std::byte[]>(space);
    void *start = owner.get();
    std::align(HugePageSize, wholePages, start, space);
    KVPLATFORM::preferHugePages(start, wholePages);
    return {static_cast<std::byte *>(start), wholePages};
}

} // namespace

bool BlockMemoryPurgeCheck = true;

// An object's size is a multiple of its alignment, so a slot rounded up to whole pointers suits both of its uses.
CSlotPool::CSlotPool(uint32 blockSize, size_t objectSize, ETakers takers)
    : _BlockSize(std::max(blockSize, 1u)),
      _SlotSize((objectSize + sizeof(CFreeSlot) - 1) / sizeof(CFreeSlot) * sizeof(CFreeSlot)), _Takers(takers)
{
    kvassert(blockSize);
}

void *CSlotPool::takeShared()
{
    const CScopedLock lock(_Lock);
    if (!hasFreeSlot())
        allocateBlock();
    return takeFreeSlot();
}

// Another thread may be preparing a block meanwhile.
void CSlotPool::startNextBlock()
{
    const CScopedLock lock(_Lock);
    allocateBlock();
}

void CSlotPool::prepareBlock()
{
    CPreparedBlock block = layOutBlock();
    const CScopedLock lock(_Lock);
    _PreparedBlocks.push_back(std::move(block));
}

void CSlotPool::giveBackShared(void *slot)
{
    const CScopedLock lock(_Lock);
    putBack(slot);
}

bool CSlotPool::checkInUse()
{
    const bool inUse = getNumAllocated() > 0;
    kvassertAs(inUse, "_NAllocatedElts>0");
    return inUse;
}

uint32 CSlotPool::getSlotsPerBlock() const
{
    return static_cast<uint32>(usableBytes(_BlockSize * _SlotSize) / _SlotSize);
}

sint32 CSlotPool::getNumAllocated() const
{
    if (_Takers == ETakers::OneAtATime)
        return _NAllocatedElts;
    const CScopedLock lock(_Lock);
    return _NAllocatedElts;
}

void CSlotPool::purge()
{
    if (BlockMemoryPurgeCheck)
        kvassertAs(getNumAllocated() == 0, "_NAllocatedElts==0");
    discard();
}

void CSlotPool::discard()
{
    const CScopedLock lock(_Lock);
    // The heap may hand the blocks' bytes to anyone, who must find them usable.
    const size_t blockBytes = allocatedBytes(_BlockSize * _SlotSize);
    for (const std::unique_ptr<std::byte[]> &block : _BlockList)
        unpoisonSlot(block.get(), blockBytes);
    for (const CPreparedBlock &block : _PreparedBlocks)
        unpoisonSlot(block.Owner.get(), blockBytes);
    _BlockList.clear();
    _PreparedBlocks.clear();
    _NextFreeElt = nullptr;
    _Fresh = _FreshEnd = nullptr;
    _NAllocatedElts = 0;
}

CSlotPool::CPreparedBlock CSlotPool::layOutBlock() const
{
    CPreparedBlock block;
    const std::span<std::byte> bytes = allocateBytes(block.Owner, _BlockSize * _SlotSize);
    // Threaded from the end, so that the slots are handed out in address order.
    for (size_t slot = bytes.size() / _SlotSize; slot-- > 0;)
        block.FirstSlot = ::new (bytes.data() + slot * _SlotSize) CFreeSlot{block.FirstSlot};
    poisonSlot(bytes.data(), bytes.size());
    return block;
}

// Called when no slot is free, so the new block's thread may end with null.
void CSlotPool::allocateBlock()
{
    if (_PreparedBlocks.empty())
    {
        // Nobody touched this one ahead: its slots are handed out in address order as they are needed, so that a page
        // is first touched by the take of its first slot.
        const std::span<std::byte> bytes = allocateBytes(_BlockList.emplace_back(), _BlockSize * _SlotSize);
        _Fresh = bytes.data();
        _FreshEnd = bytes.data() + bytes.size() / _SlotSize * _SlotSize;
        poisonSlot(bytes.data(), bytes.size());
        return;
    }
    CPreparedBlock block = std::move(_PreparedBlocks.back());
    _PreparedBlocks.pop_back();
    _BlockList.push_back(std::move(block.Owner));
    _NextFreeElt = block.FirstSlot;
}

} // namespace KVMISC
