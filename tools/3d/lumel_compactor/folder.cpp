/*
 * Reads a directory once into a map keyed by lower-case names and answers later look-ups from that
 * map. They go through find(), which ignores case but prefers the exact spelling, and deleteFile()
 * is the one call that changes the map afterwards. Files that appear on disk after open() are
 * therefore not seen.
 */
#include "folder.h"

#include "messages.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

using namespace KVMISC;

std::optional<CFolder> CFolder::open(const std::string &path)
{
    const std::optional<std::string> found = CFile::findOnDisk(path);
    std::vector<std::string> content;
    if (!found || !CFile::isDirectory(*found) ||
        !CPath::getPathContent(*found, false, true, true, content, nullptr, true))
        return std::nullopt;

    CFolder folder;
    folder._Path = CPath::normalizeDirectoryName(*found);
    for (std::string &entry : content)
    {
        const bool isDirectory = entry.ends_with('/');
        if (isDirectory)
            entry.pop_back();
        const std::string name = CFile::getFilename(entry);
        folder._Entries.emplace(toLower(name), CEntry{name, isDirectory});
    }
    return folder;
}

std::vector<std::string> CFolder::listFiles(const std::string &suffix) const
{
    std::vector<std::string> names;
    for (const auto &[lowerName, entry] : _Entries)
    {
        // Only the key is in lower case, so "Wall_0.TGA" is found by "_0.tga" and returned in its
        // own spelling.
        if (!entry.IsDirectory && lowerName.ends_with(suffix))
            names.push_back(entry.Name);
    }
    return names;
}

std::multimap<std::string, CFolder::CEntry>::const_iterator CFolder::find(const std::string &name) const
{
    const auto [first, last] = _Entries.equal_range(toLower(name));
    const auto exact = std::find_if(first, last, [&](const auto &entry) { return entry.second.Name == name; });
    if (exact != last)
        return exact;
    // For a name that is not there, equal_range() gives two equal iterators that may point at
    // another entry, so end() is returned instead.
    return first != last ? first : _Entries.end();
}

bool CFolder::contains(const std::string &name) const
{
    return find(name) != _Entries.end();
}

std::string CFolder::getPath(const std::string &name) const
{
    const auto entry = find(name);
    return _Path + (entry != _Entries.end() ? entry->second.Name : name);
}

bool CFolder::deleteFile(const std::string &name)
{
    const auto entry = find(name);
    // The entry goes only once the file is gone, so a failed deletion leaves the listing true to
    // the disk.
    if (entry == _Entries.end() || !CFile::deleteFile(_Path + entry->second.Name))
        return false;
    _Entries.erase(entry);
    return true;
}

void CFolder::requireRewritable(const std::string &name) const
{
    if (!CFile::isPlainFileName(name))
        throw EStopped("ERROR: cannot rewrite " + _Path + name + " : a '\\' in a file name is read as a separator\n");
}
