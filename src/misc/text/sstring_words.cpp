/*
 * Splits a CSString into words, into words and quoted strings, or into lines. Three readers each
 * cut one item from the front of a view and return it as a copy. The templates after them turn a
 * reader into operations that take, look at, skip, count, index or split, and the CSString methods
 * pair a reader with a template. The loops end because a reader shortens whatever non-empty view
 * it gets.
 */
#include "wyx/misc/text/sstring.h"

#include "text_blocks.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

namespace KVMISC
{

namespace
{

// A reader removes one item from the front of a view and returns it.

CSString readWord(std::string_view &text)
{
    text = withoutLeadingSpace(text);
    const auto keywordLength = static_cast<size_t>(std::ranges::find_if_not(text, isKeywordChar) - text.begin());
    // A character that isKeywordChar refuses forms a word by itself. The minimum of 1 keeps the
    // loops moving, and substr clips it when the text is empty.
    CSString word(text.substr(0, std::max<size_t>(keywordLength, 1)));
    text.remove_prefix(word.size());
    return word;
}

CSString readLine(std::string_view &text)
{
    CSString line(text.substr(0, text.find('\n')));
    // The extra 1 skips the newline: "a\nb" leaves "b", while "a\n" leaves nothing, so a final
    // newline adds no empty line.
    text = textFrom(text, line.size() + 1);
    return line;
}

struct CWordOrQuotedReader
{
    bool BackslashEscapes;
    bool DoubledQuotes;

    CSString operator()(std::string_view &text) const
    {
        text = withoutLeadingSpace(text);
        if (text.empty() || !CBlockRules::isQuote(text[0]))
            return readWord(text);
        // findEnd gives the index of the closing quote, hence one more: "a b" with its quotes ends
        // at 4 and takes 5 characters. For an unclosed quote the count runs past the text, and
        // substr clips it to what is left.
        const CSString quoted(text.substr(0, CBlockRules{false, BackslashEscapes, DoubledQuotes}.findEnd(text, 0) + 1));
        text.remove_prefix(quoted.size());
        return quoted.unquote(BackslashEscapes, DoubledQuotes);
    }
};

CSString headItem(std::string_view text, const auto &read)
{
    return read(text);
}

CSString afterHeadItem(std::string_view text, const auto &read)
{
    read(text);
    return CSString(text);
}

CSString takeItem(CSString &text, bool consume, const auto &read)
{
    std::string_view rest = text;
    CSString item = read(rest);
    // The view points into text, so the erasing has to wait until the item has been copied out.
    // The difference in size is the length consumed, skipped leading space included.
    if (consume)
        text.erase(0, text.size() - rest.size());
    return item;
}

size_t countItems(std::string_view text, const auto &read)
{
    size_t count = 0;
    // White space is skipped before each test for the end, so that blanks after the last item do
    // not count as another one.
    for (text = withoutLeadingSpace(text); !text.empty(); text = withoutLeadingSpace(text))
    {
        read(text);
        ++count;
    }
    return count;
}

CSString itemAt(std::string_view text, size_t index, const auto &read)
{
    // An index past the last item leaves the view empty, and the readers return an empty string
    // for that.
    text = withoutLeadingSpace(withoutTrailingSpace(text));
    for (; index > 0 && !text.empty(); --index)
    {
        read(text);
        text = withoutLeadingSpace(text);
    }
    return read(text);
}

// Adds to what the list already holds; it is not cleared first.
bool appendItems(std::string_view text, CSString::TList &list, const auto &read)
{
    while (!text.empty())
        list.push_back(read(text));
    return true;
}

} // namespace

CSString CSString::takeWord(bool consume)
{
    return takeItem(*this, consume, readWord);
}

CSString CSString::headWord() const
{
    return headItem(*this, readWord);
}

CSString CSString::afterHeadWord() const
{
    return afterHeadItem(*this, readWord);
}

size_t CSString::wordCount() const
{
    return countItems(*this, readWord);
}

CSString CSString::wordAt(size_t index) const
{
    return itemAt(*this, index, readWord);
}

bool CSString::splitIntoWords(TList &list) const
{
    // Without the trimming, "a " would yield an empty second word, as the loop would still find
    // the blank.
    return appendItems(withoutTrailingSpace(*this), list, readWord);
}

CSString CSString::takeWordOrQuoted(bool consume, bool backslashEscapes, bool doubledQuotes)
{
    return takeItem(*this, consume, CWordOrQuotedReader{backslashEscapes, doubledQuotes});
}

CSString CSString::afterHeadWordOrQuoted(bool backslashEscapes, bool doubledQuotes) const
{
    return afterHeadItem(*this, CWordOrQuotedReader{backslashEscapes, doubledQuotes});
}

size_t CSString::wordOrQuotedCount(bool backslashEscapes, bool doubledQuotes) const
{
    return countItems(*this, CWordOrQuotedReader{backslashEscapes, doubledQuotes});
}

CSString CSString::wordOrQuotedAt(size_t index, bool backslashEscapes, bool doubledQuotes) const
{
    return itemAt(*this, index, CWordOrQuotedReader{backslashEscapes, doubledQuotes});
}

bool CSString::splitIntoWordsOrQuoted(TList &list, bool backslashEscapes, bool doubledQuotes) const
{
    return appendItems(*this, list, CWordOrQuotedReader{backslashEscapes, doubledQuotes});
}

CSString CSString::takeLine(bool consume)
{
    return takeItem(*this, consume, readLine);
}

CSString CSString::headLine() const
{
    return headItem(*this, readLine);
}

CSString CSString::afterHeadLine() const
{
    return afterHeadItem(*this, readLine);
}

size_t CSString::lineCount() const
{
    return countItems(*this, readLine);
}

CSString CSString::lineAt(size_t index) const
{
    return itemAt(*this, index, readLine);
}

bool CSString::splitIntoLines(TList &list) const
{
    // The temporary without carriage returns lives until the call is done, and the list receives
    // copies, so no view outlives it.
    return appendItems(removeCarriageReturns(*this), list, readLine);
}

} // namespace KVMISC
