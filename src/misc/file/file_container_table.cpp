/*
 * Keeps the table that maps lower-case names to places, along with the remappings of extensions
 * and file names. When two files claim one name, the loser is kept in a list of shadowed files.
 * Removing an extension remapping or an archive erases its entries, drops its shadowed files and
 * then restores the best remaining candidate for the names set free. These steps must run in that
 * order, or a file just removed could come back. Changes of the table are refused while it is
 * memory-compressed.
 */
#include "resolver.h"
#include "wyx/misc/file/big_file.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_container.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/xml_pack.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <set>

namespace KVMISC
{

namespace
{

/// The path string of a member of an archive or bundle.
bool isInArchiveOrBundle(std::string_view path)
{
    return path.ends_with('@');
}

} // namespace

// Callers also test the result, so the table stays untouched where the assertion lets the program
// go on.
bool CFileContainer::checkWritable() const
{
    kvassert(!_MemoryCompressed);
    return !_MemoryCompressed;
}

// The first file to claim a name keeps it, except that a file on disk replaces a member of an
// archive or bundle. The loser is remembered in _ShadowedFiles in both cases.
void CFileContainer::insertFileInMap(const std::string &filename, const std::string &path, const std::string &realName,
                                     bool remapped, const std::string &extension, bool byRemapping)
{
    // A new entry is still blank here and is filled at the end of the method; an entry being
    // replaced takes the same way after its old content has been saved.
    const auto [position, isNew] = _FileTable.try_emplace(toLower(filename));
    CFileTableEntry &entry = position->second;
    if (!isNew)
    {
        const std::string storedPath = _PathIds.get(entry.Place.PathId);
        const auto describe = [&]
        {
            return toString("PATH: CPath::insertFileInMap(%s, %s%s, %d, %s): already inserted from '%s'",
                            filename.c_str(), path.c_str(), realName.c_str(), remapped, extension.c_str(),
                            storedPath.c_str());
        };
        // With "foo.tga" stored from "pack.vpa@", the same name from "tex/" replaces it. In the
        // opposite order the member is the one shadowed.
        const bool diskFileMeetsMember = isInArchiveOrBundle(storedPath) && !isInArchiveOrBundle(path);
        if (!diskFileMeetsMember)
        {
            if (path != storedPath && std::ranges::count(_IgnoredDuplicateNames, filename) == 0)
                kvwarning("%s, skip it", describe().c_str());
            // The same file has been added again, for example because its directory was, so there
            // is nothing to shadow.
            if (path == storedPath && remapped == bool(entry.Place.Remapped))
            {
                // A file added under its virtual extension stays when the remapping that also made it is removed.
                entry.Place.ByRemapping = entry.Place.ByRemapping && byRemapping;
                return;
            }
            // Kept once, since a directory may be added again; and of two from one place the table keeps the first.
            CShadows &shadows = _ShadowedFiles[position->first];
            if (shadows.Places.insert({_PathIds.add(path), remapped}).second)
                shadows.Files.push_back({filename, path, realName, remapped, extension, byRemapping});
            return;
        }
        kvinfo("%s but special case so override it", describe().c_str());
        // The member comes back if the file on disk was entered under a virtual extension that is removed. It was
        // the name's winner, and so goes before the files that it shadowed.
        const std::string location = locationOf(entry.Name, entry.Place);
        CShadows &shadows = _ShadowedFiles[position->first];
        shadows.Places.insert({entry.Place.PathId, bool(entry.Place.Remapped)});
        shadows.Files.insert(shadows.Files.begin(),
                             {entry.Name, storedPath, location.substr(storedPath.size()), bool(entry.Place.Remapped),
                              _ExtensionIds.get(entry.Place.ExtensionId), bool(entry.Place.ByRemapping)});
    }

    entry.Name = filename;
    entry.Place.PathId = _PathIds.add(path);
    entry.Place.ExtensionId = _ExtensionIds.add(extension);
    entry.Place.Remapped = remapped;
    entry.Place.ByRemapping = byRemapping;
}

// Places must lose the file together with Files, or adding that file again later would be taken
// for a repeat and ignored. Asking _PathIds to add the path again yields the id it was recorded
// under.
void CFileContainer::forgetShadowedFiles(const std::function<bool(const CShadowedFile &)> &isGone)
{
    for (auto keyed = _ShadowedFiles.begin(); keyed != _ShadowedFiles.end();)
    {
        CShadows &shadows = keyed->second;
        std::erase_if(shadows.Files,
                      [&](const CShadowedFile &file)
                      {
                          if (!isGone(file))
                              return false;
                          shadows.Places.erase({_PathIds.add(file.Path), file.Remapped});
                          return true;
                      });
        // Empty lists are removed at once, because restoreShadowedFiles reads the first file of a
        // list without checking that there is one.
        keyed = shadows.Files.empty() ? _ShadowedFiles.erase(keyed) : std::next(keyed);
    }
}

void CFileContainer::restoreShadowedFiles()
{
    // Each is inserted under a name that the table lacks, and so changes no list of shadowed files.
    for (auto keyed = _ShadowedFiles.begin(); keyed != _ShadowedFiles.end();)
    {
        auto &[key, shadows] = *keyed;
        // The name still has its winner, so the files it shadows go on waiting.
        if (_FileTable.contains(key))
        {
            ++keyed;
            continue;
        }
        // As the insertion rule takes them: the first, unless a later file on disk replaces a member.
        std::vector<CShadowedFile> &files = shadows.Files;
        // From members of "a.vpa@" and "b.vpa@" followed by a file in "tex/", the disk file is
        // taken; with members alone, the first is. A disk file in first place wins at once.
        auto winner = files.begin();
        if (isInArchiveOrBundle(winner->Path))
            winner =
                std::ranges::find_if(files, [](const CShadowedFile &file) { return !isInArchiveOrBundle(file.Path); });
        if (winner == files.end())
            winner = files.begin();
        // Moved out before the erasure, which would otherwise destroy the values that the
        // insertion needs.
        const CShadowedFile restored = std::move(*winner);
        files.erase(winner);
        shadows.Places.erase({_PathIds.add(restored.Path), restored.Remapped});
        insertFileInMap(restored.Filename, restored.Path, restored.RealName, restored.Remapped, restored.Extension,
                        restored.ByRemapping);
        keyed = files.empty() ? _ShadowedFiles.erase(keyed) : std::next(keyed);
    }
}

// The last argument marks the entry as made by a remapping, which is how removeExtensionRemapping
// finds it again.
void CFileContainer::insertRemapped(const std::string &path, const std::string &realName,
                                    const std::string &virtualExtension)
{
    insertFileInMap(withExtension(realName, virtualExtension), path, realName, true, extensionOf(realName), true);
}

// One real extension may have several virtual ones, so the loop does not stop at the first match.
void CFileContainer::insertUnderVirtualExtensions(const std::string &path, const std::string &realName)
{
    for (const CExtensionRemapping &remapping : _RemappedExtensions)
    {
        if (equalsNoCase(remapping.Real, extensionOf(realName)))
            insertRemapped(path, realName, remapping.Virtual);
    }
}

// Adds the pair when substitute is true and removes it otherwise. Extensions are lowered first, so
// "DDS" and "dds" make the same pair.
void CFileContainer::remapExtension(const std::string &ext1, const std::string &ext2, bool substitute)
{
    if (!checkWritable())
        return;

    const CExtensionRemapping remapping{toLower(ext1), toLower(ext2)};
    const auto refuse = [&](const char *reason)
    {
        kvwarning("PATH: CPath::remapExtension(%s, %s, %d): %s", remapping.Real.c_str(), remapping.Virtual.c_str(),
                  substitute, reason);
    };
    if (remapping.Real.empty() || remapping.Virtual.empty())
        refuse("can't remap empty extension");
    else if (remapping.Real == "vpa" || remapping.Virtual == "vpa")
        refuse("you can't remap a big file");
    else if (!substitute)
        removeExtensionRemapping(remapping);
    else if (findExtensionRemapping(remapping) != -1)
        refuse("remapping already set");
    else
        addExtensionRemapping(remapping);
}

int CFileContainer::findExtensionRemapping(const CExtensionRemapping &remapping) const
{
    const auto found = std::ranges::find(_RemappedExtensions, remapping);
    return found == _RemappedExtensions.end() ? -1 : static_cast<int>(found - _RemappedExtensions.begin());
}

// Covers the files already in the table; those added later get their extra names from
// insertUnderVirtualExtensions. The list is taken before the loop inserts anything, so new entries
// are not visited themselves.
void CFileContainer::addExtensionRemapping(const CExtensionRemapping &remapping)
{
    _RemappedExtensions.push_back(remapping);
    for (const auto *keyed : getEntriesInKeyOrder())
    {
        const CFileTableEntry &entry = keyed->second;
        // Remapped entries are passed over, so remappings do not chain: with dds to tga and tga to
        // png, "foo.dds" is seen as "foo.tga" but not as "foo.png".
        if (!entry.Place.Remapped && equalsNoCase(extensionOf(entry.Name), remapping.Real))
            insertRemapped(_PathIds.get(entry.Place.PathId), entry.Name, remapping.Virtual);
    }
}

void CFileContainer::removeExtensionRemapping(const CExtensionRemapping &remapping)
{
    const int index = findExtensionRemapping(remapping);
    kvassertAs(index != -1, "n != -1");
    if (index == -1)
        return;

    _RemappedExtensions.erase(_RemappedExtensions.begin() + index);
    // All three conditions are needed: a file added by the caller under the same virtual extension
    // stays, and so do entries made by another pair that shares one of the extensions.
    const auto madeByRemapping = [&](const std::string &name, bool byRemapping, const std::string &realExtension)
    {
        return byRemapping && toLower(extensionOf(name)) == remapping.Virtual &&
               equalsNoCase(realExtension, remapping.Real);
    };
    std::erase_if(_FileTable,
                  [&](const auto &keyed)
                  {
                      const CFilePlace &place = keyed.second.Place;
                      return madeByRemapping(keyed.first, place.ByRemapping, _ExtensionIds.get(place.ExtensionId));
                  });
    // Shadowed files made by this remapping must go before the restoration, which could otherwise
    // put one of them back in the table.
    forgetShadowedFiles([&](const CShadowedFile &file)
                        { return madeByRemapping(file.Filename, file.ByRemapping, file.Extension); });
    restoreShadowedFiles();
}

// Both names are lowered because lookup compares lower-case keys. A second remapping of the same
// name replaces the first, and empty names are ignored.
void CFileContainer::remapFileName(const std::string &name, const std::string &newName)
{
    if (!name.empty() && !newName.empty())
        _RemappedFileNames[toLower(name)] = toLower(newName);
}

void CFileContainer::loadFileNameRemappings(const std::string &listFileName)
{
    CIFile file;
    file.setCacheFileOnOpen(true);
    if (!file.open(lookup(listFileName, false)))
        return;

    while (!file.isAtEnd())
    {
        char buffer[512];
        file.readLine(buffer, sizeof(buffer));
        std::string line = buffer;
        // Blanks are removed throughout the line, inside names too, so "old.tga, new.tga" remaps
        // "old.tga" to "new.tga". Lines without a comma are skipped.
        std::erase_if(line, [](char character) { return character == ' ' || character == '\t'; });
        if (const auto comma = line.find(','); comma != std::string::npos)
            remapFileName(line.substr(0, comma), line.substr(comma + 1));
    }
}

void CFileContainer::removeBigFiles(const std::vector<std::string> &archiveNames)
{
    kvassert(!isMemoryCompressed());
    if (isMemoryCompressed())
        return;

    std::set<std::string> memberPaths;
    for (const std::string &name : archiveNames)
    {
        const std::string key = toLower(name);
        // The same form that addSearchBigFile gives its members' path string, here in lower case,
        // so the paths compared with it are lowered too.
        memberPaths.insert(key + '@');
        CBigFile::getInstance().remove(key);
        _FileTable.erase(key);
    }

    const auto isRemovedMember = [&](const auto &keyed)
    { return memberPaths.contains(toLower(_PathIds.get(keyed.second.Place.PathId))); };
    // Drops the file name remappings that lead to a member about to go. This must precede the
    // erasure of the members, since the target is looked up in the table.
    std::erase_if(_RemappedFileNames,
                  [&](const auto &names)
                  {
                      const auto target = _FileTable.find(names.second);
                      return target != _FileTable.end() && isRemovedMember(*target);
                  });
    std::erase_if(_FileTable, isRemovedMember);
    forgetShadowedFiles([&](const CShadowedFile &file) { return memberPaths.contains(toLower(file.Path)); });
    // A name freed by the archive goes to a file that it had shadowed, if there is one.
    restoreShadowedFiles();
}

// Alternative directories and remappings are kept, so files added afterwards are again entered
// under their virtual extensions.
void CFileContainer::clearMap()
{
    if (!checkWritable())
        return;
    _FileTable.clear();
    _ShadowedFiles.clear();
    forgetArchivesAndBundles();
}

void CFileContainer::forgetArchivesAndBundles()
{
    // Left with their readers, they would be refused as already added when the table is filled again.
    CBigFile::getInstance().removeAll();
    CXMLPack::getInstance().removeAll();
}

} // namespace KVMISC
