#pragma once

#include "wyx/misc/container/slot_poisoning.h"
#include "wyx/misc/runtime/mutex.h"
#include "wyx/misc/types.h"

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace KVMISC
{

/// Whether purging an allocator asserts that nothing is still allocated. Programs that leave the freeing of a whole
/// landscape to their exit clear it.
extern bool BlockMemoryPurgeCheck;

/// Which threads take and give back slots. Blocks may be prepared by any thread in either case.
enum class ETakers : uint8
{
    /// Any thread, at any time.
    AnyThread,
    /// One thread at a time, in an order that the owner makes, as a landscape is refined by one thread at a time.
    /// Taking and giving back then hold no lock, whose exchange waits for every store before it; the count of slots
    /// handed out and purging belong to the taking thread too.
    OneAtATime,
};

/// The untyped part of CBlockMemory.
class CSlotPool
{
public:
    CSlotPool(uint32 blockSize, size_t objectSize, ETakers takers = ETakers::AnyThread);
    ~CSlotPool() { purge(); }

    void *take()
    {
        if (_Takers == ETakers::AnyThread)
            return takeShared();
        if (!hasFreeSlot())
            startNextBlock();
        return takeFreeSlot();
    }
    void giveBack(void *slot)
    {
        if (_Takers == ETakers::AnyThread)
            return giveBackShared(slot);
        putBack(slot);
    }
    /// Lays out one more block ahead, so that a `take` that needs a block finds its memory touched already. Any thread
    /// may call it, also while others take slots.
    void prepareBlock();
    /// Whether any slot is handed out; asserts that one is.
    bool checkInUse();
    void purge();
    void discard();

    uint32 getBlockSize() const { return _BlockSize; }
    /// At least the block size: a block on huge pages fills them.
    uint32 getSlotsPerBlock() const;
    sint32 getNumAllocated() const;

private:
    struct CFreeSlot
    {
        CFreeSlot *Next;
    };

    struct CPreparedBlock
    {
        std::unique_ptr<std::byte[]> Owner;
        CFreeSlot *FirstSlot = nullptr;
    };

    bool hasFreeSlot() const { return _NextFreeElt || _Fresh != _FreshEnd; }
    void *takeFreeSlot()
    {
        ++_NAllocatedElts;
        void *slot = _NextFreeElt ? static_cast<void *>(_NextFreeElt) : _Fresh;
        unpoisonSlot(slot, _SlotSize);
        if (_NextFreeElt)
            return std::exchange(_NextFreeElt, _NextFreeElt->Next);
        return std::exchange(_Fresh, _Fresh + _SlotSize);
    }
    /// A slot given back is poisoned, its link to the next free one with it, until it is taken again.
    void putBack(void *slot)
    {
        _NextFreeElt = ::new (slot) CFreeSlot{_NextFreeElt};
        poisonSlot(slot, _SlotSize);
        --_NAllocatedElts;
    }
    void *takeShared();
    void giveBackShared(void *slot);
    /// Threads the slots of a new block, in address order, and ends the thread with null.
    CPreparedBlock layOutBlock() const;
    /// Under the lock, which guards the blocks in every case.
    void allocateBlock();
    void startNextBlock();

    uint32 _BlockSize;
    size_t _SlotSize;
    ETakers _Takers;
    sint32 _NAllocatedElts = 0;
    CFreeSlot *_NextFreeElt = nullptr;
    /// Of the newest block, when nobody prepared it: the slots never handed out, taken when none is free.
    std::byte *_Fresh = nullptr;
    std::byte *_FreshEnd = nullptr;
    mutable CSpinMutex _Lock;
    std::vector<std::unique_ptr<std::byte[]>> _BlockList;
    std::vector<CPreparedBlock> _PreparedBlocks;
};

/// Hands out single objects from blocks of at least `blockSize`, the slot freed last first. Blocks return to the heap
/// only when the allocator is purged or destroyed. Threads may share it as `takers` says.
template <class T, bool CallCtorDtor = true>
class CBlockMemory
{
public:
    explicit CBlockMemory(uint32 blockSize = 16, ETakers takers = ETakers::AnyThread)
        : _Pool(blockSize, sizeof(T), takers)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    }

    template <class... Arguments>
    T *allocate(Arguments &&...arguments)
    {
        void *slot = _Pool.take();
        if constexpr (!CallCtorDtor)
            return static_cast<T *>(slot);
        else
        {
            try
            {
                return ::new (slot) T(std::forward<Arguments>(arguments)...);
            }
            catch (...)
            {
                _Pool.giveBack(slot);
                throw;
            }
        }
    }

    /// Ignores null.
    void free(T *object)
    {
        if (!object || !_Pool.checkInUse())
            return;
        if constexpr (CallCtorDtor)
            object->~T();
        _Pool.giveBack(object);
    }

    /// See CSlotPool::prepareBlock.
    void prepareBlock() { _Pool.prepareBlock(); }

    /// Frees every block. Objects still handed out are not destroyed.
    void purge() { _Pool.purge(); }
    /// The same for an owner that drops its objects together on purpose: it never asserts.
    void discard() { _Pool.discard(); }

    uint32 getBlockSize() const { return _Pool.getBlockSize(); }
    uint32 getSlotsPerBlock() const { return _Pool.getSlotsPerBlock(); }
    sint32 getNumAllocated() const { return _Pool.getNumAllocated(); }

private:
    CSlotPool _Pool;
};

} // namespace KVMISC
