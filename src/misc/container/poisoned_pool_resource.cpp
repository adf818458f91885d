#include "wyx/misc/container/poisoned_pool_resource.h"

#include "wyx/misc/container/slot_poisoning.h"

namespace KVMISC
{

CPoisonedPoolResource::~CPoisonedPoolResource() = default;

void *CPoisonedPoolResource::CHeap::do_allocate(std::size_t bytes, std::size_t alignment)
{
    return std::pmr::new_delete_resource()->allocate(bytes, alignment);
}

void CPoisonedPoolResource::CHeap::do_deallocate(void *block, std::size_t bytes, std::size_t alignment)
{
    unpoisonSlot(block, bytes);
    std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
}

bool CPoisonedPoolResource::CHeap::do_is_equal(const std::pmr::memory_resource &other) const noexcept
{
    return this == &other;
}

void *CPoisonedPoolResource::do_allocate(std::size_t bytes, std::size_t alignment)
{
    void *block = _Pool.allocate(bytes, alignment);
    unpoisonSlot(block, bytes);
    return block;
}

// The pool keeps its own records of free blocks apart from them, so a block may be poisoned whole.
void CPoisonedPoolResource::do_deallocate(void *block, std::size_t bytes, std::size_t alignment)
{
    poisonSlot(block, bytes);
    _Pool.deallocate(block, bytes, alignment);
}

bool CPoisonedPoolResource::do_is_equal(const std::pmr::memory_resource &other) const noexcept
{
    return this == &other;
}

} // namespace KVMISC
