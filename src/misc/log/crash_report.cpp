#include "wyx/misc/log/crash_report.h"

#include "wyx/misc/log/default_displayers.h"
#include "wyx/misc/log/mem_displayer.h"

#include <atomic>

namespace KVMISC
{

namespace
{

constexpr const char *Separator = "-------------------------------\n";
constexpr const char *CallbackFailed = "******* WARNING: crashed in the user crash callback *******\n";

constinit std::atomic<TCrashCallback> UserCrashCallback = nullptr;

/// Stays set when the callback fails, and is found set when it reports a failure of its own.
constinit thread_local bool InUserCrashCallback = false;

/// Set while the callback runs: a report that it makes itself leaves the guard to the call that set it, so that a
/// callback reporting twice is not called again from its own second report, and again from that one's.
constinit thread_local bool CallbackRunning = false;

void appendHistory(std::string &result)
{
    const CMemDisplayer *history = getDefaultMemDisplayer();
    if (!history)
    {
        result += "No log\n";
        return;
    }
    result += "Log with no filter:\n";
    result += Separator;
    history->write(result, false);
}

void appendUserText(std::string &result, TCrashCallback callback)
{
    result += "User Crash Callback:\n";
    result += Separator;
    if (InUserCrashCallback)
    {
        result += CallbackFailed;
        if (!CallbackRunning)
            InUserCrashCallback = false;
    }
    else
    {
        InUserCrashCallback = true;
        const struct CRunning
        {
            CRunning() { CallbackRunning = true; }
            ~CRunning() { CallbackRunning = false; }
        } running;
        try
        {
            result += callback();
            InUserCrashCallback = false;
        }
        catch (...)
        {
            // An error or an assertion neither throws nor loses its line. The guard stays set, as after a crash.
            result += CallbackFailed;
        }
    }
    result += Separator;
}

} // namespace

void appendLogReport(std::string &result, int)
{
    result += Separator;
    result += "\n";
    appendHistory(result);
    result += Separator;
    if (const TCrashCallback callback = UserCrashCallback)
        appendUserText(result, callback);
}

void requestStackReport(std::string &, int) {}

void setUserCrashCallback(TCrashCallback callback)
{
    UserCrashCallback = callback;
}

} // namespace KVMISC
