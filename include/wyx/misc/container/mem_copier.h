#pragma once

#include <cstddef>
#include <cstring>

namespace KVMISC
{

/// Bulk copies of vertex and texture data.
class CMemCopier
{
public:
    /// The ranges must not overlap. Null pointers are allowed when `count` is 0.
    static void *copy(void *dest, const void *source, std::size_t count)
    {
        return count != 0 ? std::memcpy(dest, source, count) : dest;
    }

    /// Announces a sequential read. The processor's own prefetcher serves those, so there is nothing to do.
    static void precache(const void *, std::size_t) {}
};

} // namespace KVMISC
