/*
 * Command-line entry for the shadow relation tool: it wants four arguments, registers the 3D
 * classes and passes the paths in order to writeRelations. A false result and a caught Exception
 * both end in a failing exit code.
 */
#include "relations.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/program.h"

#include <cstdio>
#include <cstdlib>

using namespace KVMISC;

namespace
{

int run(const std::vector<std::string> &arguments)
{
    InfoLog->addNegativeFilter("adding the path");
    if (arguments.size() < 4)
    {
        std::puts("terrain_relations [properties.cfg] [firstZone.zone] [lastzone.zone] [output_dependencies.cfg]");
        return asksForHelp(arguments) ? EXIT_SUCCESS : EXIT_FAILURE;
    }

    try
    {
        // Stands inside the try, so an Exception thrown here is logged too.
        KV3D::register3dSerialClasses();
        const bool done = KV3D::writeRelations(arguments[0], arguments[1], arguments[2], arguments[3]);
        return done ? EXIT_SUCCESS : EXIT_FAILURE;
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
