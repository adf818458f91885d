#pragma once

#include <cstddef>

namespace KVPLATFORM
{

constexpr std::size_t HugePageSize = std::size_t(2) << 20;

/// Asks for untouched memory to come in huge pages, which are far quicker to fill. The system may decline.
/// Both arguments are multiples of HugePageSize.
void preferHugePages(void *start, std::size_t size);

} // namespace KVPLATFORM
