#include "support/3d/zones.h"
#include "support/goal.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

using namespace KVTEST;

namespace
{

/// What Recast takes for one hilly zone with voxels of 0.5 m, on the machine that the goals were set on.
constexpr double RecastSeconds = 0.16;

/// Its steepest slopes cannot be walked on.
float hills(float x, float y)
{
    return 19 * std::sin(x / 23 + 1) * std::cos(y / 31) + 9 * std::sin((x + y) / 19);
}

/// Zones of 5 x 5 patches, with tiles of 2 m. They are made a few rows at a time, because a program's peak memory is
/// never reported below that of the process that started it.
void writeWorld(const CTempDir &dir, uint32 side)
{
    const CZoneLayout layout{.Cells = 5, .Cell = {16, 16}, .Height = hills};
    for (uint32 row = 0; row < side; ++row)
    {
        const uint32 first = std::max(row, 1u) - 1;
        const uint32 end = std::min(row + 2, side);
        const std::vector<KV3D::CZoneInfo> zones = describeZones(zoneBlock(0, first, side, end - first), layout);
        for (uint32 column = 0; column < side; ++column)
            writeZone(zones[(row - first) * side + column], dir / "zones", ".zonew");
    }
    dir.makeDir("out");
}

struct CCost
{
    double Seconds = 0;
    double PeakMegabytes = 0;
};

CCost bake(const CTempDir &dir, int level, const std::vector<std::string> &arguments, int runs)
{
    dir.write("walkmesh_baker.cfg", R"(
        ZonePath = "zones"; OutputRootPath = "out/";
        ProcessAllPasses = 1; UseZoneSquare = 1; ZoneUL = "1_AA"; ZoneDR = "16_AP";
        ProcessGlobal = 0; GlobalUL = "1_AA"; GlobalDR = "16_AP";
        GlobalRetriever = "world.gr"; RetrieverBank = "world.rbank";
        TessellateLevel = )" + std::to_string(level) +
                                        ";");
    CRunResult run;
    const double seconds = bestSeconds([&] { run = runTool("walkmesh_baker", arguments, dir.path()); }, runs);
    if (run.Status != 0)
        throw std::runtime_error("walkmesh_baker failed: " + run.Output);
    return {seconds, run.PeakMegabytes};
}

/// The time of both passes for each zone, and the memory of the first.
CCost bakeWorld(uint32 side)
{
    const CTempDir dir;
    writeWorld(dir, side);
    const CCost zones = bake(dir, 0, {}, 2);
    return {(zones.Seconds + bake(dir, 0, {"-G"}, 2).Seconds) / (side * side), zones.PeakMegabytes};
}

} // namespace

WYX_GOAL(OneZone)
{
    const CTempDir dir;
    writeWorld(dir, 3);
    reportAtMost("walkmesh_baker, one zone at level 0, seconds", bake(dir, 0, {"2_AB"}, 9).Seconds,
                 0.35 * RecastSeconds);
    const CCost fine = bake(dir, 2, {"2_AB"}, 9);
    reportAtMost("walkmesh_baker, one zone at level 2, seconds", fine.Seconds, RecastSeconds);
    reportAtMost("walkmesh_baker, one zone at level 2, peak MB", fine.PeakMegabytes, 150);
}

WYX_GOAL(LargeWorld)
{
    const CCost small = bakeWorld(4);
    const CCost large = bakeWorld(16);
    reportAtMost("walkmesh_baker, time for each zone of 256, against 16", large.Seconds / small.Seconds, 1.25);
    reportAtMost("walkmesh_baker, peak memory for 256 zones, against 16", large.PeakMegabytes / small.PeakMegabytes,
                 1.1);
}
