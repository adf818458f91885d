#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define WYX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WYX_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef WYX_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace KVMISC
{

// An allocator that keeps freed memory for reuse marks it as nobody's, so that under AddressSanitizer a read or a
// write through a pointer to a freed slot is reported as it would be for memory given back to the heap. Without
// AddressSanitizer these do nothing.

/// From now on any access to the bytes is a report, until they are unpoisoned.
inline void poisonSlot([[maybe_unused]] const void *start, [[maybe_unused]] std::size_t size)
{
#ifdef WYX_ADDRESS_SANITIZER
    __asan_poison_memory_region(start, size);
#endif
}

/// Makes the bytes usable again: a slot handed out, or a whole block before it goes back to the system.
inline void unpoisonSlot([[maybe_unused]] const void *start, [[maybe_unused]] std::size_t size)
{
#ifdef WYX_ADDRESS_SANITIZER
    __asan_unpoison_memory_region(start, size);
#endif
}

/// Lets the allocator itself use a few bytes of a freed slot, such as the free list's link kept inside it, and
/// poisons them again at the end of the scope if they were poisoned at its start.
class CUnpoisonedScope
{
public:
    CUnpoisonedScope([[maybe_unused]] const void *start, [[maybe_unused]] std::size_t size)
#ifdef WYX_ADDRESS_SANITIZER
        : _Start(start), _Size(size),
          _WasPoisoned(__asan_region_is_poisoned(const_cast<void *>(start), size) != nullptr)
    {
        if (_WasPoisoned)
            __asan_unpoison_memory_region(start, size);
    }
#else
    {
    }
#endif
    CUnpoisonedScope(const CUnpoisonedScope &) = delete;
    CUnpoisonedScope &operator=(const CUnpoisonedScope &) = delete;
    ~CUnpoisonedScope()
    {
#ifdef WYX_ADDRESS_SANITIZER
        if (_WasPoisoned)
            __asan_poison_memory_region(_Start, _Size);
#endif
    }

private:
#ifdef WYX_ADDRESS_SANITIZER
    const void *_Start;
    std::size_t _Size;
    bool _WasPoisoned;
#endif
};

} // namespace KVMISC
