#include "access_log.h"

#include "wyx/misc/command/command.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/runtime/time.h"

#include <atomic>
#include <cinttypes>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace KVMISC
{

namespace
{

constexpr std::size_t OpenHistoryLength = 40;

struct COpenRecords
{
    std::mutex Mutex;
    /// The oldest first.
    std::deque<std::string> History;
    std::map<std::string, std::vector<uint64>> AccessLog;
};

COpenRecords &records()
{
    // Never destroyed: static objects may open files after main has returned.
    static auto *const instance = new COpenRecords;
    return *instance;
}

std::atomic<bool> AccessLogEnabled = false;
std::atomic<uint64> AccessLogStart = 0;

void displayAccesses(CLog &log, const std::string &name, const std::vector<uint64> &times)
{
    const auto separator = name.find('@');
    const std::string archive = separator == std::string::npos ? "" : name.substr(0, separator);
    log.display("%zu,%s,%s,", times.size(), archive.c_str(), name.substr(separator + 1).c_str());
    for (const uint64 time : times)
        log.display("%" PRIu64 ",", time - AccessLogStart);
    log.displayLine("%s", "");
}

} // namespace

void recordInOpenHistory(const std::string &name)
{
    const std::scoped_lock lock(records().Mutex);
    records().History.push_back(name);
    if (records().History.size() > OpenHistoryLength)
        records().History.pop_front();
}

void recordInAccessLog(const std::string &name)
{
    if (!AccessLogEnabled)
        return;
    const uint64 now = CTime::getPerformanceTime();
    const std::scoped_lock lock(records().Mutex);
    records().AccessLog[name].push_back(now);
}

void CIFile::getOpenHistory(std::vector<std::string> &result)
{
    const std::scoped_lock lock(records().Mutex);
    result.assign(records().History.begin(), records().History.end());
}

void CIFile::clearOpenHistory()
{
    const std::scoped_lock lock(records().Mutex);
    records().History.clear();
}

KV_COMMAND(wyx, iFileAccessLogStart, "Start file access logging", "")
{
    if (!args.empty())
        return false;
    if (AccessLogStart == 0)
        AccessLogStart = CTime::getPerformanceTime();
    AccessLogEnabled = true;
    return true;
}

KV_COMMAND(wyx, iFileAccessLogStop, "Stop file access logging", "")
{
    if (!args.empty())
        return false;
    AccessLogEnabled = false;
    return true;
}

KV_COMMAND(wyx, iFileAccessLogClear, "Clear file access logs", "")
{
    if (!args.empty())
        return false;
    const std::scoped_lock lock(records().Mutex);
    records().AccessLog.clear();
    return true;
}

KV_COMMAND(wyx, iFileAccessLogDisplay, "Display file access logs", "")
{
    if (!args.empty())
        return false;

    // A copy, because a displayer may open files.
    std::unique_lock lock(records().Mutex);
    const auto accesses = records().AccessLog;
    lock.unlock();

    log.displayLine("-- FILE ACCESS LOG BEGIN --");
    for (const auto &[name, times] : accesses)
        displayAccesses(log, name, times);
    log.displayLine("-- FILE ACCESS LOG END (%zu Unique Files Accessed) --", accesses.size());
    return true;
}

} // namespace KVMISC
