/*
 * Copies a tile bank from one file to another without its editor data, and gives the copy a new
 * absolute path when a third argument is present. The command line goes through run, which turns
 * the result of slim, or an Exception thrown in it, into the exit code.
 */
#include "wyx/3d/tile/tile_bank.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/program.h"

#include <cstdio>
#include <cstdlib>

using namespace KVMISC;

namespace
{

bool slim(const std::vector<std::string> &arguments)
{
    CIFile input;
    if (!input.open(arguments[0]))
    {
        kvwarning("ERROR can't open the file %s for reading", arguments[0].c_str());
        return false;
    }
    KV3D::CTileBank bank;
    input.serial(bank);

    bank.stripEditorData();
    if (arguments.size() > 2)
        bank.setAbsolutePath(arguments[2]);

    COFile output;
    // The directory test comes first, so no temporary file is opened for a path that names a
    // directory.
    if (CFile::isDirectory(arguments[1]) || !output.openTemporary(arguments[1]))
    {
        kvwarning("ERROR can't open the file %s for writing", arguments[1].c_str());
        return false;
    }
    output.serial(bank);
    output.close();
    return true;
}

int run(const std::vector<std::string> &arguments)
{
    if (arguments.size() < 2)
    {
        std::fputs("tileset_slimmer [input.bank] [output.smallbank] [new_absolute_path]\n", stdout);
        // The usage text is printed either way, but only a request for help counts as success.
        return asksForHelp(arguments) ? EXIT_SUCCESS : EXIT_FAILURE;
    }

    try
    {
        return slim(arguments) ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    catch (const Exception &error)
    {
        kvwarning("ERROR fatal error: %s", error.what());
        return EXIT_FAILURE;
    }
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, run);
}
