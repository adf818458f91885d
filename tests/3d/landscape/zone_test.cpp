/*
 * Tests landscape zones from raw bytes to background loading: the stored format and its versions,
 * building, lumel compression, patch adjacency, mirroring and turning, lookup by position and the
 * zone manager. Many tests take a regular grid of patches from describeZone, change a few fields,
 * pass it through CZone::build or CPatchInfo::transform, and compare what extractPatches,
 * storedBytes or the tile states give back. Two byte builders spell the format out by hand, so
 * reading is checked against fixed bytes and not against the writer. A CExpectedAssertion has to
 * be alive while the call that reports the assertion runs.
 */
#include "support/3d/zones.h"
#include "support/expected_assertion.h"
#include "support/log_capture.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "wyx/3d/landscape/zone_manager.h"
#include "wyx/3d/landscape/zone_symmetrisation.h"
#include "wyx/misc/file/async_file_manager.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <optional>
#include <utility>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

// Lays out one patch of 2 by 2 tiles as the given version stores it. The orders fix the table
// sizes: 4 tiles, 3 * 3 = 9 corner colours, 4 * 8 = 32 bytes of compressed lumels and, from
// version 5, (2 / 2 + 1) squared = 4 light influences. Other orders would need other counts here.
Bytes patchBytes(uint32 version)
{
    CBytes bytes;
    bytes.u8(version);
    // Corners come first among the control points, so point 6 is Tangents[2]. The negative second
    // coordinate shows whether the steps are read as signed.
    for (int point = 0; point < 16; ++point)
        bytes.u16(point, -point, 100);
    bytes.u32(4);
    // Versions before 6 reduce the flags 0x6001 to 1, so this value tells a masked read from a
    // plain copy.
    for (int tile = 0; tile < 4; ++tile)
        bytes.u16(0x6001, tile, 0xFFFF, 0xFFFF);
    bytes.u32(9);
    // Before version 7 three more bytes follow each colour. A reader that did not skip them would
    // take 0x55 filler for the next colour.
    for (int corner = 0; corner < 9; ++corner)
        bytes.u16(0xF800 + corner).fill(version < 7 ? 3 : 0, 0x55);
    bytes.u8(2, 2).u32(32).fill(32);
    if (version >= 3)
        bytes.u8(3, 0b0101);
    // The four edge flags start at bit 2, so bit 3 alone makes edge 1 smooth.
    if (version >= 4)
        bytes.u8(0b001000);
    // Light number 255 names no light. The last influence alone has a factor byte other than 0:
    // the upper half of 0x21 is 2, and 2 * 17 = 34 is the factor of light 1.
    if (version >= 5)
        bytes.u32(4).u8(255, 255, 0, 255, 255, 0, 255, 255, 0, 255, 255, 0x21);
    return bytes;
}

/// The patch's third edge is bound to two patches, or holds `bindKind`.
Bytes zoneBytes(uint32 version, uint32 patchVersion, uint32 linkVersion, uint8 bindKind = 2)
{
    CBytes bytes;
    // The floats 10, 20, 30 and 0.5 are the origin and the step size that turn the stored 16-bit
    // points into positions.
    bytes.u8(version).text("ZONE").u16(0x0102).u8(0).f32(1, 2, 3, 4, 5, 6).f32(10, 20, 30, 0.5).u32(4);
    bytes.u32(1).u8(0).u16(3, 0x0103, 7);
    bytes.u32(1).append(patchBytes(patchVersion));
    // Link version 0 has two more bytes ahead of the error size; missing them would misplace the
    // 25 and everything after it.
    bytes.u32(1).u8(linkVersion).fill(linkVersion == 0 ? 2 : 0, 2).f32(25).u16(0, 1, 2, 3);
    // A bind takes 16 bytes, so the first fill leaves edges 0 and 1 unbound and the last one edge
    // 3. Edge 2 names zone 0x0103, its patches 5 and 6, and their edges 1 and 3.
    bytes.fill(32).u8(0, bindKind).u16(0x0103, 5, 6, 0, 0).u8(1, 3, 0, 0).fill(16);
    if (version >= 4)
        bytes.u8(1).u32(0, 0);
    return bytes;
}

TEST(ZoneFile, IsReadAndWrittenFieldByField)
{
    CZone zone;
    loadFromBytes(zone, zoneBytes(4, 7, 1));
    // A reader and a writer that share a mistake would still pass this round trip, hence the
    // checks of single fields below.
    EXPECT_EQ(storedBytes(zone), zoneBytes(4, 7, 1));

    CZoneInfo info;
    zone.extractPatches(info);
    const CPatchInfo &patch = info.Patchs.at(0);
    EXPECT_EQ(info.ZoneId, 0x0102);
    EXPECT_THAT(info.BorderVertices, ElementsAre(CZoneBorderVertex{3, 0x0103, 7}));
    // Point 6 is stored as (6, -6, 100): 10 + 0.5 * 6 = 13, 20 - 0.5 * 6 = 17 and 30 + 0.5 * 100 =
    // 80.
    EXPECT_EQ(patch.Patch.Tangents[2], CVector(13, 17, 80));
    EXPECT_EQ(patch.BindEdges[2], (CPatchInfo::CBindInfo{2, 0x0103, {5, 6}, {1, 3}}));
    EXPECT_EQ(patch.Tiles[3].getVegetableState(), CTileElement::VegetableDisabled);
    EXPECT_EQ(patch.Tiles[2].Tile[0], 2);
    EXPECT_EQ(patch.TileLightInfluences[3].getDiffuseLightFactor(1), 34);
    EXPECT_TRUE(patch.getSmoothFlag(1) && !patch.getSmoothFlag(0) && patch.getCornerSmoothFlag(2));
    expectEveryCutThrows<CZone>(zoneBytes(4, 7, 1), 7);
}

TEST(ZoneFile, OlderVersionsTakeDefaults)
{
    // Fields that a version lacks take defaults: below 4 the flags are 0x3C, which makes all four
    // edges smooth, and below 5 the influence table still has its 4 entries, or at(3) would throw.
    for (uint32 version = 2; version < 7; ++version)
    {
        CZone zone;
        loadFromBytes(zone, zoneBytes(3, version, 0));
        const CPatch &patch = zone.Patchs.at(0);
        EXPECT_EQ(patch.TileColors[8].Color565, 0xF808);
        EXPECT_EQ(patch.NoiseRotation, version < 3 ? 0 : 3);
        EXPECT_EQ(patch.Flags, version < 4 ? 0x3C : 8);
        EXPECT_EQ(patch.TileLightInfluences.at(3).PackedLightFactor, version < 5 ? 0 : 0x21);
        EXPECT_EQ(patch.Tiles[0].Flags, version < 6 ? 1 : 0x6001);
        EXPECT_EQ(zone.PatchConnects[0].ErrorSize, 25);
    }
    CZone zone;
    // Zone version 3 and patch version 2 are the oldest that load; one less in either place is
    // refused.
    EXPECT_THROW(loadFromBytes(zone, zoneBytes(2, 7, 1)), EOlderStream);
    EXPECT_THROW(loadFromBytes(zone, zoneBytes(4, 1, 1)), EOlderStream);
}

TEST(ZoneFile, ABindKindOutOfRangeIsReportedKeptAndBindsNothing)
{
    for (const uint8 kind : {3, 6, 255})
    {
        CZone zone;
        {
            // The inner scope limits the expectation to the load, so the extraction below runs
            // outside it.
            const KVTEST::CExpectedAssertion reported("(NPatchs==0) | (NPatchs==1)");
            loadFromBytes(zone, zoneBytes(4, 7, 1, kind));
        }
        CZoneInfo info;
        zone.extractPatches(info);
        const CPatchInfo::CBindInfo &bind = info.Patchs.at(0).BindEdges[2];
        // The odd count survives loading and extraction. Code that walks the neighbours has to ask
        // countNeighbors, which gives 0 here, since NPatchs itself may be as high as 255.
        EXPECT_EQ(bind.NPatchs, kind);
        EXPECT_EQ(bind.countNeighbors(), 0u) << int(kind);
    }
}

TEST(ZoneFile, RefusesTablesThatDoNotFitTogether)
{
    // The first five faults make a patch's tables disagree with its orders. The last one, a count
    // of 1 << 30 vertices, leaves the vertex numbers below the count, so checking the numbers
    // alone would not catch it.
    const std::function<void(CZone &)> faults[] = {[](CZone &zone) { zone.Patchs[0].OrderS = 3; },
                                                   [](CZone &zone) { zone.Patchs[0].Tiles.pop_back(); },
                                                   [](CZone &zone) { zone.Patchs[0].TileColors.pop_back(); },
                                                   [](CZone &zone) { zone.Patchs[0].CompressedLumels.pop_back(); },
                                                   [](CZone &zone) { zone.Patchs[0].TileLightInfluences.pop_back(); },
                                                   [](CZone &zone)
                                                   { zone.Patchs[0].TileLightInfluences[0].Light[0] = 0; },
                                                   [](CZone &zone) { zone.PatchConnects.pop_back(); },
                                                   [](CZone &zone) { zone.PatchConnects[1].BaseVertices[2] = 9; },
                                                   [](CZone &zone) {
                                                       zone.BorderVertices = {{9, 1, 0}};
                                                   },
                                                   [](CZone &zone) {
                                                       // Comparisons with a NaN are false, so a test that
                                                       // merely looks for a size above some limit would let
                                                       // this box through.
                                                       zone.ZoneBB.setHalfSize({80, std::nanf(""), 1});
                                                   },
                                                   [](CZone &zone) { zone.NumVertices = 1 << 30; }};
    for (const auto &damage : faults)
    {
        // A fresh zone for each fault keeps one refusal from hiding behind another.
        const auto zone = buildZone(describeZone(0));
        damage(*zone);
        CZone read;
        // Both entrances are covered: the bytes of the damaged zone fail to load, and the same
        // zone handed over in memory fails to enter a landscape. The streamed number is the index
        // of the fault.
        EXPECT_THROW(loadFromBytes(read, storedBytes(*zone)), EInvalidDataStream) << &damage - faults;
        EXPECT_THROW(landscapeOf({})->addZone(*zone), Exception);
    }
}

TEST(ZoneBuild, RefusesALightThatATileNamesSortedBeyondWhatATileCanName)
{
    // The torch sorts after the unnamed lights: to 254, the last number that a tile holds, and then beyond it.
    for (const auto &[lights, refused] : {std::pair{255u, false}, std::pair{256u, true}, std::pair{300u, true}})
    {
        CZoneInfo info = describeZone(zoneIdAt(3, 2));
        info.PointLights.resize(lights);
        info.PointLights[0].AnimatedLight = "torch";
        // A patch of 4 by 4 tiles has (4 / 2 + 1) squared = 9 influences, and entry 4 is the
        // middle one.
        info.Patchs[1].TileLightInfluences.resize(9);
        info.Patchs[1].TileLightInfluences[4].Light[0] = 0;

        CZone zone;
        if (refused)
        {
            // With 256 lights the torch would become number 255, which is kept for "no light", so
            // the build has to throw. With 255 lights it becomes 254 and still fits.
            EXPECT_THROW(zone.build(info), Exception) << lights;
            continue;
        }
        zone.build(info);
        CZoneInfo back;
        zone.extractPatches(back);
        // The build reorders the lights, so the 0 written above is no longer the torch's number;
        // the light is found through the extracted list and recognised by its name.
        EXPECT_EQ(back.PointLights.at(back.Patchs[1].TileLightInfluences[4].Light[0]).AnimatedLight, "torch");
    }
}

TEST(ZoneBuild, PacksTowardTheCentreAndRenumbersTheLights)
{
    CZoneInfo info = describeZone(zoneIdAt(3, 2), {.Height = rollingHills});
    info.PointLights.resize(2);
    info.PointLights[0].AnimatedLight = "torch";
    info.Patchs[1].TileLightInfluences.resize(9);
    info.Patchs[1].TileLightInfluences[4].Light[0] = 0;
    // A patch without lumels is accepted and comes back as 16 * 16 zeros.
    info.Patchs[2].Lumels.clear();
    std::iota(info.Patchs[3].Lumels.begin(), info.Patchs[3].Lumels.end(), 0);

    CZone zone;
    zone.build(info, 12);
    EXPECT_EQ(zone.NumVertices, 12);
    // One stored step is 81 / 32760, about 0.0025 units, which bounds the loss checked below.
    EXPECT_NEAR(zone.PatchScale, 81.0 / 32760, 1e-8);

    CZoneInfo back;
    zone.extractPatches(back);
    // Zone column 3 has its centre at 3 * 160 + 80 = 560. A packed point may move towards it by
    // less than one step but not away from it; rounding to the nearest step would give some points
    // a negative loss.
    for (uint32 index = 0; index < 16; ++index)
    {
        const float x = info.Patchs[0].Patch.point(index).x;
        const float lost = std::abs(x - 560) - std::abs(back.Patchs[0].Patch.point(index).x - 560);
        EXPECT_TRUE(lost > -1e-4 && lost < zone.PatchScale + 1e-4) << lost;
    }
    EXPECT_EQ(back.PointLights.at(back.Patchs[1].TileLightInfluences[4].Light[0]).AnimatedLight, "torch");
    EXPECT_EQ(back.Patchs[2].Lumels, Bytes(256, 0));
    // Lumel compression is lossy, so the ramp from 0 to 255 returns only approximately.
    for (uint32 lumel = 0; lumel < 256; ++lumel)
        ASSERT_NEAR(back.Patchs[3].Lumels[lumel], lumel, 6);
}

TEST(ZoneBuild, FiltersTileColours)
{
    // Halving white takes its fields 31, 63, 31 to 15, 31, 15, which is 0x7BEF. Monochrome gives
    // 31, 62, 31, so green loses its lowest bit even at factor 1. Factor 2 stops at white and does
    // not wrap.
    for (const auto &[monochrome, factor, color] :
         {std::tuple(false, 1.f, 0xFFFF), {false, 0.5f, 0x7BEF}, {true, 1, 0xFFDF}, {false, 2, 0xFFFF}})
    {
        const auto zone = buildZone(describeZone(0));
        zone->setTileColor(monochrome, factor);
        EXPECT_EQ(zone->getPatchColor(3)[5].Color565, color) << factor;
    }
}

TEST(ZoneBuild, AZoneNotCompiledIsNeitherRefinedNorClipped)
{
    // The clip plane x = 80 runs through the middle of zone 0, so a clip that went ahead would
    // have patches to work on.
    const std::function<void(CZone &)> calls[] = {
        [](CZone &zone) { zone.refineAll(); },
        [](CZone &zone) { zone.averageTesselationVertices(); },
        [](CZone &zone) { zone.forceMergeAtTileLevel(); },
        [](CZone &zone) { zone.clip({CPlane(1, 0, 0, -80)}); },
        [](CZone &zone) { zone.preRender(0); },
    };
    for (const auto &call : calls)
    {
        const auto zone = buildZone(describeZone(0));
        const CExpectedAssertion reported("Compiled");
        call(*zone);
        // Each call reports exactly once and returns with the patch still clipped, so it stops at
        // the check and does not carry on.
        EXPECT_EQ(reported.count(), 1);
        EXPECT_TRUE(zone->isPatchClipped(0));
    }
}

TEST(Lumels, CompressToKnownBlocks)
{
    const auto compressed = [](auto lumelAt)
    {
        uint8 lumels[16];
        for (int k = 0; k < 16; ++k)
            lumels[k] = uint8(lumelAt(k));
        Bytes block(8);
        compressLumelBlock(block.data(), lumels);
        return block;
    };
    // A block is two end values followed by sixteen 3-bit codes, highest bits first. For 10 and
    // 200 the codes alternate 0 and 1: 000 001 000 001 000 001 000 001 gives the bytes 4, 0x10,
    // 0x41.
    EXPECT_THAT(compressed([](int) { return 7; }), ElementsAre(7, 7, 0, 0, 0, 0, 0, 0));
    EXPECT_THAT(compressed([](int k) { return k % 2 ? 200 : 10; }), ElementsAre(10, 200, 4, 0x10, 0x41, 4, 0x10, 0x41));
    const Bytes ramp = compressed([](int k) { return 17 * k; });
    // With the larger end first, codes 2 to 7 stand for six levels between the ends. The first
    // byte triple reads 1, 1, 7, 7, 6, 6, 5, 5, that is 0, 0, 36, 36, 72, 72, 109, 109, where code
    // 7 is 255 / 7 cut to 36.
    EXPECT_THAT(ramp, ElementsAre(0xFF, 0, 0x27, 0xFD, 0xAD, 0x91, 0xB4, 0x80));

    uint8 lumels[16];
    decodeLumelBlock(ramp.data(), lumels);
    EXPECT_THAT(lumels, ElementsAre(0, 0, 36, 36, 72, 72, 109, 109, 145, 145, 182, 182, 218, 218, 255, 255));
    // Code 2 fills this block, whose smaller end comes first. The two decoders differ by one on
    // it: lumel 5 is 1 from the whole block and 2, a fifth of the way from 0 to 10, when read
    // alone. Swapping one decoder for the other can therefore change values.
    const uint8 between[] = {0, 10, 0x49, 0x24, 0x92, 0x49, 0x24, 0x92};
    decodeLumelBlock(between, lumels);
    EXPECT_EQ(lumels[5], 1);
    EXPECT_EQ(decodeLumelFromBlock(between, 5), 2);
}

TEST(PatchInfo, TilesAcrossAnEdgeTouch)
{
    // Divisions of 1, 2 and 4 come with orders 8, 4 and 2, so a cell is always 8 tiles wide and
    // tiles stay the same size across binds of one patch to several. The last field turns the
    // cells differently, which covers edges meeting in different directions.
    const auto cellAt = [](uint32 column, uint32 row)
    {
        const uint32 division = 1 << (column + row) % 3;
        return CCellLayout{uint8(8 / division), uint8(8 / division), division, column + 2 * row};
    };
    const std::vector<CPatchInfo> patches = describeZone(0, {.CellAt = cellAt}).Patchs;
    const auto centerOf = [&](uint32 patch, sint32 s, sint32 t)
    { return patches[patch].Patch.eval((s + 0.5f) / patches[patch].OrderS, (t + 0.5f) / patches[patch].OrderT); };

    // Both orders of a patch are equal here, so OrderS positions cover the edges along either
    // direction.
    for (uint32 patch = 0; patch < patches.size(); ++patch)
        for (uint32 edge = 0; edge < 4; ++edge)
            for (uint32 position = 0; position < patches[patch].OrderS; ++position)
            {
                uint32 other = 0;
                sint32 s, t, otherS, otherT;
                patches[patch].getEdgeTile(edge, position, s, t);
                const bool found =
                    patches[patch].getNeighborTile(patch, edge, position, other, otherS, otherT, patches);
                // An edge without a bind must yield no neighbour, and the outputs are read only
                // when one was found.
                ASSERT_EQ(found, patches[patch].BindEdges[edge].NPatchs != 0);
                if (found)
                {
                    // Tiles are 10 units wide, so centres on either side of a shared edge lie 10
                    // apart; a neighbour that is wrong by one tile along the edge would be about
                    // 14 away.
                    ASSERT_NEAR((centerOf(patch, s, t) - centerOf(other, otherS, otherT)).norm(), 10, 0.01);
                }
            }
}

class ZoneTransform : public testing::Test
{
protected:
    ZoneTransform()
    {
        sint32 index = 0;
        Bank.getTileSet(Bank.appendTileSet("grass")).newTile256(index, Bank);
        Bank.appendTileSet("sand");
        // The cross references are rebuilt after both sets are in place and before any state is
        // computed from the tiles.
        Bank.rebuildXRef();
        for (uint32 patch = 0; patch < Patches.size(); ++patch)
            for (uint32 tile = 0; tile < Patches[patch].Tiles.size(); ++tile)
            {
                CTileElement &element = Patches[patch].Tiles[tile];
                element.Tile[0] = uint16(Bank.getTileSet(0).getTiles256()[0]);
                element.Tile[1] = uint16(Bank.getTileSet(1).getTransitionTile((patch * 16 + tile) % 48));
                element.setTile256Info(true, tile % 4);
                // Patch k is turned k + 1 times, and 3 - k % 4 brings the sum to a multiple of 4.
                // The painted tiles therefore face the same way over the whole zone, although
                // their stored orientations differ.
                element.setTileOrient(0, 3 - patch % 4);
                element.setTileOrient(1, 3 - patch % 4);
                // A colour of its own for each tile makes any reordering visible in the stored
                // bytes.
                Patches[patch].TileColors[tile].Color565 = uint16(tile);
            }
    }

    void transform(bool symmetry, uint32 rotate)
    {
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(CPatchInfo::transform(Patches, States, Bank, symmetry, rotate, 160, 0.1f, CMatrix::Identity));
    }

    Bytes stored() const { return storedBytes(*buildZone({0, Patches})); }

    CTileBank Bank;
    CZoneSymmetrisation States;
    /// Patch k is turned k + 1 times.
    std::vector<CPatchInfo> Patches = describeZone(0, {.Cells = 3,
                                                       .CellAt =
                                                           [](uint32 x, uint32 y) {
                                                               return CCellLayout{4, 4, 1, x + 3 * y + 1};
                                                           }})
                                          .Patchs;
};

TEST_F(ZoneTransform, StatesSpreadFromTheGridLinesToInnerPatches)
{
    transform(false, 0);
    // Patches with an even number took an odd number of quarter turns, hence StateTurned; the odd
    // ones took an even number and stay aligned. Tile 5 lies inside its patch, so its state has to
    // come from spreading.
    for (uint32 patch = 0; patch < 9; ++patch)
        EXPECT_EQ(States.getTileState(patch, 5, 0), patch % 2 ? States.StateAligned : States.StateTurned) << patch;
    // Patch 4 is the middle one of nine and touches no line of the 160 grid, so its border tile
    // has no border state even though its inner tiles have a state.
    EXPECT_EQ(States.getTileBorderState(4, 0), States.StateNone);

    std::vector<std::string> errors;
    EXPECT_TRUE(States.build(Patches, 1000, 0.1f, Bank, errors, CMatrix::Identity));
    Patches[0].Tiles[5].Tile[0] = 999;
    EXPECT_FALSE(States.build(Patches, 160, 0.1f, Bank, errors, CMatrix::Identity));
    // The list holds this one message, so the successful build before it left none.
    EXPECT_THAT(errors, ElementsAre("Error during propagation. Topology invalid."));
}

TEST_F(ZoneTransform, AskingOfATileThatTheBuildDidNotSeeIsReported)
{
    const auto reportedNone = [&](uint32 patch, uint32 tile)
    {
        const CExpectedAssertion reported("_States");
        EXPECT_EQ(States.getTileState(patch, tile, 0), States.StateNone);
        return reported.count();
    };
    EXPECT_EQ(reportedNone(0, 0), 1);
    transform(false, 0);
    // Patch 9 and tile 16 are the first numbers past the nine patches of 16 tiles each.
    EXPECT_EQ(reportedNone(9, 0), 1);
    EXPECT_EQ(reportedNone(8, 16), 1);
}

TEST_F(ZoneTransform, APatchWhoseTablesStopShortOfItsOrdersIsRefusedAndNothingChanges)
{
    const struct
    {
        bool ShortTiles;
        bool Symmetry;
        // A short colour table matters only when mirroring; a plain turn accepts it. A short tile
        // table is refused either way.
        bool Refused;
    } cases[] = {{true, false, true}, {true, true, true}, {false, true, true}, {false, false, false}};
    for (const auto &[shortTiles, symmetry, refused] : cases)
    {
        std::vector<CPatchInfo> patches = Patches;
        if (shortTiles)
            patches[4].Tiles.resize(3);
        else
            patches[4].TileColors.resize(3);
        // Without this the removed elements would leave spare capacity, and a read past the end
        // would stay inside the allocation, where a memory checker is less likely to notice it.
        patches[4].Tiles.shrink_to_fit();
        patches[4].TileColors.shrink_to_fit();
        const std::vector<CPatchInfo> before = patches;

        const std::optional<CExpectedAssertion> reported =
            refused ? std::make_optional<CExpectedAssertion>("OrderS") : std::nullopt;
        EXPECT_EQ(CPatchInfo::transform(patches, States, Bank, symmetry, 1, 160, 0.1f, CMatrix::Identity), !refused);
        // The bad patch sits in the middle, with patches 0 to 3 ahead of it. They must be
        // unchanged too, so the tables have to be checked before the first patch is touched.
        if (refused)
            for (uint32 patch = 0; patch < patches.size(); ++patch)
            {
                EXPECT_EQ(patches[patch].BaseVertices[0], before[patch].BaseVertices[0]) << patch;
                EXPECT_EQ(patches[patch].Tiles[0].getTileOrient(0), before[patch].Tiles[0].getTileOrient(0)) << patch;
            }
    }
}

TEST_F(ZoneTransform, GridLinesOnEitherSideOfZeroKeepTheirOwnNumbers)
{
    // Every patch edge lies on a line of this grid, and the zone runs from y = 0 down to y = -160: the lines y = 0
    // and y = -53.3 must not be taken for one, which would make each edge between them lie on both axes.
    std::vector<std::string> errors;
    EXPECT_TRUE(States.build(Patches, 160.f / 3, 0.1f, Bank, errors, CMatrix::Identity));
    EXPECT_THAT(errors, IsEmpty());
    // On this finer grid patch 4 has a border state as well, unlike on the 160 grid.
    for (uint32 patch = 0; patch < 9; ++patch)
        EXPECT_EQ(States.getTileBorderState(patch, 0), patch % 2 ? States.StateAligned : States.StateTurned) << patch;
}

TEST(ZoneSymmetrisation, TheStatesOfAZoneDoNotFollowItsBindsToOtherZones)
{
    CTileBank bank;
    sint32 index = 0;
    bank.getTileSet(bank.appendTileSet("grass")).newTile128(index, bank);
    bank.rebuildXRef();
    // The western zone is turned a quarter, so that its binds name edges that the eastern zone's patches of the same
    // numbers turn another way. Patch 1 of the eastern zone is painted a quarter turn back, as the tiles across the
    // western zone's bind would be seen from its patch 0.
    CZoneLayout layout{.Cells = 2,
                       .CellAt =
                           [](uint32 x, uint32) {
                               return CCellLayout{4, 4, 1, x < 2 ? 1u : 0u};
                           },
                       .Tile = uint16(bank.getTileSet(0).getTiles128()[0])};
    // Cells are counted across both zones, so x < 2 picks the western one. Index 1 is the eastern
    // zone, the one under test.
    std::vector<CPatchInfo> patches = describeZones({zoneIdAt(0, 0), zoneIdAt(1, 0)}, layout)[1].Patchs;
    for (CTileElement &element : patches[1].Tiles)
        element.setTileOrient(0, 3);

    // The copy keeps the binds inside the zone and clears those that lead out, which gives the
    // states of the zone on its own.
    std::vector<CPatchInfo> alone = patches;
    for (CPatchInfo &patch : alone)
        for (CPatchInfo::CBindInfo &bind : patch.BindEdges)
            if (bind.ZoneId != zoneIdAt(1, 0))
                bind = {};
    CZoneSymmetrisation welded;
    CZoneSymmetrisation unwelded;
    std::vector<std::string> errors;
    ASSERT_TRUE(welded.build(patches, 160, 0.1f, bank, errors, CMatrix::Identity));
    ASSERT_TRUE(unwelded.build(alone, 160, 0.1f, bank, errors, CMatrix::Identity));
    for (uint32 patch = 0; patch < patches.size(); ++patch)
        for (uint32 tile = 0; tile < patches[patch].Tiles.size(); ++tile)
        {
            EXPECT_EQ(welded.getTileState(patch, tile, 0), unwelded.getTileState(patch, tile, 0))
                << patch << " " << tile;
            // Agreement alone would also hold if both builds were wrong in the same way, so the
            // expected state is stated too.
            EXPECT_EQ(welded.getTileState(patch, tile, 0), CZoneSymmetrisation::StateAligned) << patch << " " << tile;
        }
}

TEST_F(ZoneTransform, MirroringTwiceOrTurningFourTimesRestoresTheZone)
{
    const Bytes original = stored();
    transform(true, 0);
    EXPECT_NE(stored(), original);
    // A mirrored zone must still be consistent with itself: its binds have to match the renumbered
    // corners and edges.
    landscapeOf({{0, Patches}})->verifyBinds();
    transform(true, 0);
    EXPECT_EQ(stored(), original);

    for (int turn = 1; turn <= 4; ++turn)
    {
        transform(false, 1);
        // One, two or three quarter turns must each differ from the start, which rules out a turn
        // that does nothing.
        EXPECT_EQ(stored() == original, turn == 4);
    }
}

TEST_F(ZoneTransform, MirroringCarriesTheSmoothFlagsWithTheirEdgesAndCorners)
{
    CPatchInfo &patch = Patches[0];
    for (uint32 k = 0; k < 4; ++k)
    {
        patch.setSmoothFlag(k, k == 2);
        patch.setCornerSmoothFlag(k, k == 1);
    }
    const CVector smoothCorner = patch.Patch.Vertices[1];
    transform(true, 0);
    // Mirroring swaps corners 1 and 2: the corner keeps its position and changes its number. Edge
    // 2 becomes edge 0 in the same way, and the flags have to follow.
    EXPECT_EQ(patch.Patch.Vertices[2], smoothCorner);
    for (uint32 k = 0; k < 4; ++k)
    {
        EXPECT_EQ(patch.getSmoothFlag(k), k == 0) << k;
        EXPECT_EQ(patch.getCornerSmoothFlag(k), k == 2) << k;
    }
}

TEST(ZoneSearch, StepsAcrossTheSquareFromItsCorner)
{
    const CZoneSearch search;
    std::vector<uint16> zoneIds;
    search.getListZoneId(1150, 0, 1000, zoneIds);
    // The square runs from x = 150 to 2150. Steps of 160 from 150 give 13 points, the last at 2070
    // in column 12, so column 13 is not reached although it begins at 2080. Of the rows, 7 exist.
    EXPECT_EQ(zoneIds.size(), 13u * 7);
    search.getListZoneId(4320, 170, 0, zoneIds);
    // 4320 / 160 is column 27 = 0x1B in the low byte, and 170 / 160 is row 1 in the high byte. The
    // call replaces the list left by the previous one.
    EXPECT_THAT(zoneIds, ElementsAre(0x011B));
    // The number beside the name is the squared distance in zones: 2 columns and 1 row apart give
    // 4 + 1 = 5.
    EXPECT_EQ(search.getZoneName(0, 160, 320, 0), CZoneSearch::TNamedZone("2_AA.zonel", 5));
}

TEST(ZoneSearch, LeavesOutTheZonesThatAnIdentifierCannotTellApart)
{
    // Column 256 of row 0 is 1_JW, whose identifier would be that of 1_AA.
    constexpr uint32 Beyond = 256 * 160;
    const CZoneSearch search;
    EXPECT_EQ(search.getZoneId(Beyond, 0), std::nullopt);
    EXPECT_EQ(search.getZoneId(0, Beyond), std::nullopt);
    // The last position inside the limit is column 255, row 255, which uses up both bytes.
    EXPECT_EQ(search.getZoneId(Beyond - 1, Beyond - 1), 0xFFFF);

    const CLogCapture log;
    std::vector<uint16> zoneIds;
    search.getListZoneId(Beyond, 0, 160, zoneIds);
    EXPECT_THAT(zoneIds, ElementsAre(0x00FF, 0x01FF));
    std::list<CZoneSearch::TNamedZone> zones;
    search.getListZoneName(Beyond, 0, 160, zones);
    EXPECT_THAT(zones, ElementsAre(CZoneSearch::TNamedZone("1_JV.zonel", 1), CZoneSearch::TNamedZone("2_JV.zonel", 2)));
    // Columns 256 and 257 in rows 0 and 1 make the 4 zones left out. The message appears once for
    // each of the two list calls.
    EXPECT_EQ(log.count("4 zones around (40960, 0) lie beyond the 256 columns and rows"), 2);

    CZoneManager manager;
    manager.checkZonesAround(Beyond, 0, 0);
    EXPECT_EQ(manager.getNumZoneLoading(), 0u);
    EXPECT_EQ(manager.countZonesToLoad(), 0u);
}

TEST(ZoneManager, LoadsWithAColourFactorBelowNoughtOrNotANumberAsNought)
{
    const CTempDir dir;
    const std::string path = writeZone(describeZone(0), dir.path(), ".zonel");
    // Converting a negative or NaN float to an unsigned integer is undefined in C++, so such a
    // factor must be caught before it reaches the colours; black is the expected result.
    for (const float factor : {-1.0f, std::nanf("")})
    {
        CZoneLoadingTask task(path, CVector::Null, false, factor);
        task.run();
        const std::unique_ptr<CZone> zone = task.takeZone();
        ASSERT_TRUE(zone) << factor;
        EXPECT_EQ(zone->Patchs[0].TileColors[0].Color565, 0) << factor;
    }
}

TEST(ZoneManager, HandsOverLoadsAndFailuresThenRemovals)
{
    const CTempDir dir;
    const CWorkingDir inside(dir.path());
    writeZone(describeZone(0), dir.path(), ".zonel");
    // This holds a version byte and the tag and then ends, so the zone exists but cannot be
    // loaded.
    dir.write("1_AB.zonel", "\4ZONE");

    CZoneManager manager;
    const auto settle = [&](uint32 x, uint32 area)
    {
        manager.checkZonesAround(x, 0, area);
        // The results are collected only after the file manager has set the flag; asking earlier
        // could miss loads still in progress.
        std::atomic<bool> loaded;
        CAsyncFileManager::getInstance().signal(&loaded);
        while (!loaded)
            CAsyncFileManager::getInstance().waitForCurrentTask();
        std::vector<std::string> changes;
        // Each call hands over one change until none is left. The prefix tells them apart: "-"
        // removed, "+" loaded, "?" a load that ended without a zone.
        for (CZoneManagerWork work; manager.isLoadingDone(work);)
            changes.push_back(work.ZoneRemoved ? "-" + work.NameZoneRemoved
                                               : (work.Zone ? "+" : "?") + work.NameZoneAdded);
        return changes;
    };
    EXPECT_THAT(settle(0, 160), ElementsAre("+1_AA.zonel", "?1_AB.zonel", "?2_AA.zonel", "?2_AB.zonel"));
    // Asking again for the same area brings nothing, so failed zones are not tried a second time.
    EXPECT_THAT(settle(0, 160), ElementsAre());
    // Only 1_AB is wanted now. Zones outside the area leave one per check, and 2_AA takes its turn
    // although its load failed.
    EXPECT_THAT(settle(160, 0), ElementsAre("-1_AA.zonel"));
    EXPECT_THAT(settle(160, 0), ElementsAre("-2_AA.zonel"));

    // The temporary manager is destroyed at the end of this statement, right after its check, and
    // must leave no task waiting behind it.
    CZoneManager().checkZonesAround(1000, 1000, 500);
    EXPECT_EQ(CAsyncFileManager::getInstance().getWaitingTaskCount(), 0u);
    CAsyncFileManager::terminate();
}

} // namespace
