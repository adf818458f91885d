/*
 * Command line entry that parses the options, answers help and version requests, and otherwise
 * runs one far bank build. Library exceptions are logged and become a failure code.
 */
#include "far_bank_builder.h"
#include "options.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/program.h"

#include <cstdio>
#include <cstdlib>

namespace
{

int run(const std::vector<std::string> &arguments)
{
    const COptions options = parseOptions(arguments);
    if (options.ShowVersion)
        std::printf("Version %s\n", "1.0");
    if (options.ShowHelp || arguments.empty())
        printHelp();

    if (options.Paths.size() < 2)
    {
        // Help alone succeeds, as does version without paths. An empty command line prints the
        // help but fails, and so does version with a single path.
        if (options.ShowHelp || (options.ShowVersion && options.Paths.empty()))
            return EXIT_SUCCESS;
        std::fputs("A tile bank and a far bank must be named.\n", stderr);
        return EXIT_FAILURE;
    }

    try
    {
        return CFarBankBuilder(options).build() ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    catch (const KVMISC::Exception &error)
    {
        kvwarning("ERROR %s\n", error.what());
        return EXIT_FAILURE;
    }
}

} // namespace

int main(int argc, char **argv)
{
    return KVMISC::runProgram(argc, argv, run);
}
