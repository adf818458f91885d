/*
 * Prints one instance group file as text: its origin, instances, lights and surface light grids,
 * in that order. run reads the whole file into a CInstanceGroup and then passes it to the print
 * functions, which leave it unchanged. Messages about a bad input go to stdout as well, so the
 * exit code is what tells a script that the run failed.
 */
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/runtime/program.h"

#include <cstdio>
#include <exception>

using namespace KV3D;
using namespace KVMISC;

namespace
{

constexpr int Failure = -1;
constexpr const char *Rule = "---------\n";

// Used in the usage line. main replaces it with argv[0] when there is one, because run receives
// just the arguments.
const char *ProgramName = "prop_reporter";

void printOrigin(const CInstanceGroup &group)
{
    const CVector &origin = group.getGlobalPos();
    std::printf("Origine\n%s", Rule);
    std::printf("global pos : x = %.1f, y = %.1f, z =%.1f\n", origin.x, origin.y, origin.z);
}

void printInstances(const CInstanceGroup &group)
{
    std::printf("Instances\n%s", Rule);
    for (const CInstanceGroup::CInstance &instance : group.getInstances())
    {
        const CVector position = group.getGlobalPos() + instance.Pos;
        std::printf("instance %s : x = %.1f, y = %.1f, z = %.1f, sx = %.1f, sy = %.1f, sz = %.1f\n",
                    instance.ShapeName.c_str(), position.x, position.y, position.z, instance.Scale.x, instance.Scale.y,
                    instance.Scale.z);
    }
}

void printLights(const CInstanceGroup &group)
{
    std::printf("\nLights\n%s", Rule);
    for (const CPointLightNamed &light : group.getPointLights())
    {
        // Light positions are relative to the group's origin. With an origin at x = 100, a light
        // at x = 5 prints as 105.0.
        const CVector position = group.getGlobalPos() + light.getPosition();
        std::printf("light group = %d, anim = \"%s\" x = %.1f, y = %.1f, z = %.1f\n",
                    static_cast<int>(light.LightGroup), light.AnimatedLight.c_str(), position.x, position.y,
                    position.z);
    }
    std::fputs(Rule, stdout);
    std::printf("Realtime sun contribution = %s\n", group.getFirstFlag() ? "on" : "off");
    std::fputs(Rule, stdout);
}

void printSurfaceLight(const CIGSurfaceLight &surfaceLight)
{
    const CIGSurfaceLight::TRetrieverGridMap &retrievers = surfaceLight.getRetrieverGridMap();
    std::printf("IGSurfaceLighting: CellSize: %f. NumGridRetriever: %u\n", surfaceLight.getCellSize(),
                static_cast<unsigned>(retrievers.size()));

    uint32 totalCells = 0;
    // Counts positions in the map, since the retriever ids are not printed: the third entry shows
    // as 2 whatever its id. The surface number starts again from 0 for every retriever.
    int retrieverNumber = 0;
    for (const auto &[id, retriever] : retrievers)
    {
        int surfaceNumber = 0;
        for (const CSurfaceLightGrid &grid : retriever.Grids)
        {
            std::printf("grid(%d, %d): %dx%d\n", retrieverNumber, surfaceNumber++, static_cast<int>(grid.Width),
                        static_cast<int>(grid.Height));
            // Adds the cells that are stored, not the product of the Width and Height printed
            // above.
            totalCells += grid.Cells.size();
        }
        ++retrieverNumber;
    }
    std::printf("TotalCells: %d\n", static_cast<int>(totalCells));
}

int run(const std::vector<std::string> &arguments)
{
    if (arguments.size() != 1)
    {
        std::printf("usage : %s file.ig\n", ProgramName);
        return Failure;
    }

    CIFile file;
    if (!file.open(arguments[0]))
    {
        std::printf("unable to open %s\n", arguments[0].c_str());
        return Failure;
    }

    CInstanceGroup group;
    // Printing starts after the whole group has been read, so a file that throws here gives its
    // error message and no partial report.
    try
    {
        group.serial(file);
    }
    catch (const std::exception &error)
    {
        std::printf("%s\n", error.what());
        return Failure;
    }

    printOrigin(group);
    printInstances(group);
    printLights(group);
    printSurfaceLight(group.getSurfaceLight());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 0)
        ProgramName = argv[0];
    return runProgram(argc, argv, run);
}
