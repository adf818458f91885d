#include "wyx/misc/runtime/exception.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <cstdarg>
#include <utility>

namespace KVMISC
{

Exception::Exception() : _Reason("Unknown Exception") {}

Exception::Exception(std::string reason) : _Reason(std::move(reason))
{
    kvinfo("Exception will be launched: %s", _Reason.c_str());
}

const char *Exception::what() const noexcept
{
    return _Reason.c_str();
}

std::string Exception::formatReason(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string reason = toStringV(format, arguments);
    va_end(arguments);
    return reason;
}

} // namespace KVMISC
