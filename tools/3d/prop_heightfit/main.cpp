/*
 * Runs the height fitting from one config file: settings first, then the land rectangle, then the
 * relief built from both, and last the lifting of the groups. Unusable settings or a damaged land
 * file end the run before any group is lifted.
 */
#include "group_lifter.h"
#include "wyx/misc/runtime/program.h"

#include <cstdio>
#include <cstdlib>

using namespace KV3D;

namespace
{

constexpr int BadSetup = -1;

constexpr const char *Usage = R"(Use : prop_heightfit configfile.cfg

Example of config.cfg

InputIGDir = "ig_land_max";
OutputIGDir = "ig_land_max_elev";
CellSize = 160.0;
HeightMapFile1 = "w:/database/landscape/plor/jungle/big.tga";
ZFactor1 = 1.0;
HeightMapFile2 = "w:/database/landscape/plor/jungle/noise.tga";
ZFactor2 = 0.5;
LandFile = "w:/orrin.land";
)";

int run(const std::vector<std::string> &arguments)
{
    if (arguments.size() != 1)
    {
        std::fputs(Usage, stdout);
        return BadSetup;
    }
    SHeightfitConfig settings;
    if (!loadConfig(settings, arguments[0]))
        return BadSetup;

    const std::optional<CCellRectangle> cells = loadLand(settings.LandFile);
    if (!cells)
        return EXIT_FAILURE;
    const CRelief relief(settings, *cells);
    // A damaged map does not stop the groups from being lifted, but the exit code becomes a
    // failure. A map that is merely absent still counts as success.
    return liftGroups(settings, relief) && !relief.hasDamagedMap() ? EXIT_SUCCESS : EXIT_FAILURE;
}

} // namespace

int main(int argc, char **argv)
{
    return KVMISC::runProgram(argc, argv, run);
}
