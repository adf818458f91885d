/*
 * Packs or unpacks the bundle of the current directory, or with -r those of its subdirectories as
 * well. The command line is reduced to one action and one flag, the directories to visit are
 * gathered up front, and processDirectory hands them one after another to packBundle or
 * unpackBundle until one fails.
 */
#include "bundle.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/runtime/program.h"

#include <algorithm>
#include <cstdio>

using namespace KVMISC;
using namespace KVTOOLS;

namespace
{

const char *ProgramPath = "";

struct COptions
{
    enum
    {
        None,
        Pack,
        Unpack
    } Action = None;
    bool Recursive = false;
};

// With both -p and -u the later one decides, and an argument that matches no option is ignored.
COptions parseOptions(const std::vector<std::string> &arguments)
{
    COptions options;
    for (const std::string &argument : arguments)
    {
        if (argument == "-p")
        {
            std::puts("Packing files");
            options.Action = COptions::Pack;
        }
        else if (argument == "-u")
        {
            std::puts("Unpacking files");
            options.Action = COptions::Unpack;
        }
        else if (argument == "-r")
        {
            std::puts("Recursive mode");
            options.Recursive = true;
        }
    }
    return options;
}

int showUsage()
{
    std::printf("Usage : %s -u|-p [-r]\n"
                "  -p : pack the current folder\n"
                "  -u : unpack the current folder\n"
                "  -r : pack or unpack subdirectories recursively\n",
                ProgramPath);
    return -1;
}

bool processDirectory(const std::string &directory, const COptions &options)
{
    if (options.Action == COptions::Pack)
        return packBundle(directory);

    std::printf("Unpacking directory '%s'...\n", directory.c_str());
    if (CFile::pathExists(getBundlePath(directory)))
        return unpackBundle(directory);
    // On a recursive run a directory without a bundle is passed over as a success, while a plain
    // run has just this one directory and so fails.
    if (!options.Recursive)
        std::puts("Error : can't find a xml_pack file in current directory");
    return options.Recursive;
}

int runBundler(const std::vector<std::string> &arguments)
{
    std::puts("Wyx XML Packer/Unpacker V0.3");
    const COptions options = parseOptions(arguments);
    if (options.Action == COptions::None)
        return showUsage();

    const std::string root = CPath::getCurrentPath();
    std::printf("Current path is '%s'\n", root.c_str());

    // In byte order each directory comes right before its own subdirectories.
    std::vector<std::string> directories = {root};
    const bool listed = !options.Recursive || CPath::getPathContent(root, true, true, false, directories);
    if (!listed)
        std::printf("Error : can not list all the directories of '%s'\n", root.c_str());

    const auto process = [&](const std::string &directory) { return processDirectory(directory, options); };
    // all_of stops at the first directory that fails. The directories found are processed even
    // after an incomplete listing, but the status is then -1. An empty root is refused first,
    // since getBundlePath would build a path that begins at the file system's root.
    return !root.empty() && std::ranges::all_of(directories, process) && listed ? 0 : -1;
}

} // namespace

int main(int argc, char **argv)
{
    ProgramPath = argv[0];
    return runProgram(argc, argv, runBundler);
}
