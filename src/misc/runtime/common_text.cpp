#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/misc/translation/i18n.h"

#include <algorithm>
#include <cstdarg>

namespace KVMISC
{

std::string formatThousands(const std::string &digits)
{
    static const std::string separator = CI18N::get("uiThousandsSeparator").toUtf8();

    std::string grouped = digits;
    if (digits.size() > 4)
        for (size_t end = digits.size(); end > 3; end -= 3)
            grouped.insert(end - 3, separator);
    return grouped;
}

std::string bytesToPrintableText(std::span<const uint8> bytes, bool limited)
{
    constexpr size_t KeptAtEachEnd = 500;

    std::string text(bytes.begin(), bytes.end());
    if (limited && text.size() > 2 * KeptAtEachEnd)
        text.replace(KeptAtEachEnd, text.size() - 2 * KeptAtEachEnd, "...<buf too big,skip middle part>...");
    std::ranges::replace_if(
        text, [](char character) { return character < ' ' || character > '~' || character == '%'; }, '?');
    return text;
}

int formatIntoBuffer(char *buffer, int size, const char *format, ...)
{
    if (size <= 0)
        return -1;

    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatTextV(format, arguments);
    va_end(arguments);

    const size_t length = text.copy(buffer, static_cast<size_t>(size) - 1);
    buffer[length] = '\0';
    return length == text.size() ? static_cast<int>(length) : -1;
}

void toUpperInPlace(char *text)
{
    for (; text && *text; ++text)
        *text = toAsciiUpper(*text);
}

void splitByString(std::string_view text, std::string_view separator, std::vector<std::string> &pieces, bool skipEmpty)
{
    // Built apart, since the text may be one of the old pieces.
    std::vector<std::string> found;
    for (size_t start = 0, end = 0; end != std::string_view::npos; start = end + separator.size())
    {
        end = separator.empty() ? std::string_view::npos : text.find(separator, start);
        const std::string_view piece = text.substr(start, end - start);
        if (!skipEmpty || !piece.empty())
            found.emplace_back(piece);
    }
    pieces.swap(found);
}

void displayByteBits(uint8 value, uint32 bitCount, uint32 beginPos, bool showBeginPos, CLog &log)
{
    displayDwordBits(value, bitCount, beginPos, showBeginPos, log);
}

void displayDwordBits(uint32 value, uint32 bitCount, uint32 beginPos, bool showBeginPos, CLog &log)
{
    bitCount = std::min(bitCount, 32u);

    std::string bits;
    for (uint32 bit = bitCount; bit-- > 0;)
        bits += (value >> bit & 1) ? '1' : '0';
    log.displayRawLine("%s", bits.c_str());

    if (showBeginPos)
    {
        const std::string caret = std::string(beginPos < bitCount ? bitCount - beginPos - 1 : 0, ' ') + '^';
        log.displayRawLine("%s beginpos=%u", caret.c_str(), beginPos);
    }
}

} // namespace KVMISC
