// The commands that convert units, wait, and run other programs.

#include "number_argument.h"
#include "wyx/misc/command/command.h"
#include "wyx/misc/runtime/common.h"
#include "wyx/platform/process.h"

#include <chrono>
#include <cinttypes>
#include <thread>

namespace KVMISC
{

KV_COMMAND(wyx, btohr, "Convert a bytes number into an human readable number", "<int>")
{
    if (args.size() != 1)
        return false;
    log.displayLine("%s -> %s", args[0].c_str(), formatByteCountText(args[0]).c_str());
    return true;
}

KV_COMMAND(wyx, hrtob, "Convert a human readable number into a bytes number", "<hr>")
{
    if (args.size() != 1)
        return false;
    log.displayLine("%s -> %" PRIu64, args[0].c_str(), parseByteCount(args[0]));
    return true;
}

KV_COMMAND(wyx, stohr, "Convert a second number into an human readable time", "<int>")
{
    if (args.size() != 1)
        return false;
    log.displayLine("%s -> %s", args[0].c_str(), formatSeconds(numberArgument<uint32>(args, 0)).c_str());
    return true;
}

KV_COMMAND(wyx, sleep, "Freeze the service for N seconds (for debug purpose)", "<N>")
{
    if (args.size() != 1)
        return false;
    const auto seconds = numberArgument<sint32>(args, 0);
    log.displayLine("Sleeping during %d seconds", seconds);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return true;
}

KV_COMMAND(wyx, system, "Execute the command line using system() function call (wait until the end of the command)",
           "<commandline>")
{
    if (args.size() != 1)
        return false;
    const char *commandLine = args[0].c_str();
    log.displayLine("Executing '%s'", commandLine);
    if (const int status = KVPLATFORM::runShellCommand(commandLine); status != 0)
        log.displayLine("Execution of '%s' failed with error code %d", commandLine, status);
    else
        log.displayLine("End of Execution of '%s'", commandLine);
    return true;
}

KV_COMMAND(wyx, launchProgram,
           "Execute the command line using launcProgram() function call (launch in background task without waiting the "
           "end of the execution)",
           "<programName> <arguments>")
{
    if (args.size() != 2)
        return false;
    log.displayLine("Executing '%s' with argument '%s'", args[0].c_str(), args[1].c_str());
    if (launchProgram(args[0], args[1]))
        log.displayLine("End of Execution of '%s' with argument '%s'", args[0].c_str(), args[1].c_str());
    return true;
}

KV_COMMAND(wyx, killProgram, "kill a program given the pid", "<pid>")
{
    if (args.size() != 1)
        return false;
    killProgram(numberArgument<uint32>(args, 0));
    return true;
}

} // namespace KVMISC
