#include "wyx/misc/config/config_file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>

namespace KVMISC
{

namespace
{

struct CWatchList
{
    std::vector<CConfigFile *> Configs;
    uint32 CheckInterval = 1000;
    std::optional<sint64> LastCheck;

    bool contains(const CConfigFile *config) const { return std::ranges::find(Configs, config) != Configs.end(); }

    /// Whether the interval has passed, in which case the next one starts.
    bool startCheck()
    {
        const sint64 now = std::time(nullptr);
        if (!LastCheck)
            LastCheck = now;
        if (CheckInterval != 0 && (now - *LastCheck) * 1000 < CheckInterval)
            return false;
        LastCheck = now;
        return true;
    }
};

/// Never destroyed, since a configuration may be a global object.
CWatchList &watchList()
{
    static auto *list = new CWatchList;
    return *list;
}

} // namespace

CConfigFile::~CConfigFile()
{
    std::erase(watchList().Configs, this);
}

void CConfigFile::watch()
{
    if (!watchList().contains(this))
        watchList().Configs.push_back(this);
}

/// Whether any file has a new date.
bool CConfigFile::refreshDates()
{
    kvassert(FileNames.size() == LastModified.size());
    std::vector<uint32> dates;
    for (const std::string &name : FileNames)
        dates.push_back(CFile::getFileModificationDate(name));
    return std::exchange(LastModified, dates) != dates;
}

void CConfigFile::checkConfigFiles()
{
    CWatchList &list = watchList();
    if (list.Configs.empty() || !list.startCheck())
        return;

    // A callback may load or destroy other configurations.
    for (CConfigFile *config : std::vector(list.Configs))
    {
        if (!list.contains(config) || !config->refreshDates())
            continue;
        try
        {
            config->reparse(false);
        }
        catch (const EConfigFile &error)
        {
            kvwarning("CF: Exception will re-read modified config file '%s': %s", config->getFileName().c_str(),
                      error.what());
        }
    }
}

void CConfigFile::setCheckInterval(uint32 milliseconds)
{
    watchList().CheckInterval = milliseconds;
}

} // namespace KVMISC
