#pragma once

#include <cstddef>

namespace KVPLATFORM
{

constexpr std::size_t HugePageSize = std::size_t(2) << 20;

/// Asks for untouched memory to come in huge pages, which are far quicker to fill. The system may decline.
/// Only the huge pages that lie wholly inside the range are concerned.
void preferHugePages(void *start, std::size_t size);

} // namespace KVPLATFORM
