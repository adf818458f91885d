/*
 * Turns the file table into a sorted array of name pointers and back, and searches that array by
 * bisection. Names of archive members point into the archive reader's storage, which
 * _BorrowedNames keeps; other names are packed into one buffer. While the array is in use the
 * table is empty, and memoryUncompress must rebuild it before files can be added again.
 */
#include "resolver.h"
#include "wyx/misc/file/big_file.h"
#include "wyx/misc/file/file_container.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <map>
#include <memory>

namespace KVMISC
{

namespace
{

/// The archive reader's copy of a member's name, whose archive's names `borrowed` then keeps; null for a file that
/// lies elsewhere.
const char *findSharedName(const std::string &name, std::string_view path,
                           std::map<std::string, std::shared_ptr<const void>> &borrowed)
{
    // A bundle's path string also ends in '@', so the second test is needed to leave bundles out.
    if (!path.ends_with('@') || path.ends_with("@@"))
        return nullptr;

    const CBigFile &archives = CBigFile::getInstance();
    const std::string archive = toLower(path.substr(0, path.size() - 1));
    const char *shared = archives.getMemberNamePointer(name, archive);
    // On failure the null result makes the caller store its own copy of the name, so the entry is
    // not lost. The names of one archive are borrowed once, however many members it has.
    if (!shared)
        kverror("memoryCompress: failed to find named file in big file: %s", std::string(path).c_str());
    else if (auto &names = borrowed[archive]; !names)
        names = archives.shareMemberNames(archive);
    return shared;
}

} // namespace

void CFileContainer::memoryCompress()
{
    if (_MemoryCompressed)
        return;

    _ExtensionIds.memoryCompress();
    _PathIds.memoryCompress();
    kvinfo("PATH: Number of file: %zu, extension: %zu, path: %zu", _FileTable.size(), _ExtensionIds.size(),
           _PathIds.size());

    // MCfind bisects the array, so the entries must be stored in the order of their lower-case
    // keys.
    const auto entries = getEntriesInKeyOrder();
    std::size_t nameBytes = 0;
    _CompressedFiles.reserve(entries.size());
    for (const auto *keyed : entries)
    {
        const auto &[name, place] = keyed->second;
        // A remapped entry's name carries the virtual extension rather than the member's real one,
        // so it is stored in the container's own buffer.
        const char *shared =
            place.Remapped ? nullptr : findSharedName(name, _PathIds.get(place.PathId), _BorrowedNames);
        _CompressedFiles.push_back({shared, place});
        nameBytes += shared ? 0 : name.size() + 1;
    }

    // The buffer gets its full size before pointers into it are taken, because growing it later
    // would leave them dangling. "foo.tga" takes 8 bytes with its closing zero.
    _CompressedNames.resize(nameBytes);
    char *nextName = _CompressedNames.data();
    for (std::size_t index = 0; index < entries.size(); ++index)
    {
        if (_CompressedFiles[index].Name)
            continue;
        const std::string &name = entries[index]->second.Name;
        _CompressedFiles[index].Name = nextName;
        nextName = std::copy_n(name.c_str(), name.size() + 1, nextName);
    }

    // The pointers in entries refer to this table, so it can be released only after the names have
    // been copied. Assigning a new table also gives back its memory, which clear() need not do.
    _FileTable = decltype(_FileTable)();
    _MemoryCompressed = true;
}

void CFileContainer::memoryUncompress()
{
    _ExtensionIds.memoryUncompress();
    _PathIds.memoryUncompress();
    for (const CCompressedFileEntry &entry : _CompressedFiles)
    {
        // The compact search compares names, so a name must stay its key lower-cased. A bundle, entered under its
        // whole path, comes back under its file name, and its directory moves into its path string; a member keeps
        // its name whole, since its path string must end with the archive's or bundle's separator.
        std::string name = entry.Name;
        CFilePlace place = entry.Place;
        const std::string path = _PathIds.get(place.PathId);
        // For the bundle "data/ui.xml_pack" with an empty path, the name becomes "ui.xml_pack" and
        // the path "data/".
        if (const std::string fileName = lastComponent(name); fileName.size() < name.size() && !path.ends_with('@'))
        {
            place.PathId = _PathIds.add(path + name.substr(0, name.size() - fileName.size()));
            name = fileName;
        }
        std::string key = toLower(name);
        _FileTable[std::move(key)] = {std::move(name), place};
    }

    // The entries' names point into the two stores released next; by now each has been copied into
    // a string.
    _CompressedFiles = decltype(_CompressedFiles)();
    _CompressedNames = decltype(_CompressedNames)();
    _BorrowedNames.clear();
    _MemoryCompressed = false;
}

const CFileContainer::CCompressedFileEntry *CFileContainer::MCfind(const std::string &key) const
{
    kvassert(_MemoryCompressed);
    // Finds the first entry not below the key; the test after it tells a match from the place
    // where the key would stand.
    const auto found = std::ranges::partition_point(_CompressedFiles, [&](const CCompressedFileEntry &entry)
                                                    { return compareCompressedName(entry, key) < 0; });
    return found != _CompressedFiles.end() && compareCompressedName(*found, key) == 0 ? &*found : nullptr;
}

// Returns a negative, zero or positive number, ignoring ASCII case. Bytes are compared as unsigned
// because std::string orders the keys that way; signed values would put bytes above 127 first and
// break the bisection. Name "foo.tga" against text "foo" gives 1, since the name goes on.
int CFileContainer::compareCompressedName(const CCompressedFileEntry &entry, std::string_view text)
{
    const char *name = entry.Name;
    for (const char character : text)
    {
        if (*name == '\0')
            return -1;
        if (const int difference = uint8(toAsciiLower(*name++)) - uint8(toAsciiLower(character)))
            return difference;
    }
    return *name == '\0' ? 0 : 1;
}

} // namespace KVMISC
