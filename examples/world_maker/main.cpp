/*
 * Fills the folder named by its single argument with the sample world, by calling one writer after
 * another.
 */
#include "world.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/runtime/program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace SAMPLE;

namespace
{

int run(const std::vector<std::string> &arguments)
{
    if (arguments.size() != 1)
    {
        std::puts("world_maker OUTPUT_FOLDER");
        return EXIT_FAILURE;
    }
    KV3D::register3dSerialClasses();
    std::filesystem::create_directories(arguments[0]);
    // The writers use relative paths, so the folder must exist and be the current one before the
    // first of them runs.
    std::filesystem::current_path(arguments[0]);

    writeZones();
    writeTiles();
    writeSurveys();
    writeTrees();
    writePond();
    writeHouse();
    writeCharacter();
    writeIcons();
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char **argv)
{
    return KVMISC::runProgram(argc, argv, run);
}
