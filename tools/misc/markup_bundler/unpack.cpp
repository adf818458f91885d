/*
 * Writes the members of a directory's bundle back as files beside it. unpackBundle reads the whole
 * bundle into lines, checks the first one, then goes from opening line to closing line, taking the
 * name from parseMemberName and passing the lines between to writeMember. It succeeds only on
 * reaching the bundle's closing tag; any other end of the walk returns false.
 */
#include "bundle.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/file/xml_pack.h"
#include "wyx/misc/text/sstring.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <span>

using namespace KVMISC;

namespace KVTOOLS
{

namespace
{

/// Nothing unless the line opens a member whose name, once decoded, stays inside the directory.
std::optional<std::string> parseMemberName(const std::string &line)
{
    const std::string prefix = '\t' + std::string(CXMLPack::MemberOpeningTag) + " name=";
    if (!line.starts_with(prefix + '"'))
        return std::nullopt;

    const std::string name = CSString(line.substr(prefix.size())).takeBlock().unquoteIfDoubleQuoted();
    if (!CFile::isPlainFileName(name))
        return std::nullopt;
    return name;
}

bool writeMember(const std::string &path, std::span<const std::string> lines, const std::string &bundlePath)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + '\n';

    try
    {
        writeWholeFile(path, text);
        return true;
    }
    catch (const EFile &)
    {
        std::printf("Error : can not open output file '%s' from pack file '%s'", path.c_str(), bundlePath.c_str());
        return false;
    }
}

} // namespace

bool unpackBundle(const std::string &directory)
{
    const std::string bundlePath = getBundlePath(directory);
    const std::vector<std::string> lines = readLines(bundlePath);
    if (lines.empty() || lines.front() != CXMLPack::OpeningTag)
    {
        std::printf("Error : invalid pack file '%s'\n", bundlePath.c_str());
        return false;
    }

    // The whole line has to equal this, tab included; formatMember refuses content lines that
    // could be mistaken for it.
    const std::string trailer = '\t' + std::string(CXMLPack::MemberClosingTag);
    auto line = lines.begin() + 1;
    for (; line != lines.end(); ++line)
    {
        if (line->starts_with(CXMLPack::ClosingTag))
            return true;
        const auto name = parseMemberName(*line);
        if (!name)
            break;

        std::printf("Extracting file '%s'...\n", name->c_str());
        const auto content = line + 1;
        // The search also moves the loop on to the closing line, and ++line then steps to the next
        // member. Without a closing line the member is not written.
        line = std::find(content, lines.end(), trailer);
        if (line == lines.end())
            break;
        if (!writeMember(directory + '/' + *name, {content, line}, bundlePath))
            return false;
    }
    // Lines count from 1. When the end was reached the number is one past the last line: 5 for a
    // bundle of 4 lines.
    std::printf("Error : invalid pack file '%s' at line %td", bundlePath.c_str(), line - lines.begin() + 1);
    return false;
}

} // namespace KVTOOLS
