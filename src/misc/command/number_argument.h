#pragma once

#include "wyx/misc/text/string_utils.h"

#include <string>
#include <vector>

namespace KVMISC
{

/// The argument at `index` as a decimal number: `absent` when there is none, 0 when it cannot be read.
template <class T>
T numberArgument(const std::vector<std::string> &args, size_t index, T absent = 0)
{
    T value = absent;
    if (index < args.size())
        fromString(args[index], value);
    return value;
}

} // namespace KVMISC
