/*
 * Builds the default logs with their displayers, lends them to the current context and frees them
 * at the end. Dereferencing an accessor runs setupDebugLogs, so the first such use of a log
 * creates all five, and later calls return at the context's flag. Displayers and logs live
 * together in one heap object that Defaults owns, while the context holds plain pointers into it.
 * Creation and destruction run under the start-up mutex; the log directory has a mutex of its own.
 */
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/default_displayers.h"
#include "wyx/misc/log/file_displayer.h"
#include "wyx/misc/log/mem_displayer.h"
#include "wyx/misc/log/msg_box_displayer.h"
#include "wyx/misc/log/std_displayer.h"
#include "wyx/misc/runtime/app_context.h"
#include "wyx/misc/runtime/start_up_mutex.h"
#include "wyx/platform/debugger.h"

#include <atomic>
#include <memory>
#include <optional>

namespace KVMISC
{

constinit const CLogAccessor ErrorLog(&IWyxContext::getErrorLog);
constinit const CLogAccessor WarningLog(&IWyxContext::getWarningLog);
constinit const CLogAccessor InfoLog(&IWyxContext::getInfoLog);
constinit const CLogAccessor DebugLog(&IWyxContext::getDebugLog);
constinit const CLogAccessor AssertLog(&IWyxContext::getAssertLog);

namespace
{

constexpr const char *LogFileName = "log.log";

// The displayers are declared before the logs that point to them, so destruction, which runs in
// reverse, takes the logs first. The object must stay at one address, since attachDisplayers hands
// out pointers to its members.
struct CDefaultLogging
{
    CStdDisplayer Console{"DEFAULT_SD"};
    CMemDisplayer History{"DEFAULT_MD"};
    std::optional<CFileDisplayer> File;
    std::optional<CMsgBoxDisplayer> MessageBox;

    CLog Error{TLogType::Error};
    CLog Warning{TLogType::Warning};
    CLog Info{TLogType::Info};
    CLog Debug{TLogType::Debug};
    CLog Assert{TLogType::Assert};

    /// The logs of an earlier context, to which code may still refer.
    std::unique_ptr<CDefaultLogging> Earlier;

    void attachDisplayers()
    {
        for (CLog *log : {&Debug, &Info, &Warning, &Assert, &Error})
        {
            log->addDisplayer(&Console);
            // History bypasses the filters, so it also keeps lines that a filter holds back from
            // the rest.
            log->addDisplayer(&History, true);
            if (File)
                log->addDisplayer(&*File);
        }
        // Added last, so the console and the file already have the line when the box gets it.
        if (MessageBox)
            for (CLog *log : {&Assert, &Error})
                log->addDisplayer(&*MessageBox);
    }
};

// Nothing here has a destructor or needs a constructor to run, so logging works before and after main.
constinit std::atomic<CDefaultLogging *> Defaults = nullptr;
constinit std::atomic<bool> ReportShown = false;
constinit std::mutex LogDirectoryMutex;

std::string &logDirectory()
{
    // The string is never freed, so it can still be read while static objects are being destroyed.
    static auto &directory = *new std::string;
    return directory;
}

/// Returns the path of the log file.
std::string moveLogDirectory(const std::string &directory)
{
    const std::lock_guard lock(LogDirectoryMutex);
    logDirectory() = CPath::normalizeDirectoryName(directory);
    return logDirectory() + LogFileName;
}

/// Null takes the logs back.
void handLogsTo(IWyxContext &context, CDefaultLogging *logging)
{
    context.setErrorLog(logging ? &logging->Error : nullptr);
    context.setWarningLog(logging ? &logging->Warning : nullptr);
    context.setInfoLog(logging ? &logging->Info : nullptr);
    context.setDebugLog(logging ? &logging->Debug : nullptr);
    context.setAssertLog(logging ? &logging->Assert : nullptr);
    context.setLoggingCreated(logging != nullptr);
}

} // namespace

CLog *CLogAccessor::get() const
{
    // Unlike operator*, this creates nothing: the result is null without a context or while the
    // context has no logs.
    return IWyxContext::isContextInitialised() ? (IWyxContext::getInstance().*_Getter)() : nullptr;
}

CLog &CLogAccessor::operator*() const
{
    setupDebugLogs();
    return *get();
}

void setupDebugLogs(const char *logDirectory, bool logInFile, bool eraseLastLog)
{
    IWyxContext &context = IWyxContext::getInstance();
    if (context.getLoggingCreated())
        return;
    const std::lock_guard lock(getStartUpMutex());
    if (context.getLoggingCreated())
        return;

    auto logging = std::make_unique<CDefaultLogging>();
    // With a debugger attached there is no box, and a failed assertion then breaks into the
    // debugger instead, unless assertions are disabled.
    if (!KVPLATFORM::isDebuggerAttached())
        logging->MessageBox.emplace("DEFAULT_MBD");
    if (logInFile)
        logging->File.emplace(logDirectory ? moveLogDirectory(logDirectory) : LogFileName, eraseLastLog, "DEFAULT_FD");
    logging->attachDisplayers();

    // A context whose flag is unset may follow one whose logs still exist. Those are chained to
    // the new ones, not freed, until destroyDebugLogs deletes the whole chain.
    logging->Earlier.reset(Defaults);
    Defaults = logging.release();
    handLogsTo(context, Defaults);
}

void destroyDebugLogs()
{
    const std::lock_guard lock(getStartUpMutex());
    if (IWyxContext::isContextInitialised())
        handLogsTo(IWyxContext::getInstance(), nullptr);
    delete Defaults.exchange(nullptr);
}

void setLogDirectory(const std::string &directory)
{
    // Without a log file the call has no effect, and getLogDirectory keeps its old answer.
    CDefaultLogging *logging = Defaults;
    if (logging && logging->File)
        logging->File->setParam(moveLogDirectory(directory));
}

std::string getLogDirectory()
{
    const std::lock_guard lock(LogDirectoryMutex);
    return logDirectory();
}

CMemDisplayer *getDefaultMemDisplayer()
{
    CDefaultLogging *logging = Defaults;
    return logging ? &logging->History : nullptr;
}

CMsgBoxDisplayer *getDefaultMsgBoxDisplayer()
{
    CDefaultLogging *logging = Defaults;
    return logging && logging->MessageBox ? &*logging->MessageBox : nullptr;
}

void setAssertionsEnabled(bool enabled)
{
    IWyxContext::getInstance().setAssertsDisabled(!enabled);
}

bool getReportShown()
{
    return ReportShown;
}

void setReportShown(bool shown)
{
    ReportShown = shown;
}

} // namespace KVMISC
