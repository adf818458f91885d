#pragma once

#include "wyx/misc/text/string_utils.h"

#include <cstdarg>
#include <string>

namespace KVPLOR
{

/// printf, cut to the length of the module's error texts.
[[gnu::format(printf, 1, 0)]] inline std::string formatErrorText(const char *format, va_list arguments)
{
    constexpr size_t MaxLength = 1023;
    return KVMISC::toStringV(format, arguments).substr(0, MaxLength);
}

} // namespace KVPLOR
