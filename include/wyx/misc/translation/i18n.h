#pragma once

#include "wyx/misc/text/ucstring.h"
#include "wyx/misc/types.h"

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace KVMISC
{

/// Text files in any encoding, the scanning of their contents, and the translated texts of the running program.
/// The translation tables belong to the process and have no lock.
class CI18N
{
public:
    using TLabelTable = std::map<std::string, ucstring>;
    using TPosition = ucstring::const_iterator;

    enum TLineFormat
    {
        LineFormatAsIs,
        LineFormatLf,
        LineFormatCrLf
    };

    /// Supplies translation files in place of the disk.
    class ITextLoader
    {
    public:
        virtual ~ITextLoader() = default;
        virtual void loadText(const std::string &fileName, ucstring &text) = 0;
    };

    static const std::vector<std::string> &getLanguageCodeList();
    static const std::vector<ucstring> &getLanguageNameList();

    /// Borrowed; null goes back to the disk.
    static void setTextLoader(ITextLoader *loader);

    /// Replaces the tables by the files named after the codes, with the extension ".uxt".
    static void loadLanguage(const std::string &languageCode, const std::string &fallbackCode = "");
    /// Adds the entries `label [text]` of a file. After a fault the result is false and the earlier entries stay.
    static bool loadFileIntoMap(const std::string &fileName, TLabelTable &table);
    /// Merges a file into the main table, or nothing when it has a fault. `reload` replaces labels without a warning.
    static void loadFromFilename(const std::string &fileName, bool reload);

    /// From the main table, else the fallback table, else "<NotExist:label>". The reference lasts until the tables
    /// change or another label is missed.
    static const ucstring &get(const std::string &label);
    static bool hasLabel(const std::string &label);
    static ucstring currentLanguageName();
    static std::string currentLanguageCode();

    /// Removes "//" and "/* */" comments, except between square brackets.
    static void stripComments(ucstring &text);

    /// Translation files store this hash, as 16 hexadecimal digits with the low half first.
    static uint64 hashText(const ucstring &text);
    static std::string hashToHexString(uint64 hash);
    static void hashToHexUcString(uint64 hash, ucstring &digits);
    static uint64 stringToHash(const std::string &digits);

    /// Reads a text file as readTextBuffer decodes it. A missing file gives a warning and an empty result, but an empty
    /// file, or a name that the look-up does not know, leaves `result` as it was.
    ///
    /// `preprocess` carries out #include, #optional, #define, #ifdef, #ifndef and #endif, and inserts lines of the form
    /// `#fileline "name" number` that say where the next line came from. Its errors are only warnings.
    static void readTextFile(const std::string &fileName, ucstring &result, bool forceUtf8 = false,
                             bool fileLookup = true, bool preprocess = false, TLineFormat lineFormat = LineFormatAsIs,
                             bool warnIfMissing = true);
    /// Decodes UTF-8 or UTF-16 by the byte-order mark. Without one the bytes are Latin-1, unless UTF-8 is forced.
    static void readTextBuffer(std::span<const uint8> bytes, ucstring &result, bool forceUtf8 = false);
    /// Writes UTF-8 or little-endian UTF-16, with its mark. Throws EStream, and then keeps the old file.
    static void saveTextFile(const std::string &fileName, const ucstring &text, bool utf8 = true);

    // The scanning operations leave `position` after what they consumed.

    /// Skips comments only when there is a `comments` to append them to.
    static void skipBlanks(TPosition &position, TPosition end, ucstring *comments = nullptr, bool skipLineEnds = true);
    /// Letters, digits, '_' and '@'.
    static bool parseLabel(TPosition &position, TPosition end, std::string &label);
    /// Reads the text between two marks. Raw tabs and line ends are dropped; a backslash escapes itself, a mark, 'n',
    /// 't' and 'd' (the unit 8). `lineCounter` counts the line feeds passed. A fault is logged and stops the reading.
    static bool parseMarkedString(char16_t openMark, char16_t closeMark, TPosition &position, TPosition end,
                                  ucstring &result, uint32 *lineCounter = nullptr, bool allowLineEnds = true);
    /// What parseMarkedString reads back as `text`, but for carriage returns.
    static ucstring buildMarkedString(char16_t openMark, char16_t closeMark, const ucstring &text);
    /// Skips spaces, tabs and the keyword, whatever follows it; or nothing at all.
    static bool matchKeyword(std::string_view keyword, TPosition &position, TPosition end);
    static void skipToNextLine(TPosition &position, TPosition end, uint32 &lineCounter);
};

} // namespace KVMISC
