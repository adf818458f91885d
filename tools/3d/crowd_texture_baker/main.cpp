/*
 * Chooses between baking a LOD texture into one shape and baking a whole directory, by the number
 * of arguments and the -d switch. The serial classes are registered before either path loads a
 * shape. Both report success as a bool, which becomes exit code 0 or 1, and other argument lists
 * print the usage and return -1.
 */
#include "3d/crowd_texture_baker/texture_baker.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/program.h"

#include <cstdio>
#include <string>

namespace
{

// Stands in for the usage text when argv is empty; otherwise main replaces it before run is
// called.
const char *ProgramPath = "crowd_texture_baker";

void printUsage()
{
    const std::string name = KVMISC::CFile::getFilename(ProgramPath);
    std::printf("%s compute a Lod textureInfo to put in a shape\n", name.c_str());
    std::printf("   usage 1: %s clod_in shape_in shape_out \n", name.c_str());
    std::printf("   usage 2: %s -d clod_filters.cfg  clod_dir_in  shape_dir_in  shape_dir_out \n", name.c_str());
    std::fputs("      This usage type try to build lod_tex according to 'clod_tex_shape_filters' variable in the cfg.\n"
               "      'clod_tex_shape_filters' is a list of tuple: lod_file / shape file expression\n"
               "      eg: clod_tex_shape_filters= {\n"
               "                                  \"HOM_LOD\", \"QZ_HOM*\", \n"
               "                                  \"HOM_LOD\", \"??_HOM*\", \n"
               "                                  }; \n"
               "      NB: unmatched shapes are just copied into dest directory\n"
               "      NB: if error in config_file, shapes are just copied into dest directory\n"
               "      NB: file date is checked, allowing caching\n",
               stdout);
}

int run(const std::vector<std::string> &arguments)
{
    KVMISC::InfoLog->addNegativeFilter("adding the path");
    KV3D::register3dSerialClasses();

    // Three arguments are taken as usage 1 without a look at their content, even if the first is
    // -d.
    if (arguments.size() == 3)
        return KV3D::computeOneShape(arguments[0], arguments[1], arguments[2]) ? 0 : 1;
    // The braces fill CBakeFolders in the order of its fields: filter file, LOD directory, input,
    // output. All four are strings, so reordering the fields would swap folders without a compile
    // error.
    if (arguments.size() == 5 && arguments[0] == "-d")
        return KV3D::bakeDirectory({arguments[1], arguments[2], arguments[3], arguments[4]}) ? 0 : 1;

    printUsage();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 0)
        ProgramPath = argv[0];
    return KVMISC::runProgram(argc, argv, run);
}
