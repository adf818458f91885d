/*
 * Checks the number of arguments, registers the 3D classes, runs the compaction and turns its
 * exceptions into a message and a result of -1.
 */
#include "compactor.h"
#include "messages.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/program.h"

namespace
{

constexpr int Failure = -1;

int run(const std::vector<std::string> &arguments)
{
    // The program name is not among them: the first is already the light map folder.
    if (arguments.size() < 2 || arguments.size() > 4)
    {
        outputMessage("ERROR : Wrong number of arguments\n");
        outputMessage("USAGE : lumel_compactor <path_lightmaps> <path_shapes> [path_tags] [path_flag8bit]\n");
        return Failure;
    }

    // A trailing argument left out becomes an empty path, for which compactLightmaps() skips the
    // tags or the list.
    const auto optional = [&](size_t index) { return index < arguments.size() ? arguments[index] : std::string(); };
    try
    {
        KV3D::register3dSerialClasses();
        compactLightmaps({arguments[0], arguments[1], optional(2), optional(3)});
        return 0;
    }
    catch (const EStopped &error)
    {
        outputMessage(error.what());
    }
    catch (const KVMISC::Exception &error)
    {
        outputMessage(std::string("ERROR :") + error.what());
    }
    return Failure;
}

} // namespace

int main(int argc, char **argv)
{
    return KVMISC::runProgram(argc, argv, run);
}
