/*
 * Tests the tools that join, check and print terrain zones, mostly as whole processes on zones
 * written to a temporary folder, and calls the zone names and the tangent smoother directly. A
 * typical test writes zones that do not fit into in/, runs the stitcher on one zone after another,
 * and reads the results from out/. The stitcher also rewrites the neighbours it finds in the
 * output folder, so the order of the runs matters to what a later run reads. Closed seams are
 * judged twice, by expectSeamsClosed() on the data and by the seam checker's count of errors.
 */
#include "3d/zone_lib/zone_utility.h"
#include "support/3d/instance_groups.h"
#include "support/3d/zones.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/3d/bake/zone_tgt_smoother.h"
#include "wyx/misc/math/triangle.h"
#include "wyx/misc/runtime/exception.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

// The low byte of an identifier is the column and the high byte the row, and names count rows from
// 1: 257 is column 1 and row 1, which gives 2_AB.
std::string nameOf(uint16 zoneId)
{
    return getZoneNameByCoord(zoneId & 0xFF, (zoneId >> 8) + 1);
}

class Stitching : public testing::Test
{
protected:
    // The output folder exists before the first run, so a test can put neighbours into it and list
    // it even if the tool writes nothing.
    Stitching() { _Dir.makeDir("out"); }

    // The second argument is a model: the result gets the input's name with the folder and
    // extension of the model, so in/2_AB.zone becomes out/2_AB.zonew. Neighbours are looked for in
    // that folder too.
    CRunResult stitch(const std::string &name)
    {
        return runTool("terrain_stitcher", {"in/" + name + ".zone", "out/any.zonew"}, _Dir.path());
    }
    // The two numbers are the weld threshold and the threshold for the middle of an edge.
    CRunResult check(const std::string &folder)
    {
        return runTool("terrain_seam_checker", {folder, "1", "0.5"}, _Dir.path());
    }

    CTempDir _Dir;
};

// Checks that both sides of a seam agree. The map must hold every zone that a border vertex or a
// one-to-one bind refers to, because at() throws for one that is absent.
void expectSeamsClosed(const std::map<uint16, CZoneInfo> &zones)
{
    for (const auto &[zoneId, zone] : zones)
    {
        // The link has to exist in both directions: if vertex 5 here names vertex 8 over there,
        // the neighbour must list 8 paired with 5 of this zone.
        for (const CZoneBorderVertex &vertex : zone.BorderVertices)
            EXPECT_THAT(zones.at(vertex.NeighborZoneId).BorderVertices,
                        testing::Contains(CZoneBorderVertex{vertex.NeighborVertex, zoneId, vertex.CurrentVertex}));

        for (const CPatchInfo &patch : zone.Patchs)
        {
            for (uint32 edge = 0; edge < 4; ++edge)
            {
                // Only one-to-one binds are compared. An edge without a neighbour has no patch to
                // compare, and an edge split among smaller patches does not share both of its ends
                // with one of them.
                const CPatchInfo::CBindInfo &bind = patch.BindEdges[edge];
                if (bind.NPatchs != 1)
                    continue;
                // Two edges that meet run in opposite directions, so the start of one lies on the
                // end of the other. Edge 2 against edge 0 compares vertex 2 with vertex 1 and
                // tangent 4 with tangent 1. The far end is compared when the neighbour's own bind
                // is visited.
                const CBezierControlNet &other = zones.at(bind.ZoneId).Patchs.at(bind.Next[0]).Patch;
                EXPECT_LT((patch.Patch.Vertices[edge] - other.Vertices[(bind.Edge[0] + 1) % 4]).norm(), 0.04f);
                EXPECT_LT((patch.Patch.Tangents[2 * edge] - other.Tangents[2 * bind.Edge[0] + 1]).norm(), 0.04f);
            }
        }
    }
}

} // namespace

TEST(ZoneNames, GoBothWays)
{
    // Row 12 and column AB give (12 - 1) * 256 + 1 = 2817. JV is column 9 * 26 + 21 = 255, the
    // last that fits a byte, so 256_JV gives the highest identifier.
    EXPECT_EQ(getZoneIdByName("12_ab"), 2817);
    EXPECT_EQ(getZoneIdByName("256_JV"), 65535);
    // Beyond the identifiers' reach a zone would be given another zone's: 1_JW that of 2_AA, _AB that of 256_AB.
    for (const char *unnumbered : {"1_JW", "_AB", "0_AA", "257_AA", "12_A1", "12AB"})
        EXPECT_THROW(getZoneIdByName(unnumbered), Exception) << unnumbered;
    // Coordinates reach further than identifiers: column 25 * 26 + 25 = 675 is ZZ, and rows go up
    // to 65535.
    EXPECT_EQ(getZoneNameByCoord(675, 12), "12_ZZ");
    uint16 x = 0;
    uint16 y = 0;
    // The last two names test overflow. 65536 is one more than a uint16 holds, and the long number
    // is 2^64 + 1, which would wrap round to row 1.
    for (const char *bad : {"12_A1", "12_ABC", "12_A", "1a_AB", "12AB", "65536_AA", "18446744073709551617_AA"})
        EXPECT_FALSE(getZoneCoordByName(bad, x, y)) << bad;
    EXPECT_TRUE(getZoneCoordByName("65535_zz", x, y));
    EXPECT_TRUE(x == 675 && y == 65535) << x << ' ' << y;

    std::vector<std::string> names;
    // The eight neighbours come row by row, and their places are fixed. A column before AA is
    // marked "empty" so that the others keep their positions, while the row above row 1 is still
    // given a name.
    getZoneNeighbours("1_AA", names);
    EXPECT_THAT(names, testing::ElementsAre("empty", "0_AA", "0_AB", "empty", "1_AB", "empty", "2_AA", "2_AB"));

    // Only the forward slash separates folders here, so the backslashes stay in the folder and in
    // the name. The extension begins at the last dot and includes it.
    const std::string path = "a\\b/c\\d.tar.gz";
    EXPECT_EQ(getDir(path) + '|' + getName(path) + '|' + getExt(path), "a\\b/|c\\d.tar|.gz");
}

TEST_F(Stitching, ClosesABlockOfDisagreeingZonesInAnyOrder)
{
    const std::vector<uint16> block = zoneBlock(0, 0, 3, 3);
    for (const uint16 zoneId : block)
    {
        CZoneLayout layout;
        // The offset differs between zones that touch, so their borders disagree: 1_AA is raised
        // by 0 and 2_AA, with 256 % 7 = 4, by 0.4. The turns make patches meet along different
        // pairs of edges, which a weld that assumed one orientation would get wrong.
        layout.Height = [=](float x, float y) { return rollingHills(x, y) + 0.1f * float(zoneId % 7); };
        layout.CellAt = [](uint32 column, uint32 row) { return CCellLayout{.Turns = (column + 3 * row) % 4}; };
        writeZone(describeZone(zoneId, layout), _Dir / "in");
    }
    // A block of 3 by 3 has 12 inner seams with 2 patches on either side, and each side reports
    // its own: 12 * 2 * 2 = 48.
    EXPECT_TRUE(check("in").says("48 errors were found"));

    // The middle zone comes twice: its neighbours must forget the first weld.
    for (const size_t index : {4, 0, 8, 1, 5, 3, 7, 2, 6, 4})
        ASSERT_EQ(stitch(nameOf(block[index])).Status, 0) << index;

    std::map<uint16, CZoneInfo> zones;
    CLandscape landscape;
    landscape.init();
    // The same pass fills the map for the checks below and gives the landscape its zones. All nine
    // must be there before the binds are verified, since they refer to one another.
    for (const uint16 zoneId : block)
        landscape.addZone(*buildZone(zones[zoneId] = readZone(_Dir / "out/" + nameOf(zoneId) + ".zonew")));
    EXPECT_NO_THROW(landscape.verifyBinds());
    expectSeamsClosed(zones);
    // Two cells on a side make 3 vertices, paired on each of 4 sides, and each corner is paired
    // once more with the diagonal zone. Links left from the first weld would raise the count of
    // 16.
    EXPECT_EQ(zones[block[4]].BorderVertices.size(), 4 * 3 + 4u);
    // The space in front of the 0 keeps a count such as 10 from matching.
    EXPECT_TRUE(check("out").says(" 0 errors were found"));

    // Tangents on either side of a border vertex line up.
    const CBezierControlNet &west = zones[block[3]].Patchs[1].Patch;
    const CBezierControlNet &east = zones[block[4]].Patchs[0].Patch;
    const auto getNormalAtMiddleOfBorder = [](const CBezierControlNet &net)
    {
        // The turns put the shared point, at x = 160 and y = -240, at a different corner in each
        // patch, so all four corners are tried by position.
        for (const auto &[s, t] : {std::pair{0.f, 0.f}, {0, 1}, {1, 1}, {1, 0}})
            if (std::hypot(net.eval(s, t).x - 160, net.eval(s, t).y + 240) < 1)
                return net.evalNormal(s, t);
        // A patch without that corner yields a null vector, whose dot product of 0 fails the
        // comparison below.
        return CVector();
    };
    // A cosine of 0.99999 allows the normals to differ by about a quarter of a degree.
    EXPECT_GT(getNormalAtMiddleOfBorder(west).dot(getNormalAtMiddleOfBorder(east)), 0.99999f);
}

TEST_F(Stitching, WeldsAFolderInPlaceWithEachSeamOnce)
{
    const std::vector<uint16> block = zoneBlock(0, 0, 3, 3);
    CZoneLayout layout;
    layout.Height = rollingHills;
    for (const uint16 zoneId : block)
        writeZone(describeZone(zoneId, layout), _Dir / "in");

    // Each zone is read from the folder where the runs before it rewrote it as a neighbour, with its side of the seam.
    for (const size_t index : {4, 0, 8, 1, 5, 3, 7, 2, 6, 4})
    {
        const std::string zone = "in/" + nameOf(block[index]) + ".zone";
        // One path is both the input and the model for the output, so the zone is replaced where
        // it lies.
        ASSERT_EQ(runTool("terrain_stitcher", {zone, zone}, _Dir.path()).Status, 0) << index;
    }

    std::map<uint16, CZoneInfo> zones;
    for (const uint16 zoneId : block)
        zones[zoneId] = readZone(_Dir / "in/" + nameOf(zoneId) + ".zone");
    expectSeamsClosed(zones);
    // Repeated welding must replace the links and not add to them, so the middle zone still has
    // 16.
    EXPECT_EQ(zones[block[4]].BorderVertices.size(), 4 * 3 + 4u);
    EXPECT_TRUE(check("in").says(" 0 errors were found"));
}

TEST_F(Stitching, BindsALargePatchToSmallerOnesInsideAZone)
{
    CZoneInfo zone{.ZoneId = zoneIdAt(1, 1)};
    // Three blocks side by side, each 40 wide: four patches of 20 (index 0 to 3), one of 40 (index
    // 4) and sixteen of 10 (index 5 to 20).
    for (const auto &[x, division] : {std::pair{160.f, 2}, {200.f, 1}, {240.f, 4}})
    {
        const float size = 40.f / float(division);
        for (int cell = 0; cell < division * division; ++cell)
        {
            const float column = float(cell % division);
            const float row = float(cell / division);
            zone.Patchs.push_back(patchOver(x + size * column, -160 - size * row, size, rollingHills));
            // Every patch gets four vertex numbers of its own, so no corner is shared and no bind
            // is set before the stitcher runs.
            for (uint16 corner = 0; corner < 4; ++corner)
                zone.Patchs.back().BaseVertices[corner] = uint16(4 * (zone.Patchs.size() - 1) + corner);
        }
    }
    // This corner is raised by less than the threshold of 1, so it still has to be welded to the
    // corners that it met.
    zone.Patchs[1].Patch.Vertices[2].z += 0.3f;
    writeZone(zone, _Dir / "in");

    const CRunResult before = check("in");
    // Errors found are a result and not a failure of the checker, so the status stays 0.
    EXPECT_EQ(before.Status, 0);
    // Messages count patches from 1, so patch 5 is the large one at index 4. The 30 errors are the
    // 4 seams among the four patches, the 24 among the sixteen, and the 2 where the large patch
    // meets smaller ones.
    EXPECT_TRUE(before.says("Patch 5 of zone 2_AB has 1 - 4 connectivity error")) << before.Output;
    EXPECT_TRUE(before.says("30 errors were found")) << before.Output;

    // A threshold that is no number welds nothing.
    ASSERT_EQ(runTool("terrain_stitcher", {"in/2_AB.zone", "out/any.zonew", "none"}, _Dir.path()).Status, 0);
    EXPECT_TRUE(check("out").says("30 errors were found"));

    const CRunResult run = stitch("2_AB");
    EXPECT_TRUE(run.says("Internal bind pass 1: bind1-4 1;")) << run.Output;
    EXPECT_TRUE(check("out").says(" 0 errors were found"));

    // The third piece along the large patch's east edge is that piece of its curve.
    const CZoneInfo welded = readZone(_Dir / "out/2_AB.zonew");
    const CPatchInfo::CBindInfo &bind = welded.Patchs[4].BindEdges[2];
    ASSERT_EQ(bind.NPatchs, 4);
    EXPECT_EQ(welded.Patchs[4].BindEdges[0].NPatchs, 2);
    // Edge 2 runs from t = 1 down to t = 0. The third of four pieces covers it from 2/4 to 3/4, so
    // its middle lies 0.625 along, at t = 1 - 0.625 = 0.375 on the large patch.
    const CVector onSmall = welded.Patchs[bind.Next[2]].Patch.eval(0, 0.5f);
    EXPECT_LT((onSmall - welded.Patchs[4].Patch.eval(1, 0.375f)).norm(), 0.02f);

    // The raised corner and those it meets are welded into one point.
    const CVector raised = zone.Patchs[1].Patch.Vertices[2];
    // Counts the corners found near the raised one. The raised corner finds itself, so the check
    // for at least 2 below is what shows that another one was compared with it.
    uint32 met = 0;
    for (const CPatchInfo &patch : welded.Patchs)
        for (const CVector &corner : patch.Patch.Vertices)
            if ((corner - raised).norm() < 1)
            {
                ++met;
                // Compared exactly and not within a tolerance, since welded corners must hold the
                // same coordinates.
                EXPECT_EQ(corner, welded.Patchs[1].Patch.Vertices[2]);
            }
    EXPECT_GE(met, 2u);
}

TEST_F(Stitching, NamesAnUnnumberedZoneDropsItsLightsAndRewritesNeighboursInTheirOwnCase)
{
    CZoneInfo zone = describeZone(zoneIdAt(1, 1));
    // writeZone() names the file after the identifier, so with 0 it lands in raw/1_AA.zone. Its
    // bytes are then copied under the name 2_AB, which is where the stitcher must take the number
    // from.
    zone.ZoneId = 0;
    zone.PointLights = {makeLamp("", {200, -200, 3})};
    zone.Patchs[0].TileLightInfluences.resize(9);
    // A patch that refers to light 0 makes the zone depend on its list of lights, so the tool must
    // cope with the reference when it empties that list.
    zone.Patchs[0].TileLightInfluences[0].Light[0] = 0;
    writeZone(zone, _Dir / "raw");
    _Dir.write("in/2_AB.zone", _Dir.readBytes("raw/1_AA.zone"));
    writeZone(describeZone(zoneIdAt(2, 1)), _Dir / "raw");
    _Dir.write("out/2_ac.zonew", _Dir.readBytes("raw/2_AC.zone"));

    ASSERT_EQ(stitch("2_AB").Status, 0);
    // The neighbour is rewritten under the lower-case name it had, with no second file called
    // 2_AC.zonew beside it.
    EXPECT_THAT(_Dir.files("out"), testing::ElementsAre("2_AB.zonew", "2_ac.zonew"));
    EXPECT_TRUE(readZone(_Dir / "out/2_AB.zonew").PointLights.empty());
    // The neighbour's bind must name 257, the number derived from the file name. A 0 here would
    // point to 1_AA.
    EXPECT_EQ(readZone(_Dir / "out/2_ac.zonew").Patchs[0].BindEdges[0].ZoneId, zoneIdAt(1, 1));
}

TEST_F(Stitching, RefusesAZoneBeyondWhatAnIdentifierTellsApart)
{
    // The shape lies in column 255, the last one that has an identifier, and the file name is then
    // moved one column further, to JW.
    CZoneInfo zone = describeZone(zoneIdAt(255, 0));
    zone.ZoneId = 0;
    writeZone(zone, _Dir / "raw");
    _Dir.write("in/1_JW.zone", _Dir.readBytes("raw/1_AA.zone"));
    const CRunResult beyond = stitch("1_JW");
    EXPECT_TRUE(beyond.failedCleanly()) << beyond.Output;
    EXPECT_TRUE(beyond.says("zone 1_JW lies beyond the 256 columns and rows")) << beyond.Output;
    EXPECT_THAT(_Dir.files("out"), testing::IsEmpty());

    // Beside it, the zone is welded and numbered and the one beyond is left as it was.
    _Dir.write("in/1_JV.zone", _Dir.readBytes("raw/1_AA.zone"));
    writeZone(describeZone(zoneIdAt(0, 1)), _Dir / "raw");
    // Column 256 of the first row would be numbered 0 * 256 + 256 = 256, which is the identifier
    // of 2_AA and also the one these bytes hold.
    _Dir.write("out/1_JW.zonew", _Dir.readBytes("raw/2_AA.zone"));
    const CRunResult beside = stitch("1_JV");
    // The run reports failure for the neighbour it leaves out, yet it still writes the zone it was
    // asked for.
    EXPECT_TRUE(beside.failedCleanly() && beside.says("zone 1_JW lies beyond")) << beside.Output;
    EXPECT_EQ(readZone(_Dir / "out/1_JV.zonew").ZoneId, zoneIdAt(255, 0));
    EXPECT_EQ(_Dir.readBytes("out/1_JW.zonew"), _Dir.readBytes("raw/2_AA.zone"));
}

TEST_F(Stitching, RefusesAZoneWhoseNameGivesNoNeighbours)
{
    writeZone(describeZone(zoneIdAt(1, 1)), _Dir / "raw");
    // 1_AA touches 2_AB at a corner, so it would be a neighbour if either name were accepted. It
    // is the only file that may be in the folder afterwards.
    writeZone(describeZone(zoneIdAt(0, 0)), _Dir / "out", ".zonew");
    _Dir.write("in/zone_2_AB.zone", _Dir.readBytes("raw/2_AB.zone"));
    _Dir.write("in/02_AB.zone", _Dir.readBytes("raw/2_AB.zone"));
    const CRunResult unnamed = stitch("zone_2_AB");
    EXPECT_TRUE(unnamed.failedCleanly() && unnamed.says("'zone_2_AB' is not the name of a zone")) << unnamed.Output;
    const CRunResult misspelt = stitch("02_AB");
    EXPECT_TRUE(misspelt.failedCleanly() && misspelt.says("which would be 2_AB")) << misspelt.Output;
    EXPECT_THAT(_Dir.files("out"), testing::ElementsAre("1_AA.zonew"));
}

TEST_F(Stitching, FailsOnAConflictOrADamagedZone)
{
    writeZone(describeZone(zoneIdAt(1, 1)), _Dir / "in");
    CZoneInfo neighbour = describeZone(zoneIdAt(2, 1));
    // The west edge of the neighbour's first patch is already bound to two patches of another
    // zone, so it cannot also be bound to 2_AB. Patch numbers are counted from 1 in the messages,
    // so 6 and 7 appear there as 7 and 8.
    neighbour.Patchs[0].BindEdges[0] = {2, zoneIdAt(9, 9), {6, 7}, {0, 0}};
    writeZone(neighbour, _Dir / "out", ".zonew");

    const CRunResult conflict = stitch("2_AB");
    EXPECT_TRUE(conflict.failedCleanly());
    EXPECT_TRUE(conflict.says("patch n 2 in zone n 2_AB with patch n 1 in zone 2_AC")) << conflict.Output;
    EXPECT_TRUE(conflict.says("following patches : patch n 7,patch n 8"));
    // A conflict stops the run before anything is written, unlike a damaged neighbour, which fails
    // the run but still lets the zone itself be written.
    EXPECT_THAT(_Dir.files("out"), testing::ElementsAre("2_AC.zonew"));

    for (const char *damage : {"", "garbage"})
    {
        _Dir.write("out/2_AC.zonew", damage);
        EXPECT_TRUE(stitch("2_AB").failedCleanly());
        EXPECT_TRUE(_Dir.has("out/2_AB.zonew"));
        EXPECT_TRUE(check("out").failedCleanly());
    }
    EXPECT_TRUE(stitch("9_AB").failedCleanly());
}

TEST_F(Stitching, LeavesOutANeighbourThatHoldsTheIdentifierOfAnotherZoneOfTheRun)
{
    writeZone(describeZone(zoneIdAt(1, 1)), _Dir / "in");
    // The eastern file claims first the number of the western neighbour and then that of the zone
    // being stitched, since either could be mistaken for a real partner.
    for (const auto &[heldId, holder] : {std::pair{zoneIdAt(0, 1), "2_AA"}, {zoneIdAt(1, 1), "2_AB"}})
    {
        // Starts afresh, because the round before has rewritten 2_AA in this folder.
        std::filesystem::remove_all(_Dir / "out");
        writeZone(describeZone(zoneIdAt(0, 1)), _Dir / "out", ".zonew");
        CZoneInfo east = describeZone(zoneIdAt(2, 1));
        east.ZoneId = heldId;
        // The binds inside the zone name the zone itself, so they have to change with it to keep
        // the zone consistent.
        for (CPatchInfo &patch : east.Patchs)
            for (CPatchInfo::CBindInfo &bind : patch.BindEdges)
                bind.ZoneId = heldId;
        writeZone(east, _Dir / "raw", ".zonew");
        // writeZone() has named the file after the false number, so it is copied to the name of
        // the place where the zone lies.
        _Dir.write("out/2_AC.zonew", _Dir.readBytes("raw/" + nameOf(heldId) + ".zonew"));
        const Bytes eastBytes = _Dir.readBytes("out/2_AC.zonew");

        const CRunResult run = stitch("2_AB");
        EXPECT_TRUE(run.failedCleanly()) << run.Output;
        EXPECT_TRUE(
            run.says(std::string("zone 2_AC holds the identifier ") + std::to_string(heldId) + " of zone " + holder))
            << run.Output;
        EXPECT_EQ(_Dir.readBytes("out/2_AC.zonew"), eastBytes) << holder;

        // Each of the other two keeps to its own column, and their seam is closed.
        const std::map<uint16, CZoneInfo> zones = {{zoneIdAt(0, 1), readZone(_Dir / "out/2_AA.zonew")},
                                                   {zoneIdAt(1, 1), readZone(_Dir / "out/2_AB.zonew")}};
        // Column 1 is centred on 160 + 80 = 240, and its corners must stay within 80.1 of that. A
        // corner welded to the wrong zone would be pulled out of its column.
        for (const auto &[zoneId, zone] : zones)
            for (const CPatchInfo &patch : zone.Patchs)
                for (const CVector &corner : patch.Patch.Vertices)
                    EXPECT_NEAR(corner.x, ZoneSize * float(zoneId & 0xFF) + ZoneSize / 2, ZoneSize / 2 + 0.1f);
        expectSeamsClosed(zones);
        // Three vertices are the western seam alone, as the eastern neighbour was left out.
        EXPECT_EQ(zones.at(zoneIdAt(1, 1)).BorderVertices.size(), 3u) << holder;
    }
}

TEST_F(Stitching, FilesAVertexInAFewCellsWhateverTheThreshold)
{
    // With cells of a 128th of the zone, a reach of the whole zone would file each of the 256 corners in all 16384
    // cells: 100 MB of links, and every search would walk them.
    writeZone(describeZone(zoneIdAt(1, 1), {.Cells = 8}), _Dir / "in");
    const CRunResult usual = stitch("2_AB");
    ASSERT_EQ(usual.Status, 0) << usual.Output;
    const CRunResult far = runTool("terrain_stitcher", {"in/2_AB.zone", "out/any.zonew", "1e30"}, _Dir.path());
    ASSERT_EQ(far.Status, 0) << far.Output;
    // Measured against the usual run, so the program's own footprint does not count. 256 * 16384
    // is about 4.2 million links, far more than the 30 MB allowed here would hold.
    EXPECT_LT(far.PeakMegabytes, usual.PeakMegabytes + 30);
}

TEST_F(Stitching, SeamCheckerFindsTheNeighbourPatchOfTheSameNumber)
{
    for (const uint16 zoneId : zoneBlock(0, 0, 2, 1))
        writeZone(describeZone(zoneId, {.Cells = 1}), _Dir / "in");
    const CRunResult result = check("in");
    EXPECT_TRUE(result.says("Patch 1 of zone 1_AA has 1 - 1 connectivity error, try binding it with patch 1 of zone "
                            "1_AB"))
        << result.Output;
    // One seam, reported once from either side.
    EXPECT_TRUE(result.says(" 2 errors were found")) << result.Output;
}

TEST_F(Stitching, SeamCheckerFailsOnAZoneThatItCannotRead)
{
    writeZone(describeZone(zoneIdAt(1, 1)), _Dir / "in");
    writeZone(describeZone(zoneIdAt(2, 1)), _Dir / "in");
    std::filesystem::permissions(_Dir / "in/2_AC.zone", std::filesystem::perms::none);

    // Run without privileges, because a superuser may read the file whatever its permissions say.
    const CRunResult result = runToolUnprivileged("terrain_seam_checker", {"in", "1", "0.5"}, _Dir.path());
    EXPECT_TRUE(result.failedCleanly()) << result.Output;
    EXPECT_TRUE(result.says("File 'in/2_AC.zone' not opened")) << result.Output;
    EXPECT_TRUE(result.says("ERROR: 1 files could not be checked")) << result.Output;

    // A folder with nothing in it checked nothing, which is no finding of zero errors.
    _Dir.makeDir("none");
    const CRunResult empty = check("none");
    EXPECT_TRUE(empty.failedCleanly() && empty.says("none holds no zone to check")) << empty.Output;
}

TEST_F(Stitching, SeamCheckerFailsOnAZoneThatTheSearchForItsNameMisses)
{
    // Zones are looked for in the top folder only: one below it, or its twin there, would pass for checked.
    for (const uint16 zoneId : zoneBlock(0, 0, 2, 1))
        writeZone(describeZone(zoneId, {.Cells = 1}), _Dir / "in/old");
    // Files are found in subfolders too, but a zone is loaded by its name from the top folder, so
    // both files below it are reported.
    const CRunResult below = check("in");
    EXPECT_TRUE(below.failedCleanly() && below.says("Can't load zone  1_AB") &&
                below.says("ERROR: 2 files could not be checked"))
        << below.Output;

    writeZone(describeZone(zoneIdAt(0, 0), {.Cells = 1}), _Dir / "in");
    // Now 1_AA loads from the top folder and its twin below is the one left unchecked. With 1_AB,
    // still missing at the top, that makes 2 again.
    const CRunResult twin = check("in");
    EXPECT_TRUE(twin.failedCleanly() && twin.says("in/old/1_AA.zone is not checked, the search for its zone finds") &&
                twin.says("ERROR: 2 files could not be checked"))
        << twin.Output;
}

TEST_F(Stitching, SeamCheckerNamesItselfInItsUsageAsItWasCalled)
{
    // The link gives the program another name, which the usage must show. The single argument is
    // too few and brings the usage up.
    std::filesystem::create_symlink(programPath("terrain_seam_checker"), _Dir / "seams");
    const CRunResult result = runCommand({_Dir / "seams", "in"}, _Dir.path());
    EXPECT_EQ(result.Status, 255);
    EXPECT_TRUE(result.says("usage : seams <zonesDirectory><weldTheshold><middleEdgeWeldTheshold>")) << result.Output;
}

TEST(CoplanarTangents, MoveAnInteriorOnlyWhereBothEdgesOfItsCornerAreSmooth)
{
    // Two hilly zones side by side: the middle of their border is a vertex of four patches, two in each.
    std::vector<CZoneInfo> zones = describeZones({zoneIdAt(0, 0), zoneIdAt(1, 0)}, {.Height = rollingHills});
    std::vector<std::pair<size_t, uint32>> corners;
    for (size_t patch = 0; patch < zones[0].Patchs.size(); ++patch)
        for (uint32 corner = 0; corner < 4; ++corner)
            if (const CVector &at = zones[0].Patchs[patch].Patch.Vertices[corner]; at.x == 160 && at.y == -80)
                corners.emplace_back(patch, corner);
    ASSERT_EQ(corners.size(), 2u);
    const auto [sharpPatch, sharpCorner] = corners[0];
    // The corner number serves as the number of the edge that starts there, whose tangent is the
    // one at 2 * corner.
    zones[0].Patchs[sharpPatch].setSmoothFlag(sharpCorner, false);
    // Copied after the flag is cleared, so that differences from it come from the smoother alone.
    const std::vector<CZoneInfo> before = zones;

    CZoneTgtSmoother::makeVerticesCoplanar(zones);
    const CBezierControlNet &sharp = zones[0].Patchs[sharpPatch].Patch;
    EXPECT_EQ(sharp.Interiors[sharpCorner], before[0].Patchs[sharpPatch].Patch.Interiors[sharpCorner]);
    EXPECT_EQ(sharp.Tangents[2 * sharpCorner], before[0].Patchs[sharpPatch].Patch.Tangents[2 * sharpCorner]);

    // The other corner completes the parallelogram of its moved tangents.
    const auto [smoothPatch, smoothCorner] = corners[1];
    const CBezierControlNet &smooth = zones[0].Patchs[smoothPatch].Patch;
    // Without a move, the parallelogram below might hold from the start and prove nothing.
    ASSERT_NE(smooth.Interiors[smoothCorner], before[0].Patchs[smoothPatch].Patch.Interiors[smoothCorner]);
    const CVector completed =
        smooth.Tangents[(2 * smoothCorner + 7) % 8] + smooth.Tangents[2 * smoothCorner] - smooth.Vertices[smoothCorner];
    // Corner c lies between tangents 2c - 1 and 2c, and adding 7 modulo 8 steps back by one:
    // corner 0 uses 7 and 0, corner 2 uses 3 and 4.
    EXPECT_LT((smooth.Interiors[smoothCorner] - completed).norm(), 1e-4f);
}

TEST(TerrainPrinter, CoversEachZoneWithUpwardTriangles)
{
    const CTempDir dir;
    writeZone(describeZone(zoneIdAt(1, 1), {.Cell = {.OrderS = 2}, .Height = rollingHills}), dir.path());
    // The two names span columns AB to AC and rows 1 to 2. Of those four zones only 2_AB exists,
    // and the missing ones do not fail the run.
    const CRunResult run = runTool("terrain_printer", {"2_AC.zone", "1_AB", "all.dump"}, dir.path());
    ASSERT_EQ(run.Status, 0);
    EXPECT_TRUE(run.says("Dump 2_AB\n") && run.says("Dump 1_AC (missing)\n"));

    const Bytes dump = dir.readBytes("all.dump");
    std::vector<CTriangle> triangles(4 * 32 * 2 * 4);
    // A 4-byte count is followed by 36 bytes for each triangle, three corners of three floats. The
    // size has to be asserted before the copy below, which relies on it.
    ASSERT_EQ(dump.size(), 4 + 36 * triangles.size());
    EXPECT_EQ(Bytes(dump.begin(), dump.begin() + 4), CBytes().u32(triangles.size()).bytes());
    std::memcpy(triangles.data(), &dump[4], dump.size() - 4);
    double area = 0;
    // Takes the area as seen from above. A triangle that faces down adds 0, so a flipped one
    // leaves the sum below 160 * 160 = 25600, and an overlap pushes it above.
    for (const CTriangle &triangle : triangles)
        area += std::max(0.f, (triangle.V1 - triangle.V0).cross(triangle.V2 - triangle.V0).z / 2);
    EXPECT_NEAR(area, 160 * 160, 2);

    const CRunResult extra = runTool("terrain_printer", {"2_AC.zone", "1_AB", "more.dump", "more"}, dir.path());
    EXPECT_TRUE(extra.failedCleanly() && extra.says("Dump file format:\n")) << extra.Output;
    EXPECT_FALSE(dir.has("more.dump"));

    // An empty file holds no zone, and is skipped as a missing one is.
    dir.write("1_AC.zone", "");
    const CRunResult withEmpty = runTool("terrain_printer", {"2_AC.zone", "1_AB", "empty.dump"}, dir.path());
    EXPECT_EQ(withEmpty.Status, 0) << withEmpty.Output;
    EXPECT_TRUE(withEmpty.says("Dump 2_AB\n") && withEmpty.says("Dump 1_AC (missing)\n")) << withEmpty.Output;
    EXPECT_EQ(dir.readBytes("empty.dump"), dump);

    // Standard output is a pipe here, which cannot take the count in front of the triangles.
    const CRunResult piped = runTool("terrain_printer", {"2_AC.zone", "1_AB", "/dev/stdout"}, dir.path());
    EXPECT_TRUE(piped.failedCleanly() && piped.says("can't be written before them")) << piped.Status;

    // A dump named as one of the zones it reads would take that zone's place.
    const Bytes zone = dir.readBytes("2_AB.zone");
    // The second spelling is the same file by another path, so comparing the names as text would
    // not be enough.
    for (const char *output : {"2_AB.zone", "./2_AB.zone"})
        EXPECT_TRUE(runTool("terrain_printer", {"2_AC.zone", "1_AB", output}, dir.path()).failedCleanly()) << output;
    EXPECT_EQ(dir.readBytes("2_AB.zone"), zone);

    dir.write("2_AC.zone", "garbage");
    EXPECT_TRUE(runTool("terrain_printer", {"2_AB.zone", "2_AC", "all.dump"}, dir.path()).failedCleanly());
    EXPECT_TRUE(runTool("terrain_printer", {"2_A.zone", "2_AC", "all.dump"}, dir.path()).failedCleanly());
    // Neither the damaged zone nor the bad name may cost the user the dump from the earlier run.
    EXPECT_EQ(dir.readBytes("all.dump"), dump);
}
