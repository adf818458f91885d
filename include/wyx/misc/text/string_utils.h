#pragma once

#include "wyx/misc/types.h"

#include <concepts>
#include <cstdarg>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Conversions of byte strings. None depends on the locale, and only ASCII letters have a case.
namespace KVMISC
{

inline constexpr size_t MaxFormattedLength = 2047;

/// printf into a string, for messages: the result is cut at MaxFormattedLength characters and at the first NUL.
/// Paths and file contents are built with formatText.
[[gnu::format(printf, 1, 2)]] std::string toString(const char *format, ...);
[[gnu::format(printf, 1, 0)]] std::string toStringV(const char *format, va_list arguments);

/// printf into a string of any length.
[[gnu::format(printf, 1, 2)]] std::string formatText(const char *format, ...);
[[gnu::format(printf, 1, 0)]] std::string formatTextV(const char *format, va_list arguments);

/// Decimal digits; the 8-bit types count as numbers and a bool gives "1" or "0".
template <std::integral T>
std::string toString(T value)
{
    return std::to_string(+value);
}

/// Six decimals.
std::string toString(double value);

inline std::string toString(const std::string &text)
{
    return text;
}

/// Reads the decimal number at the start of `text`, after white space and a sign; what follows it is ignored.
/// Without a number, or with one outside the type's range, the result is false and `value` is 0;
/// only a real that is too large succeeds, as an infinity.
/// The unsigned types of 32 and 64 bits refuse a text that holds a '-' anywhere.
bool fromString(std::string_view text, sint64 &value);
bool fromString(std::string_view text, uint64 &value);
bool fromString(std::string_view text, double &value);
bool fromString(std::string_view text, float &value);

template <std::integral T>
    requires(sizeof(T) < sizeof(sint64))
bool fromString(std::string_view text, T &value)
{
    std::conditional_t<std::is_same_v<T, uint32>, uint64, sint64> wide = 0;
    const bool fits = fromString(text, wide) && wide == static_cast<T>(wide);
    value = fits ? static_cast<T>(wide) : T{};
    return fits;
}

/// Accepts exactly "1", "0", "true" and "false"; any other text leaves `value` as it was.
bool fromString(std::string_view text, bool &value);

inline bool fromString(std::string_view text, std::string &value)
{
    value = text;
    return true;
}

std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);

/// Lower-cases in place; `text` may be null.
void strlwr(char *text);

bool equalsNoCase(std::string_view left, std::string_view right);

/// The text without spaces and control characters at either end.
std::string trim(std::string_view text);

/// Puts a carriage return before every line feed that lacks one, except at the very start of the text.
std::string addCarriageReturns(std::string_view text);
std::string removeCarriageReturns(std::string_view text);

/// Whether `text` holds a line feed or a carriage return, so that a list of one name a line would read it back as
/// other names.
constexpr bool holdsLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

/// Whether the whole text matches, '*' standing for any run of bytes and '?' for any one. Case counts.
bool matchWildcard(std::string_view text, std::string_view pattern);

/// Replaces `parts` by the pieces between the separators that are not empty. An empty separator splits nothing.
/// Takes byte strings or 16-bit strings.
template <class Text, class View = std::basic_string_view<typename Text::value_type>>
void splitString(std::type_identity_t<View> text, std::type_identity_t<View> separator, std::vector<Text> &parts)
{
    std::vector<Text> found;
    while (!text.empty())
    {
        const View part = text.substr(0, separator.empty() ? View::npos : text.find(separator));
        if (!part.empty())
            found.emplace_back(part);
        text.remove_prefix(part.size() == text.size() ? text.size() : part.size() + separator.size());
    }
    parts.swap(found);
}

} // namespace KVMISC
