/*
 * Finds, wraps and unwraps quoted or bracketed blocks in a CSString, and turns special bytes into
 * backslash escapes and back. CBlockRules does the scanning; the methods here compare the index it
 * returns with the size of the text to tell whether a block is closed and whether it spans the
 * whole text. With backslash escapes on, unquote reverses quote, as both work from the same pair
 * of escape tables.
 */
#include "wyx/misc/text/sstring.h"

#include "text_blocks.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

namespace KVMISC
{

namespace
{

// A backslash and the letter stand for the byte at the same place.
constexpr std::string_view EscapeLetters = "abtnvfr\"\\";
constexpr std::string_view EscapedBytes = "\a\b\t\n\v\f\r\"\\";

void appendEscaped(std::string &text, char character)
{
    // Where char is signed, a byte such as 0xE9 would compare as negative and print as more than
    // two hex digits.
    const auto byte = static_cast<uint8>(character);
    if (const size_t escape = EscapedBytes.find(character); escape != std::string_view::npos)
        text.append({'\\', EscapeLetters[escape]});
    else if (byte < ' ' || byte >= 0x80)
        text += toString("\\x%02x", byte);
    else
        text += character;
}

// Stops early at the first character that is no digit of the base: with base 8, "18" yields 1 and
// leaves the 8.
char takeByteValue(std::string_view &text, uint32 base, int maxDigits)
{
    uint32 value = 0;
    for (; maxDigits > 0 && !text.empty() && isHexDigit(text[0]) && hexDigitValue(text[0]) < base; --maxDigits)
    {
        value = value * base + hexDigitValue(text[0]);
        text.remove_prefix(1);
    }
    return static_cast<char>(value);
}

/// Decodes and consumes what follows a backslash.
char takeEscape(std::string_view &text)
{
    const char first = text[0];
    // The digit stays in the text because it is part of the number. Three digits that start with 0
    // to 3 reach at most octal 377, which is 255; a start of 4 to 7 gets two digits, so the value
    // still fits a byte.
    if (first >= '0' && first <= '7')
        return takeByteValue(text, 8, first <= '3' ? 3 : 2);

    text.remove_prefix(1);
    if (first == 'x' && !text.empty() && isHexDigit(text[0]))
        return takeByteValue(text, 16, 2);
    // A letter without a meaning stands for itself, so \q gives q.
    const size_t escape = EscapeLetters.find(first);
    return escape == std::string_view::npos ? first : EscapedBytes[escape];
}

bool isPlain(std::string_view text)
{
    // Empty text is not plain, so quoteUnlessPlain writes it as a pair of quotes.
    if (text.empty())
        return false;
    if (isAsciiDigit(text[0]) || text[0] == '-')
        return std::ranges::all_of(text.substr(1), isAsciiDigit);
    return isKeywordFirstChar(text[0]) && std::ranges::all_of(text, CSString::isFileNameChar);
}

} // namespace

size_t CSString::findBlockEnd(bool angleBrackets, bool backslashEscapes, bool doubledQuotes, size_t start) const
{
    return CBlockRules{angleBrackets, backslashEscapes, doubledQuotes}.findEnd(*this, start);
}

bool CSString::isOneBlock(bool angleBrackets, bool backslashEscapes, bool doubledQuotes) const
{
    // findEnd returns the start for a character that opens nothing, so without the size test "a"
    // would pass as a block. (a)(b) fails because its first block ends at 2, not at 5.
    return size() >= 2 && findBlockEnd(angleBrackets, backslashEscapes, doubledQuotes) == size() - 1;
}

CSString CSString::unwrapBlock(bool angleBrackets, bool backslashEscapes, bool doubledQuotes) const
{
    if (!isOneBlock(angleBrackets, backslashEscapes, doubledQuotes))
        return *this;
    return substr(1, size() - 2);
}

bool CSString::isDoubleQuoted(bool angleBrackets, bool backslashEscapes, bool doubledQuotes) const
{
    return starts_with('"') && isOneBlock(angleBrackets, backslashEscapes, doubledQuotes);
}

CSString CSString::takeBlock(bool consume, bool angleBrackets, bool backslashEscapes, bool doubledQuotes)
{
    const size_t start = size() - withoutLeadingSpace(*this).size();
    const size_t last = findBlockEnd(angleBrackets, backslashEscapes, doubledQuotes, start);
    // An unclosed block gives an index at or past the size, and then nothing is taken.
    return last < size() ? takeFront(last + 1, consume, last + 1) : CSString();
}

CSString CSString::quote(bool backslashEscapes, bool doubledQuotes) const
{
    CSString quoted = "\"";
    for (const char character : *this)
    {
        // Escapes win over doubling: with both flags set, a"b becomes "a\"b" and not "a""b".
        if (backslashEscapes)
            appendEscaped(quoted, character);
        else
            quoted.append(doubledQuotes && character == '"' ? 2 : 1, character);
    }
    quoted += '"';
    return quoted;
}

CSString CSString::quoteUnlessQuoted(bool backslashEscapes, bool doubledQuotes) const
{
    return isDoubleQuoted(false, backslashEscapes, doubledQuotes) ? *this : quote(backslashEscapes, doubledQuotes);
}

CSString CSString::quoteUnlessPlain(bool backslashEscapes, bool doubledQuotes) const
{
    return isPlain(*this) ? *this : quoteUnlessQuoted(backslashEscapes, doubledQuotes);
}

CSString CSString::unquote(bool backslashEscapes, bool doubledQuotes) const
{
    const CSString inside = unwrapBlock(false, backslashEscapes, doubledQuotes);
    CSString decoded;
    for (std::string_view rest = inside; !rest.empty();)
    {
        const char character = rest[0];
        rest.remove_prefix(doubledQuotes && rest.starts_with("\"\"") ? 2 : 1);
        // A backslash with nothing after it is dropped, since takeEscape needs at least one
        // character to look at.
        if (!backslashEscapes || character != '\\')
            decoded += character;
        else if (!rest.empty())
            decoded += takeEscape(rest);
    }
    return decoded;
}

CSString CSString::unquoteIfDoubleQuoted(bool backslashEscapes, bool doubledQuotes) const
{
    return isDoubleQuoted(false, true, true) ? unquote(backslashEscapes, doubledQuotes) : *this;
}

} // namespace KVMISC
