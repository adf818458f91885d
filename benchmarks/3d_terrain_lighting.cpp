#include "support/3d/instance_groups.h"
#include "support/3d/meshes.h"
#include "support/3d/terrain_lighting.h"
#include "support/3d/tile_banks.h"
#include "support/3d/zones.h"
#include "support/goal.h"
#include "support/pictures.h"
#include "support/run.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/math/random.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

float mountains(float x, float y)
{
    return 35 * std::sin(x / 47) * std::cos(y / 61) + 3 * rollingHills(x, y);
}

/// Sixty trees of 128 cut-out triangles, twenty houses and ten lamps.
CGroupContent furnishZone(uint16 zoneId)
{
    CRandom random(zoneId);
    const auto somewhere = [&](float height)
    {
        const float x = ZoneSize * ((zoneId & 0xFF) + float(random.next()) / CRandom::Max);
        const float y = -ZoneSize * ((zoneId >> 8) + float(random.next()) / CRandom::Max);
        return CVector(x, y, mountains(x, y) + height);
    };
    CGroupContent group;
    for (uint32 index = 0; index < 80; ++index)
        group.Instances.push_back(index < 60 ? makeInstance("crown", somewhere(8))
                                             : makeInstance("house", somewhere(0)));
    for (uint32 index = 0; index < 10; ++index)
        group.PointLights.push_back(makeLamp("", somewhere(4)));
    return group;
}

/// Nine zones with tiles of 2 m, roughened by noise.
void writeWorld(const CTempDir &dir)
{
    CTileBank bank = smallTileBank();
    roughenTileSet(bank, 0, dir);
    writeRecord(dir.makeDir("props") + "/tiles.bank", bank);

    CMaterial leaves = makeMaterial("leaves.tga");
    leaves.setDoubleSided(true);
    leaves.setAlphaTest(true);
    dir.write("props/leaves.tga", tgaFileOf(noisePicture(64, 64)));
    writeShapeFile(dir / "props/crown.shape", *makeMesh(describeGrid(8, 8), {leaves}));
    writeShapeFile(dir / "props/house.shape", *makeMesh(describeBox({-4, -3, -2}, {4, 3, 6})));

    const CZoneLayout layout{.Cells = 5, .Cell = {16, 16}, .Height = mountains, .Tile = GrassTile};
    for (const CZoneInfo &zone : describeZones(zoneBlock(0, 0, 3, 3), layout))
    {
        const std::string name = CFile::getBaseName(writeZone(zone, dir / "zones"));
        writeGroup(dir / "props/" + name + ".ig", furnishZone(zone.ZoneId));
    }
    dir.write("2_ab.depend", R"(dependencies = {"1_aa", "1_ab", "1_ac", "2_aa", "2_ac", "3_aa", "3_ab", "3_ac"};)");
}

struct CSpeedUp
{
    double Alone = 0;
    double Shared = 0;
};

/// The best times on one thread and on 8, taken in turns so that both meet the machine in the same states. Leaves the
/// peak memory of the last run on 8 threads in "peak", measured by `time`: a child of this large process would start
/// from this one's.
CSpeedUp secondsToLight(const CTempDir &dir, const std::string &keys)
{
    const auto lightOn = [&](const std::string &threads)
    {
        const std::string settings = "light" + threads + ".cfg";
        dir.write(settings, TerrainLightingKeys + keys + "cpu_num = " + threads + ";");
        return [&dir, threads, settings]
        {
            const CRunResult result = runCommand({"time", "-f", "%M", "-o", "peak", programPath("terrain_illuminator"),
                                                  "zones/2_AB.zone", threads + ".zonel", settings, "2_ab.depend"},
                                                 dir.path());
            if (result.Status != 0)
                throw std::runtime_error(result.Output);
        };
    };
    // The run on 8 threads, which a busy neighbour slows most, needs more than three chances to meet a quiet moment.
    constexpr int Rounds = 5;
    const std::vector<double> seconds = bestSecondsInTurns({lightOn("1"), lightOn("8")}, Rounds, EWarmUp::None);
    return {seconds[0], seconds[1]};
}

} // namespace

WYX_GOAL(TerrainIlluminator)
{
    const CTempDir dir;
    writeWorld(dir);
    const std::string keys = "sun_direction = {2, 1, -1}; sun_radius = 5000; soft_shadow_samples_sqrt = 4;"
                             "global_illumination_length = 480; global_illumination_cell_size = 5;";

    const CSpeedUp base = secondsToLight(dir, keys);
    if (dir.readBytes("1.zonel") != dir.readBytes("8.zonel"))
        throw std::runtime_error("The lit zone depends on the number of threads");

    reportFigure("terrain_illuminator, seconds for a zone on one thread", base.Alone);
    reportFigure("terrain_illuminator, seconds for a zone on 8 threads", base.Shared);
    reportAtLeast("terrain_illuminator, speed-up on 8 threads", base.Alone / base.Shared, 3.5);
    reportAtMost("terrain_illuminator, peak megabytes", std::stod(dir.readText("peak")) / 1024, 1024);

    // The tessellation stays on one thread, so the speed-up grows with the work that each lumel asks for.
    const CSpeedUp fine =
        secondsToLight(dir, keys + "soft_shadow_samples_sqrt = 12; global_illumination_cell_size = 2;");
    reportFigure("terrain_illuminator, seconds for a zone on one thread, 144 suns and a sky of 2 m cells", fine.Alone);
    reportFigure("terrain_illuminator, seconds for a zone on 8 threads, 144 suns and a sky of 2 m cells", fine.Shared);
    reportAtLeast("terrain_illuminator, speed-up with 144 suns and a sky of 2 m cells", fine.Alone / fine.Shared, 6);
}
