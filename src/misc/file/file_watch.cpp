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
};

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
    watchedFiles().push_back({location, callback, getFileModificationDate(location)});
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

    // By index and on a copy, because a callback may add or remove entries.
    auto &entries = watchedFiles();
    for (std::size_t index = 0; index < entries.size(); ++index)
    {
        const CFileChangeEntry entry = entries[index];
        if (getFileModificationDate(entry.FileName) == entry.LastModified)
            continue;
        if (entry.Callback)
            entry.Callback(entry.FileName);
        if (index < entries.size() && entries[index].FileName == entry.FileName)
            entries[index].LastModified = getFileModificationDate(entry.FileName);
    }
    lastCheck = CTime::getLocalTime();
}

} // namespace KVMISC
