/*
 * Implements searches, conversions and validity tests of a string class built on std::string.
 * Out-of-range counts and indexes are mostly clamped or answered with a harmless value instead of
 * an exception, and integer conversions give 0 for a text that is not wholly a number in range.
 * The integer conversions share one reader and differ in the limits they pass to it.
 */
#include "wyx/misc/text/sstring.h"

#include "text_blocks.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/classic_locale.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace KVMISC
{

namespace
{

/// The two's complement of a text that is wholly a number from the least `Lowest` to the greatest `Highest`; else 0.
template <class Lowest, class Highest>
uint64 readWholeInteger(std::string_view text)
{
    const bool negative = text.starts_with('-');
    // For an unsigned type the sign stays in the text, where from_chars refuses it, so "-5" and
    // "+5" both give 0.
    if (std::is_signed_v<Lowest> && (negative || text.starts_with('+')))
        text.remove_prefix(1);

    uint64 magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // Negating in uint64 avoids the overflow of negating the least signed value: for sint32 it
    // gives 2147483648.
    const uint64 limit = negative ? 0 - static_cast<uint64>(std::numeric_limits<Lowest>::min())
                                  : static_cast<uint64>(std::numeric_limits<Highest>::max());
    // The test of the end refuses trailing characters, as in "12a".
    if (error != std::errc() || end != text.data() + text.size() || magnitude > limit)
        return 0;
    return negative ? 0 - magnitude : magnitude;
}

bool fitsQuotedFileName(std::string_view text)
{
    return std::ranges::all_of(text,
                               [](char character) { return character == ' ' || CSString::isFileNameChar(character); });
}

} // namespace

bool CSString::isFileNameChar(char character)
{
    return isKeywordChar(character) || std::string_view("#-./:\\").find(character) != npos;
}

bool CSString::isMatchingPair(char opening, char closing)
{
    constexpr std::string_view openings = "([{<\"'";
    constexpr std::string_view closings = ")]}>\"'";
    // A bracket and its partner stand at the same index in both lists; a quote is its own partner.
    const size_t kind = openings.find(opening);
    return kind != npos && closings[kind] == closing;
}

char &CSString::operator[](size_t index)
{
    if (index < size())
        return data()[index];
    // An index from size() on gets a spare character of this thread. It is cleared at each such
    // access, so a write to it never reaches the string or a later read.
    thread_local char outside;
    outside = '\0';
    return outside;
}

CSString operator+(char first, const CSString &rest)
{
    return std::string(1, first).append(rest);
}

CSString CSString::left(size_t count) const
{
    return substr(0, count);
}

CSString CSString::right(size_t count) const
{
    return substr(size() - std::min(count, size()));
}

CSString CSString::dropLeft(size_t count) const
{
    return CSString(textFrom(*this, count));
}

CSString CSString::takeFront(size_t length, bool consume, size_t restStart)
{
    // The front is copied before the erase. A restStart beyond the end is allowed, as erase clamps
    // the count, and the split methods rely on that when no separator was found.
    CSString front = left(length);
    if (consume)
        erase(0, restStart);
    return front;
}

CSString CSString::strip() const
{
    return CSString(withoutLeadingSpace(withoutTrailingSpace(*this)));
}

CSString CSString::stripLeft() const
{
    return CSString(withoutLeadingSpace(*this));
}

CSString CSString::stripRight() const
{
    return CSString(withoutTrailingSpace(*this));
}

CSString CSString::toUpper() const
{
    return KVMISC::toUpper(*this);
}

CSString CSString::toLower() const
{
    return KVMISC::toLower(*this);
}

size_t CSString::find(const char *sought, size_t start) const
{
    // std::string would find an empty text at once; npos here also keeps replace from looping for
    // ever.
    return sought && *sought ? std::string::find(sought, start) : npos;
}

size_t CSString::findNoCase(const char *sought, size_t start) const
{
    if (!sought)
        return npos;
    const std::string_view rest = textFrom(*this, start);
    // An empty sought text matches as an empty range and so gives npos too. Only ASCII letters are
    // folded.
    const auto found = std::ranges::search(rest, std::string_view(sought), {}, toAsciiLower, toAsciiLower);
    return found.empty() ? npos : start + static_cast<size_t>(found.begin() - rest.begin());
}

CSString CSString::replace(const char *sought, const char *replacement) const
{
    CSString result;
    size_t copied = 0;
    // The search goes on in the source behind each match, so replacements are not searched:
    // replacing "aa" by "a" in "aaa" gives "aa". A null replacement removes the matches.
    for (size_t found = find(sought); found != npos; found = find(sought, copied))
    {
        result.append(*this, copied, found - copied).append(replacement ? replacement : "");
        copied = found + traits_type::length(sought);
    }
    result.append(*this, copied);
    return result;
}

sint32 CSString::asInt() const
{
    // Accepts -2147483648 to 4294967295, and values above 2147483647 wrap: "4294967295" gives -1,
    // where asSignedInt gives 0.
    return static_cast<sint32>(readWholeInteger<sint32, uint32>(*this));
}

sint32 CSString::asSignedInt() const
{
    return static_cast<sint32>(readWholeInteger<sint32, sint32>(*this));
}

uint32 CSString::asUnsignedInt() const
{
    return static_cast<uint32>(readWholeInteger<uint32, uint32>(*this));
}

sint64 CSString::asInt64() const
{
    return static_cast<sint64>(readWholeInteger<sint64, uint64>(*this));
}

sint64 CSString::asSignedInt64() const
{
    return static_cast<sint64>(readWholeInteger<sint64, sint64>(*this));
}

uint64 CSString::asUnsignedInt64() const
{
    return readWholeInteger<uint64, uint64>(*this);
}

double CSString::asDouble() const
{
    // strtod takes its decimal point from the locale. Unlike the integer readers it skips leading
    // space and ignores what follows the number, so "1.5x" gives 1.5.
    const KVPLATFORM::CClassicLocaleScope classicLocale;
    return std::strtod(c_str(), nullptr);
}

bool CSString::isValidText() const
{
    // The scan runs backwards, so the last offending character is the one logged. Bytes from 0x80
    // on pass, thanks to the unsigned comparison.
    for (size_t index = size(); index-- > 0;)
    {
        const auto byte = static_cast<uint8>(data()[index]);
        if (byte < ' ' && !isWhiteSpace(data()[index]))
        {
            kvdebug("string is not valid text due to character: %u at index: %u", uint32{byte},
                    static_cast<uint32>(index));
            return false;
        }
    }
    return true;
}

bool CSString::isValidFileName() const
{
    // Spaces are allowed only between enclosing quotes, which are not tested themselves.
    if (size() >= 2 && front() == '"' && back() == '"')
        return fitsQuotedFileName(std::string_view(*this).substr(1, size() - 2));
    return !empty() && std::ranges::all_of(*this, isFileNameChar);
}

bool CSString::isValidFileNameWhenQuoted() const
{
    return fitsQuotedFileName(*this);
}

bool CSString::isValidKeyword() const
{
    return !empty() && isKeywordFirstChar(front()) && std::ranges::all_of(*this, isKeywordChar);
}

} // namespace KVMISC
