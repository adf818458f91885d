#include "wyx/misc/file/big_file.h"

#include "resolver.h"
#include "wyx/misc/file/archive_directory.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/app_context.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace KVMISC
{

namespace
{

constinit CSafeSingleton<CBigFile> Instance("CBigFile");

using TSharedHandle = std::shared_ptr<const KVPLATFORM::CFileHandle>;

/// Indexes are never given twice, so a handle that another thread still holds cannot be taken for a later archive's.
std::atomic<uint32> NextHandleIndex = 0;
thread_local std::map<uint32, TSharedHandle> ThreadHandles;

TSharedHandle openArchive(const std::string &path)
{
    KVPLATFORM::CFileHandle file = openResolved(path);
    return file.isOpen() ? std::make_shared<KVPLATFORM::CFileHandle>(std::move(file)) : nullptr;
}

} // namespace

bool CBigFile::CArchiveEntry::readMembers(const KVPLATFORM::CFileHandle &file)
{
    CArchiveDirectory directory;
    if (!directory.load(file))
        return false;

    std::map<std::string, const CArchiveDirectory::CEntry *> byName;
    std::size_t blockSize = 0;
    for (const auto &entry : directory.getEntries())
    {
        const auto [position, isNew] = byName.emplace(toLower(std::string(entry.Name.c_str())), &entry);
        blockSize += isNew ? position->first.size() + 1 : 0;
    }

    NameBlock = std::make_shared<std::vector<char>>(blockSize);
    Members.reserve(byName.size());
    char *nextName = NameBlock->data();
    for (const auto &[name, entry] : byName)
    {
        Members.push_back({nextName, entry->Size, entry->Position});
        nextName = std::copy_n(name.c_str(), name.size() + 1, nextName);
    }
    return true;
}

const CBigFile::CArchiveMember *CBigFile::CArchiveEntry::find(const std::string &lowerCaseName) const
{
    const auto nameOf = [](const CArchiveMember &member) { return std::string_view(member.Name); };
    const auto member = std::ranges::lower_bound(Members, std::string_view(lowerCaseName), {}, nameOf);
    return member != Members.end() && lowerCaseName == member->Name ? &*member : nullptr;
}

CBigFile &CBigFile::getInstance()
{
    return Instance.get();
}

void CBigFile::releaseInstance()
{
    Instance.release();
}

bool CBigFile::add(const std::string &archivePath, uint32 options)
{
    const auto [position, isNew] = _Archives.try_emplace(toLower(CFile::getFilename(archivePath)));
    auto &[key, archive] = *position;
    if (!isNew)
    {
        kvwarning("CBigFile::add : bigfile %s already added.", key.c_str());
        return false;
    }

    archive.ArchivePath = archivePath;
    archive.HandleIndex = NextHandleIndex++;
    const TSharedHandle file = openArchive(archivePath);
    if (!file || !archive.readMembers(*file))
        return false;

    archive.CacheFileOnOpen = (options & CacheFileOnOpen) != 0;
    archive.KeepHandlesOpen = (options & KeepHandlesOpen) != 0;
    if (archive.KeepHandlesOpen)
        ThreadHandles[archive.HandleIndex] = file;
    return true;
}

void CBigFile::remove(const std::string &key)
{
    if (const auto removed = _Archives.extract(key))
        ThreadHandles.erase(removed.mapped().HandleIndex);
}

void CBigFile::removeAll()
{
    while (!_Archives.empty())
        remove(_Archives.begin()->first);
}

bool CBigFile::isArchiveAdded(const std::string &name) const
{
    return findArchive(CFile::getFilename(name)) != nullptr;
}

std::string CBigFile::getArchivePath(const std::string &name) const
{
    const CArchiveEntry *archive = findArchive(CFile::getFilename(name));
    return archive ? archive->ArchivePath : std::string();
}

void CBigFile::getArchivePaths(std::vector<std::string> &result) const
{
    result.clear();
    for (const auto &[key, archive] : _Archives)
        result.push_back(archive.ArchivePath);
}

void CBigFile::listMembers(const std::string &name, std::vector<std::string> &result) const
{
    const CArchiveEntry *archive = findArchive(toLower(name));
    if (!archive)
        return;

    result.clear();
    for (const CArchiveMember &member : archive->Members)
        result.emplace_back(member.Name);
}

std::optional<CMemberFile> CBigFile::getFile(const std::string &memberPath) const
{
    const auto found = findMember(memberPath);
    if (!found)
    {
        kvwarning("BF: Couldn't load '%s'", memberPath.c_str());
        return std::nullopt;
    }

    const auto &[archive, member] = *found;
    TSharedHandle unkept;
    TSharedHandle &file = archive.KeepHandlesOpen ? ThreadHandles[archive.HandleIndex] : unkept;
    if (!file)
        file = openArchive(archive.ArchivePath);
    if (!file)
    {
        const int error = errno;
        kvwarning("vpa: can't fopen big file '%s' error %d '%s'", archive.ArchivePath.c_str(), error,
                  std::strerror(error));
        return std::nullopt;
    }
    return CMemberFile{file, member.Offset, member.Size, archive.CacheFileOnOpen};
}

bool CBigFile::getFileInfo(const std::string &memberPath, uint32 &size, uint32 &offset) const
{
    const auto found = findMember(memberPath);
    if (!found)
    {
        kvwarning("BF: Couldn't find '%s' for info", memberPath.c_str());
        return false;
    }
    size = found->Member.Size;
    offset = found->Member.Offset;
    return true;
}

const char *CBigFile::getMemberNamePointer(const std::string &memberName, const std::string &archiveName) const
{
    const CArchiveEntry *archive = findArchive(CFile::getFilename(archiveName));
    const CArchiveMember *member = archive ? archive->find(toLower(memberName)) : nullptr;
    return member ? member->Name : nullptr;
}

std::shared_ptr<const void> CBigFile::shareMemberNames(const std::string &archiveName) const
{
    const CArchiveEntry *archive = findArchive(CFile::getFilename(archiveName));
    return archive ? archive->NameBlock : nullptr;
}

void CBigFile::closeThreadHandles()
{
    ThreadHandles.clear();
}

const CBigFile::CArchiveEntry *CBigFile::findArchive(const std::string &key) const
{
    const auto found = _Archives.find(key);
    return found == _Archives.end() ? nullptr : &found->second;
}

std::optional<CBigFile::CFoundMember> CBigFile::findMember(const std::string &memberPath) const
{
    const std::string path = toLower(memberPath);
    const auto separator = path.find('@');
    const CArchiveEntry *archive = separator == std::string::npos ? nullptr : findArchive(path.substr(0, separator));
    const CArchiveMember *member = archive ? archive->find(path.substr(separator + 1)) : nullptr;
    if (!member)
        return std::nullopt;
    return CFoundMember{*archive, *member};
}

} // namespace KVMISC
