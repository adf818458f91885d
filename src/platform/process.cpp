#include "wyx/platform/process.h"

#include "wyx/platform/stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KVPLATFORM
{

namespace
{

constexpr int SignalStatusBase = 128;
constexpr std::chrono::microseconds FirstPollDelay(100);
constexpr std::chrono::microseconds LongestPollDelay(5000);

/// How a child is to be started.
class CSpawner
{
public:
    CSpawner()
    {
        posix_spawnattr_init(&_Attributes);
        posix_spawn_file_actions_init(&_Actions);
        // The child can be interrupted and terminated even while this process holds those signals for its event loop.
        const sigset_t mask = childSignalMask();
        posix_spawnattr_setsigmask(&_Attributes, &mask);
        posix_spawnattr_setflags(&_Attributes, POSIX_SPAWN_SETSIGMASK);
    }

    CSpawner(const CSpawner &) = delete;
    CSpawner &operator=(const CSpawner &) = delete;

    ~CSpawner()
    {
        posix_spawn_file_actions_destroy(&_Actions);
        posix_spawnattr_destroy(&_Attributes);
    }

    void useOwnGroup()
    {
        short flags = 0;
        posix_spawnattr_getflags(&_Attributes, &flags);
        posix_spawnattr_setflags(&_Attributes, static_cast<short>(flags | POSIX_SPAWN_SETPGROUP));
    }
    /// The child takes these signals as usual even where this process ignores them.
    void restoreSignals(const sigset_t &usual)
    {
        posix_spawnattr_setsigdefault(&_Attributes, &usual);
        short flags = 0;
        posix_spawnattr_getflags(&_Attributes, &flags);
        posix_spawnattr_setflags(&_Attributes, static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF));
    }
    void takeTerminal(int terminal) { posix_spawn_file_actions_addtcsetpgrp_np(&_Actions, terminal); }
    void keepOnlyStandardStreams() { posix_spawn_file_actions_addclosefrom_np(&_Actions, STDERR_FILENO + 1); }

    /// The child's identifier, or 0.
    pid_t spawn(const std::vector<std::string> &command) const
    {
        std::vector<char *> arguments;
        for (const std::string &argument : command)
            arguments.push_back(const_cast<char *>(argument.c_str()));
        arguments.push_back(nullptr);

        pid_t child = 0;
        errno = command.empty()
                    ? EINVAL
                    : posix_spawnp(&child, arguments[0], &_Actions, &_Attributes, arguments.data(), environ);
        return errno == 0 ? child : 0;
    }

private:
    posix_spawnattr_t _Attributes;
    posix_spawn_file_actions_t _Actions;
};

/// The controlling terminal while this process is in its foreground, or -1.
int openHeldTerminal()
{
    const int terminal = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (terminal < 0 || tcgetpgrp(terminal) == getpgrp())
        return terminal;
    close(terminal);
    return -1;
}

/// Makes `group` the foreground of `terminal`.
void handTerminal(int terminal, pid_t group)
{
    // Asking from the background raises a signal that would stop this process.
    sigset_t stopSignal;
    sigset_t blockedBefore;
    sigemptyset(&stopSignal);
    sigaddset(&stopSignal, SIGTTOU);
    pthread_sigmask(SIG_BLOCK, &stopSignal, &blockedBefore);
    tcsetpgrp(terminal, group);
    pthread_sigmask(SIG_SETMASK, &blockedBefore, nullptr);
}

/// A parent that ignores the ends of its children passes that on, and the system then leaves nothing to wait for.
void noticeEndsOfChildren()
{
    struct sigaction action = {};
    if (sigaction(SIGCHLD, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
        std::signal(SIGCHLD, SIG_DFL);
}

/// Interrupts from the terminal are ignored while any instance lives, as they are in a caller of system().
class CIgnoredInterrupts
{
public:
    CIgnoredInterrupts()
    {
        const std::lock_guard lock(_Mutex);
        if (_Count++ > 0)
            return;
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &_Interrupt);
        sigaction(SIGQUIT, &ignore, &_Quit);
    }

    /// The interrupts that the caller did not ignore itself: only those reach the command as usual.
    static sigset_t usual()
    {
        const std::lock_guard lock(_Mutex);
        sigset_t usual;
        sigemptyset(&usual);
        if (_Interrupt.sa_handler != SIG_IGN)
            sigaddset(&usual, SIGINT);
        if (_Quit.sa_handler != SIG_IGN)
            sigaddset(&usual, SIGQUIT);
        return usual;
    }

    CIgnoredInterrupts(const CIgnoredInterrupts &) = delete;
    CIgnoredInterrupts &operator=(const CIgnoredInterrupts &) = delete;

    ~CIgnoredInterrupts()
    {
        const std::lock_guard lock(_Mutex);
        if (--_Count > 0)
            return;
        // A blocked interrupt waits even while ignored, and would reach an event loop that holds it once the command
        // has taken it; ignoring it once more discards it.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, nullptr);
        sigaction(SIGQUIT, &ignore, nullptr);
        sigaction(SIGINT, &_Interrupt, nullptr);
        sigaction(SIGQUIT, &_Quit, nullptr);
    }

private:
    static inline std::mutex _Mutex;
    static inline int _Count = 0;
    static inline struct sigaction _Interrupt = {};
    static inline struct sigaction _Quit = {};
};

pid_t waitFor(pid_t child, int options, int *status = nullptr)
{
    pid_t result = 0;
    do
        result = waitpid(child, status, options);
    while (result < 0 && errno == EINTR);
    return result;
}

/// Like waitFor, but 0 once the deadline has passed.
pid_t pollUntil(pid_t child, std::chrono::steady_clock::time_point deadline, int options, int *status)
{
    for (auto delay = FirstPollDelay;; delay = std::min(delay * 2, LongestPollDelay))
    {
        const pid_t result = waitFor(child, options | WNOHANG, status);
        if (result != 0 || std::chrono::steady_clock::now() >= deadline)
            return result;
        std::this_thread::sleep_for(delay);
    }
}

/// Nobody waits for a detached child, so each start collects those that have ended since the last one.
void rememberDetached(pid_t child)
{
    static std::mutex mutex;
    static std::vector<pid_t> children;

    const std::scoped_lock lock(mutex);
    std::erase_if(children, [](pid_t earlier) { return waitFor(earlier, WNOHANG) != 0; });
    children.push_back(child);
}

} // namespace

CChildProcess::~CChildProcess()
{
    takeTerminalBack();
}

bool CChildProcess::start(const std::vector<std::string> &command)
{
    if (_Id != 0)
    {
        errno = EBUSY;
        return false;
    }
    noticeEndsOfChildren();

    CSpawner spawner;
    spawner.useOwnGroup();
    // Outside the foreground the child would be stopped as soon as it read the terminal.
    _LentTerminal = openHeldTerminal();
    if (_LentTerminal >= 0)
        spawner.takeTerminal(_LentTerminal);

    _Id = spawner.spawn(command);
    if (_Id == 0)
        takeTerminalBack();
    return _Id != 0;
}

CChildProcess::TWaitResult CChildProcess::wait(std::optional<std::chrono::milliseconds> timeout)
{
    if (_Id == 0)
    {
        errno = ECHILD;
        return TWaitResult::Failed;
    }

    // The time that the child spends stopped counts.
    const auto deadline = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
    const int options = _LentTerminal >= 0 ? WUNTRACED : 0;
    int status = 0;
    pid_t result = 0;
    for (;;)
    {
        result = timeout ? pollUntil(_Id, deadline, options, &status) : waitFor(_Id, options, &status);
        if (result <= 0 || !WIFSTOPPED(status))
            break;
        passOnStop();
    }
    if (result == 0)
        return TWaitResult::TimedOut;

    _Id = 0;
    const bool typedAtTerminal = _LentTerminal >= 0 && result > 0 && WIFSIGNALED(status) &&
                                 (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT);
    _TerminalSignal = typedAtTerminal ? WTERMSIG(status) : 0;
    takeTerminalBack();
    return result > 0 ? TWaitResult::Ended : TWaitResult::Failed;
}

void CChildProcess::passOnStop() const
{
    // Stops this process's group, as the terminal would have, so that the shell takes the terminal back; when the
    // shell continues the group, the child goes on, and gets the terminal again where the group has it.
    if (tcgetpgrp(_LentTerminal) == _Id)
        handTerminal(_LentTerminal, getpgrp());
    ::kill(0, SIGTSTP);
    if (tcgetpgrp(_LentTerminal) == getpgrp())
        handTerminal(_LentTerminal, _Id);
    ::kill(-_Id, SIGCONT);
}

void CChildProcess::passOnInterrupt() const
{
    if (_TerminalSignal == 0)
        return;
    std::signal(_TerminalSignal, SIG_DFL);
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, _TerminalSignal);
    pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
    ::kill(0, _TerminalSignal);
    std::raise(_TerminalSignal);
}

bool CChildProcess::kill()
{
    return killProcess(static_cast<std::uint32_t>(_Id)) && wait() == TWaitResult::Ended;
}

void CChildProcess::takeTerminalBack()
{
    if (_LentTerminal < 0)
        return;
    const int pendingError = errno;
    handTerminal(_LentTerminal, getpgrp());
    close(std::exchange(_LentTerminal, -1));
    errno = pendingError;
}

bool startDetached(const std::vector<std::string> &command)
{
    CSpawner spawner;
    spawner.keepOnlyStandardStreams();
    const pid_t child = spawner.spawn(command);
    if (child != 0)
        rememberDetached(child);
    return child != 0;
}

std::vector<std::string> splitArguments(std::string_view text)
{
    std::vector<std::string> arguments;
    bool inArgument = false;
    bool inQuotes = false;
    for (std::size_t position = 0; position < text.size(); ++position)
    {
        const char character = text[position];
        if (!inQuotes && (character == ' ' || character == '\t'))
        {
            inArgument = false;
            continue;
        }
        if (!std::exchange(inArgument, true))
            arguments.emplace_back();

        if (text.substr(position).starts_with("\\\""))
            arguments.back() += text[++position];
        else if (character == '"')
            inQuotes = !inQuotes;
        else
            arguments.back() += character;
    }
    return arguments;
}

int runShellCommand(const std::string &commandLine)
{
    noticeEndsOfChildren();
    // As system() does, the caller lets the interrupts from the terminal end the shell alone while it waits; unlike
    // system(), the shell does not inherit the stop signals that an event loop holds.
    CIgnoredInterrupts ignored;
    CSpawner spawner;
    spawner.restoreSignals(CIgnoredInterrupts::usual());
    const pid_t child = spawner.spawn({"/bin/sh", "-c", "--", commandLine});
    int status = 0;
    pid_t waited = child;
    while (child != 0 && (waited = waitpid(child, &status, 0)) < 0 && errno == EINTR)
        ;
    if (child == 0 || waited != child)
        return -1;
    return WIFSIGNALED(status) ? SignalStatusBase + WTERMSIG(status) : WEXITSTATUS(status);
}

bool openWithDesktop(const std::string &target)
{
    // A leading dash would be read as an option.
    return !target.empty() && startDetached({"xdg-open", target.starts_with('-') ? "./" + target : target});
}

std::uint32_t getProcessId()
{
    return static_cast<std::uint32_t>(getpid());
}

std::optional<std::vector<std::uint32_t>> listProcesses()
{
    std::vector<std::uint32_t> identifiers;
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error))
    {
        const std::string name = entry->path().filename().string();
        std::uint32_t identifier = 0;
        if (std::from_chars(name.data(), name.data() + name.size(), identifier).ec == std::errc())
            identifiers.push_back(identifier);
    }
    if (error)
        return std::nullopt;
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

std::optional<std::vector<std::string>> listProcessModules(std::uint32_t processId)
{
    std::ifstream mappings("/proc/" + std::to_string(processId) + "/maps");
    if (!mappings)
        return std::nullopt;

    // A module is a file of which some part is mapped for execution.
    std::vector<std::string> modules;
    for (std::string line; std::getline(mappings, line);)
    {
        std::string addresses;
        std::string permissions;
        std::istringstream(line) >> addresses >> permissions;
        const std::size_t pathStart = line.find('/');
        if (pathStart == std::string::npos || permissions.find('x') == std::string::npos)
            continue;

        std::string path = line.substr(pathStart);
        if (std::find(modules.begin(), modules.end(), path) == modules.end())
            modules.push_back(std::move(path));
    }
    return modules;
}

bool killProcess(std::uint32_t processId)
{
    if (processId == 0 || processId > INT_MAX)
    {
        errno = EINVAL;
        return false;
    }
    return ::kill(static_cast<pid_t>(processId), SIGKILL) == 0;
}

} // namespace KVPLATFORM
