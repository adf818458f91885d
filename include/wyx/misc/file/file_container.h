#pragma once

#include "wyx/misc/text/string_mapper.h"
#include "wyx/misc/types.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace KVMISC
{

class IProgressCallback;

/// The search-path database. CPath holds the process's one, and documents the operations.
class CFileContainer
{
public:
    void addSearchPath(const std::string &path, bool recurse, bool alternative, IProgressCallback *progress = nullptr);
    void addSearchFile(const std::string &file, bool remap = false, const std::string &virtualExt = "",
                       IProgressCallback *progress = nullptr);
    void addSearchListFile(const std::string &listFile, bool recurse, bool alternative);
    void addSearchBigFile(const std::string &archiveName, bool recurse, bool alternative,
                          IProgressCallback *progress = nullptr);
    void addSearchXmlpackFile(const std::string &bundleName, bool recurse, bool alternative,
                              IProgressCallback *progress = nullptr);
    void removeBigFiles(const std::vector<std::string> &archiveNames);
    void addIgnoredDuplicateName(const std::string &name) { _IgnoredDuplicateNames.push_back(name); }
    void clearAlternativeDirectories()
    {
        _AlternativeDirectories.clear();
        _KnownAlternativeDirectories.clear();
    }
    void clearMap();
    /// Removes every archive and bundle from its reader.
    static void forgetArchivesAndBundles();

    void remapExtension(const std::string &ext1, const std::string &ext2, bool substitute);
    void remapFileName(const std::string &name, const std::string &newName);
    void loadFileNameRemappings(const std::string &listFileName);

    std::string lookup(const std::string &filename, bool throwException = true, bool displayWarning = true,
                       bool lookupInLocalDirectory = true) const;
    std::optional<std::string> findUnreadable(const std::string &filename, bool lookupInLocalDirectory = true) const;
    bool exists(const std::string &filename) const;

    void listFilesByExtension(const std::string &extension, std::vector<std::string> &result) const;
    void listFilesByNamePart(const std::string &extension, const std::string &namePart,
                             std::vector<std::string> &result) const;
    void listFilesByPathPart(const std::string &extension, const std::string &pathPart,
                             std::vector<std::string> &result) const;
    void display() const;

    void memoryCompress();
    void memoryUncompress();
    bool isMemoryCompressed() const { return _MemoryCompressed; }

private:
    struct CFilePlace
    {
        /// A directory with its final '/' or nothing; "archive.vpa@"; or "path/bundle.xml_pack@@".
        TStaticStringId PathId;
        /// The real extension, also for a remapped entry.
        TStaticStringId ExtensionId : 30;
        /// The entry's name has a virtual extension.
        TStaticStringId Remapped : 1;
        /// Made by a remapped extension, and taken out with it, rather than added under its virtual extension.
        TStaticStringId ByRemapping : 1;
    };

    struct CFileTableEntry
    {
        std::string Name;
        CFilePlace Place;
    };

    struct CCompressedFileEntry
    {
        /// Into _CompressedNames, or into the archive reader's names.
        const char *Name;
        CFilePlace Place;
    };

    struct CExtensionRemapping
    {
        std::string Real;
        std::string Virtual;

        bool operator==(const CExtensionRemapping &) const = default;
    };

    /// An insertion that lost to an entry of another place, or of the same place under a virtual extension.
    struct CShadowedFile
    {
        std::string Filename;
        std::string Path;
        std::string RealName;
        bool Remapped;
        std::string Extension;
        bool ByRemapping;
    };

    /// The files that lost one name.
    struct CShadows
    {
        /// In the order of their insertion.
        std::vector<CShadowedFile> Files;
        /// The path string and the Remapped flag of each, which tell the files of one name apart.
        std::set<std::pair<TStaticStringId, bool>> Places;
    };

    using TEntryVisitor = std::function<void(const char *name, const CFilePlace &place)>;

    /// False, after failing an assertion, while the table is compressed.
    bool checkWritable() const;

    /// The file lies at `path` followed by `realName`.
    void insertFileInMap(const std::string &filename, const std::string &path, const std::string &realName,
                         bool remapped, const std::string &extension, bool byRemapping = false);
    void forgetShadowedFiles(const std::function<bool(const CShadowedFile &)> &isGone);
    /// Enters again the first shadowed file of each name that the table no longer holds.
    void restoreShadowedFiles();
    void insertUnderVirtualExtensions(const std::string &path, const std::string &realName);
    void insertRemapped(const std::string &path, const std::string &realName, const std::string &virtualExtension);
    void insertMembers(const std::string &path, const std::vector<std::string> &members, IProgressCallback *progress);
    void insertDiskFile(const std::string &file, bool remap, const std::string &virtualExt,
                        IProgressCallback *progress);
    void addAlternativeDirectories(const std::string &directory, bool recurse, IProgressCallback *progress);
    void addDirectoryContent(const std::string &directory, bool recurse, IProgressCallback *progress);

    void addExtensionRemapping(const CExtensionRemapping &remapping);
    void removeExtensionRemapping(const CExtensionRemapping &remapping);
    /// The index in _RemappedExtensions, or -1.
    int findExtensionRemapping(const CExtensionRemapping &remapping) const;

    std::optional<std::string> findInTable(const std::string &key) const;
    std::optional<std::string> findInAlternativeDirectories(const std::string &name) const;
    std::string locationOf(std::string_view name, const CFilePlace &place) const;
    const CCompressedFileEntry *MCfind(const std::string &key) const;
    static int compareCompressedName(const CCompressedFileEntry &entry, std::string_view text);

    std::vector<const std::pair<const std::string, CFileTableEntry> *> getEntriesInKeyOrder() const;
    /// In key order. The name is the key while the table is not compressed, and the stored name while it is.
    void forEachEntry(const TEntryVisitor &visit) const;
    bool hasExtension(const CFilePlace &place, const std::string &extension) const;

    /// In the order of addition, which is the order of the probes.
    std::vector<std::string> _AlternativeDirectories;
    /// The same, to tell a new one from one already added.
    std::set<std::string, std::less<>> _KnownAlternativeDirectories;
    std::vector<std::string> _IgnoredDuplicateNames;
    std::map<std::string, std::string> _RemappedFileNames;
    std::vector<CExtensionRemapping> _RemappedExtensions;
    CStaticStringMapper _ExtensionIds;
    CStaticStringMapper _PathIds;

    /// By lower-cased name. Empty while compressed.
    std::unordered_map<std::string, CFileTableEntry> _FileTable;
    /// By lower-cased name, each in the order of insertion, so that the first added of the rest takes the name once a
    /// removal takes out the entry that holds it.
    std::map<std::string, CShadows> _ShadowedFiles;

    bool _MemoryCompressed = false;
    std::vector<char> _CompressedNames;
    std::vector<CCompressedFileEntry> _CompressedFiles;
    /// By archive key, the names of archives that _CompressedFiles points into, kept if an archive is removed.
    std::map<std::string, std::shared_ptr<const void>> _BorrowedNames;
};

} // namespace KVMISC
