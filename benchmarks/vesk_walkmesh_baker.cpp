#include "support/3d/zones.h"
#include "support/goal.h"
#include "support/hilly_ground.h"
#include "support/run.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

using namespace KVTEST;

namespace
{

/// Whether this build has the voxel peer, navmesh_peer, to time walkmesh_baker against.
constexpr bool HasPeer = WYX_NAVMESH_PEER;

/// What the peer took, as a whole process, on the machine that the goals were set on. The ratios use it when the peer
/// is not installed.
constexpr double PeerSecondsWithoutPeer = 0.20;

constexpr double Never = std::numeric_limits<double>::infinity();

/// Zones of 5 x 5 patches, with tiles of 2 m. They are made a few rows at a time, because a program's peak memory is
/// never reported below that of the process that started it.
void writeWorld(const CTempDir &dir, uint32 side)
{
    const CZoneLayout layout{.Cells = 5, .Cell = {16, 16}, .Height = hillyGround};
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

void writeSettings(const CTempDir &dir, int level)
{
    dir.write("walkmesh_baker.cfg", R"(
        ZonePath = "zones"; OutputRootPath = "out/";
        ProcessAllPasses = 1; UseZoneSquare = 1; ZoneUL = "1_AA"; ZoneDR = "16_AP";
        ProcessGlobal = 0; GlobalUL = "1_AA"; GlobalDR = "16_AP";
        GlobalRetriever = "world.gr"; RetrieverBank = "world.rbank";
        TessellateLevel = )" + std::to_string(level) +
                                        ";");
}

/// One run of one of this build's programs, which must succeed.
CCost timeRun(const std::string &program, const std::vector<std::string> &arguments, const CTempDir &dir)
{
    CRunResult run;
    const double seconds = bestSeconds([&] { run = runTool(program, arguments, dir.path()); }, 1);
    if (run.Status != 0)
        throw std::runtime_error(program + " failed: " + run.Output);
    return {seconds, run.PeakMegabytes};
}

/// The shortest time of `runs`, and the peak memory of the last.
CCost bake(const CTempDir &dir, int level, const std::vector<std::string> &arguments, int runs)
{
    writeSettings(dir, level);
    CCost best{Never, 0};
    for (int run = 0; run < runs; ++run)
    {
        const CCost cost = timeRun("walkmesh_baker", arguments, dir);
        best = {std::min(best.Seconds, cost.Seconds), cost.PeakMegabytes};
    }
    return best;
}

struct CAgainstPeer
{
    CCost Baker;
    double PeerSeconds = 0;
};

/// walkmesh_baker on zone "2_AB", and the peer on the same ground, in turns, so that both meet the same load.
CAgainstPeer bakeBesidePeer(const CTempDir &dir, int level, int runs)
{
    writeSettings(dir, level);
    CAgainstPeer best{{Never, 0}, HasPeer ? Never : PeerSecondsWithoutPeer};
    for (int run = 0; run < runs; ++run)
    {
        const CCost cost = timeRun("walkmesh_baker", {"2_AB"}, dir);
        best.Baker = {std::min(best.Baker.Seconds, cost.Seconds), cost.PeakMegabytes};
        if (HasPeer)
            best.PeerSeconds = std::min(best.PeerSeconds, timeRun("navmesh_peer", {}, dir).Seconds);
    }
    return best;
}

void reportAgainstPeer(int level, const CAgainstPeer &cost, double limit)
{
    const std::string name = "walkmesh_baker, one zone at level " + std::to_string(level);
    reportFigure(name + ", seconds", cost.Baker.Seconds);
    reportFigure(HasPeer ? "voxel peer, the same ground, seconds" : "voxel peer, not installed, seconds as measured",
                 cost.PeerSeconds);
    reportAtMost(name + ", against the voxel peer", cost.Baker.Seconds / cost.PeerSeconds, limit);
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
    reportAgainstPeer(0, bakeBesidePeer(dir, 0, 9), 0.10);
    const CAgainstPeer fine = bakeBesidePeer(dir, 2, 9);
    reportAgainstPeer(2, fine, 0.30);
    reportAtMost("walkmesh_baker, one zone at level 2, peak MB", fine.Baker.PeakMegabytes, 60);
}

WYX_GOAL(LargeWorld)
{
    const CCost small = bakeWorld(4);
    const CCost large = bakeWorld(16);
    reportAtMost("walkmesh_baker, time for each zone of 256, against 16", large.Seconds / small.Seconds, 1.25);
    reportAtMost("walkmesh_baker, peak memory for 256 zones, against 16", large.PeakMegabytes / small.PeakMegabytes,
                 1.1);
}
