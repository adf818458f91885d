#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/ascii.h"
#include "wyx/misc/translation/i18n.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace KVMISC
{

namespace
{

using TPosition = CI18N::TPosition;

bool startsWith(TPosition position, TPosition end, std::u16string_view start)
{
    return std::u16string_view(position, end).starts_with(start);
}

/// Just after the next `closing`, or `end`.
TPosition after(TPosition position, TPosition end, std::u16string_view closing)
{
    const TPosition found = std::search(position, end, closing.begin(), closing.end());
    return found == end ? end : found + std::ssize(closing);
}

/// Just after the ']' that is not escaped, or `end`.
TPosition afterBracketedText(TPosition position, TPosition end)
{
    while (position != end)
    {
        const char16_t unit = *position++;
        if (unit == ']')
            break;
        if (unit == '\\' && position != end)
            ++position;
    }
    return position;
}

std::optional<char16_t> unescape(char16_t code, char16_t openMark, char16_t closeMark)
{
    if (code == 'd')
        return u'\b';
    if (code == 'n')
        return u'\n';
    if (code == 't')
        return u'\t';
    if (code == '\\' || code == closeMark || code == openMark)
        return code;
    kvwarning("I18N: Ignoring unknown escape code \\%c (char value : %u)", code & 0xFF, static_cast<uint32>(code));
    return std::nullopt;
}

} // namespace

void CI18N::skipBlanks(TPosition &position, TPosition end, ucstring *comments, bool skipLineEnds)
{
    while (position != end)
    {
        const TPosition start = position;
        const char16_t unit = *position;
        if (comments && startsWith(position, end, u"//"))
        {
            position = after(position, end, u"\n");
            comments->append(start, position);
        }
        else if (comments && startsWith(position, end, u"/*"))
        {
            position = after(position + 2, end, u"*/");
            comments->append(start, position).append(u"\r\n");
        }
        else if (unit == ' ' || unit == '\t' || (skipLineEnds && (unit == '\n' || unit == '\r')))
            ++position;
        else
            return;
    }
}

bool CI18N::parseLabel(TPosition &position, TPosition end, std::string &label)
{
    label.clear();
    for (; position != end && (isKeywordChar(*position) || *position == '@'); ++position)
        label += static_cast<char>(*position);
    return !label.empty();
}

bool CI18N::parseMarkedString(char16_t openMark, char16_t closeMark, TPosition &position, TPosition end,
                              ucstring &result, uint32 *lineCounter, bool allowLineEnds)
{
    result.clear();
    if (position == end || *position != openMark)
    {
        kvwarning("I18N: Malformed or non existent delimited string (Delimiters : '%c' - '%c')", openMark, closeMark);
        return false;
    }

    for (++position; position != end && *position != closeMark && (allowLineEnds || *position != '\n'); ++position)
    {
        const char16_t unit = *position;
        if (unit == openMark)
        {
            kvwarning("I18N: Found a non escaped openmark %c in a delimited string (Delimiters : '%c' - '%c')",
                      openMark, openMark, closeMark);
            return false;
        }
        if (unit == '\\' && position + 1 != end)
        {
            const std::optional<char16_t> escaped = unescape(*++position, openMark, closeMark);
            if (!escaped)
                return false;
            result.push_back(*escaped);
        }
        else if (unit != '\t' && unit != '\r' && unit != '\n')
            result.push_back(unit);
        else if (unit == '\n' && lineCounter)
            ++*lineCounter;
    }

    if (position == end || *position != closeMark)
    {
        kvwarning("I18N: Missing end of delimited string (Delimiters : '%c' - '%c')", openMark, closeMark);
        return false;
    }
    ++position;
    return true;
}

ucstring CI18N::buildMarkedString(char16_t openMark, char16_t closeMark, const ucstring &text)
{
    ucstring marked;
    marked.push_back(openMark);
    for (const char16_t unit : text)
    {
        if (unit == '\n' || unit == '\t' || unit == '\\' || unit == openMark || unit == closeMark)
            marked.push_back('\\');
        marked.push_back(unit == '\n' ? u'n' : unit == '\t' ? u't' : unit);
    }
    marked.push_back(closeMark);
    return marked;
}

bool CI18N::matchKeyword(std::string_view keyword, TPosition &position, TPosition end)
{
    TPosition next = position;
    skipBlanks(next, end, nullptr, false);
    for (const char character : keyword)
        if (next == end || *next++ != static_cast<uint8>(character))
            return false;
    position = next;
    return true;
}

void CI18N::skipToNextLine(TPosition &position, TPosition end, uint32 &lineCounter)
{
    position = std::find(position, end, u'\n');
    if (position != end)
    {
        ++position;
        ++lineCounter;
    }
}

void CI18N::stripComments(ucstring &text)
{
    ucstring stripped;
    stripped.reserve(text.size());
    const TPosition end = text.cend();
    for (TPosition position = text.cbegin(); position != end;)
    {
        if (startsWith(position, end, u"//"))
            position = after(position + 2, end, u"\n");
        else if (startsWith(position, end, u"/*"))
            position = after(position + 2, end, u"*/");
        else
        {
            const TPosition start = position++;
            if (*start == '[')
                position = afterBracketedText(position, end);
            else if (*start == '/' && position != end)
                ++position;
            stripped.append(start, position);
        }
    }
    text.swap(stripped);
}

} // namespace KVMISC
