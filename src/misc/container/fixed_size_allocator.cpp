#include "wyx/misc/container/fixed_size_allocator.h"

#include "wyx/misc/container/slot_poisoning.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <memory>
#include <new>

namespace KVMISC
{

static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= KV_DEFAULT_MEMORY_ALIGNMENT);

/// One slot of a chunk. The caller's block starts at `Next`, so the links exist only while the slot is free. A free
/// slot's block is poisoned, links and all: the links are unpoisoned only while the free list is changed.
struct CFixedSizeAllocator::CNode
{
    static constexpr std::size_t HeaderSize = KV_DEFAULT_MEMORY_ALIGNMENT;

    static CNode *ofBlock(void *block)
    {
        static_assert(offsetof(CNode, Next) == HeaderSize);
        return reinterpret_cast<CNode *>(static_cast<std::byte *>(block) - HeaderSize);
    }

    void *getBlock() { return reinterpret_cast<std::byte *>(this) + HeaderSize; }

    /// Of a slot whose block is the caller's.
    void link(CNode *&first)
    {
        Next = first;
        Prev = &first;
        if (Next)
        {
            const KVMISC::CUnpoisonedScope nextLinks = Next->linksInScope();
            Next->Prev = &Next;
        }
        first = this;
    }

    void unlink()
    {
        const KVMISC::CUnpoisonedScope links = linksInScope();
        if (Next)
        {
            const KVMISC::CUnpoisonedScope nextLinks = Next->linksInScope();
            Next->Prev = Prev;
        }
        // The head of the list, or the previous free slot's link.
        const KVMISC::CUnpoisonedScope previousLink(Prev, sizeof(*Prev));
        *Prev = Next;
    }

    KVMISC::CUnpoisonedScope linksInScope() { return {&Next, sizeof(Next) + sizeof(Prev)}; }

    CChunk *Chunk;
    alignas(HeaderSize) CNode *Next;
    /// The pointer that leads here: the head of the free list or the previous node's `Next`.
    CNode **Prev;
};

/// A chunk is owned by its slots: it is reached through them, and deleted when the last one comes back.
struct CFixedSizeAllocator::CChunk
{
    /// Puts the slots at the front of the free list, in the order of their addresses.
    explicit CChunk(CFixedSizeAllocator &allocator)
        : Allocator(allocator), NumFreeObjs(allocator._NumBlockPerChunk),
          Slots(std::make_unique_for_overwrite<std::byte[]>(getSlotSize() * NumFreeObjs))
    {
        for (uint32 index = NumFreeObjs; index-- > 0;)
        {
            CNode *node = new (getNode(index)) CNode{this, nullptr, nullptr};
            node->link(Allocator._FreeList);
            poisonSlot(node->getBlock(), getBlockBytes());
        }
        ++Allocator._NumChunks;
    }

    /// All slots must be free.
    ~CChunk()
    {
        for (uint32 index = 0; index < NumFreeObjs; ++index)
            getNode(index)->unlink();
        // The heap may hand these bytes to anyone, who must find them usable.
        unpoisonSlot(Slots.get(), getSlotSize() * NumFreeObjs);
        --Allocator._NumChunks;
    }

    std::size_t getSlotSize() const { return std::max(CNode::HeaderSize + Allocator._NumBytesPerBlock, sizeof(CNode)); }
    /// What follows a slot's header: the caller's block, or the links.
    std::size_t getBlockBytes() const { return getSlotSize() - CNode::HeaderSize; }
    CNode *getNode(uint32 index) const { return reinterpret_cast<CNode *>(&Slots[index * getSlotSize()]); }

    CFixedSizeAllocator &Allocator;
    uint32 NumFreeObjs;
    std::unique_ptr<std::byte[]> Slots;
};

CFixedSizeAllocator::CFixedSizeAllocator(uint32 numBytesPerBlock, uint32 numBlockPerChunk)
    : _NumBytesPerBlock((numBytesPerBlock + KV_DEFAULT_MEMORY_ALIGNMENT - 1) & ~(KV_DEFAULT_MEMORY_ALIGNMENT - 1)),
      _NumBlockPerChunk(std::max(numBlockPerChunk, 3U))
{
    kvassert(numBytesPerBlock > 1);
}

CFixedSizeAllocator::~CFixedSizeAllocator()
{
    if (_NumAllocatedBlocks != 0 || _NumChunks == 0)
        return;
    kvassert(_NumChunks == 1);
    delete _FreeList->Chunk;
}

void *CFixedSizeAllocator::alloc()
{
    CChunk *chunk = _FreeList ? _FreeList->Chunk : new CChunk(*this);
    CNode *node = _FreeList;
    node->unlink();
    unpoisonSlot(node->getBlock(), chunk->getBlockBytes());
    --chunk->NumFreeObjs;
    ++_NumAllocatedBlocks;
    return node->getBlock();
}

void CFixedSizeAllocator::free(void *block)
{
    if (!block)
        return;

    CNode *node = CNode::ofBlock(block);
    CChunk *chunk = node->Chunk;
    const bool isOurs = chunk && &chunk->Allocator == this;
    kvassertAs(isOurs, chunk ? "node->Chunk->Allocator == this" : "node->Chunk != NULL");
    if (!isOurs)
        return;

    const bool isInUse = chunk->NumFreeObjs < _NumBlockPerChunk;
    kvassertAs(isInUse, "NumFreeObjs < Allocator->getNumBlockPerChunk()");
    if (!isInUse)
        return;

    --_NumAllocatedBlocks;
    node->link(_FreeList);
    poisonSlot(block, chunk->getBlockBytes());
    if (++chunk->NumFreeObjs == _NumBlockPerChunk && _NumChunks > 1)
        delete chunk;
}

} // namespace KVMISC
