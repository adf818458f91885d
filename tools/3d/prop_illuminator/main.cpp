/*
 * Checks the command line and the two directories, then lets a CDirectoryLighter do the work. An
 * Exception from it ends here as a warning and EXIT_FAILURE.
 */
#include "directory_lighter.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/program.h"

#include <cstdio>
#include <cstdlib>

using namespace KVMISC;

namespace
{

constexpr int NotADirectory = -1;

bool checkDirectory(const char *role, const std::string &path)
{
    if (CFile::isDirectory(path))
        return true;
    std::printf("%s %s is not a directory", role, path.c_str());
    return false;
}

int run(const std::vector<std::string> &arguments)
{
    InfoLog->addNegativeFilter("adding the path");
    // Must come before any shape is read, since a stream can only create objects of registered
    // classes.
    KV3D::register3dSerialClasses();
    // Arguments beyond the third are ignored.
    if (arguments.size() < 3)
    {
        std::fputs("prop_illuminator [directoryIn] [pathOut] [parameter_file] \n", stdout);
        return asksForHelp(arguments) ? EXIT_SUCCESS : EXIT_FAILURE;
    }

    // lightDirectory joins directory and file name as they are, so it depends on the '/' at the
    // end of a normalized name.
    const std::string directoryIn = CPath::normalizeDirectoryName(arguments[0]);
    const std::string directoryOut = CPath::normalizeDirectoryName(arguments[1]);
    if (!checkDirectory("DirectoryIn", directoryIn) || !checkDirectory("PathOut", directoryOut))
        return NotADirectory;

    try
    {
        CDirectoryLighter(arguments[2]).lightDirectory(directoryIn, directoryOut);
        return EXIT_SUCCESS;
    }
    catch (const Exception &error)
    {
        kvwarning("ERROR %s\n", error.what());
        return EXIT_FAILURE;
    }
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, run);
}
