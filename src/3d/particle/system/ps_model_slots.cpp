#include "ps_model_slots.h"

#include "wyx/misc/container/slot_poisoning.h"
#include "wyx/platform/huge_pages.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <new>

namespace KV3D
{
namespace
{

constexpr std::size_t SlotAlignment = alignof(std::max_align_t);
constexpr std::size_t FirstBlockSize = std::size_t(64) << 10;

} // namespace

void CPSModelSlots::CFreeBlock::operator()(std::byte *block) const
{
    KVMISC::unpoisonSlot(block, Size);
    std::free(block);
}

CPSModelSlots::CPSModelSlots(std::size_t slotSize)
    : _SlotSize((std::max(slotSize, sizeof(CFreeSlot)) + SlotAlignment - 1) / SlotAlignment * SlotAlignment),
      _NextBlockSize(std::max(FirstBlockSize, std::bit_ceil(_SlotSize)))
{
}

void *CPSModelSlots::allocate()
{
    const std::lock_guard lock(_Mutex);
    if (CFreeSlot *slot = _FreeSlots)
    {
        KVMISC::unpoisonSlot(slot, _SlotSize);
        _FreeSlots = slot->Next;
        return slot;
    }
    if (std::size_t(_UnusedEnd - _Unused) < _SlotSize)
        addBlock();
    void *slot = _Unused;
    _Unused += _SlotSize;
    KVMISC::unpoisonSlot(slot, _SlotSize);
    return slot;
}

void CPSModelSlots::release(void *slot)
{
    if (!slot)
        return;
    const std::lock_guard lock(_Mutex);
    auto *freeSlot = static_cast<CFreeSlot *>(slot);
    freeSlot->Next = _FreeSlots;
    _FreeSlots = freeSlot;
    // What is left of a slot given back is nobody's to read until it is handed out again.
    KVMISC::poisonSlot(slot, _SlotSize);
}

void CPSModelSlots::addBlock()
{
    // A block is aligned to its size, so that from a huge page on it fills whole huge pages.
    const std::size_t size = _NextBlockSize;
    auto *block = static_cast<std::byte *>(std::aligned_alloc(std::min(size, KVPLATFORM::HugePageSize), size));
    if (!block)
        throw std::bad_alloc();
    std::unique_ptr<std::byte[], CFreeBlock> owner(block, CFreeBlock{size});
    _Blocks.push_back(std::move(owner));
    KVPLATFORM::preferHugePages(block, size);
    _Unused = block;
    _UnusedEnd = block + size;
    KVMISC::poisonSlot(block, size);
    if (_NextBlockSize < KVPLATFORM::HugePageSize)
        _NextBlockSize *= 2;
}

} // namespace KV3D
