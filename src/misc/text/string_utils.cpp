/*
 * Formats and parses numbers and offers helpers for case, trimming, line ends and wildcards.
 * Formatting ends in printInto; number parsing goes through startOfNumber to std::from_chars. The
 * number parsers read a prefix, so "12abc" gives 12, and they leave 0 behind on failure.
 */
#include "wyx/misc/text/string_utils.h"

#include "wyx/misc/text/ascii.h"
#include "wyx/platform/classic_locale.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace KVMISC
{

namespace
{

[[gnu::format(printf, 3, 0)]] int printInto(char *buffer, size_t size, const char *format, va_list arguments)
{
    // Has to stay alive during the call below, since the decimal mark that %f prints depends on
    // the locale.
    const KVPLATFORM::CClassicLocaleScope classicLocale;
    const int length = std::vsnprintf(buffer, size, format, arguments);
    if (length < 0 && size > 0)
        buffer[0] = '\0';
    // As with vsnprintf, this is the length the whole text needs, which may exceed the buffer. A
    // failed call counts as empty text.
    return std::max(length, 0);
}

/// The text from its minus sign or first digit on, as std::from_chars wants it; empty when no number starts there.
std::string_view startOfNumber(std::string_view text)
{
    while (!text.empty() && isAsciiSpace(text.front()))
        text.remove_prefix(1);
    const size_t signLength = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
    // A digit or a point must follow the sign, which refuses "-", "+-5" and words such as "inf"
    // that std::from_chars would accept for a double.
    if (text.size() == signLength || !(isAsciiDigit(text[signLength]) || text[signLength] == '.'))
        return {};
    return text.starts_with('+') ? text.substr(1) : text;
}

template <class T>
bool readInteger(std::string_view text, T &value)
{
    const std::string_view number = startOfNumber(text);
    // std::from_chars leaves the value alone when it fails, so this is what the caller sees for
    // overflowing or missing numbers.
    value = 0;
    return std::from_chars(number.data(), number.data() + number.size(), value).ec == std::errc();
}

std::string convertBytes(std::string_view text, char (*convert)(char))
{
    std::string result(text);
    for (char &character : result)
        character = convert(character);
    return result;
}

} // namespace

std::string toStringV(const char *format, va_list arguments)
{
    char buffer[MaxFormattedLength + 1];
    // Longer text is cut off at MaxFormattedLength; formatTextV is the one that grows.
    printInto(buffer, sizeof(buffer), format, arguments);
    return buffer;
}

std::string toString(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = toStringV(format, arguments);
    va_end(arguments);
    return text;
}

std::string formatTextV(const char *format, va_list arguments)
{
    char buffer[256];
    // Printing uses up a va_list, so the first try gets a copy and the original is kept for the
    // second.
    va_list firstTry;
    va_copy(firstTry, arguments);
    const auto length = static_cast<size_t>(printInto(buffer, sizeof(buffer), format, firstTry));
    va_end(firstTry);
    // The length leaves out the terminator: 255 characters still fit, 256 need the second pass.
    if (length < sizeof(buffer))
        return {buffer, length};

    std::string text(length, '\0');
    // The extra 1 lets the terminator fall on the one the string already has at its end.
    printInto(text.data(), length + 1, format, arguments);
    return text;
}

std::string formatText(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = formatTextV(format, arguments);
    va_end(arguments);
    return text;
}

std::string toString(double value)
{
    return toString("%f", value);
}

bool fromString(std::string_view text, sint64 &value)
{
    return readInteger(text, value);
}

bool fromString(std::string_view text, uint64 &value)
{
    return readInteger(text.find('-') == std::string_view::npos ? text : std::string_view(), value);
}

bool fromString(std::string_view text, double &value)
{
    const std::string_view number = startOfNumber(text);
    value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (error != std::errc::result_out_of_range)
        return error == std::errc();

    // Only the C library tells too large from too small.
    const KVPLATFORM::CClassicLocaleScope classicLocale;
    // Here std::from_chars has matched a number but stored nothing. strtod gives infinity for
    // "1e999" and 0 for "1e-999", and both count as found. The string stops at the end of the
    // match and supplies the terminator that strtod needs.
    value = std::strtod(std::string(number.data(), end).c_str(), nullptr);
    return true;
}

bool fromString(std::string_view text, float &value)
{
    double wide = 0;
    const bool found = fromString(text, wide);
    value = static_cast<float>(wide);
    return found;
}

bool fromString(std::string_view text, bool &value)
{
    // The whole text must match, in lower case. On failure the value stays untouched, unlike with
    // the numbers.
    const bool isTrue = text == "1" || text == "true";
    if (!isTrue && text != "0" && text != "false")
        return false;
    value = isTrue;
    return true;
}

std::string toLower(std::string_view text)
{
    return convertBytes(text, toAsciiLower);
}

std::string toUpper(std::string_view text)
{
    return convertBytes(text, toAsciiUpper);
}

void strlwr(char *text)
{
    // A null pointer is accepted and does nothing.
    for (; text && *text; ++text)
        *text = toAsciiLower(*text);
}

bool equalsNoCase(std::string_view left, std::string_view right)
{
    return std::ranges::equal(left, right, {}, toAsciiLower, toAsciiLower);
}

std::string trim(std::string_view text)
{
    // Control characters go along with spaces. The cast keeps bytes from 0x80 up from looking
    // negative and being trimmed too.
    while (!text.empty() && static_cast<uint8>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<uint8>(text.back()) <= ' ')
        text.remove_suffix(1);
    return std::string(text);
}

std::string addCarriageReturns(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (const char character : text)
    {
        if (character == '\n' && !result.empty() && result.back() != '\r')
            result += '\r';
        result += character;
    }
    return result;
}

std::string removeCarriageReturns(std::string_view text)
{
    std::string result(text);
    std::erase(result, '\r');
    return result;
}

bool matchWildcard(std::string_view text, std::string_view pattern)
{
    // Only the latest star ever has to give way, so one place to resume from is enough.
    size_t afterStar = std::string_view::npos;
    size_t starRunEnd = 0;
    size_t inPattern = 0;
    for (size_t inText = 0; inText < text.size();)
    {
        const bool patternLeft = inPattern < pattern.size();
        if (patternLeft && pattern[inPattern] == '*')
        {
            // The star first stands for nothing; starRunEnd marks where the text it has swallowed
            // ends.
            afterStar = ++inPattern;
            starRunEnd = inText;
        }
        else if (patternLeft && (pattern[inPattern] == '?' || pattern[inPattern] == text[inText]))
        {
            ++inPattern;
            ++inText;
        }
        else if (afterStar != std::string_view::npos)
        {
            // Lets the star swallow one more character and retries the pattern after it. With
            // "abbd" and "a*bd", the d meets the second b, so the star takes the first b and "bd"
            // then fits.
            inPattern = afterStar;
            inText = ++starRunEnd;
        }
        else
            return false;
    }
    // The text is used up, so whatever is left of the pattern must be stars, which can stand for
    // nothing.
    return pattern.find_first_not_of('*', inPattern) == std::string_view::npos;
}

} // namespace KVMISC
