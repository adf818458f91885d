/*
 * Command line front of CCoarseMeshPacker: takes one configuration file and turns the packer's
 * result, or an Exception, into the exit code.
 */
#include "coarse_mesh_packer.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/program.h"

#include <cstdlib>

namespace
{

int run(const std::vector<std::string> &arguments)
{
    KVMISC::InfoLog->addNegativeFilter("adding the path");
    // Comes before the packer opens a shape, since the shape stream has to create objects of
    // registered classes.
    KV3D::register3dSerialClasses();
    if (arguments.size() != 1)
    {
        kvinfo("rough_model_packer [config_file.cfg]\n");
        return EXIT_FAILURE;
    }

    try
    {
        return CCoarseMeshPacker().run(arguments[0]) ? EXIT_SUCCESS : EXIT_FAILURE;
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
