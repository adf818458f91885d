#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace KVPLATFORM
{

// A command is an argument vector: the program, looked up in PATH unless it holds a slash, then its arguments. No
// shell reads it. A function that fails leaves the reason in getLastErrorCode().

/// A program run in a process group of its own, with this process's environment, directory and open streams.
/// It holds the terminal, when this process did, until it is seen to end.
class CChildProcess
{
public:
    enum class TWaitResult
    {
        Ended,
        TimedOut,
        Failed
    };

    CChildProcess() = default;
    CChildProcess(const CChildProcess &) = delete;
    CChildProcess &operator=(const CChildProcess &) = delete;

    /// A child that still runs is left running.
    ~CChildProcess();

    /// False when the program cannot be run, or while an earlier one has not been seen to end.
    bool start(const std::vector<std::string> &command);

    /// Waits without limit when there is no timeout.
    TWaitResult wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

    /// Ends the child, but not what it started, in a way that it cannot refuse, and waits until it is gone.
    bool kill();

    /// While the child holds the terminal, an interrupt or a quit typed there reaches the child alone. When wait() saw
    /// it end by one there, this sends that signal on to this process's group, which it would have reached, so that
    /// this process and the script that runs it end as well. Returns otherwise.
    void passOnInterrupt() const;

private:
    /// The child that holds the terminal was stopped from there: stops this process as well until it is continued.
    void passOnStop() const;
    void takeTerminalBack();

    int _Id = 0;
    int _LentTerminal = -1;
    /// The signal typed at the terminal that ended the child, or 0.
    int _TerminalSignal = 0;
};

/// Starts a program and does not wait for it. It inherits the standard streams and no other file.
bool startDetached(const std::vector<std::string> &command);

/// Cuts a text into arguments at blanks. Double quotes keep blanks together and \" stands for a quote; nothing else
/// is special.
std::vector<std::string> splitArguments(std::string_view text);

/// Runs a line through the command interpreter and waits. The result is the exit status, 128 plus the number of the
/// signal that ended it, or -1 when it could not be run.
int runShellCommand(const std::string &commandLine);

/// Hands a document or an address to the desktop's program for it. False when there is nothing to hand it to.
bool openWithDesktop(const std::string &target);

std::uint32_t getProcessId();

/// The identifiers of all visible processes, ascending; nothing when they cannot be listed.
std::optional<std::vector<std::uint32_t>> listProcesses();

/// The paths of a process's executable and libraries; nothing when the process is absent or closed to this user.
std::optional<std::vector<std::string>> listProcessModules(std::uint32_t processId);

/// Ends one process at once. Refuses 0 and every value that the system would take for a group of processes.
bool killProcess(std::uint32_t processId);

} // namespace KVPLATFORM
