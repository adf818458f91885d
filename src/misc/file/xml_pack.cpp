/*
 * Gives access to XML files packed inside larger bundle files without unpacking them. Adding a
 * bundle reads it once, lets CScanner note the offset and size of its members, and drops the text
 * again. getFile later splits a path into bundle and member name, opens the bundle and returns the
 * handle with the member's range. A bundle therefore has to be added before its members can be
 * found, and under the same path spelling.
 */
#include "wyx/misc/file/xml_pack.h"

#include "resolver.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/app_context.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <limits>

namespace KVMISC
{

namespace
{

constinit CSafeSingleton<CXMLPack> Instance("CXMLPack");

/// Empty when the file does not open, or is too large for the 32-bit offsets of its members.
std::string readBundle(const std::string &path)
{
    CIFile file;
    file.setCacheFileOnOpen(true);
    // The size is tested before opening, so an oversized bundle is not read. The empty result then
    // fails in scan as an invalid header, which is how add reports it.
    if (CFile::getFileSize(path) > std::numeric_limits<uint32>::max() || !file.open(path))
        return {};

    std::string text(file.getFileSize(), '\0');
    file.serialBuffer(reinterpret_cast<uint8 *>(text.data()), static_cast<uint32>(text.size()));
    return text;
}

} // namespace

/// One pass over a bundle's text. Lines are counted from 0.
class CXMLPack::CScanner
{
public:
    // Path and text are borrowed, so both have to outlive the scanner.
    CScanner(const std::string &path, std::string_view text) : _Path(path.c_str()), _Text(text) {}

    bool scan(CBundleEntry &bundle)
    {
        if (!match(OpeningTag))
        {
            kvwarning("Error : invalid pack file '%s', invalid header", _Path);
            return false;
        }
        skipLine();

        // The closing tag is first looked for after one member, so a pack without members is
        // refused.
        do
        {
            const auto name = scanOpeningLine();
            const auto member = name ? scanContent() : std::nullopt;
            if (!member)
                return false;
            bundle.Members.emplace(*name, *member);
            skipLine();
        } while (!match(ClosingTag));
        return true;
    }

private:
    static constexpr auto NotFound = std::string_view::npos;

    // Skips spaces and tabs but no newline, and moves on only when the expected text is there, so
    // after a failed match the caller can try something else from the same place.
    bool match(std::string_view expected)
    {
        const auto start = _Text.find_first_not_of(" \t", _Position);
        if (start == NotFound || !_Text.substr(start).starts_with(expected))
            return false;
        _Position = start + expected.size();
        return true;
    }

    void skipLine()
    {
        const auto lineEnd = _Text.find('\n', _Position);
        _Position = lineEnd == NotFound ? _Text.size() : lineEnd + 1;
        _Line += lineEnd == NotFound ? 0 : 1;
    }

    /// Moves forward to `position`, counting the lines passed.
    void passTo(std::size_t position)
    {
        // The new position must not lie before _Position, or the count would run past its end.
        _Line += static_cast<uint32>(std::count(_Text.begin() + _Position, _Text.begin() + position, '\n'));
        _Position = position;
    }

    std::nullopt_t refuseOpeningLine(const char *reason) const
    {
        kvwarning("Error : invalid pack file sub header at line %u in '%s', %s", _Line, _Path, reason);
        return std::nullopt;
    }

    std::optional<std::string_view> scanOpeningLine()
    {
        if (!match(MemberOpeningTag))
        {
            kvwarning("Error : invalid pack file content at line %u in '%s'", _Line, _Path);
            return std::nullopt;
        }
        // Matching in three steps allows blanks around the equals sign, as in name = "a.xml".
        if (!match("name") || !match("=") || !match("\""))
            return refuseOpeningLine("can't found attribute 'name'");

        const auto closingQuote = _Text.find('"', _Position);
        if (closingQuote == NotFound)
            return refuseOpeningLine("can't found attribute closing quote for name");
        const std::string_view name = _Text.substr(_Position, closingQuote - _Position);
        if (name.empty())
            return refuseOpeningLine("empty filename");
        // The name, and what follows it up to the '>', may run over several lines.
        passTo(closingQuote);

        // The search starts at the closing quote, so a '>' within the name does not end the tag.
        const auto closingBracket = _Text.find('>', closingQuote);
        if (closingBracket == NotFound)
            return refuseOpeningLine("can't found element closing '>'");
        passTo(closingBracket);
        // Whatever follows the '>' on its line is dropped; the content starts with the next line.
        skipLine();
        return name;
    }

    std::optional<CBundleMember> scanContent()
    {
        const std::size_t start = _Position;
        std::size_t end = start;
        // Only a closing tag at the start of a line, after blanks at most, ends the content. The
        // end is the start of that line, so the last newline belongs to the member: with lines
        // "ab" and "cd" from offset 40, end becomes 46 and the size 6. A closing tag on the first
        // line gives size 0.
        while (_Position < _Text.size() && !match(MemberClosingTag))
        {
            skipLine();
            end = _Position;
        }
        // A closing tag that is the very last text also ends up here, as the pack's own closing
        // tag has to follow.
        if (_Position == _Text.size())
        {
            kvwarning("Error : invalid sub file at line %u in '%s', reach end of file without closing file and pack "
                      "elements",
                      _Line, _Path);
            return std::nullopt;
        }
        return CBundleMember{static_cast<uint32>(start), static_cast<uint32>(end - start)};
    }

    const char *_Path;
    std::string_view _Text;
    std::size_t _Position = 0;
    uint32 _Line = 0;
};

CXMLPack &CXMLPack::getInstance()
{
    return Instance.get();
}

void CXMLPack::releaseInstance()
{
    Instance.release();
}

bool CXMLPack::add(const std::string &bundlePath)
{
    const auto [position, isNew] = _Bundles.try_emplace(bundlePath);
    if (!isNew)
    {
        kvwarning("CXMLPack::add : can't add xml_pack file '%s' because already added", bundlePath.c_str());
        return false;
    }

    CBundleEntry &bundle = position->second;
    const std::string text = readBundle(bundlePath);
    if (!CScanner(bundlePath, text).scan(bundle))
        return false;

    kvdebug("XMLPack : xml_pack '%s' added to the collection with %u files", bundlePath.c_str(),
            static_cast<uint32>(bundle.Members.size()));
    return true;
}

std::optional<CXMLPack::CFoundPath> CXMLPack::findAddedBundle(const std::string &memberPath) const
{
    // Tries the separators from the left, because a bundle's path may contain one itself. For
    // "d@@p@@a.xml" with "d@@p" added, "d" is looked up first and fails, then "d@@p" matches and
    // leaves "a.xml".
    for (auto separator = memberPath.find(MemberSeparator); separator != std::string::npos;
         separator = memberPath.find(MemberSeparator, separator + 1))
    {
        const auto bundle = _Bundles.find(memberPath.substr(0, separator));
        if (bundle == _Bundles.end())
            continue;

        // Separators side by side stand for one.
        std::string_view memberName = std::string_view(memberPath).substr(separator);
        while (memberName.starts_with(MemberSeparator))
            memberName.remove_prefix(MemberSeparator.size());
        return CFoundPath{bundle->first, bundle->second, std::string(memberName)};
    }
    return std::nullopt;
}

std::optional<CMemberFile> CXMLPack::getFile(const std::string &memberPath) const
{
    auto found = findAddedBundle(memberPath);
    // No text before a separator is the path of an added bundle. Splitting tells a malformed path
    // from an unknown bundle, for the warning.
    if (!found)
    {
        std::vector<std::string> parts;
        splitByString(memberPath, std::string(MemberSeparator), parts, true);
        if (parts.size() != 2)
        {
            kvwarning("CXMLPack::getFile : Can't extract pack and filename from '%s', found %u part instead of 2 when "
                      "spliting apart from '@@'",
                      memberPath.c_str(), static_cast<uint32>(parts.size()));
            return std::nullopt;
        }
        if (const auto bundle = _Bundles.find(parts[0]); bundle != _Bundles.end())
            found.emplace(CFoundPath{bundle->first, bundle->second, parts[1]});
        else
        {
            kvwarning("CXMLPack::getFile : Can't find xml pack file named '%s' to open '%s'", parts[0].c_str(),
                      memberPath.c_str());
            return std::nullopt;
        }
    }

    const auto &[bundlePath, bundle, memberName] = *found;
    const auto member = bundle.Members.find(memberName);
    if (member == bundle.Members.end())
    {
        kvwarning("CXMLPack::getFile : Can't find xml file named '%s' in pack '%s'", memberName.c_str(),
                  bundlePath.c_str());
        return std::nullopt;
    }

    // The bundle is opened again on each call, so no result shares its handle object with another.
    auto file = std::make_shared<KVPLATFORM::CFileHandle>(openResolved(bundlePath));
    if (!file->isOpen())
        return std::nullopt;
    return CMemberFile{std::move(file), member->second.ContentOffset, member->second.ContentSize, false};
}

std::string CXMLPack::getBundlePath(const std::string &memberPath) const
{
    if (const auto found = findAddedBundle(memberPath))
        return found->BundlePath;
    // For a bundle that was not added, the path is cut at the first separator; without one, find
    // gives npos and substr returns the whole path.
    return memberPath.substr(0, memberPath.find(MemberSeparator));
}

void CXMLPack::listMembers(const std::string &bundlePath, std::vector<std::string> &result) const
{
    const auto bundle = _Bundles.find(bundlePath);
    if (bundle == _Bundles.end())
        return;
    // Names are appended; what the result already holds stays.
    for (const auto &[name, member] : bundle->second.Members)
        result.push_back(name);
}

} // namespace KVMISC
