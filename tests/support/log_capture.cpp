/*
 * Registers itself as a displayer on one log or on five, stores each message as it arrives and
 * takes itself off the same logs when destroyed. The queries hold _Mutex, which comes from the
 * displayer base, and return copies.
 */
#include "support/log_capture.h"

#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <numeric>

namespace KVTEST
{

using namespace KVMISC;

CLogCapture::CLogCapture()
{
    for (const CLogAccessor &log : {DebugLog, InfoLog, WarningLog, ErrorLog, AssertLog})
        listenTo(*log);
}

CLogCapture::CLogCapture(CLog &log)
{
    listenTo(log);
}

CLogCapture::~CLogCapture()
{
    for (CLog *log : _Logs)
        log->removeDisplayer(this);
}

// Strips the copy, so the stored messages keep the newlines that text() returns. At most one
// newline goes from each: two at the end leave one.
std::vector<std::string> CLogCapture::lines() const
{
    const std::lock_guard lock(_Mutex);
    std::vector<std::string> lines = _Messages;
    for (std::string &line : lines)
        if (line.ends_with('\n'))
            line.pop_back();
    return lines;
}

std::string CLogCapture::text() const
{
    const std::lock_guard lock(_Mutex);
    return std::accumulate(_Messages.begin(), _Messages.end(), std::string());
}

// Counts messages and not occurrences: one that holds the part twice counts once.
int CLogCapture::count(std::string_view part) const
{
    const std::lock_guard lock(_Mutex);
    return static_cast<int>(std::ranges::count_if(_Messages, [&](const std::string &line)
                                                  { return line.find(part) != std::string::npos; }));
}

void CLogCapture::clear()
{
    const std::lock_guard lock(_Mutex);
    _Messages.clear();
}

void CLogCapture::listenTo(CLog &log)
{
    log.addDisplayer(this, true);
    _Logs.push_back(&log);
}

void CLogCapture::doDisplay(const CDisplayInfo &, const char *message)
{
    _Messages.emplace_back(message);
}

} // namespace KVTEST
