/*
 * Lights the instance group of one zone and writes the result to a new group file. After the
 * command line is checked, lightZoneGroup lets a CZoneGroupLighter load the zone with its
 * surroundings, light the group and fill a second one, which writeGroup saves. The output path is
 * compared with the inputs twice, since some of them are known only after loading. Failures are
 * logged and give a failing exit code.
 */
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/log/log.h"
#include "wyx/misc/runtime/program.h"
#include "zone_group_lighter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace KV3D;
using namespace KVMISC;

namespace
{

// Set by main for the usage text, because the arguments that run receives start with the zone.
const char *ProgramPath = "";

bool writeGroup(const std::string &path, CInstanceGroup &group)
{
    COFile file;
    if (!file.openTemporary(path))
    {
        kvwarning("ERROR Can't open %s for writing\n", path.c_str());
        return false;
    }

    try
    {
        file.serial(group);
        // An error on closing is caught here as well, so true means that close has returned
        // normally.
        file.close();
        return true;
    }
    catch (const Exception &error)
    {
        kvwarning("ERROR writing %s: %s\n", path.c_str(), error.what());
        return false;
    }
}

bool refuseOutputOverInput(const std::string &outputPath, const std::vector<std::string> &inputs)
{
    for (const std::string &input : inputs)
    {
        // A path that does not exist yields false here, not an exception, so an output that is yet
        // to be created is accepted.
        if (std::error_code missing; std::filesystem::equivalent(outputPath, input, missing))
        {
            kvwarning("ERROR %s would be written over %s\n", outputPath.c_str(), input.c_str());
            return true;
        }
    }
    return false;
}

bool lightZoneGroup(const std::string &zonePath, const std::string &outputPath, const std::string &parameterFile,
                    const std::string &dependencyFile)
{
    // The three files named on the command line are compared before any of them is read.
    if (refuseOutputOverInput(outputPath, {zonePath, parameterFile, dependencyFile}))
        return false;
    if (!CIFile(zonePath).isOpen())
    {
        kvwarning("ERROR Can't open %s for reading\n", zonePath.c_str());
        return false;
    }

    CZoneGroupLighter lighter(zonePath, parameterFile);
    // The order matters: otherInputs is filled by load, and is of use only once that has
    // succeeded.
    if (!lighter.load(dependencyFile) || refuseOutputOverInput(outputPath, lighter.otherInputs()))
        return false;
    CInstanceGroup litGroup;
    lighter.light(litGroup);
    return writeGroup(outputPath, litGroup);
}

int run(const std::vector<std::string> &arguments)
{
    InfoLog->addNegativeFilter("adding the path");
    // Has to come before any group or shape is read, since streams create registered classes by
    // name.
    register3dSerialClasses();
    // Arguments after the fourth are ignored.
    if (arguments.size() < 4)
    {
        std::printf("%s [zonein.zonel] [igout.ig] [parameter_file] [dependancy_file]\n", ProgramPath);
        return asksForHelp(arguments) ? EXIT_SUCCESS : EXIT_FAILURE;
    }

    try
    {
        return lightZoneGroup(arguments[0], arguments[1], arguments[2], arguments[3]) ? EXIT_SUCCESS : EXIT_FAILURE;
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
    // argc may be zero, and argv[0] is then null; the empty string stays in that case.
    if (argc > 0)
        ProgramPath = argv[0];
    return runProgram(argc, argv, run);
}
