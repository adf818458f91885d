/*
 * Builds a directory's bundle, a text file holding the lines of the directory's own files between
 * markup tags, and an index file listing their names. packBundle runs renewBundle, which lists and
 * filters the files, asks isUpToDate whether the pair on disk still fits, and otherwise writes
 * first the bundle and then the index. Helpers report trouble by throwing, and packBundle turns an
 * Exception into a message and false.
 */
#include "bundle.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/file/xml_pack.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <set>

using namespace KVMISC;

namespace KVTOOLS
{

namespace
{

/// The last two are what a run that was killed leaves behind.
constexpr std::string_view SkippedNames[] = {
    "*xml_pack", ".#*", "*.log", "*.bin", "*.xml_pack_index", "*.xml_pack.tmp*", ".xml_pack_index.tmp*"};

// Trailing separators are cut off first, since nothing follows the last of them: "/data/map/"
// becomes "/data/map" and yields "map".
std::string getLastDirectoryName(const std::string &directory)
{
    return CFile::getFilename(directory.substr(0, directory.find_last_not_of("/\\") + 1));
}

bool isExcludedFile(const std::string &path)
{
    const std::string name = CFile::getFilename(path);
    return std::ranges::any_of(SkippedNames, [&](std::string_view pattern) { return matchWildcard(name, pattern); });
}

bool isUpToDate(const std::string &bundlePath, const std::string &indexPath, const std::vector<std::string> &files)
{
    if (!CFile::fileOpensForRead(bundlePath) || !CFile::fileOpensForRead(indexPath))
        return false;
    const uint32 bundleDate = CFile::getFileModificationDate(bundlePath);
    // The index is written after the bundle, so an older index means that a run ended between the
    // two, and its names may not be those of the bundle.
    if (CFile::getFileModificationDate(indexPath) < bundleDate)
        return false;

    // Dates do not tell of a file that was deleted, or of an old one that was moved in; comparing
    // the names does. As sets, they may come in a different order.
    std::set<std::string> names;
    for (const std::string &file : files)
    {
        // Dates count whole seconds, so a file of the same second may be newer.
        if (CFile::getFileModificationDate(file) >= bundleDate)
            return false;
        names.insert(CFile::getFilename(file));
    }

    // Not stripped of blanks, which a file's name may begin or end with.
    const std::vector<std::string> lines = readLines(indexPath);
    return names == std::set<std::string>(lines.begin(), lines.end());
}

/// A bundle has no escapes, so a name or a line that its readers would take for markup cannot be stored.
std::string formatMember(const std::string &path)
{
    const std::string name = CFile::getFilename(path);
    if (name.find_first_of("\"\\\r\n") != std::string::npos)
        throw Exception("the name of '%s' holds a quote, a backslash or a line end", path.c_str());
    if (name.find(CXMLPack::MemberSeparator) != std::string::npos)
        throw Exception("the name of '%s' holds \"@@\", which ends a bundle's path where a member is read",
                        path.c_str());

    std::vector<std::string> lines = readLines(path);
    if (lines.empty())
        lines.emplace_back();

    std::string text = '\t' + std::string(CXMLPack::MemberOpeningTag) + " name=\"" + name + "\">\n";
    for (const std::string_view line : lines)
    {
        // A blank line makes find_first_not_of return npos, and substr would throw for an offset
        // beyond the size; std::min turns it into the size, which gives an empty rest.
        if (line.substr(std::min(line.find_first_not_of(" \t"), line.size())).starts_with(CXMLPack::MemberClosingTag))
            throw Exception("a line of '%s' begins with the closing tag", path.c_str());
        text.append(line) += '\n';
    }
    return text + '\t' + std::string(CXMLPack::MemberClosingTag) + '\n';
}

void writeBundle(const std::string &bundlePath, const std::vector<std::string> &files)
{
    writeFile(bundlePath,
              [&](COFile &bundle)
              {
                  writeText(bundle, std::string(CXMLPack::OpeningTag) + '\n');
                  for (const std::string &file : files)
                  {
                      std::printf("Adding file '%s'...\n", CFile::getFilename(file).c_str());
                      writeText(bundle, formatMember(file));
                  }
                  writeText(bundle, std::string(CXMLPack::ClosingTag) + '\n');
                  // Checked inside the callback, so that too large a bundle fails as part of the
                  // write; 4294967295 bytes still pass.
                  if (bundle.getPosition() > std::numeric_limits<uint32>::max())
                      throw Exception("a bundle holds 4 GiB at most");
              });
}

void writeIndex(const std::string &indexPath, const std::vector<std::string> &files)
{
    std::string text;
    for (const std::string &file : files)
        text += CFile::getFilename(file) + '\n';
    writeWholeFile(indexPath, text);
}

void renewBundle(const std::string &directory)
{
    std::vector<std::string> files;
    // A partial list would yield a bundle that silently lacks members, so nothing is packed from
    // it.
    if (!CPath::getPathContent(directory, false, false, true, files))
        throw Exception("its files cannot be listed");
    std::erase_if(files, isExcludedFile);

    const std::string bundlePath = getBundlePath(directory);
    const std::string indexName = directory + "/.xml_pack_index";
    // An index that exists in another letter case is reused under its name on disk instead of
    // getting a second one beside it.
    const std::string indexPath = CFile::findOnDisk(indexName).value_or(indexName);
    // Found in any letter case, they may have escaped the patterns.
    std::erase_if(files,
                  [&](const std::string &file)
                  {
                      const std::string name = CFile::getFilename(file);
                      return name == CFile::getFilename(bundlePath) || name == CFile::getFilename(indexPath);
                  });
    // With no file left to pack, a bundle from an earlier run is deleted, and the function ends
    // below without writing a new one.
    if (files.empty() && CFile::fileOpensForRead(bundlePath) && !CFile::deleteFile(bundlePath))
        throw Exception("its obsolete bundle cannot be deleted");

    if (files.empty() || isUpToDate(bundlePath, indexPath, files))
    {
        std::printf("Directory %s is up to date, no repack\n", directory.c_str());
        return;
    }
    if (CFile::getFilename(bundlePath).find(CXMLPack::MemberSeparator) != std::string::npos)
        throw Exception("its name holds \"@@\", which would end the bundle's path where a member is read");
    writeBundle(bundlePath, files);
    writeIndex(indexPath, files);
}

} // namespace

std::string getBundlePath(const std::string &directory)
{
    // "/data/map" gives "/data/map/map.xml_pack". A file found on disk in another letter case
    // lends its own spelling; otherwise the built path is returned, so the result need not exist.
    const std::string path = directory + '/' + getLastDirectoryName(directory) + ".xml_pack";
    return CFile::findOnDisk(path).value_or(path);
}

bool packBundle(const std::string &directory)
{
    std::printf("Packing directory '%s'...\n", directory.c_str());
    try
    {
        renewBundle(directory);
        return true;
    }
    catch (const Exception &error)
    {
        std::printf("Error : can not pack directory '%s' : %s\n", directory.c_str(), error.what());
        return false;
    }
}

} // namespace KVTOOLS
