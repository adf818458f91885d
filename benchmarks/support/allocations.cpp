#include "goal.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<std::size_t> Allocations{0};
}

void *operator new(std::size_t size)
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

// The standard library asks for its temporary buffers without exceptions and gives them back to the plain delete,
// so this form must come from the same heap.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    Allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void operator delete(void *block, const std::nothrow_t &) noexcept
{
    std::free(block);
}

void operator delete(void *block) noexcept
{
    std::free(block);
}

void operator delete(void *block, std::size_t) noexcept
{
    std::free(block);
}

std::size_t KVTEST::allocationsOf(const std::function<void()> &work)
{
    const std::size_t before = Allocations;
    work();
    return Allocations - before;
}
