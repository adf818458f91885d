/*
 * Extracts file names from arbitrary content by looking for known extensions. findNames chooses
 * between two readings: content made of text bytes alone is cut into words, and other content is
 * searched at successive offsets for a string preceded by its 32-bit length. Both collect
 * lower-cased names in a set, so a repeated name appears once.
 */
#include "name_scanner.h"

#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cstring>

using namespace KVMISC;

namespace KVTOOLS
{

namespace
{

bool isTextByte(char byte)
{
    // Without the cast a signed char would make bytes from 128 up negative and so not text.
    return static_cast<uint8>(byte) >= ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

bool isNameCharacter(char character)
{
    return isKeywordChar(character) || character == '-' || character == '.';
}

/// The offset at which the run of `belongs` bytes that begins at `start` ends.
std::size_t endOfRun(std::string_view content, std::size_t start, bool (*belongs)(char))
{
    while (start < content.size() && belongs(content[start]))
        ++start;
    return start;
}

std::string_view trimSpaces(std::string_view text)
{
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

} // namespace

std::string_view removeDirectory(std::string_view path)
{
    // A backslash takes precedence, so "a\b/c.tga" gives "b/c.tga"; with no separator npos + 1 is
    // 0 and the whole path remains.
    const auto backslash = path.rfind('\\');
    return path.substr((backslash != std::string_view::npos ? backslash : path.rfind('/')) + 1);
}

bool CNameScanner::endsWithExtension(std::string_view name) const
{
    return std::ranges::any_of(Extensions,
                               [&](const std::string &extension) {
                                   // The size check keeps the unsigned subtraction below from
                                   // wrapping.
                                   return name.size() >= extension.size() &&
                                          equalsNoCase(name.substr(name.size() - extension.size()), extension);
                               });
}

std::set<std::string> CNameScanner::findNames(std::string_view content) const
{
    return std::ranges::all_of(content, isTextByte) ? scanText(content) : scanBinary(content);
}

std::set<std::string> CNameScanner::scanText(std::string_view content) const
{
    std::set<std::string> names;
    for (std::size_t start = 0; start < content.size();)
    {
        const std::size_t end = endOfRun(content, start, isNameCharacter);
        if (const std::string_view word = content.substr(start, end - start); endsWithExtension(word))
            names.insert(toLower(word));
        // Steps over the byte that ended the word; an empty word thus still advances.
        start = end + 1;
    }
    return names;
}

std::set<std::string> CNameScanner::scanBinary(std::string_view content) const
{
    std::set<std::string> names;
    std::size_t textEnd = 0;
    for (std::size_t start = sizeof(uint32); start < content.size(); ++start)
    {
        // Candidates overlap; remembering where the text ends looks at each byte once.
        if (textEnd < start)
            textEnd = endOfRun(content, start, isTextByte);

        // Copied with memcpy since the offset may be unaligned, and read in the machine's byte
        // order. On a little-endian one, content made of the bytes 8 0 0 0 and then "wall.tga"
        // gives start 4, length 8 and textEnd 12; 8 > 12 - 4 is false, so the string is taken.
        uint32 length = 0;
        std::memcpy(&length, content.data() + start - sizeof(uint32), sizeof(uint32));
        if (length == 0 || length > textEnd - start)
            continue;

        const std::string_view text = trimSpaces(content.substr(start, length));
        if (endsWithExtension(text) && removeDirectory(text).find(' ') == std::string_view::npos)
            names.insert(toLower(removeDirectory(text)));
    }
    return names;
}

} // namespace KVTOOLS
