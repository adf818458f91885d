#include "text_file.h"

#include "preprocessor.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/translation/i18n.h"

namespace KVMISC
{

namespace
{

constexpr std::string_view Utf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view LittleEndianMark = "\xFF\xFE";
constexpr std::string_view BigEndianMark = "\xFE\xFF";

void decodeUtf16(std::string_view bytes, ucstring &result)
{
    const size_t size = bytes.size();
    kvassert((size & 1) == 0);
    const size_t high = bytes.starts_with(BigEndianMark) ? 0 : 1;
    result.clear();
    result.reserve(size / 2);
    for (size_t unit = 2; unit + 1 < size; unit += 2)
        result.push_back(static_cast<char16_t>(uint8(bytes[unit + high]) << 8 | uint8(bytes[unit + 1 - high])));
}

void decodeText(std::string_view bytes, ucstring &result, bool forceUtf8)
{
    if (bytes.starts_with(Utf8Mark))
        result.fromUtf8(bytes.substr(Utf8Mark.size()));
    else if (forceUtf8)
        result.fromUtf8(bytes);
    else if (bytes.starts_with(LittleEndianMark) || bytes.starts_with(BigEndianMark))
        decodeUtf16(bytes, result);
    else
        result.fromString(bytes);
}

std::string encodeUtf16(const ucstring &text)
{
    std::string bytes(LittleEndianMark);
    for (const char16_t unit : text)
    {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

/// Replaces each CR LF, lone CR and lone LF.
void convertLineEnds(ucstring &text, std::string_view lineEnd)
{
    ucstring converted;
    converted.reserve(text.size() + text.size() / 10);
    char16_t previous = 0;
    for (const char16_t unit : text)
    {
        if (unit != '\r' && unit != '\n')
            converted.push_back(unit);
        else if (unit == '\r' || previous != '\r')
            converted += lineEnd;
        previous = unit;
    }
    text.swap(converted);
}

} // namespace

bool textFileOpens(const std::string &path)
{
    return CFile::isMemberLocation(path) ? CIFile().open(path) : CFile::fileOpensForRead(path);
}

bool decodeTextFile(const std::string &path, ucstring &text, bool forceUtf8)
{
    const std::string bytes = readWholeFile(path);
    if (!bytes.empty())
        decodeText(bytes, text, forceUtf8);
    return !bytes.empty();
}

void CI18N::readTextFile(const std::string &fileName, ucstring &result, bool forceUtf8, bool fileLookup,
                         bool preprocess, TLineFormat lineFormat, bool warnIfMissing)
{
    const std::string path = fileLookup ? CPath::lookup(fileName, false, warnIfMissing, true) : fileName;
    if (path.empty())
        return;
    if (!textFileOpens(path))
    {
        kvwarning("CI18N::readTextFile : file '%s' does not exist, returning empty string", path.c_str());
        result.clear();
        return;
    }

    if (preprocess)
        result = preprocessTextFile(fileName, path, forceUtf8);
    else
        decodeTextFile(path, result, forceUtf8);

    if (lineFormat == LineFormatLf)
        convertLineEnds(result, "\n");
    else if (lineFormat == LineFormatCrLf)
        convertLineEnds(result, "\r\n");
}

void CI18N::readTextBuffer(std::span<const uint8> bytes, ucstring &result, bool forceUtf8)
{
    decodeText({reinterpret_cast<const char *>(bytes.data()), bytes.size()}, result, forceUtf8);
}

void CI18N::saveTextFile(const std::string &fileName, const ucstring &text, bool utf8)
{
    writeWholeFile(fileName, utf8 ? std::string(Utf8Mark) + text.toUtf8() : encodeUtf16(text));
}

} // namespace KVMISC
