#pragma once

// Logging and assertions. Messages are printf-style, cut at 255 characters, and end their own line.
//
//     kvdebug(...)  kvinfo(...)  kvwarning(...)    one line on that log
//     kverror(...)                                 an error report
//     kvassert(condition)                          an assertion
//     kvassertAs(condition, "text")                an assertion reported as "text" in place of its source
//     kvassertMessage(condition, format, ...)      an assertion followed by a line of explanation
//     kvstop()  kvstop(format, ...)                a place that must not be reached
//
// Every one of them RETURNS: the code after a failed assertion, a stop or an error report still runs, so it must
// not go on to use what was found to be wrong. Conditions are evaluated in every build.

#include "wyx/misc/types.h"

#include <string>

namespace KVMISC
{

class CLog;
class IWyxContext;

/// Stands for one of the five logs of the current context.
class CLogAccessor
{
public:
    using TGetter = CLog *(IWyxContext::*)();

    constexpr explicit CLogAccessor(TGetter getter) : _Getter(getter) {}

    /// The log, or null while there is no context or no logging. Creates neither.
    CLog *get() const;

    /// These two run the default set-up if need be, so they always reach a log.
    CLog &operator*() const;
    CLog *operator->() const { return &**this; }

private:
    TGetter _Getter;
};

extern const CLogAccessor ErrorLog;
extern const CLogAccessor WarningLog;
extern const CLogAccessor InfoLog;
extern const CLogAccessor DebugLog;
extern const CLogAccessor AssertLog;

/// While set, `kvdebug` does not even evaluate its arguments.
extern bool DisableKVDebug;

/// Creates the five logs and the default displayers, unless they exist. The first log line does this with the default
/// arguments, which append to "log.log" in the working directory. `eraseLastLog` deletes its numbered copies only.
void setupDebugLogs(const char *logDirectory = nullptr, bool logInFile = true, bool eraseLastLog = false);

/// Undoes the set-up; the next log line runs it again. No other thread may be logging.
void destroyDebugLogs();

/// Moves the default log file. Does nothing when there is none.
void setLogDirectory(const std::string &directory);

/// Empty, or ending with '/'.
std::string getLogDirectory();

/// Whether a failed assertion stops in the debugger that was attached at set-up. It is reported either way.
void setAssertionsEnabled(bool enabled);

/// Whether this process has already put up a report.
bool getReportShown();
void setReportShown(bool shown);

/// Reports on the assertion log. `expression` is null for a stop.
[[gnu::cold]] void reportAssertFailure(bool &ignoreNextTime, int line, const char *file, const char *function,
                                       const char *expression);

/// Ends a report: passes the user's "do not show again" to the site, and tells whether it must stop in the debugger.
[[gnu::cold]] bool assertShouldBreak(bool &ignoreNextTime);

/// `reportAssertFailure`, then `assertShouldBreak`.
[[gnu::cold]] bool reportFailedAssertion(bool &ignoreNextTime, int line, const char *file, const char *function,
                                         const char *expression);

/// Reports on the error log, at the position last set on it, and returns. `kverror` sets the position as well.
[[gnu::cold, gnu::format(printf, 1, 2)]] void errorHandler(const char *format, ...);

/// What the macros below expand to.
namespace SITE
{
[[gnu::format(printf, 5, 6)]] void log(const CLogAccessor &log, int line, const char *file, const char *function,
                                       const char *format, ...);
[[gnu::cold, gnu::format(printf, 4, 5)]] void error(int line, const char *file, const char *function,
                                                    const char *format, ...);
[[gnu::cold]] void fail(bool &ignoreNextTime, int line, const char *file, const char *function, const char *expression);
[[gnu::cold, gnu::format(printf, 6, 7)]] void fail(bool &ignoreNextTime, int line, const char *file,
                                                   const char *function, const char *expression, const char *format,
                                                   ...);
} // namespace SITE

} // namespace KVMISC

#define KV_SITE __LINE__, __FILE__, __PRETTY_FUNCTION__

#define kvdebug(...) (::KVMISC::DisableKVDebug ? void() : ::KVMISC::SITE::log(::KVMISC::DebugLog, KV_SITE, __VA_ARGS__))
#define kvinfo(...) ::KVMISC::SITE::log(::KVMISC::InfoLog, KV_SITE, __VA_ARGS__)
#define kvwarning(...) ::KVMISC::SITE::log(::KVMISC::WarningLog, KV_SITE, __VA_ARGS__)
#define kverror(...) ::KVMISC::SITE::error(KV_SITE, __VA_ARGS__)

#define KV_CHECK(condition, ...)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition)) [[unlikely]]                                                                                 \
        {                                                                                                              \
            static bool kvIgnoreNextTime = false;                                                                      \
            ::KVMISC::SITE::fail(kvIgnoreNextTime, KV_SITE, __VA_ARGS__);                                              \
        }                                                                                                              \
    } while (false)

#define kvassert(...) KV_CHECK((__VA_ARGS__), #__VA_ARGS__)
#define kvassertAs(condition, text) KV_CHECK(condition, text)
#define kvassertMessage(condition, ...) KV_CHECK(condition, #condition, __VA_ARGS__)
#define kvstop(...) KV_CHECK(false, nullptr __VA_OPT__(, ) __VA_ARGS__)
