/*
 * Turns two zone paths and an optional threshold into one call of weldZones, and its result into
 * the exit status. Asking for help succeeds, while too few arguments fail.
 */
#include "stitcher.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/text/string_utils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{

constexpr float DefaultWeldThreshold = 1.1f;

void printUsage()
{
    std::fputs("terrain_stitcher <input.zone><output.zone>[<weld threshold>]\n"
               "\t/? for this help\n",
               stdout);
}

int run(const std::vector<std::string> &arguments)
{
    const bool askedForHelp = KVMISC::asksForHelp(arguments);
    if (askedForHelp || arguments.size() < 2)
    {
        printUsage();
        return askedForHelp ? EXIT_SUCCESS : EXIT_FAILURE;
    }

    float threshold = DefaultWeldThreshold;
    // A third argument that is not a finite number gives 0, not the default. With more than three
    // arguments the default stays.
    if (arguments.size() == 3 && !(KVMISC::fromString(arguments[2], threshold) && std::isfinite(threshold)))
        threshold = 0;
    return KV3D::weldZones(arguments[0], arguments[1], threshold) ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char **argv)
{
    return KVMISC::runProgram(argc, argv, run);
}
