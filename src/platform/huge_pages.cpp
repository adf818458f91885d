#include "wyx/platform/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <memory>

namespace KVPLATFORM
{

void preferHugePages(void *start, std::size_t size)
{
    if (std::align(HugePageSize, HugePageSize, start, size))
        madvise(start, size / HugePageSize * HugePageSize, MADV_HUGEPAGE);
}

void populatePages(void *start, std::size_t size)
{
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // A system that cannot leaves the pages to the first write.
    if (std::align(pageSize, pageSize, start, size))
        madvise(start, size / pageSize * pageSize, MADV_POPULATE_WRITE);
}

} // namespace KVPLATFORM
