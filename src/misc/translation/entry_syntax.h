#pragma once

#include "wyx/misc/log/debug.h"
#include "wyx/misc/translation/i18n.h"
#include "wyx/misc/translation/string_file.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// What string files and phrase files have in common.
namespace STRING_MANAGER
{

constexpr std::u16string_view HashMarker = u"// HASH_VALUE ";
constexpr std::u16string_view DiffMarker = u"// DIFF ";

/// A place in the text of a translation file.
class CEntryScanner
{
public:
    explicit CEntryScanner(const ucstring &text) : _Text(text), _Position(text.begin()), _ItemStart(text.begin()) {}

    bool atEnd() const { return _Position == _Text.end(); }
    bool isAt(char16_t unit) const { return !atEnd() && *_Position == unit; }

    /// Comments are skipped only when there is somewhere to put them.
    void skipBlanks(ucstring *comments);
    /// Skips the line, if it is one of the preprocessor's "#fileline" markers.
    bool skipFileLine();

    bool accept(char16_t unit);
    bool readLabel(std::string &label);
    bool readMarked(char16_t openMark, char16_t closeMark, ucstring &text);

    /// The line on which the last item was expected.
    uint32 line() const { return countLines(_Text, _ItemStart); }

private:
    const ucstring &_Text;
    KVMISC::CI18N::TPosition _Position;
    KVMISC::CI18N::TPosition _ItemStart;
};

/// Preprocessed, with CR LF line ends.
ucstring readEntryFile(const std::string &fileName);

/// Where `marker` first stands in `comments` outside their block comments, and where `accepts` takes it, or npos. A
/// hash comment in a block comment belongs to the text that the block keeps out of the file, such as an entry set aside
/// with its own hash.
size_t findOutsideBlockComments(std::u16string_view comments, std::u16string_view marker,
                                const std::function<bool(size_t)> &accepts = {});

/// The comments with `tabCount` tabs before each of their lines, but for the lines inside a block comment, which keep
/// their own indentation; no tab is left at the end.
ucstring indentComments(uint32 tabCount, const ucstring &comments);

/// The comments without their empty lines and the lines that hold one of the markers.
ucstring dropCommentLines(const ucstring &comments, const std::vector<std::u16string_view> &markers);

ucstring formatHashComment(uint64 hash);

/// The text in square brackets, with `continuation` after each escaped line feed.
ucstring formatBracketedText(const ucstring &text, std::string_view continuation);

/// Warns, in the name of `reader`, of each label that was met before. The entries that hold only comments have no
/// label, and every file of a list may end with one.
template <class Entry>
bool hasUniqueLabels(const std::vector<Entry> &entries, const char *reader)
{
    std::set<std::string_view> labels;
    bool unique = true;
    for (const Entry &entry : entries)
    {
        if (entry.Identifier.empty() || labels.insert(entry.Identifier).second)
            continue;
        kvwarning("DT: %s : identifier '%s' exist twice", reader, entry.Identifier.c_str());
        unique = false;
    }
    return unique;
}

} // namespace STRING_MANAGER
