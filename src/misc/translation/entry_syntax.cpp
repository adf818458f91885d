#include "entry_syntax.h"

#include <algorithm>
#include <vector>

using namespace KVMISC;

namespace STRING_MANAGER
{

namespace
{

/// A block comment, from its "/*" to its "*/", which an unclosed one lacks.
struct CBlockComment
{
    size_t Open;
    size_t Close;

    size_t end(size_t commentsSize) const { return Close == ucstring::npos ? commentsSize : Close + 2; }
};

/// The block comments, found as the reader finds them: a "/*" inside a line comment opens none.
std::vector<CBlockComment> blockCommentsOf(std::u16string_view comments)
{
    std::vector<CBlockComment> blocks;
    for (size_t position = 0; position < comments.size();)
    {
        const std::u16string_view rest = comments.substr(position);
        if (rest.starts_with(u"//"))
        {
            const size_t lineEnd = comments.find(u'\n', position);
            position = lineEnd == ucstring::npos ? comments.size() : lineEnd + 1;
        }
        else if (rest.starts_with(u"/*"))
        {
            const size_t close = comments.find(u"*/", position + 2);
            blocks.push_back({position, close});
            position = blocks.back().end(comments.size());
        }
        else
            ++position;
    }
    return blocks;
}

} // namespace

void CEntryScanner::skipBlanks(ucstring *comments)
{
    CI18N::skipBlanks(_Position, _Text.end(), comments);
}

bool CEntryScanner::skipFileLine()
{
    if (!CI18N::matchKeyword("#fileline", _Position, _Text.end()))
        return false;
    uint32 skippedLines = 0;
    CI18N::skipToNextLine(_Position, _Text.end(), skippedLines);
    return true;
}

bool CEntryScanner::accept(char16_t unit)
{
    _ItemStart = _Position;
    if (!isAt(unit))
        return false;
    ++_Position;
    return true;
}

bool CEntryScanner::readLabel(std::string &label)
{
    _ItemStart = _Position;
    return CI18N::parseLabel(_Position, _Text.end(), label);
}

bool CEntryScanner::readMarked(char16_t openMark, char16_t closeMark, ucstring &text)
{
    _ItemStart = _Position;
    return CI18N::parseMarkedString(openMark, closeMark, _Position, _Text.end(), text);
}

size_t findOutsideBlockComments(std::u16string_view comments, std::u16string_view marker,
                                const std::function<bool(size_t)> &accepts)
{
    const std::vector<CBlockComment> blocks = blockCommentsOf(comments);
    auto block = blocks.begin();
    for (size_t found = comments.find(marker); found != ucstring::npos; found = comments.find(marker, found))
    {
        while (block != blocks.end() && block->end(comments.size()) <= found)
            ++block;
        if (block != blocks.end() && found >= block->Open)
            found = block->end(comments.size());
        else if (!accepts || accepts(found))
            return found;
        else
            found += marker.size();
    }
    return ucstring::npos;
}

ucstring readEntryFile(const std::string &fileName)
{
    ucstring text;
    CI18N::readTextFile(fileName, text, false, false, true, CI18N::LineFormatCrLf);
    return text;
}

ucstring dropCommentLines(const ucstring &comments, const std::vector<std::u16string_view> &markers)
{
    // A line that opens or closes a block comment is kept whole, or the block would swallow what follows it or leave
    // its inside to be read as entries. Lines and blocks come in order, so the blocks are walked once.
    const std::vector<CBlockComment> blocks = blockCommentsOf(comments);
    auto block = blocks.begin();
    const auto holdsDelimiter = [&](size_t start, size_t end)
    {
        const auto lastDelimiter = [](const CBlockComment &each)
        { return each.Close == ucstring::npos ? each.Open : each.Close; };
        while (block != blocks.end() && lastDelimiter(*block) < start)
            ++block;
        return block != blocks.end() &&
               ((block->Open >= start && block->Open < end) || (block->Close != ucstring::npos && block->Close < end));
    };
    const auto holdsMarker = [&](std::u16string_view line) {
        return std::ranges::any_of(markers, [&](std::u16string_view marker) { return line.find(marker) != line.npos; });
    };

    ucstring kept;
    for (size_t start = 0; start < comments.size();)
    {
        const size_t end = std::min(comments.find(u'\n', start), comments.size());
        const std::u16string_view line = std::u16string_view(comments).substr(start, end - start);
        if (!line.empty() && (!holdsMarker(line) || holdsDelimiter(start, end)))
            kept.append(line).push_back('\n');
        start = end + 1;
    }
    return kept;
}

ucstring indentComments(uint32 tabCount, const ucstring &comments)
{
    // Indenting the inside of a block comment would push it further right at every write.
    const std::vector<CBlockComment> blocks = blockCommentsOf(comments);
    auto block = blocks.begin();
    const auto insideBlock = [&](size_t position)
    {
        while (block != blocks.end() && block->end(comments.size()) <= position)
            ++block;
        return block != blocks.end() && block->Open < position;
    };

    ucstring indented(tabCount, u'\t');
    for (size_t position = 0; position < comments.size(); ++position)
    {
        indented.push_back(comments[position]);
        if (comments[position] == '\n' && !insideBlock(position + 1))
            indented.append(tabCount, u'\t');
    }
    while (indented.ends_with(u'\t'))
        indented.pop_back();
    return indented;
}

ucstring formatHashComment(uint64 hash)
{
    return ucstring(HashMarker) + CI18N::hashToHexString(hash) + "\r\n";
}

ucstring formatBracketedText(const ucstring &text, std::string_view continuation)
{
    const ucstring marked = CI18N::buildMarkedString('[', ']', text);
    // The reader's preprocessor takes a line whose first unit after spaces and tabs is '#' for a directive, so a line
    // of the text that begins so stays on the line before it.
    const auto startsDirective = [&](size_t position)
    {
        const size_t first = marked.find_first_not_of(u" ", position);
        return first != ucstring::npos && marked[first] == '#';
    };

    ucstring formatted;
    bool escaped = false;
    for (size_t position = 0; position < marked.size(); ++position)
    {
        const char16_t unit = marked[position];
        formatted.push_back(unit);
        if (escaped && unit == 'n' && !startsDirective(position + 1))
            formatted += continuation;
        escaped = !escaped && unit == '\\';
    }
    return formatted;
}

} // namespace STRING_MANAGER
