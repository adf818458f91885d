#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/time.h"

#include <algorithm>
#include <vector>

namespace KVMISC
{

namespace
{

struct CFileChangeEntry
{
    std::string FileName;
    CFile::TChangeCallback Callback;
    uint32 LastModified;
    /// Tells the entry apart from others of the same file while callbacks add and remove entries.
    uint64 Number;
};

uint64 NextEntryNumber = 0;

std::vector<CFileChangeEntry> &watchedFiles()
{
    static std::vector<CFileChangeEntry> entries;
    return entries;
}

std::string locate(const std::string &name)
{
    const std::string location = CPath::lookup(name, false, false, true);
    return location.empty() ? name : location;
}

} // namespace

void CFile::addFileChangeCallback(const std::string &name, TChangeCallback callback)
{
    const std::string location = locate(name);
    kvinfo("PATH: CFile::addFileChangeCallback: I'll check the modification date for this file '%s'", location.c_str());
    watchedFiles().push_back({location, callback, getFileModificationDate(location), NextEntryNumber++});
}

void CFile::removeFileChangeCallback(const std::string &name)
{
    const std::string location = locate(name);
    auto &entries = watchedFiles();
    const auto entry = std::ranges::find(entries, location, &CFileChangeEntry::FileName);
    if (entry == entries.end())
        return;

    kvinfo("PATH: CFile::removeFileChangeCallback: '%s' is removed from checked files modification", location.c_str());
    entries.erase(entry);
}

void CFile::checkFileChanges(sint64 period)
{
    static sint64 lastCheck = CTime::getLocalTime();
    if (CTime::getLocalTime() - lastCheck <= period)
        return;

    // On a copy, because a callback may add or remove entries: those it removes are not called any more, those it
    // adds wait for the next check, and every other is called once for its change.
    const std::vector<CFileChangeEntry> checked = watchedFiles();
    for (const CFileChangeEntry &entry : checked)
    {
        const auto isThisEntry = [&](const CFileChangeEntry &watched) { return watched.Number == entry.Number; };
        if (std::ranges::none_of(watchedFiles(), isThisEntry) ||
            getFileModificationDate(entry.FileName) == entry.LastModified)
            continue;
        if (entry.Callback)
            entry.Callback(entry.FileName);
        const auto watched = std::ranges::find_if(watchedFiles(), isThisEntry);
        if (watched != watchedFiles().end())
            watched->LastModified = getFileModificationDate(entry.FileName);
    }
    lastCheck = CTime::getLocalTime();
}

} // namespace KVMISC
