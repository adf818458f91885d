#pragma once

#include <cstddef>
#include <memory_resource>

namespace KVMISC
{

/// A pool of blocks of a few sizes for the standard containers, as std::pmr::unsynchronized_pool_resource, whose
/// blocks given back are poisoned for AddressSanitizer until they are handed out again, so that a use of a freed
/// node is reported. The chunks go back to the heap with the pool. Takes no lock.
class CPoisonedPoolResource : public std::pmr::memory_resource
{
public:
    CPoisonedPoolResource() = default;
    CPoisonedPoolResource(const CPoisonedPoolResource &) = delete;
    CPoisonedPoolResource &operator=(const CPoisonedPoolResource &) = delete;
    ~CPoisonedPoolResource() override;

private:
    /// Between the pool and the heap: what goes back to the heap is unpoisoned first.
    class CHeap : public std::pmr::memory_resource
    {
        void *do_allocate(std::size_t bytes, std::size_t alignment) override;
        void do_deallocate(void *block, std::size_t bytes, std::size_t alignment) override;
        bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override;
    };

    void *do_allocate(std::size_t bytes, std::size_t alignment) override;
    void do_deallocate(void *block, std::size_t bytes, std::size_t alignment) override;
    bool do_is_equal(const std::pmr::memory_resource &other) const noexcept override;

    CHeap _Heap;
    std::pmr::unsynchronized_pool_resource _Pool{&_Heap};
};

} // namespace KVMISC
