/*
 * Answers where a file lies and lists what the container knows. A lookup cuts the request down to
 * its last component, applies the file name remappings, and then tries the table, the alternative
 * directories and, if asked, the path as given. The table is read through findInTable and
 * forEachEntry, which serve both its normal and its compressed form. A location is put together
 * from the entry's path string and name, with the real extension restored for remapped entries.
 */
#include "resolver.h"
#include "wyx/misc/file/file_container.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

namespace KVMISC
{

namespace
{

// For a name made up of spaces, find_last_not_of returns npos, npos + 1 wraps to 0, and the whole
// name is erased.
std::string withoutTrailingSpaces(std::string name)
{
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

} // namespace

// The location of a member is searched in the table as a whole and returned unchanged if it is
// absent, so for such names this neither warns nor throws. For other names, failure gives
// EPathNotFound or an empty string, depending on throwException.
std::string CFileContainer::lookup(const std::string &filename, bool throwException, bool displayWarning,
                                   bool lookupInLocalDirectory) const
{
    // A file on disk may have '@' in its name too.
    if (CFile::isMemberLocation(filename))
        return findInTable(toLower(filename)).value_or(filename);

    // "maps/Foo.TGA " is searched as "foo.tga": the directory in a request plays no part in the
    // table search.
    std::string name = withoutTrailingSpaces(lastComponent(filename));
    std::string key = toLower(name);
    // One replacement is made, without following chains: with a to b and b to c, a request for a
    // finds b. The new name is also the one tried in the alternative directories, in lower case.
    if (const auto remapped = _RemappedFileNames.find(key); remapped != _RemappedFileNames.end())
        name = key = remapped->second;

    auto location = findInTable(key);
    if (!location)
        location = findInAlternativeDirectories(name);
    // Here the request is resolved with its directory and without any remapping.
    if (!location && lookupInLocalDirectory)
        location = resolveReadable(filename);
    if (location)
        return std::move(*location);

    if (displayWarning && filename.empty())
        kvwarning("PATH: Try to lookup for an empty filename. TODO: check why.");
    else if (displayWarning)
        kvwarning("PATH: File (%s) not found (%s)", key.c_str(), filename.c_str());
    if (throwException)
        throw EPathNotFound(filename);
    return {};
}

// Follows the same search as lookup through the alternative directories and the local path, but
// reports the first file that is there and cannot be read. The table is not consulted.
std::optional<std::string> CFileContainer::findUnreadable(const std::string &filename,
                                                          bool lookupInLocalDirectory) const
{
    if (CFile::isMemberLocation(filename))
        return std::nullopt;
    std::string name = withoutTrailingSpaces(lastComponent(filename));
    if (const auto remapped = _RemappedFileNames.find(toLower(name)); remapped != _RemappedFileNames.end())
        name = remapped->second;
    // No name would find each directory itself.
    if (name.empty())
        return std::nullopt;

    const auto unreadable = [](const std::string &place) -> std::optional<std::string>
    {
        // A readable place is not what the caller is after, and neither is one where nothing
        // exists; both give no result and the search goes on.
        if (resolveReadable(place))
            return std::nullopt;
        const auto entry = resolve(place);
        return entry ? std::optional(entry->Path) : std::nullopt;
    };
    const std::string extension = toLower(extensionOf(name));
    for (const std::string &directory : _AlternativeDirectories)
    {
        if (auto found = unreadable(directory + name))
            return found;
        for (const CExtensionRemapping &remapping : _RemappedExtensions)
        {
            if (remapping.Virtual != extension)
                continue;
            if (auto found = unreadable(directory + withExtension(name, remapping.Real)))
                return found;
        }
    }
    if (lookupInLocalDirectory)
        return unreadable(filename);
    return std::nullopt;
}

// Looks in the table alone, under the whole name: directories are not cut off, and neither file
// name remappings nor alternative directories count.
bool CFileContainer::exists(const std::string &filename) const
{
    return findInTable(withoutTrailingSpaces(toLower(filename))).has_value();
}

// The key must already be in lower case, as the uncompressed table compares it exactly.
std::optional<std::string> CFileContainer::findInTable(const std::string &key) const
{
    if (_MemoryCompressed)
    {
        if (const CCompressedFileEntry *entry = MCfind(key))
            return locationOf(entry->Name, entry->Place);
    }
    else if (const auto entry = _FileTable.find(key); entry != _FileTable.end())
        return locationOf(entry->second.Name, entry->second.Place);
    return std::nullopt;
}

// With dds files also seen as tga, "foo.tga" is tried as "tex/foo.tga" and then "tex/foo.dds"
// before the next directory, so an earlier directory wins even with a remapped file. The name is
// appended directly, so the stored directories must end in a slash.
std::optional<std::string> CFileContainer::findInAlternativeDirectories(const std::string &name) const
{
    const std::string extension = toLower(extensionOf(name));
    for (const std::string &directory : _AlternativeDirectories)
    {
        if (auto location = resolveReadable(directory + name))
            return location;
        for (const CExtensionRemapping &remapping : _RemappedExtensions)
        {
            if (remapping.Virtual != extension)
                continue;
            if (auto location = resolveReadable(directory + withExtension(name, remapping.Real)))
                return location;
        }
    }
    return std::nullopt;
}

// A remapped entry "foo.tga" with path "tex/" and extension "dds" gives "tex/foo.dds".
std::string CFileContainer::locationOf(std::string_view name, const CFilePlace &place) const
{
    std::string location = _PathIds.get(place.PathId);
    if (place.Remapped)
        location += withExtension(name, _ExtensionIds.get(place.ExtensionId));
    else
        location += name;
    return location;
}

// The result points at the table's own elements, so no entry may be erased while it is in use.
auto CFileContainer::getEntriesInKeyOrder() const -> std::vector<const std::pair<const std::string, CFileTableEntry> *>
{
    std::vector<const std::pair<const std::string, CFileTableEntry> *> entries;
    entries.reserve(_FileTable.size());
    for (const auto &entry : _FileTable)
        entries.push_back(&entry);
    std::ranges::sort(entries, [](const auto *left, const auto *right) { return left->first < right->first; });
    return entries;
}

// One of the two containers is empty at any time, so one loop does the work. Compressed entries
// are visited under their stored spelling, the others under their lower-case key.
void CFileContainer::forEachEntry(const TEntryVisitor &visit) const
{
    for (const CCompressedFileEntry &entry : _CompressedFiles)
        visit(entry.Name, entry.Place);
    for (const auto *entry : getEntriesInKeyOrder())
        visit(entry->first.c_str(), entry->second.Place);
}

// The extension compared is that of the real file: "foo.tga" standing for "foo.dds" is listed
// under "dds". An empty extension matches everything.
bool CFileContainer::hasExtension(const CFilePlace &place, const std::string &extension) const
{
    return extension.empty() || extension == _ExtensionIds.get(place.ExtensionId);
}

// Like the other two lists, this one is appended to result, which is not cleared first.
void CFileContainer::listFilesByExtension(const std::string &extension, std::vector<std::string> &result) const
{
    forEachEntry(
        [&](const char *name, const CFilePlace &place)
        {
            if (hasExtension(place, extension))
                result.emplace_back(name);
        });
}

void CFileContainer::listFilesByNamePart(const std::string &extension, const std::string &namePart,
                                         std::vector<std::string> &result) const
{
    forEachEntry(
        [&](const char *name, const CFilePlace &place)
        {
            // An empty part accepts every entry, and the extension is then not tested. Otherwise
            // the comparison respects case.
            if (namePart.empty() || (contains(name, namePart) && hasExtension(place, extension)))
                result.emplace_back(name);
        });
}

void CFileContainer::listFilesByPathPart(const std::string &extension, const std::string &pathPart,
                                         std::vector<std::string> &result) const
{
    forEachEntry(
        [&](const char *name, const CFilePlace &place)
        {
            // A member's path string is its archive's name and '@', so a part such as "pack.vpa"
            // selects that archive's members.
            if (pathPart.empty() || (contains(_PathIds.get(place.PathId), pathPart) && hasExtension(place, extension)))
                result.emplace_back(name);
        });
}

void CFileContainer::display() const
{
    kvinfo("PATH: Contents of the map:");
    kvinfo("PATH: %-25s %-5s %-5s %s", "filename", "ext", "remap", "full path");
    kvinfo("PATH: ----------------------------------------------------");
    forEachEntry(
        [&](const char *name, const CFilePlace &place)
        {
            kvinfo("PATH: %-25s %-5s %-5d %s", name, _ExtensionIds.get(place.ExtensionId), place.Remapped ? 1 : 0,
                   _PathIds.get(place.PathId));
        });
    kvinfo("PATH: ");
    kvinfo("PATH: Contents of the alternative directory:");
    for (const std::string &directory : _AlternativeDirectories)
        kvinfo("PATH: '%s'", directory.c_str());
    kvinfo("PATH: ");
    kvinfo("PATH: Contents of the remapped entension table:");
    for (const CExtensionRemapping &remapping : _RemappedExtensions)
        kvinfo("PATH: '%s' -> '%s'", remapping.Real.c_str(), remapping.Virtual.c_str());
    kvinfo("PATH: End of display");
}

} // namespace KVMISC
