#include "wyx/platform/huge_pages.h"

#include <sys/mman.h>

#include <memory>

namespace KVPLATFORM
{

void preferHugePages(void *start, std::size_t size)
{
    if (std::align(HugePageSize, HugePageSize, start, size))
        madvise(start, size / HugePageSize * HugePageSize, MADV_HUGEPAGE);
}

} // namespace KVPLATFORM
