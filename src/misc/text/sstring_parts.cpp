/*
 * Splits strings at separators, optionally passing over quoted or bracketed blocks, and joins
 * lists of strings. The block-aware methods set up a cutter, which reports where the leading part
 * ends and where the rest begins. The methods that can consume then hand both numbers to
 * takeFront, which returns the part and, on request, erases up to the rest. The list methods
 * instead move a view along the text and leave the string itself unchanged.
 */
#include "wyx/misc/text/sstring.h"

#include "text_blocks.h"

#include <algorithm>

namespace KVMISC
{

namespace
{

/// Where the leading part of a text ends and where the remainder begins.
struct CCut
{
    // The two differ by the dropped separator: cutting "a,b" at the comma gives {1, 2}, or {1, 1}
    // when the separator stays with the rest.
    size_t PartLength;
    size_t RestStart;
};

/// Finds the first separator that lies outside blocks.
struct CPartCutter
{
    // Only a view, often of a caller's single char parameter, so a cutter must not outlive the
    // call that makes it.
    std::string_view Separators;
    CBlockRules Rules;
    bool DropSeparator = true;
    // Ends the part before a block that begins after its first character; a block at the very
    // start is still passed over.
    bool StopAtBlock = false;
    bool QuotesOnly = false;

    CCut cut(std::string_view text) const
    {
        for (size_t index = 0; index < text.size(); ++index)
        {
            // Separators are tested first, so a bracket or quote that is itself a separator cuts
            // instead of opening a block.
            if (Separators.find(text[index]) != std::string_view::npos)
                return {index, DropSeparator ? index + 1 : index};
            if (!CBlockRules::isQuote(text[index]) && (QuotesOnly || !Rules.isOpening(text[index])))
                continue;

            const size_t blockEnd = StopAtBlock && index > 0 ? index : Rules.findEnd(text, index);
            // Reached at a block that must end the part or that findEnd could not match. At index
            // 0 this gives {0, 0}, which makes no progress, so callers that loop have to handle
            // it.
            if (blockEnd == index)
                return {index, index};
            index = blockEnd;
        }
        return {text.size(), text.size()};
    }
};

} // namespace

CSString CSString::upTo(char separator) const
{
    return left(find(separator));
}

CSString CSString::splitAt(char separator, bool consume, bool dropSeparator)
{
    // Without a separator npos becomes size(), and the whole string is taken.
    const size_t length = std::min(find(separator), size());
    return takeFront(length, consume, dropSeparator ? length + 1 : length);
}

CSString CSString::splitAt(const char *separator, bool consume)
{
    // The std::string search finds an empty separator at 0, so the part is then empty and nothing
    // is consumed.
    const size_t length = std::min(std::string::find(separator), size());
    return takeFront(length, consume, length + traits_type::length(separator));
}

CSString CSString::after(char separator) const
{
    return dropLeft(std::min(find(separator), size()) + 1);
}

CSString CSString::after(const char *separator) const
{
    return dropLeft(std::min(std::string::find(separator), size()) + traits_type::length(separator));
}

CSString CSString::readUntilChar(char separator, size_t &position) const
{
    const size_t start = std::min(position, size());
    // The position is left on the separator, not behind it. In "a,b", starting at 0 returns "a"
    // and sets 1; the caller must step to 2 to read "b".
    position = std::min(find(separator, start), size());
    return substr(start, position - start);
}

CSString CSString::splitAtOutsideQuotes(char separator, bool consume, bool backslashEscapes, bool doubledQuotes,
                                        bool dropSeparator)
{
    const CPartCutter cutter{.Separators = {&separator, 1},
                             .Rules = {false, backslashEscapes, doubledQuotes},
                             .DropSeparator = dropSeparator,
                             .QuotesOnly = true};
    const CCut cut = cutter.cut(*this);
    return takeFront(cut.PartLength, consume, cut.RestStart);
}

CSString CSString::splitAtOutsideBlocks(char separator, bool consume, bool angleBrackets, bool backslashEscapes,
                                        bool doubledQuotes, bool dropSeparator)
{
    // The final false lets the part run on through blocks instead of ending before one.
    return splitAtAnyOf(CSString(1, separator), consume, angleBrackets, backslashEscapes, doubledQuotes, dropSeparator,
                        false);
}

CSString CSString::upToOutsideBlocks(char separator, bool angleBrackets, bool backslashEscapes,
                                     bool doubledQuotes) const
{
    const CPartCutter cutter{{&separator, 1}, {angleBrackets, backslashEscapes, doubledQuotes}};
    return left(cutter.cut(*this).PartLength);
}

CSString CSString::splitAtAnyOf(const CSString &separators, bool consume, bool angleBrackets, bool backslashEscapes,
                                bool doubledQuotes, bool dropSeparator, bool stopAtBlock)
{
    const CPartCutter cutter{separators, {angleBrackets, backslashEscapes, doubledQuotes}, dropSeparator, stopAtBlock};
    const CCut cut = cutter.cut(*this);
    return takeFront(cut.PartLength, consume, cut.RestStart);
}

CSString CSString::upToAnyOf(const CSString &separators, bool angleBrackets, bool backslashEscapes,
                             bool doubledQuotes) const
{
    const CPartCutter cutter{
        .Separators = separators, .Rules = {angleBrackets, backslashEscapes, doubledQuotes}, .StopAtBlock = true};
    return left(cutter.cut(*this).PartLength);
}

CSString CSString::takeToken(const char *separators, bool blockAware, bool angleBrackets, bool backslashEscapes,
                             bool doubledQuotes)
{
    // If only separators are left, find_first_not_of gives npos and the string is emptied, so the
    // token is empty too.
    erase(0, find_first_not_of(separators));
    if (!blockAware)
    {
        const size_t length = find_first_of(separators);
        // The separators behind the token go as well. For the last token both searches give npos,
        // which takes and erases everything.
        return takeFront(length, true, find_first_not_of(separators, length));
    }

    const CSString token = splitAtAnyOf(separators, true, angleBrackets, backslashEscapes, doubledQuotes);
    // A bracket that opens a malformed group is a token by itself, so that a caller's loop always advances.
    return token.empty() ? takeFront(1, true, 1) : token;
}

CSString CSString::splitAtLineComment(bool consume, bool backslashEscapes)
{
    bool inString = false;
    size_t index = 0;
    // Two slashes inside double quotes do not count. The comment itself stays in the string, since
    // the rest begins at its first slash.
    for (; index < size() && (inString || compare(index, 2, "//") != 0); ++index)
    {
        // The character after a backslash is skipped, so an escaped quote does not end a string. A
        // backslash at the very end moves index to size() + 1, which takeFront tolerates.
        if (backslashEscapes && data()[index] == '\\')
            ++index;
        else if (data()[index] == '"')
            inString = !inString;
    }
    return takeFront(index, consume, index);
}

bool CSString::splitByChar(char separator, TList &list, bool angleBrackets, bool backslashEscapes, bool doubledQuotes,
                           bool skipBlankEntries) const
{
    const CPartCutter cutter{{&separator, 1}, {angleBrackets, backslashEscapes, doubledQuotes}};
    // The loop ends with the text, so "a," gives just "a", while "a,,b" gives a blank entry in the
    // middle unless those are skipped.
    for (std::string_view rest = *this; !rest.empty();)
    {
        const CCut cut = cutter.cut(rest);
        if (cut.PartLength > 0 || !skipBlankEntries)
            list.emplace_back(rest.substr(0, cut.PartLength));
        // A separator is dropped here and moves the rest by at least 1, so 0 means a block at the
        // start that cannot be matched. Entries found before it stay in the list.
        if (cut.RestStart == 0)
            return false;
        rest.remove_prefix(cut.RestStart);
    }
    return true;
}

bool CSString::splitByAnyOf(const CSString &separators, TList &list, bool angleBrackets, bool backslashEscapes,
                            bool doubledQuotes, bool keepSeparators, bool skipBlankEntries) const
{
    const CPartCutter cutter{separators, {angleBrackets, backslashEscapes, doubledQuotes}, !keepSeparators, true};
    for (std::string_view rest = *this; !rest.empty();)
    {
        CCut cut = cutter.cut(rest);
        // The rest starts with a kept separator or an unmatched opening, which is stepped over so
        // that the loop advances. With keepSeparators it becomes an entry: "a,b" gives "a", ","
        // and "b".
        if (cut.RestStart == 0)
            cut = {keepSeparators ? 1u : 0u, 1};
        if (cut.PartLength > 0 || !skipBlankEntries)
            list.emplace_back(rest.substr(0, cut.PartLength));
        rest.remove_prefix(cut.RestStart);
    }
    return true;
}

CSString &CSString::join(const TList &list, const CSString &separator)
{
    for (const CSString &element : list)
    {
        // Tests the string built so far, not the element's index: joining continues existing
        // content, and leading empty elements add no separator. "", "a" gives "a", but "a", "",
        // "b" gives "a,,b".
        if (!empty())
            append(separator);
        append(element);
    }
    return *this;
}

CSString &CSString::join(const TList &list, char separator)
{
    return join(list, CSString(1, separator));
}

} // namespace KVMISC
