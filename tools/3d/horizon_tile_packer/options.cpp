/*
 * Judges every argument on its own in a single pass, so order matters only among the paths and for
 * a repeated -d or -p, whose last value wins. The help text is written out by hand and has to
 * follow the parser.
 */
#include "options.h"

#include <cstdio>

COptions parseOptions(const std::vector<std::string> &arguments)
{
    COptions options;
    for (const std::string &argument : arguments)
    {
        // "/?" does not start with '-', so it has to be tested before the last branch, which would
        // take it for a path. Values are glued to -d and -p: "-dtiles" gives "tiles". An unknown
        // argument that starts with '-' is dropped without a message.
        if (argument == "-r" || argument == "-R")
            options.DropDirectories = true;
        else if (argument == "-f" || argument == "-F")
            options.Force = true;
        else if (argument == "-v" || argument == "-V")
            options.ShowVersion = true;
        else if (argument == "-?" || argument == "/?")
            options.ShowHelp = true;
        else if (argument.starts_with("-d"))
            options.RootDirectory = argument.substr(2);
        else if (argument.starts_with("-p"))
            options.Suffix = argument.substr(2);
        else if (!argument.starts_with('-'))
            options.Paths.push_back(argument);
    }
    return options;
}

void printHelp()
{
    std::fputs("horizon_tile_packer [input.bank][output.farbank][-r][-f][-v][-?]\n"
               "options:\n"
               "\t-d#: change the root directory of the small bank. # is the new directory\n"
               "\t-p#: postfix tiles filename by #\n"
               "\t-r: load the bitmaps from the current directory\n"
               "\t-r: load the bitmaps from the current directory\n"
               "\t-f: force recomputation of all the tiles\n"
               "\t-v: print the version\n"
               "\t-?: print help\n",
               stdout);
}
