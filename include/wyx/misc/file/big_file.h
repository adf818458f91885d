#pragma once

#include "wyx/misc/file/member_file.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace KVMISC
{

/// The process's reader of packed archives. A member is named "archive.vpa@member", without the archive's directory
/// and in any letter case. An archive's key is its lower-cased file name.
///
/// Any number of threads may read members, once every `add` and `remove` is done.
class CBigFile
{
public:
    enum EOption : uint32
    {
        KeepHandlesOpen = 1,
        CacheFileOnOpen = 2
    };

    static CBigFile &getInstance();
    static void releaseInstance();

    /// An archive that cannot be read stays registered, without members.
    bool add(const std::string &archivePath, uint32 options);
    void remove(const std::string &key);
    void removeAll();

    /// These two drop the directory of `name` but keep its letter case.
    bool isArchiveAdded(const std::string &name) const;
    std::string getArchivePath(const std::string &name) const;
    void getArchivePaths(std::vector<std::string> &result) const;

    /// Replaces `result` by the lower-cased member names, sorted. Leaves it alone for an unknown archive.
    void listMembers(const std::string &name, std::vector<std::string> &result) const;

    /// Warns and gives nothing when the member is unknown or its archive does not open.
    std::optional<CMemberFile> getFile(const std::string &memberPath) const;
    bool getFileInfo(const std::string &memberPath, uint32 &size, uint32 &offset) const;

    /// The lower-cased name, valid until the archive is removed, or while the result of shareMemberNames lives; or
    /// null.
    const char *getMemberNamePointer(const std::string &memberName, const std::string &archiveName) const;
    /// Keeps the names of an archive's members alive, also once the archive is removed. Null for an unknown archive.
    std::shared_ptr<const void> shareMemberNames(const std::string &archiveName) const;

    /// Lets go of the archives that the calling thread has read from. Streams still open keep theirs.
    static void closeThreadHandles();

private:
    struct CArchiveMember
    {
        const char *Name;
        uint32 Size;
        uint32 Offset;
    };

    struct CArchiveEntry
    {
        std::string ArchivePath;
        /// The names that `Members` point to, each followed by a zero. Shared with those who borrow them.
        std::shared_ptr<std::vector<char>> NameBlock;
        /// Sorted by name.
        std::vector<CArchiveMember> Members;
        uint32 HandleIndex = 0;
        bool CacheFileOnOpen = false;
        bool KeepHandlesOpen = false;

        bool readMembers(const KVPLATFORM::CFileHandle &file);
        const CArchiveMember *find(const std::string &lowerCaseName) const;
    };

    struct CFoundMember
    {
        const CArchiveEntry &Archive;
        const CArchiveMember &Member;
    };

    const CArchiveEntry *findArchive(const std::string &key) const;
    std::optional<CFoundMember> findMember(const std::string &memberPath) const;

    std::map<std::string, CArchiveEntry> _Archives;
};

} // namespace KVMISC
