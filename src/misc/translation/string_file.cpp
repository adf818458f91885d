#include "wyx/misc/translation/string_file.h"

#include "entry_syntax.h"
#include "wyx/misc/text/ascii.h"

#include <algorithm>
#include <utility>

using namespace KVMISC;

namespace STRING_MANAGER
{

namespace
{

constexpr std::u16string_view IndexMarker = u"// INDEX ";
constexpr std::u16string_view SwapMarker = u"// DIFF SWAP ";

struct CEntryFormat
{
    const char *FileName;
    char16_t OpenMark;
    char16_t CloseMark;
    bool HasSecondText;
};

bool readEntry(CEntryScanner &scanner, const CEntryFormat &format, const std::string &lastLabel, TStringEntry &entry)
{
    const auto readText = [&](ucstring &text)
    {
        scanner.skipBlanks(&entry.Comments);
        return scanner.readMarked(format.OpenMark, format.CloseMark, text);
    };

    if (!scanner.readLabel(entry.Identifier))
        kvwarning("DT: Fatal : In '%s', line %u: Invalid label after '%s'\n", format.FileName, scanner.line(),
                  lastLabel.c_str());
    else if (!readText(entry.Text))
        kvwarning("DT: Fatal : In '%s', line %u: Invalid text value for label %s\n", format.FileName, scanner.line(),
                  entry.Identifier.c_str());
    else if (format.HasSecondText && !readText(entry.Text2))
        kvwarning("DT: Fatal: In '%s' line %u: Invalid text2 value label %s\n", format.FileName, scanner.line(),
                  entry.Identifier.c_str());
    else
        return true;
    return false;
}

} // namespace

bool loadStringFile(const std::string &fileName, std::vector<TStringEntry> &entries, bool forceRehash,
                    char16_t openMark, char16_t closeMark, bool specialCase)
{
    const CEntryFormat format{fileName.c_str(), openMark, closeMark, specialCase};
    const ucstring text = readEntryFile(fileName);
    std::string lastLabel = "nothing";
    for (CEntryScanner scanner(text); !scanner.atEnd();)
    {
        TStringEntry entry;
        scanner.skipBlanks(&entry.Comments);
        if (scanner.atEnd())
        {
            if (entry.Comments.find(SwapMarker) != ucstring::npos)
                entries.push_back(std::move(entry));
            break;
        }
        if (scanner.skipFileLine())
            continue;

        if (!readEntry(scanner, format, lastLabel, entry))
            return false;
        if (forceRehash || !readHashComment(entry.Comments, entry.HashValue))
            entry.HashValue = CI18N::hashText(entry.Text);
        lastLabel = entry.Identifier;
        entries.push_back(std::move(entry));
    }
    return hasUniqueLabels(entries, "loadStringFile");
}

ucstring formatStringFile(std::vector<TStringEntry> &entries, bool removeDiffComments, bool noDiffInfo)
{
    std::vector<std::u16string_view> staleMarkers = {IndexMarker, HashMarker};
    if (removeDiffComments)
        staleMarkers.push_back(DiffMarker);

    ucstring text;
    for (size_t index = 0; index < entries.size(); ++index)
    {
        TStringEntry &entry = entries[index];
        entry.Comments = dropCommentLines(entry.Comments, staleMarkers);
        text += entry.Comments;
        if (entry.Identifier.empty() && entry.Text.empty())
            continue;
        if (!noDiffInfo)
            text += formatHashComment(entry.HashValue) + IndexMarker + std::to_string(index) + "\r\n";
        text += entry.Identifier + "\t" + formatBracketedText(entry.Text, "\r\n\t") + "\r\n\r\n";
    }
    return text;
}

bool readHashComment(const ucstring &comments, uint64 &hash)
{
    constexpr std::u16string_view marker = u"HASH_VALUE ";
    constexpr size_t digitCount = 16;

    // A comment may well name the marker before the hash line itself, as a note on the hash.
    const auto holdsDigits = [&](size_t found)
    {
        const std::u16string_view digits = std::u16string_view(comments).substr(found + marker.size(), digitCount);
        return digits.size() == digitCount &&
               std::ranges::all_of(digits, [](char16_t unit) { return isHexDigit(unit); });
    };
    const size_t found = findOutsideBlockComments(comments, marker, holdsDigits);
    if (found == ucstring::npos)
        return false;
    hash = CI18N::stringToHash(ucstring(comments.substr(found + marker.size(), digitCount)).toString());
    return true;
}

uint32 countLines(const ucstring &text, ucstring::const_iterator position)
{
    return 1 + static_cast<uint32>(std::count(text.begin(), position, u'\n'));
}

} // namespace STRING_MANAGER
