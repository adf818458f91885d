/*
 * Runs the program terrain_illuminator on small worlds written to a temporary folder, then checks
 * the lit zone, the messages and the exit status. The fixture writes two zones, a relations file
 * and a roof shape; a test adds hills, groups or ponds, and run() writes light.cfg and starts the
 * program inside that folder. light() goes one step further, expecting success and reading
 * lit.zonel back. The runs of one test share the folder, so what one run leaves there can be input
 * to the next, and the order of the steps matters.
 */
#include "support/3d/instance_groups.h"
#include "support/3d/meshes.h"
#include "support/3d/terrain_lighting.h"
#include "support/3d/tile_banks.h"
#include "support/3d/zones.h"
#include "support/pictures.h"
#include "support/run.h"
#include "wyx/3d/scene/shape_stream.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/text/string_utils.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// A tall hill in the west of the world and a low one in zone 1_AB.
float twoHills(float x, float y)
{
    // A bell of height 1 around (centerX, -80), fallen to 1/e, about 0.37, at the distance radius.
    const auto hill = [&](float centerX, float radius)
    { return std::exp(-(std::pow(x - centerX, 2.f) + std::pow(y + 80, 2.f)) / (radius * radius)); };
    // The bells hardly overlap, so the tops are near 70 at x = 120 and 35 at x = 275. Keep them
    // under 75, the height at which the ray march below stops looking for ground.
    return 70 * hill(120, 35) + 35 * hill(275, 32);
}

/// Lights 1_AB, which runs from x = 160 to 320, beside 1_AA.
class TerrainIlluminatorProgram : public testing::Test
{
protected:
    // What flat ground gets under TerrainLightingKeys in the sun and in a roof's shadow. Both hold
    // only as long as a test leaves the light settings alone.
    static constexpr int Sunlit = 180;
    static constexpr int Shaded = 63;

    TerrainIlluminatorProgram()
    {
        writeZones({.Cell = {8, 8}});
        // Zone 2_ab is named here but never written, so a run that follows the relations also has
        // to cope with a neighbour it cannot load.
        _Dir.write("1_ab.depend", R"(dependencies = {"1_aa", "2_ab"};)");
        // The file is Roof.shape while the groups ask for "roof", so shapes must be found whatever
        // the case of their names. The folder props made here is also where place() writes.
        writeShapeFile(_Dir.makeDir("props") + "/Roof.shape", *makeMesh(describeBox({-6, -6, 20}, {6, 6, 21})));
    }

    // Replaces the zones already there, so a test calls it again to change the relief, the tiles
    // or the patch layout.
    void writeZones(const CZoneLayout &layout)
    {
        for (const CZoneInfo &zone : describeZones(zoneBlock(0, 0, 2, 1), layout))
            writeZone(zone, _Dir / "zones");
    }

    // The file name ties a group to its zone: 1_AB.ig goes with 1_AB. A group of another name
    // takes part only through additionnal_ig or the continent.
    void place(const std::string &fileName, const std::vector<CInstanceGroup::CInstance> &instances,
               const std::vector<CPointLightNamed> &lights = {})
    {
        CGroupContent group;
        group.Instances = instances;
        group.PointLights = lights;
        writeGroup(_Dir / "props/" + fileName, group);
    }

    // Two instances of the pond share one place, so water is also met twice at the same spot. This
    // writes 1_AB.ig and so replaces any group placed there before.
    void placePond(const std::string &colorMap)
    {
        writeShapeFile(_Dir / "props/pond.shape", *makePond(170, -40, 80, colorMap));
        place("1_AB.ig", {makeInstance("pond", {0, 0, 0.5f}), makeInstance("pond", {0, 0, 0.5f})});
    }

    // The overrides follow the common keys because the last value given to a key counts. light.cfg
    // is written anew each time, so no setting carries over from an earlier run.
    CRunResult run(const std::string &overrides = {}, const std::vector<std::string> &options = {})
    {
        _Dir.write("light.cfg", TerrainLightingKeys + overrides);
        std::vector<std::string> arguments = {"zones/1_AB.zone", "lit.zonel", "light.cfg", "1_ab.depend"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runTool("terrain_illuminator", arguments, _Dir.path());
    }

    // For tests that need a lit zone; those that expect a failure or look for messages call run()
    // instead.
    CZoneInfo light(const std::string &overrides = {})
    {
        const CRunResult result = run(overrides);
        EXPECT_EQ(result.Status, 0) << result.Output;
        EXPECT_FALSE(result.says("zbuffer overflow"));
        return readZone(_Dir / "lit.zonel");
    }

    // gtest builds the fixture anew for each test, so no file passes from one test to another.
    CTempDir _Dir;
};

} // namespace

TEST_F(TerrainIlluminatorProgram, AgreesWithARayMarchOverItsOwnHillAndItsNeighbours)
{
    writeZones({.Cells = 5, .Cell = {8, 8}, .Height = twoHills});
    // Both programs get the same sun. It drops 1 m for every 2 m eastward, so the hill of 70 m at
    // x = 120 throws a shadow up to about x = 260, well into 1_AB. Without sky light the shadow is
    // nearly black.
    const std::string sun = "sun_direction = {2, 0, -1}; sky_contribution = 0;";
    _Dir.write("relations.cfg", sun + "search_pathes = {}; compute_dependencies_with_igs = 0;");
    ASSERT_EQ(
        runTool("terrain_relations", {"relations.cfg", "zones/1_AA.zone", "1_AB", "x.depend"}, _Dir.path()).Status, 0);

    // The reverse of sun_direction. Flat ground, with its normal straight up, then gets 255 *
    // 0.447, about 114.
    const CVector toSun = CVector(-2, 0, 1).normalized();
    const auto isHidden = [&](float x, float y, float clearance)
    {
        // Steps 2 m at a time toward the sun until the point is above both hills. The margin of
        // 0.01 keeps a ray that starts on the ground, with no clearance, from hitting its own
        // starting point.
        for (CVector point(x, y, twoHills(x, y) + clearance); point.z < 75; point += toSun * 2)
            if (point.z < twoHills(point.x, point.y) - 0.01f)
                return true;
        return false;
    };

    int behindNeighbor = 0;
    int sunlit = 0;
    int wrong = 0;
    forEachLumel(light(sun),
                 [&](const CVector &center, uint8 value)
                 {
                     const float x = center.x;
                     const float y = center.y;
                     // Slope of the ground from height differences over 1 m, half to each side.
                     // Where the ground rises to the east, x is negative and the normal leans
                     // toward the sun.
                     const CVector normal(twoHills(x - 0.5f, y) - twoHills(x + 0.5f, y),
                                          twoHills(x, y - 0.5f) - twoHills(x, y + 0.5f), 1);
                     // Shadows are drawn some two pixels too wide.
                     if (isHidden(x, y, 1))
                     {
                         // West of x = 220 only the hill in 1_AA can stand between a lumel and the
                         // sun, so these shadows prove that the neighbour was loaded.
                         behindNeighbor += x < 220;
                         wrong += value > 12;
                     }
                     else if (!isHidden(x - 8, y - 6, 0) && !isHidden(x - 8, y + 6, 0) && !isHidden(x + 8, y - 6, 0) &&
                              !isHidden(x + 8, y + 6, 0))
                     {
                         // Counts only lumels whose surroundings are in the sun too, 8 m along x
                         // and 6 m along y. Those near a shadow's edge fall in neither branch and
                         // are not judged.
                         ++sunlit;
                         wrong += std::abs(value - 255 * normal.normalized().dot(toSun)) > 20;
                     }
                 });
    // Without these two counts the test would also pass if hardly any lumel had been judged.
    EXPECT_GT(behindNeighbor, 2000);
    EXPECT_GT(sunlit, 10000);
    EXPECT_EQ(wrong, 0);
}

TEST_F(TerrainIlluminatorProgram, WritesTheSameBytesOnAnyNumberOfThreads)
{
    CTileBank bank = smallTileBank();
    roughenTileSet(bank, 0, _Dir);
    writeRecord(_Dir / "props/tiles.bank", bank);
    writeZones({.Cells = 4, .Height = twoHills, .Tile = GrassTile});
    placePond("pond.tga");
    // Roof and lamp stand just west of the border at x = 160, so the neighbour's objects are part
    // of the compared output as well.
    place("1_AA.ig", {makeInstance("roof", {155, -20, 0})}, {makeLamp("", {158, -20, 9})});

    const auto outputsOn = [this](const std::string &threads)
    {
        // With modulate_water_color the program changes this picture, so each run must start from
        // a fresh copy; otherwise the second would work on the result of the first.
        _Dir.write("props/pond.tga", tgaFileOf(noisePicture(32, 32)));
        const CZoneInfo zone = light("sun_direction = {2, 0, -1}; soft_shadow_samples_sqrt = 2; sun_radius = 9000;"
                                     "soft_shadow_jitter = 1; modulate_water_color = 1; cpu_num = " +
                                     threads + ";");
        EXPECT_EQ(zone.PointLights.size(), 1u);
        return std::pair(_Dir.readBytes("lit.zonel"), _Dir.readBytes("props/pond.tga"));
    };
    const auto alone = outputsOn("1");
    // Byte 16 of a TGA header is the pixel depth: the picture is written back with 24 bits per
    // pixel.
    EXPECT_EQ(alone.second[16], 24);
    // EXPECT_TRUE on the comparison keeps a failure from printing two whole files.
    EXPECT_TRUE(outputsOn("3") == alone);
    EXPECT_TRUE(outputsOn("8") == alone);
}

TEST_F(TerrainIlluminatorProgram, TakesShadowsAndLampsFromTheRightGroups)
{
    // Each roof throws its shadow 20 m to the east.
    const auto roofOver = [](float x, float y) { return makeInstance("roof", {x - 20, y, 0}); };
    const auto lampAt = [](const std::string &name, float x) { return makeLamp(name, {x, -140, 3}); };
    std::vector own = {roofOver(200, -20),
                       roofOver(230, -20),
                       roofOver(260, -20),
                       roofOver(290, -20),
                       makeInstance("absent", {}),
                       makeInstance("smoke.PS", {}),
                       makeInstance("door.vesk_prim", {})};
    // Three different flags, one roof each. The expected text below shows that the first two stop
    // the shadow, while DontCastShadowAlt leaves it.
    own[1].DontCastShadow = own[2].Flag6 = own[3].DontCastShadowAlt = true;
    _Dir.write("props/smoke.ps", "no shape");
    place("1_AB.ig", own, {lampAt("own", 300)});
    place("1_AA.ig", {roofOver(170, -50)}, {lampAt("neighbour", 158)});
    place("extra.ig", {roofOver(200, -50)}, {lampAt("extra", 220)});
    place("keep.ig", {roofOver(230, -50)}, {lampAt("village", 240)});
    // Listed in the continent only for 9_AA, which is not among the relations, so its roof must
    // throw no shadow.
    place("far.ig", {roofOver(260, -50)});
    // The continent names 1_AA with a folder and an extension and keep as a .max file, yet both
    // must be matched. The group extra is listed in both places and must be taken once.
    const std::string keys = R"(additionnal_ig = {"Extra.ig"};)" +
                             writeContinent(_Dir, {{"x/1_AA.zone", {"igs/keep.max", "extra"}}, {"9_AA", {"far"}}});

    // One character for each point, in the order listed, then the lamps. A value that is neither
    // shaded nor sunlit gives '?', which no expected text contains.
    const auto describe = [](const CZoneInfo &zone)
    {
        std::string text;
        for (const auto &[x, y] :
             {std::pair{200, -20}, {230, -20}, {260, -20}, {290, -20}, {170, -50}, {200, -50}, {230, -50}, {260, -50}})
        {
            const int value = lumelAt(zone, x, y);
            text += std::abs(value - Shaded) <= 2 ? '#' : std::abs(value - Sunlit) <= 2 ? '.' : '?';
        }
        for (const CPointLightNamed &lamp : zone.PointLights)
            text += ' ' + lamp.AnimatedLight;
        return text;
    };
    const CRunResult result = run(keys);
    EXPECT_EQ(result.Status, 0);
    // Shadows come from the zone's own group, the neighbour's, extra and keep. Lamps come only
    // from the first two, although those of extra and keep stand inside 1_AB.
    EXPECT_EQ(describe(readZone(_Dir / "lit.zonel")), "#..####. neighbour own");
    for (const char *warning : {"ERROR can't load zone zones/2_ab.zone", "WARNING can't load instance group 2_ab.ig",
                                "WARNING can't load shape absent.shape", "EXPORT BUG: Can't read door.vesk_prim",
                                "Skipping Village Ig extra.ig", "ERROR can't load tile bank tiles.bank"})
        EXPECT_TRUE(result.says(warning)) << warning;

    // load_ig = 0 leaves only the zone's own group: its two shadows and its lamp.
    EXPECT_EQ(describe(light(keys + "load_ig = 0;")), "#..#.... own");
    _Dir.remove("1_ab.depend");
    // With shadows off the run succeeds even though the relations file is gone, and the zone's own
    // lamp is still written.
    EXPECT_EQ(describe(light(keys + "shadow = 0;")), "........ own");
}

TEST_F(TerrainIlluminatorProgram, PatchesWaterOnlyAfterABackup)
{
    const std::vector<std::string> patch = {"-waterpatch", "backup"};
    // The option is exact: spelled otherwise, the run lights the zone as four arguments do.
    const CRunResult otherOption = run({}, {"-WaterPatch", "backup"});
    ASSERT_TRUE(otherOption.Status == 0 && _Dir.has("lit.zonel")) << otherOption.Output;
    const Bytes litAnyway = _Dir.readBytes("lit.zonel");
    // Lit before any pond exists; this is the reference that the refused patches must leave
    // untouched.
    light();
    const Bytes dry = _Dir.readBytes("lit.zonel");
    EXPECT_EQ(litAnyway, dry);
    const CRunResult withoutWater = run({}, patch);
    EXPECT_EQ(withoutWater.Status, 0);
    EXPECT_TRUE(withoutWater.says("NO WATER INTERSECTION FOUND"));

    // Now there is water, but the folder backup is only made further down, so the old zone cannot
    // be kept and lit.zonel must not change.
    placePond({});
    EXPECT_TRUE(run({}, patch).failedCleanly());
    EXPECT_EQ(_Dir.readBytes("lit.zonel"), dry);
    CFile::deleteFile(_Dir / "lit.zonel");
    const CRunResult unlit = run({}, patch);
    EXPECT_TRUE(unlit.failedCleanly() && unlit.says("ERROR Can't open the zonel for tile water patching. abort"))
        << unlit.Output;
    _Dir.write("lit.zonel", dry);
    // A backup there would be the zone itself, and patched with it.
    const CRunResult inPlace = run({}, {"-waterpatch", "."});
    EXPECT_TRUE(inPlace.failedCleanly() && inPlace.says("it is the zone to patch itself")) << inPlace.Output;
    EXPECT_EQ(_Dir.readBytes("lit.zonel"), dry);
    // Nor the zone to light, which has the lit zone's name in its own folder.
    _Dir.makeDir("out");
    _Dir.write("out/1_AB.zone", dry);
    const Bytes unlitZone = _Dir.readBytes("zones/1_AB.zone");
    const CRunResult overInput =
        runTool("terrain_illuminator",
                {"zones/1_AB.zone", "out/1_AB.zone", "light.cfg", "1_ab.depend", "-waterpatch", "zones"}, _Dir.path());
    EXPECT_TRUE(overInput.failedCleanly() && overInput.says("it is the input zone itself")) << overInput.Output;
    EXPECT_EQ(_Dir.readBytes("zones/1_AB.zone"), unlitZone);
    EXPECT_EQ(_Dir.readBytes("out/1_AB.zone"), dry);

    _Dir.makeDir("backup");
    // The zones of the world have the same patches, yet the water of one is not that of the other.
    const auto runOn = [this](const std::string &zoneIn, const std::vector<std::string> &options)
    {
        std::vector<std::string> arguments = {zoneIn, "other.zonel", "light.cfg", "1_ab.depend"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return runTool("terrain_illuminator", arguments, _Dir.path());
    };
    // other.zonel now holds 1_AA, and patching it with the water of 1_AB must be refused by zone,
    // as the patches alone would match.
    ASSERT_EQ(runOn("zones/1_AA.zone", {}).Status, 0);
    const Bytes otherZone = _Dir.readBytes("other.zonel");
    const CRunResult otherPatched = runOn("zones/1_AB.zone", patch);
    EXPECT_TRUE(otherPatched.failedCleanly() && otherPatched.says("not zone")) << otherPatched.Output;
    EXPECT_EQ(_Dir.readBytes("other.zonel"), otherZone);

    // The sun is off in this run only. As the result still equals the full lighting below, the
    // patch cannot have lit the rest of the zone again.
    ASSERT_EQ(run("sun_contribution = 0;", patch).Status, 0);
    EXPECT_EQ(_Dir.readBytes("backup/lit.zonel"), dry);
    const Bytes patched = _Dir.readBytes("lit.zonel");
    EXPECT_NE(patched, dry);
    light();
    EXPECT_EQ(patched, _Dir.readBytes("lit.zonel"));

    // A different layout of the same zones, so the lit zone on disk no longer has the patches of
    // the input.
    writeZones({});
    const CRunResult otherPatches = run({}, patch);
    EXPECT_TRUE(otherPatches.failedCleanly());
    EXPECT_TRUE(otherPatches.says("not same patchs!!"));
}

TEST_F(TerrainIlluminatorProgram, RefusesABadSettingByName)
{
    const std::pair<std::string, std::string> settings[] = {{"soft_shadow_samples_sqrt", "0"},
                                                            {"global_illumination_length", "10"},
                                                            {"zbuffer_object_size", "16000000"},
                                                            {"quad_grid_size", "100"},
                                                            {"sun_direction", "{0, 0, 0}"},
                                                            {"sun_distance", "10"},
                                                            {"cpu_num", "-1"},
                                                            {"sun_center", "{1, 2}"},
                                                            // A typo would light the zone without any of its objects.
                                                            {"search_pathes", R"({"props", "prosp"})"}};
    for (const auto &[key, value] : settings)
    {
        // A valid sun_center comes first, so that only the setting under test is bad; in the
        // sun_center case the later value replaces it.
        const CRunResult result = run("sun_center = {400, 0, 0};" + key + " = " + value + ";");
        EXPECT_TRUE(result.failedCleanly() && result.says(key)) << key << result.Output;
    }
    // A group asked for by name must exist, whereas the missing group of a neighbour only gives a
    // warning.
    const CRunResult missing = run(R"(additionnal_ig = {"absent.ig"};)");
    EXPECT_TRUE(missing.failedCleanly() && missing.says("ERROR Abort: files are missing."));
    EXPECT_FALSE(_Dir.has("lit.zonel"));
    EXPECT_TRUE(runTool("terrain_illuminator", {"a", "b", "c"}, _Dir.path()).failedCleanly());

    // Without shadows it does not matter that the sun stands beyond the zone.
    EXPECT_EQ(run("shadow = 0; sun_center = {5000, 0, 0}; sun_distance = 10; sun_radius = 0;"
                  "zbuffer_landscape_size = 64; zbuffer_object_size = 64;")
                  .Status,
              0);
}

TEST_F(TerrainIlluminatorProgram, NamesADamagedInputAndFails)
{
    writeZones({});
    writeRecord(_Dir / "props/tiles.bank", smallTileBank());
    // The group has to use the roof, or Roof.shape would never be read and cutting it would go
    // unnoticed.
    place("1_AB.ig", {makeInstance("roof", {})});
    place("1_AA.ig", {});
    place("keep.ig", {});
    const std::string keys = writeContinent(_Dir, {{"1_AB", {"keep"}}});

    for (const std::string file : {"zones/1_AB.zone", "zones/1_AA.zone", "props/1_AB.ig", "props/1_AA.ig",
                                   "props/Roof.shape", "props/keep.ig", "world/isle.continent"})
    {
        const Bytes whole = _Dir.readBytes(file);
        // Cuts one file at a time to half its length and restores it afterwards, so each failure
        // can only come from that file.
        _Dir.write(file, Bytes(whole.begin(), whole.begin() + whole.size() / 2));
        const CRunResult result = run(keys);
        EXPECT_TRUE(result.failedCleanly()) << file;
        EXPECT_THAT(toLower(result.Output), testing::HasSubstr(toLower(CFile::getFilename(file))));
        _Dir.write(file, whole);
    }
    // Shows that the whole files are accepted, so the failures above were due to the cuts.
    EXPECT_EQ(run(keys).Status, 0);

    // A group or shape that is there but does not open is not one that is absent.
    expectEachUnopenableFileFails(_Dir, {"props/1_AB.ig", "props/1_AA.ig", "props/Roof.shape", "props/keep.ig"},
                                  [&] { return run(keys); });

    // Unlike the other inputs, a bad tile bank is reported but does not stop the lighting.
    _Dir.write("props/tiles.bank", "garbage");
    const CRunResult withoutBank = run();
    EXPECT_TRUE(withoutBank.Status == 0 && withoutBank.says("ERROR error loading tile bank"));
}

TEST_F(TerrainIlluminatorProgram, WritesNothingOverTheSettingsTheRelationsOrAZoneAround)
{
    // These runs bypass run(), so the settings must be written here, also because light.cfg is
    // itself one of the outputs tried.
    _Dir.write("light.cfg", TerrainLightingKeys);
    for (const char *output : {"zones/1_AA.zone", "light.cfg", "1_ab.depend"})
    {
        const std::string before = _Dir.readText(output);
        const CRunResult result =
            runTool("terrain_illuminator", {"zones/1_AB.zone", output, "light.cfg", "1_ab.depend"}, _Dir.path());
        EXPECT_TRUE(result.failedCleanly() && result.says("would be written over")) << output << '\n' << result.Output;
        EXPECT_EQ(_Dir.readText(output), before) << output;
    }
}
