#pragma once

#include "wyx/misc/text/ascii.h"
#include "wyx/misc/types.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace KVMISC
{

/// A standard string with the operations that take command lines, lists and simple text formats apart.
///
/// A *block* is a quoted string ("..." or '...') or a bracket group, with whatever is nested in it. The flags that
/// recur mean:
/// - `angleBrackets`: '<' and '>' are brackets too;
/// - `backslashEscapes`: in a quoted string a backslash makes the next character ordinary;
/// - `doubledQuotes`: in a quoted string two adjacent quotes stand for one;
/// - `consume`: what is returned, and what was skipped before it, is removed from the front of this string;
/// - `dropSeparator`: with `consume`, the separator that ended the part is removed too.
class CSString : public std::string
{
public:
    using TList = std::vector<CSString>;

    using std::string::basic_string;
    using std::string::find;
    using std::string::replace;

    CSString() = default;
    CSString(std::string text) : std::string(std::move(text)) {}

    /// Tab, line feed, carriage return, the end-of-file byte 26 and space.
    static constexpr bool isWhiteSpace(char character)
    {
        return character == ' ' || character == '\t' || character == '\n' || character == '\r' || character == 26;
    }
    static bool isFileNameChar(char character);
    static bool isMatchingPair(char opening, char closing);

    /// At or past the end these read NUL, and a write is lost.
    char operator[](size_t index) const { return index < size() ? data()[index] : '\0'; }
    char &operator[](size_t index);

    // Parts, trimming and case
    CSString left(size_t count) const;
    CSString right(size_t count) const;
    CSString dropLeft(size_t count) const;
    CSString strip() const;
    CSString stripLeft() const;
    CSString stripRight() const;
    CSString toUpper() const;
    CSString toLower() const;

    // Searching. A null or empty text is found nowhere.
    size_t find(const char *sought, size_t start = 0) const;
    size_t findNoCase(const char *sought, size_t start = 0) const;
    bool contains(const char *sought) const { return find(sought) != npos; }
    bool contains(char sought) const { return find(sought) != npos; }
    /// A copy with every occurrence replaced; a null replacement removes them.
    [[nodiscard]] CSString replace(const char *sought, const char *replacement) const;

    // Strict conversions: 0 unless the whole text is a decimal number in range. asInt and asInt64 accept the signed and
    // the unsigned range together; the unsigned forms accept no sign.
    sint32 asInt() const;
    sint32 asSignedInt() const;
    uint32 asUnsignedInt() const;
    sint64 asInt64() const;
    sint64 asSignedInt64() const;
    uint64 asUnsignedInt64() const;
    /// Not strict: the number at the start of the text as the C library reads it, infinities and hexadecimal included,
    /// or 0.
    double asDouble() const;

    /// No control character other than white space.
    bool isValidText() const;
    /// File-name characters only, or those and spaces between double quotes.
    bool isValidFileName() const;
    bool isValidFileNameWhenQuoted() const;
    bool isValidKeyword() const;

    /// The index of the character that closes the block at `start`; `start` itself when no block begins there or its
    /// brackets do not pair; size() or more when it is never closed.
    size_t findBlockEnd(bool angleBrackets, bool backslashEscapes, bool doubledQuotes, size_t start = 0) const;
    bool isOneBlock(bool angleBrackets = false, bool backslashEscapes = true, bool doubledQuotes = true) const;
    CSString unwrapBlock(bool angleBrackets = false, bool backslashEscapes = true, bool doubledQuotes = true) const;
    bool isDoubleQuoted(bool angleBrackets = false, bool backslashEscapes = true, bool doubledQuotes = true) const;
    /// Leading white space and the block, or else the one character, after it. Empty when the block is not closed.
    CSString takeBlock(bool consume = false, bool angleBrackets = false, bool backslashEscapes = true,
                       bool doubledQuotes = true);

    // Quoting, with the escapes of C
    CSString quote(bool backslashEscapes = true, bool doubledQuotes = true) const;
    CSString quoteUnlessQuoted(bool backslashEscapes = true, bool doubledQuotes = true) const;
    /// Integers, file names that start like a keyword and double-quoted strings stay as they are.
    CSString quoteUnlessPlain(bool backslashEscapes = true, bool doubledQuotes = true) const;
    /// Removes the outer block of any kind, if there is one, and decodes the escapes in either case.
    CSString unquote(bool backslashEscapes = true, bool doubledQuotes = true) const;
    CSString unquoteIfDoubleQuoted(bool backslashEscapes = true, bool doubledQuotes = true) const;

    // XML: the entities quot, amp, lt and gt, and hexadecimal references to single bytes
    CSString encodeXML(bool forAttribute = false) const;
    CSString decodeXML() const;
    bool isXMLEncoded(bool forAttribute = false) const;
    /// At least one entity, and no special character outside one.
    bool hasXMLEntities() const;

    // The text before a separator (all of it when there is none), or after it (empty when there is none)
    CSString upTo(char separator) const;
    CSString splitAt(char separator, bool consume = false, bool dropSeparator = true);
    CSString splitAt(const char *separator, bool consume = false);
    CSString after(char separator) const;
    CSString after(const char *separator) const;
    /// Leaves `position` on the separator, or at the end.
    CSString readUntilChar(char separator, size_t &position) const;

    // The text before the first separator outside blocks. A group whose brackets do not pair ends the part too.
    CSString splitAtOutsideQuotes(char separator, bool consume = false, bool backslashEscapes = true,
                                  bool doubledQuotes = true, bool dropSeparator = true);
    CSString splitAtOutsideBlocks(char separator, bool consume = false, bool angleBrackets = false,
                                  bool backslashEscapes = true, bool doubledQuotes = true, bool dropSeparator = true);
    CSString upToOutsideBlocks(char separator, bool angleBrackets = false, bool backslashEscapes = true,
                               bool doubledQuotes = true) const;
    /// With `stopAtBlock`, a block that does not begin the part ends it.
    CSString splitAtAnyOf(const CSString &separators, bool consume = false, bool angleBrackets = false,
                          bool backslashEscapes = true, bool doubledQuotes = true, bool dropSeparator = true,
                          bool stopAtBlock = true);
    CSString upToAnyOf(const CSString &separators, bool angleBrackets = false, bool backslashEscapes = true,
                       bool doubledQuotes = true) const;
    /// Consumes and returns the next part that is not empty.
    CSString takeToken(const char *separators, bool blockAware = false, bool angleBrackets = false,
                       bool backslashEscapes = true, bool doubledQuotes = true);
    /// The text before the first "//" outside double quotes; `consume` leaves the comment.
    CSString splitAtLineComment(bool consume = false, bool backslashEscapes = true);

    // A word follows any white space, and is a run of keyword characters or else one character.
    CSString takeWord(bool consume = false);
    CSString headWord() const;
    CSString afterHeadWord() const;
    size_t wordCount() const;
    CSString wordAt(size_t index) const;

    // The same, with a quoted string as one word, returned unquoted
    CSString takeWordOrQuoted(bool consume = false, bool backslashEscapes = true, bool doubledQuotes = true);
    CSString afterHeadWordOrQuoted(bool backslashEscapes = true, bool doubledQuotes = true) const;
    size_t wordOrQuotedCount(bool backslashEscapes = true, bool doubledQuotes = true) const;
    CSString wordOrQuotedAt(size_t index, bool backslashEscapes = true, bool doubledQuotes = true) const;

    // Lines. lineCount and lineAt pass over blank lines and indentation.
    CSString takeLine(bool consume = false);
    CSString headLine() const;
    CSString afterHeadLine() const;
    size_t lineCount() const;
    CSString lineAt(size_t index) const;

    // These append to `list`, and give false when brackets that do not pair keep them from reaching the end.
    bool splitIntoLines(TList &list) const;
    bool splitIntoWords(TList &list) const;
    bool splitIntoWordsOrQuoted(TList &list, bool backslashEscapes = true, bool doubledQuotes = true) const;
    bool splitByChar(char separator, TList &list, bool angleBrackets = false, bool backslashEscapes = true,
                     bool doubledQuotes = true, bool skipBlankEntries = false) const;
    bool splitByAnyOf(const CSString &separators, TList &list, bool angleBrackets = false, bool backslashEscapes = true,
                      bool doubledQuotes = true, bool keepSeparators = false, bool skipBlankEntries = false) const;

    /// Appends the elements, each after a separator unless this string is still empty.
    CSString &join(const TList &list, const CSString &separator);
    CSString &join(const TList &list, char separator);

    // Whole files, byte for byte and without the search paths. Nothing is thrown; a failed write keeps the old file.
    bool readFromFile(const CSString &fileName);
    bool writeToFile(const CSString &fileName) const;
    /// Leaves the file and its date alone when it already holds these bytes.
    bool writeToFileIfDifferent(const CSString &fileName) const;

private:
    /// The first `length` characters; with `consume`, this string keeps only what lies from `restStart` on.
    CSString takeFront(size_t length, bool consume, size_t restStart);
};

CSString operator+(char first, const CSString &rest);

} // namespace KVMISC
