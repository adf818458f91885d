/*
 * Finds where a quoted string or bracket group ends, and trims white space from views without
 * copying. findEnd returns the index of the closing character, the start itself when no block
 * opens there or its brackets do not pair up, and an index at or past the size when the block
 * stays open. Callers therefore have to compare the result with the size before using it.
 */
#include "text_blocks.h"

#include "wyx/misc/text/sstring.h"

namespace KVMISC
{

bool CBlockRules::isOpening(char character) const
{
    return character == '(' || character == '[' || character == '{' || (AngleBrackets && character == '<');
}

bool CBlockRules::isClosing(char character) const
{
    return character == ')' || character == ']' || character == '}' || (AngleBrackets && character == '>');
}

size_t CBlockRules::findEnd(std::string_view text, size_t start) const
{
    if (start >= text.size())
        return start;
    if (isOpening(text[start]))
        return findGroupEnd(text, start);
    return isQuote(text[start]) ? findQuoteEnd(text, start) : start;
}

size_t CBlockRules::findQuoteEnd(std::string_view text, size_t start) const
{
    const char quote = text[start];
    size_t index = start + 1;
    while (index < text.size())
    {
        // With doubling, "a""b" is one string that ends at 5; without it, the string ends at 2.
        const bool doubled = DoubledQuotes && index + 1 < text.size() && text[index + 1] == quote;
        if (text[index] == quote && !doubled)
            break;
        // A backslash in last place carries the index to one past the size.
        index += text[index] == quote || (BackslashEscapes && text[index] == '\\') ? 2 : 1;
    }
    return index;
}

size_t CBlockRules::findGroupEnd(std::string_view text, size_t start) const
{
    std::string openBrackets;
    for (size_t index = start; index < text.size(); ++index)
    {
        // Brackets inside quotes do not count, so (")") ends at 4. An apostrophe opens a quote as
        // well, which leaves (don't) unclosed.
        const char character = text[index];
        if (isOpening(character))
            openBrackets += character;
        else if (isQuote(character))
            index = findQuoteEnd(text, index);
        else if (isClosing(character))
        {
            // There is an open bracket to look at here: the scan starts on one and returns as soon
            // as the last is popped.
            if (!CSString::isMatchingPair(openBrackets.back(), character))
                return start;
            openBrackets.pop_back();
            if (openBrackets.empty())
                return index;
        }
    }
    return text.size();
}

std::string_view withoutLeadingSpace(std::string_view text)
{
    while (!text.empty() && CSString::isWhiteSpace(text.front()))
        text.remove_prefix(1);
    return text;
}

std::string_view withoutTrailingSpace(std::string_view text)
{
    while (!text.empty() && CSString::isWhiteSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace KVMISC
