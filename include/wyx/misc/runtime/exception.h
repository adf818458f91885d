#pragma once

#include <exception>
#include <string>
#include <type_traits>

namespace KVMISC
{

/// The base of the engine's exceptions. Building one with a message leaves a line on the information log.
class Exception : public std::exception
{
public:
    /// "Unknown Exception". Logs nothing, so a derived class may fill `_Reason` quietly.
    Exception();

    /// The reason as it stands: a text without arguments is never read as a format.
    explicit Exception(std::string reason);

    /// A printf-style reason, cut at 2047 characters.
    template <class First, class... Rest>
    Exception(const char *format, First first, Rest... rest) : Exception(formatReason(format, first, rest...))
    {
        static_assert(std::is_scalar_v<First> && (std::is_scalar_v<Rest> && ...), "Pass numbers and C strings");
    }

    const char *what() const noexcept override;

protected:
    std::string _Reason;

private:
    static std::string formatReason(const char *format, ...);
};

} // namespace KVMISC
