/*
 * Converts between 16-bit text and bytes, which are read either as UTF-8 or as one character per
 * byte. fromUtf8 tries the first reading and falls back to the second when the bytes are not well
 * formed. Characters beyond 16 bits are held as surrogate pairs, which toUtf8 joins again into
 * four bytes.
 */
#include "wyx/misc/text/ucstring.h"

#include <bit>

namespace KVMISC
{

namespace
{

constexpr int LongestUtf8Sequence = 6;
constexpr uint32 FirstBeyond16Bits = 0x10000;
constexpr uint32 LastCharacter = 0x10FFFF;
constexpr char16_t FirstHighSurrogate = 0xD800;
constexpr char16_t FirstLowSurrogate = 0xDC00;
constexpr char16_t LastLowSurrogate = 0xDFFF;

bool isHighSurrogate(char16_t unit)
{
    return unit >= FirstHighSurrogate && unit < FirstLowSurrogate;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= FirstLowSurrogate && unit <= LastLowSurrogate;
}

/// A character beyond 16 bits takes a surrogate pair, so that the text goes back to UTF-8 as it came. Values beyond
/// the last character keep their low 16 bits.
void appendCharacter(uint32 character, std::u16string &units)
{
    if (character < FirstBeyond16Bits || character > LastCharacter)
    {
        units += static_cast<char16_t>(character);
        return;
    }
    // For 0x1F600 the offset is 0xF600; its upper ten bits give 0xD83D and its lower ten 0xDE00.
    const uint32 offset = character - FirstBeyond16Bits;
    units += static_cast<char16_t>(FirstHighSurrogate + (offset >> 10));
    units += static_cast<char16_t>(FirstLowSurrogate + (offset & 0x3FF));
}

bool decodeUtf8(std::string_view bytes, std::u16string &units)
{
    for (size_t next = 0; next < bytes.size();)
    {
        const auto lead = static_cast<uint8>(bytes[next++]);
        // The leading one bits tell the length: none for ASCII, two or more for a sequence.
        // Exactly one marks a continuation byte, which cannot come first.
        const int length = std::countl_one(lead);
        if (length == 1 || length > LongestUtf8Sequence)
            return false;

        // Keeps the payload bits of the lead. For the bytes C3 A9 that is 3, and the loop makes it
        // 3 << 6 | 0x29 = 0xE9. With length 0 all seven bits stay and the loop does not run.
        uint32 character = lead & (0x7Fu >> length);
        for (int read = 1; read < length; ++read)
        {
            if (next == bytes.size() || (bytes[next] & 0xC0) != 0x80)
                return false;
            character = character << 6 | (bytes[next++] & 0x3F);
        }
        appendCharacter(character, units);
    }
    return true;
}

} // namespace

// Needs a zero-terminated string; the pointer is not tested for null.
ucstring::ucstring(const wchar_t *characters)
{
    for (; *characters; ++characters)
        push_back(static_cast<char16_t>(*characters));
}

ucstring &ucstring::operator+=(std::string_view bytes)
{
    for (const char byte : bytes)
        push_back(static_cast<uint8>(byte));
    return *this;
}

void ucstring::fromString(std::string_view bytes)
{
    clear();
    reserve(bytes.size());
    *this += bytes;
}

std::string ucstring::toString() const
{
    std::string bytes;
    bytes.reserve(size());
    for (const char16_t unit : *this)
        bytes += unit <= 0xFF ? static_cast<char>(unit) : '?';
    return bytes;
}

void ucstring::fromUtf8(std::string_view bytes)
{
    clear();
    // Enough for either reading, as a sequence never yields more units than it has bytes.
    reserve(bytes.size());
    // A failed decoding may leave some units behind; fromString clears them before it starts over.
    if (!decodeUtf8(bytes, *this))
        fromString(bytes);
}

ucstring ucstring::makeFromUtf8(std::string_view bytes)
{
    ucstring text;
    text.fromUtf8(bytes);
    return text;
}

std::string ucstring::toUtf8() const
{
    std::string bytes;
    bytes.reserve(size());
    for (auto next = begin(); next != end(); ++next)
    {
        const char16_t unit = *next;
        // The test for the end has to come before next[1] is read. A surrogate without its partner
        // falls through and is written as three bytes, which fromUtf8 turns back into the same
        // unit.
        if (isHighSurrogate(unit) && next + 1 != end() && isLowSurrogate(next[1]))
        {
            // The increment also consumes the low surrogate. 0xD83D and 0xDE00 give 0x1F600,
            // written as F0 9F 98 80.
            const uint32 character =
                FirstBeyond16Bits + ((unit - FirstHighSurrogate) << 10 | (*++next - FirstLowSurrogate));
            bytes += static_cast<char>(0xF0 | character >> 18);
            bytes += static_cast<char>(0x80 | (character >> 12 & 0x3F));
            bytes += static_cast<char>(0x80 | (character >> 6 & 0x3F));
            bytes += static_cast<char>(0x80 | (character & 0x3F));
            continue;
        }
        if (unit < 0x80)
        {
            bytes += static_cast<char>(unit);
            continue;
        }
        // Two bytes hold 11 bits, three hold 16: 0xE9 becomes C3 A9 and 0x20AC becomes E2 82 AC.
        // The last six bits are added below for both.
        if (unit < 0x800)
            bytes += static_cast<char>(0xC0 | unit >> 6);
        else
        {
            bytes += static_cast<char>(0xE0 | unit >> 12);
            bytes += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
        }
        bytes += static_cast<char>(0x80 | (unit & 0x3F));
    }
    return bytes;
}

} // namespace KVMISC
