#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/platform/process.h"

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace KVMISC;
using KVPLATFORM::CChildProcess;

namespace
{

/// The usage text publishes these values, and scripts test them.
enum TExitStatus
{
    Error = 0,
    EndedInTime = 1,
    Stopped = 2
};

/// An unsigned 32-bit count, in which -1 stands for no limit. A text that is no number counts as 0. A count too large
/// for 32 bits is no limit rather than what is left of it, which could be nothing.
std::optional<std::chrono::milliseconds> parseTimeout(const char *text)
{
    sint64 number = 0;
    if (double wide = 0; !fromString(text, number) && fromString(text, wide))
        number = wide < 0 ? std::numeric_limits<sint64>::min() : std::numeric_limits<sint64>::max();
    number = std::clamp<sint64>(number, std::numeric_limits<sint32>::min(), std::numeric_limits<uint32>::max());
    const auto milliseconds = static_cast<uint32>(number);
    if (milliseconds == std::numeric_limits<uint32>::max())
        return std::nullopt;
    return std::chrono::milliseconds(milliseconds);
}

TExitStatus guard(const std::vector<std::string> &command, std::optional<std::chrono::milliseconds> timeout)
{
    std::string commandLine = command.front();
    for (std::size_t index = 1; index < command.size(); ++index)
        commandLine += ' ' + command[index];

    CChildProcess child;
    if (!child.start(command))
    {
        kvwarning("ERROR: Error can't exec process %s", commandLine.c_str());
        return Error;
    }

    const CChildProcess::TWaitResult result = child.wait(timeout);
    if (result == CChildProcess::TWaitResult::Ended)
        child.passOnInterrupt();
    if (result != CChildProcess::TWaitResult::TimedOut)
        return result == CChildProcess::TWaitResult::Ended ? EndedInTime : Error;

    if (!child.kill())
    {
        kvwarning("ERROR: Error while terminate current process %s", commandLine.c_str());
        return Error;
    }
    kvwarning("ERROR: Timeout in process %s", commandLine.c_str());
    return Stopped;
}

} // namespace

// Not through runProgram, which reports a failure as 1: here that means success.
int main(int argc, char **argv)
{
    if (argc < 3)
    {
        std::fputs("watchdog_runner [timeout(ms)] [prog.exe] [arg0] [arg1]...\nReturn 0:error, 1:ok, 2:timeout\n",
                   stdout);
        return Error;
    }
    return guard({argv + 2, argv + argc}, parseTimeout(argv[1]));
}
