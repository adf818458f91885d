#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace KV3D
{

/// Room for objects of one size, packed side by side in blocks that double up to a huge page and are asked to come
/// in huge pages from there. The particle-system manager's round robin reads a few models a frame among all of
/// them: models scattered over the heap each cost a page walk, while thousands of packed ones sit in a few pages.
///
/// Any thread may take and give back slots. A slot given back serves the next object; the blocks go back to the
/// system only with the pool.
class CPSModelSlots
{
public:
    /// `slotSize` is rounded up to the alignment of any plain type.
    explicit CPSModelSlots(std::size_t slotSize);
    CPSModelSlots(const CPSModelSlots &) = delete;
    CPSModelSlots &operator=(const CPSModelSlots &) = delete;

    /// Throws std::bad_alloc when the system has no memory left.
    void *allocate();
    /// A slot that this pool gave.
    void release(void *slot);

    std::size_t getSlotSize() const { return _SlotSize; }

private:
    struct CFreeSlot
    {
        CFreeSlot *Next;
    };
    struct CFreeBlock
    {
        std::size_t Size = 0;
        void operator()(std::byte *block) const;
    };

    void addBlock();

    const std::size_t _SlotSize;
    std::mutex _Mutex;
    std::vector<std::unique_ptr<std::byte[], CFreeBlock>> _Blocks;
    std::size_t _NextBlockSize;
    /// The part of the newest block that no slot has used yet.
    std::byte *_Unused = nullptr;
    std::byte *_UnusedEnd = nullptr;
    /// Slots given back, the latest first.
    CFreeSlot *_FreeSlots = nullptr;
};

} // namespace KV3D
