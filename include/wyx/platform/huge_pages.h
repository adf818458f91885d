#pragma once

#include <cstddef>

namespace KVPLATFORM
{

constexpr std::size_t HugePageSize = std::size_t(2) << 20;

/// Asks for untouched memory to come in huge pages, which are far quicker to fill. The system may decline.
/// Only the huge pages that lie wholly inside the range are concerned.
void preferHugePages(void *start, std::size_t size);
/// Has the system give memory now to the pages that lie wholly inside the range, as a first write would, so that
/// writing there later does not wait for it. The contents do not change. Threads may each do a part of one range at
/// once.
void populatePages(void *start, std::size_t size);

} // namespace KVPLATFORM
