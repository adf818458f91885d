/*
 * Runs terrain_prop_illuminator as a separate program on a small landscape and reads back the sun
 * and lamp values that it writes to the output group. The fixture lays out two zones, their
 * groups, a tile bank and a dependency file in a temporary folder, and light() writes the
 * parameters and starts the tool there. A test changes those files between runs, so its steps
 * build on one another and their order matters. Success is judged by the values in out/lit.ig,
 * failure by the exit status, the message and files that keep their content.
 */
#include "prop_lighting.h"
#include "support/3d/tile_banks.h"
#include "support/3d/zones.h"
#include "wyx/misc/file/file_utils.h"

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// Zone 1_AA is flat and half dark. Its neighbour to the east, 1_AB, rises to 400 m, and the sun sets behind it.
class TerrainPropIlluminator : public CPropLightingTest
{
protected:
    // The crates of 1_AA test one rule apiece under a level sun from the east. The one at z = 1
    // takes the ground's value, the one at 200 lies behind the slope, the one at 600 behind the
    // cloud, and the one at y = -90 behind the ghost alone.
    TerrainPropIlluminator()
    {
        CZoneLayout layout;
        layout.Lumel = 64;
        // Heights start to grow at the border between the zones: 80 m past it the ground is at 80
        // * 2.5 = 200 m, which is where a level ray from the second crate meets it.
        layout.Height = [](float x, float) { return std::max(x - ZoneSize, 0.0f) * 2.5f; };
        for (const CZoneInfo &zone : describeZones(zoneBlock(0, 0, 2, 1), layout))
            writeZone(zone, Dir / "zones", ".zonel");
        writeRecord(Dir / "shapes/tiles.bank", smallTileBank());
        // No zone or group is written for 2_aa, so an ordinary run also shows that a missing
        // neighbour is reported without failing the run. The lower case of 1_ab has to find the
        // files named 1_AB.
        Dir.write("1_AA.depend", R"(dependencies = {"1_ab", "2_aa"};)");

        placeGroup("1_AA.ig", {makeInstance("crate", {50, -50, 1}), makeInstance("crate", {50, -50, 200}),
                               makeInstance("crate", {50, -50, 600}), makeInstance("crate", {50, -90, 600})});
        auto cloud = makeInstance("crate", {200, -50, 600});
        auto ghost = makeInstance("crate", {200, -90, 600});
        // The ghost lies in line with the fourth crate just as the cloud does with the third. That
        // crate is still expected at 255, so with this flag set an object casts no shadow.
        ghost.Flag6 = true;
        placeGroup("1_AB.ig", {makeInstance("", {}), ghost, cloud}, {makeLamp("", {50, -45, 2})});
    }

    CRunResult light(const std::string &keys = "", const std::string &output = "out/lit.ig") const
    {
        // The caller's keys come last, so they override these, as "load_ig = 0;" does, while these
        // in turn override the sun direction of the base class.
        writeParameters(R"(sun_direction = {-1.0, 0.0, 0.0}; bank_name = "tiles.bank"; load_ig = 1;)" + keys);
        return runTool("terrain_prop_illuminator", {"zones/1_AA.zonel", output, "light.cfg", "1_AA.depend"},
                       Dir.path());
    }

    /// What a lumel of 64 stands for.
    static constexpr int GroundSun = 180;
};

TEST_F(TerrainPropIlluminator, TakesTheSunFromTheGroundOrElseFromRaysPastTheNeighbours)
{
    const CRunResult result = light();
    ASSERT_EQ(result.Status, 0) << result.Output;
    for (const char *message : {"ERROR can't load zone zones/2_aa.zonel", "WARNING can't load instance group 2_aa.ig",
                                "No additionnal ig's to load", "Compute time: "})
        EXPECT_TRUE(result.says(message)) << message;
    EXPECT_FALSE(result.says("can't load shape"));
    EXPECT_EQ(readSuns("out/lit.ig"), std::vector({GroundSun, 0, 0, 255}));
    EXPECT_EQ(readGroup("out/lit.ig")->getInstance(0).Light, (TStaticLights{0, NoLight}));

    // Without the neighbours' groups the cloud is gone and the third crate is lit, while the
    // second stays dark because the slope belongs to the zone and not to a group. The lamp of 1_AB
    // is gone from the output too.
    ASSERT_EQ(light("load_ig = 0;").Status, 0);
    EXPECT_EQ(readSuns("out/lit.ig"), std::vector({GroundSun, 0, 255, 255}));
    EXPECT_TRUE(readGroup("out/lit.ig")->getPointLights().empty());

    // The tower stands between the fourth crate and the sun, at the same y and z, so that crate
    // turns dark. The third is dark again because load_ig is back at 1.
    placeGroup("tower.ig", {makeInstance("crate", {90, -90, 600})});
    ASSERT_EQ(light(R"(additionnal_ig = {"tower.ig"};)").Status, 0);
    EXPECT_EQ(readSuns("out/lit.ig"), std::vector({GroundSun, 0, 0, 0}));

    // With shadows off neither the dependency file nor a readable tile bank is needed: the crates
    // off the ground get the full 255, and the first still takes the ground's value.
    Dir.remove("1_AA.depend");
    Dir.write("shapes/tiles.bank", "damaged");
    const CRunResult plain = light("shadow = 0;");
    EXPECT_TRUE(plain.Status == 0 && plain.says("ERROR error loading tile bank")) << plain.Output;
    EXPECT_EQ(readSuns("out/lit.ig"), std::vector({GroundSun, 255, 255, 255}));
}

TEST_F(TerrainPropIlluminator, LightsAParticleSystemAtItsBox)
{
    // Both stand where the cloud shades a crate; the box of the second lies 40 m south, where the ghost casts nothing.
    Dir.write("shapes/puff.ps", particleShapeFile());
    Dir.write("shapes/drift.ps", particleShapeFile(CVector(0, -40, 0)));
    // The second system's box is centred at y = -50 - 40 = -90, so it is lit there although its
    // own position is in shade.
    placeGroup("1_AA.ig", {makeInstance("puff.ps", {50, -50, 600}), makeInstance("drift.ps", {50, -50, 600})});

    const CRunResult result = light();
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_FALSE(result.says("can't load shape")) << result.Output;
    EXPECT_EQ(readSuns("out/lit.ig"), std::vector({0, 255}));
}

TEST_F(TerrainPropIlluminator, LoadsEachDependencyOnceAndNeverTheZoneItself)
{
    // A second copy of a group would shade its own objects from their lamps, and fill both light slots with one lamp.
    placeGroup("1_AA.ig", {makeInstance("crate", {50, -50, 600}), makeInstance("crate", {60, -50, 1})},
               {makeLamp("", {50, -45, 600})});
    const auto lightsOf = [&]
    {
        std::vector<TStaticLights> lights;
        for (const auto group = readGroup("out/lit.ig");
             const CInstanceGroup::CInstance &instance : group->getInstances())
            lights.push_back(instance.Light);
        return lights;
    };
    ASSERT_EQ(light().Status, 0);
    // Lamp 0 is the zone's own and lamp 1 comes from 1_AB, and each crate is lit by the one near
    // it. A group loaded twice would change these indices or the count of two lamps checked below.
    EXPECT_EQ(lightsOf(), (std::vector<TStaticLights>{{0, NoLight}, {1, NoLight}}));
    const std::vector<int> suns = readSuns("out/lit.ig");

    for (const char *keys : {"", R"(additionnal_ig = {"1_AB.ig", "1_aa.ig"};)"})
    {
        // Names repeat in both cases and include the zone itself, and the second pass also asks
        // for the same groups as additional ones.
        Dir.write("1_AA.depend", R"(dependencies = {"1_aa", "1_ab", "2_aa", "1_AB", "1_AA"};)");
        ASSERT_EQ(light(keys).Status, 0) << keys;
        EXPECT_EQ(lightsOf(), (std::vector<TStaticLights>{{0, NoLight}, {1, NoLight}})) << keys;
        EXPECT_EQ(readGroup("out/lit.ig")->getPointLights().size(), 2u) << keys;
        EXPECT_EQ(readSuns("out/lit.ig"), suns) << keys;
    }
}

TEST_F(TerrainPropIlluminator, NamesWhatIsWrongAndKeepsTheEarlierOutput)
{
    Dir.write("out/lit.ig", "earlier");
    placeGroup("tower.ig", {makeInstance("crate", {90, -90, 600})});
    const auto expectFailure = [&](const CRunResult &result, const std::string &message)
    {
        EXPECT_TRUE(result.Status == 1 && result.says(message)) << message << "\n" << result.Output;
        EXPECT_EQ(Dir.readText("out/lit.ig"), "earlier");
    };

    expectFailure(light(R"(additionnal_ig = {"lost.ig"};)"), "ERROR Abort: files are missing.");
    expectFailure(light(R"(bank_name = "lost.bank";)"), "lost.bank");
    expectFailure(light(R"(search_pathes = {"shapes", "gruops"};)"),
                  "search_pathes names 'gruops', which is not there");
    expectFailure(light("", "nowhere/lit.ig"), "ERROR Can't open nowhere/lit.ig for writing");
    for (const char *input : {"zones/1_AA.zonel", "light.cfg", "1_AA.depend", "zones/1_AB.zonel", "groups/1_AB.ig",
                              "groups/tower.ig", "shapes/tiles.bank"})
    {
        // light() rewrites light.cfg before the tool starts. The comparison holds for light.cfg
        // because the pass before it wrote the same keys, so it must not come first in the list.
        const std::string before = Dir.readText(input);
        const CRunResult result = light(R"(additionnal_ig = {"tower.ig"};)", input);
        EXPECT_TRUE(result.Status == 1 && result.says("would be written over")) << input << '\n' << result.Output;
        EXPECT_EQ(Dir.readText(input), before) << input;
    }
    // A neighbour's group or a shape that is there but does not open is not one that is nowhere.
    for (const std::string input : {"groups/1_AB.ig", "shapes/Crate.shape"})
    {
        const Bytes whole = Dir.readBytes(input);
        // A folder takes the file's name, so the name is found but cannot be read as a file. The
        // content is put back afterwards, so that the next pass has one fault alone.
        Dir.remove(input);
        Dir.makeDir(input);
        expectFailure(light(), CFile::getFilename(input));
        Dir.remove(input);
        Dir.write(input, whole);
    }
    // From here on the faults pile up and none is repaired, so each run has to name the newest one
    // while the earlier ones still stand.
    Dir.write("groups/1_AB.ig", "");
    expectFailure(light(), "1_AB.ig");
    Dir.write("zones/1_AB.zonel", "damaged");
    expectFailure(light(), ".zonel");
    Dir.remove("groups/1_AA.ig");
    expectFailure(light(), "Warning: can't load instance group 1_AA.ig");
    Dir.remove("zones/1_AA.zonel");
    expectFailure(light(), "ERROR Can't open zones/1_AA.zonel for reading");
}

} // namespace
