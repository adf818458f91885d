#include "wyx/platform/huge_pages.h"

#include <sys/mman.h>

namespace KVPLATFORM
{

void preferHugePages(void *start, std::size_t size)
{
    madvise(start, size, MADV_HUGEPAGE);
}

} // namespace KVPLATFORM
