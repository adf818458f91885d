#include "wyx/misc/runtime/program.h"

#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/runtime/app_context.h"
#include "wyx/platform/stop_signals.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace KVMISC
{

namespace
{

/// The system passes on the low byte of an exit status and nothing more.
constexpr int ExitStatusRange = 256;

int fail(const std::string &programName, const char *reason)
{
    // What the program printed comes first when both streams go to one file.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", programName.c_str(), reason);
    return EXIT_FAILURE;
}

} // namespace

int runProgram(int argc, char **argv, int (*body)(const std::vector<std::string> &arguments))
{
    const std::string name = argc > 0 ? CFile::getFilename(argv[0]) : "";
    KVPLATFORM::failWritesPastFileSizeLimit();
    KVPLATFORM::flushOutputOnFatalSignals();
    try
    {
        IWyxContext::getInstance();
        const int status = body({argv + std::min(argc, 1), argv + argc});
        if (status != EXIT_SUCCESS)
            return status % ExitStatusRange != 0 ? status : EXIT_FAILURE;
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            return fail(name, "Can't write to the standard output");
        // Some programs give their report on standard error, and a report cut short must not pass for a clean one.
        if (std::ferror(stderr))
            return fail(name, "Can't write to the standard error");
        return EXIT_SUCCESS;
    }
    catch (const std::exception &exception)
    {
        return fail(name, exception.what());
    }
    catch (...)
    {
        return fail(name, "Unknown Exception");
    }
}

bool asksForHelp(const std::vector<std::string> &arguments)
{
    return !arguments.empty() && (arguments[0] == "/?" || arguments[0] == "-?");
}

} // namespace KVMISC
