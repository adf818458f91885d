/*
 * Tests the landscape from the bottom up: the Bezier net of a patch, zones added, bound, refused
 * and removed, noise and height fields, and the queries for triangles, tiles and lights. Most
 * tests describe zones as CZoneInfo, change a field or two, and let the support functions build
 * them into a landscape. Expected values follow from the layout: s runs along x and t against y,
 * so a patch point (s, t) lies at positive x and negative y.
 */
#include "support/3d/zones.h"
#include "support/expected_assertion.h"
#include "support/pictures.h"
#include "support/temp_dir.h"
#include "wyx/3d/landscape/height_map.h"

#include <gmock/gmock.h>

#include <limits>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

CAxisBox boxBetween(const CVector &min, const CVector &max)
{
    CAxisBox box;
    box.setFromMinMax(min, max);
    return box;
}

float distance(const CVector &a, const CVector &b)
{
    return (a - b).norm();
}

// True when both coordinates are within one tile of an end, which the noise test leaves out of its
// comparison. On an edge one coordinate is at an end already, so the other decides: with 8 tiles,
// 0.5 and 7.5 count and 4 does not.
bool isNearCorner(const CPatch &patch, const CUV &point)
{
    return (point.u < 1 || point.u > patch.OrderS - 1) && (point.v < 1 || point.v > patch.OrderT - 1);
}

TEST(BezierControlNet, ReproducesACubicWithItsNormalAndItsHalves)
{
    const auto cubic = [](float x, float y) { return x * x * x + x * y * y; };
    const CBezierControlNet net = patchOver(0, 0, 1, cubic).Patch;
    const CVector point(0.3f, -0.8f, cubic(0.3f, -0.8f));
    EXPECT_LT(distance(net.eval(0.3f, 0.8f), point), 1e-5);
    EXPECT_LT(distance(net.evalPrecise(0.3, 0.8).toVector(), point), 1e-5);
    // The normal of z = f(x, y) is (-df/dx, -df/dy, 1). Here df/dx = 3x² + y² = 0.27 + 0.64 and
    // df/dy = 2xy = -0.48.
    EXPECT_LT(distance(net.evalNormal(0.3f, 0.8f), CVector(-0.27f - 0.64f, 0.48f, 1).normalized()), 1e-5);

    CBezierControlNet left;
    CBezierControlNet right;
    net.splitS(left, right, 0.6f);
    // Splitting at s = 0.6 puts 0.3 in the middle of the left part, and halving that in t puts 0.8
    // at 0.6 of the second half. The net is also its own output here, so splitT() must not
    // overwrite points it still has to read.
    left.splitT(left, right);
    EXPECT_LT(distance(right.eval(0.5f, 0.6f), point), 1e-5);

    const CBezierControlNet flat = patchOver(0, 0, 3, flatGround).Patch;
    const CVector up[] = {CVector::K, CVector::K, CVector::K, CVector::K};
    left.makeFromCorners(flat.Vertices, up);
    for (uint32 index = 0; index < 16; ++index)
        EXPECT_LT(distance(left.point(index), flat.point(index)), 1e-5) << index;
}

TEST(BezierControlNet, HasUnitTangentsThatVanishWhereItCollapses)
{
    const auto cubic = [](float x, float y) { return x * x * x + x * y * y; };
    const CBezierControlNet net = patchOver(0, 0, 1, cubic).Patch;
    EXPECT_LT(distance(net.evalTangentAlongS(0.3f, 0.8f), CVector(1, 0, 0.27f + 0.64f).normalized()), 1e-5);
    EXPECT_LT(distance(net.evalTangentAlongT(0.3f, 0.8f), CVector(0, -1, 0.48f).normalized()), 1e-5);

    // These coordinates have no exact binary form, so weighting the points may leave a tiny
    // difference. Normalizing that would give a unit vector of pure rounding error instead of
    // zero.
    CBezierControlNet point;
    for (uint32 index = 0; index < 16; ++index)
        point.point(index) = CVector(3.1f, -7.3f, 0.7f);
    for (const float s : {0.f, 0.2f, 0.5f, 0.9f})
    {
        EXPECT_EQ(point.evalTangentAlongS(s, 0.3f), CVector::Null) << s;
        EXPECT_EQ(point.evalTangentAlongT(0.3f, s), CVector::Null) << s;
        EXPECT_EQ(point.evalNormal(s, 0.6f), CVector::Null) << s;
    }
}

TEST(Landscape, RefusesBindsThatNameNothingAndStaysAsItWas)
{
    const std::function<void(CZoneInfo &)> faults[] = {[](CZoneInfo &zone) { zone.Patchs[0].BindEdges[0].Next[0] = 4; },
                                                       [](CZoneInfo &zone) { zone.Patchs[0].BindEdges[0].Edge[0] = 4; },
                                                       [](CZoneInfo &zone) { zone.Patchs[0].BindEdges[0].NPatchs = 5; },
                                                       [](CZoneInfo &zone) { zone.Patchs[0].BindEdges[0].NPatchs = 2; },
                                                       [](CZoneInfo &zone)
                                                       { zone.BorderVertices[0].NeighborVertex = 9; }};
    // Both orders are tried. A landscape accepts the damaged zone alone, since its neighbour is
    // not there to check against; the fault shows when the second zone arrives, whichever of the
    // two that is.
    for (const auto &damage : faults)
        for (const int first : {0, 1})
        {
            std::vector<CZoneInfo> zones = describeZones({0, 1});
            damage(zones[1]);
            const auto landscape = landscapeOf({zones[first]});
            const sint32 elements = landscape->countAllocatedElements();
            // The number printed on failure is the index of the fault in the table.
            EXPECT_THROW(landscape->addZone(*buildZone(zones[1 - first])), Exception) << &damage - faults;
            EXPECT_EQ(landscape->getZones().size(), 1u);
            EXPECT_EQ(landscape->countAllocatedElements(), elements);
        }
}

TEST(Landscape, TakesAZoneByMoveAsItWouldCopyIt)
{
    const std::vector<CZoneInfo> zones = describeZones({0, 1}, {.Height = rollingHills});
    const auto copied = landscapeOf(zones);
    CLandscape moved;
    moved.init();
    for (const CZoneInfo &info : zones)
    {
        const std::unique_ptr<CZone> zone = buildZone(info);
        EXPECT_TRUE(moved.addZone(std::move(*zone)));
        EXPECT_TRUE(zone->Patchs.empty());
    }
    for (const uint16 zoneId : {0, 1})
    {
        const CZone &a = *copied->findZone(zoneId);
        const CZone &b = *moved.findZone(zoneId);
        ASSERT_EQ(a.Patchs.size(), b.Patchs.size());
        EXPECT_EQ(a.NumVertices, b.NumVertices);
        EXPECT_EQ(a.BorderVertices.size(), b.BorderVertices.size());
        for (size_t patch = 0; patch < a.Patchs.size(); ++patch)
        {
            EXPECT_EQ(a.Patchs[patch].Tiles.size(), b.Patchs[patch].Tiles.size()) << patch;
            EXPECT_EQ(a.Patchs[patch].TileColors.size(), b.Patchs[patch].TileColors.size()) << patch;
            EXPECT_EQ(a.Patchs[patch].CompressedLumels, b.Patchs[patch].CompressedLumels) << patch;
        }
    }
    const std::vector<const CTessFace *> expected = tessellate(*copied, 1);
    const std::vector<const CTessFace *> leaves = tessellate(moved, 1);
    ASSERT_EQ(leaves.size(), expected.size());
    for (size_t leaf = 0; leaf < leaves.size(); ++leaf)
        for (const auto corner : {&CTessFace::VBase, &CTessFace::VLeft, &CTessFace::VRight})
            EXPECT_EQ((leaves[leaf]->*corner)->EndPos, (expected[leaf]->*corner)->EndPos) << leaf;

    // A zone that is refused keeps what it holds, and a compiled one is copied.
    const std::unique_ptr<CZone> again = buildZone(zones[0]);
    // Zone 0 is in the landscape already, so the add returns false and must not have emptied its
    // argument.
    EXPECT_FALSE(moved.addZone(std::move(*again)));
    EXPECT_EQ(again->Patchs.size(), zones[0].Patchs.size());
    CLandscape third;
    third.init();
    EXPECT_TRUE(third.addZone(std::move(*moved.findZone(0))));
    EXPECT_EQ(moved.findZone(0)->Patchs.size(), zones[0].Patchs.size());
    EXPECT_EQ(third.findZone(0)->Patchs.size(), zones[0].Patchs.size());
}

TEST(Landscape, ReportsBindsThatAreNotReturnedAndSurvivesThem)
{
    std::vector<CZoneInfo> zones = describeZones({0x0101, 0x0102});
    // Described on its own, this zone has no binds, while its neighbour still names it. The
    // neighbour's two patches on the shared border are thus not answered, and checking the first
    // zone alone finds nothing wrong.
    zones[0] = describeZone(0x0101);
    const auto landscape = landscapeOf(zones);
    EXPECT_FALSE(landscape->addZone(*buildZone(zones[0])));
    EXPECT_NO_THROW(landscape->verifyBinds(0x0101));
    EXPECT_THAT([&] { landscape->verifyBinds(); },
                testing::ThrowsMessage<EBadBind>("Landscape Bind Error in (3DSMax indices!! (+1) ): \n"
                                                 "zone  2_AC.patch  1;   zone  2_AC.patch  3;   "));
    std::vector<CZoneInfo> single = describeZones({0x0101, 0x0102}, {.Cells = 1});
    single[0] = describeZone(0x0101, {.Cells = 1});
    EXPECT_THAT([&] { landscapeOf(single)->verifyBinds(); },
                testing::ThrowsMessage<EBadBind>(testing::EndsWith("zone  2_AC.patch  1;   ")));
    // Tessellated first, so that the removal has to take apart triangles built across the
    // one-sided binds.
    tessellate(*landscape);
    landscape->removeZone(0x0101);
    EXPECT_EQ(tessellate(*landscape).size(), 128u);
    EXPECT_EQ(landscape->findZone(0x0102)->Patchs[0].getEdgeLocator(0), nullptr);
}

TEST(Landscape, NoiseIsTheSameOnBothSidesOfEveryEdge)
{
    const CTempDir dir;
    const Bytes picture = tgaFileOf(noisePicture(32, 32), 8);

    CLandscape landscape;
    landscape.init();
    CTileBank &bank = landscape.TileBank;
    bank.setAbsolutePath(dir.path() + '/');
    dir.write("noise.tga", picture);
    bank.getTileSet(bank.appendTileSet("rock")).setDisplacement(0, "noise.tga", bank);
    bank.rebuildXRef();

    const auto cellAt = [](uint32 column, uint32 row)
    {
        // Divisions run through 1, 2 and 4, and the tiles per patch through 8, 4 and 2.
        // Neighbouring cells therefore always differ, which gives edges where one patch meets
        // several.
        const uint32 division = 1 << (column + row) % 3;
        return CCellLayout{uint8(8 / division), uint8(8 / division), division, column + 2 * row};
    };
    addZones(landscape, describeZones({0, 1}, {.CellAt = cellAt, .Height = rollingHills, .Tile = 0}));

    float largestNoise = 0;
    for (const auto &[zoneId, zone] : landscape.getZones())
        for (const CPatch &patch : zone->Patchs)
            for (uint32 edge = 0; edge < 4; ++edge)
                for (int step = 1; step < 8 && patch.getEdgeLocator(edge); ++step)
                {
                    const CUV point = patch.getEdgePoint(edge, step / 8.0f);
                    CUV there;
                    const CPatch &neighbor = patch.getEdgeLocator(edge)->locate(point, there);
                    const auto [s, t] = patch.fromTileSpace(point);
                    const auto [otherS, otherT] = neighbor.fromTileSpace(there);
                    // Positions must match exactly, or cracks would open between patches; the
                    // noise further down may differ slightly.
                    ASSERT_EQ(patch.computeContinousVertex(s, t), neighbor.computeContinousVertex(otherS, otherT));

                    const CVector noise = patch.computeNoise(s, t);
                    largestNoise = std::max(largestNoise, noise.norm());
                    if (!isNearCorner(patch, point) && !isNearCorner(neighbor, there))
                    {
                        ASSERT_LT(distance(noise, neighbor.computeNoise(otherS, otherT)), 0.02f);
                    }
                }
    // Guards against a comparison of zeros, which would agree on both sides without any noise at
    // all.
    EXPECT_TRUE(largestNoise > 0.5f && largestNoise < 1.01f) << largestNoise;

    addZones(landscape, {describeZone(5, {.Tile = 0, .Smooth = false})});
    const CPatch &creased = landscape.findZone(5)->Patchs[0];
    // On an edge that is not smooth the noise has to vanish. Inside the patch it is the sample at
    // column 6, row 9 of the 32 wide map, where 127 stands for one unit.
    EXPECT_EQ(creased.computeNoise(1, 0.4f).norm(), 0);
    EXPECT_NEAR(creased.computeNoise(0.4f, 0.6f).z, bank.getTileNoiseMap(0, 0)[6 + 9 * 32] / 127.0, 1e-5);
}

TEST(Landscape, SegmentsMeetTheSurfaceAsItIsAfterARefresh)
{
    const CTempDir dir;
    CLandscape landscape;
    landscape.init();
    CTileBank &bank = landscape.TileBank;
    bank.setAbsolutePath(dir.path() + '/');
    dir.write("noise.tga", tgaFileOf(noisePicture(32, 32), 8));
    bank.getTileSet(bank.appendTileSet("rock")).setDisplacement(0, "noise.tga", bank);
    bank.rebuildXRef();
    landscape.enablePatchNoise(false);
    addZones(landscape, {describeZone(0, {.Cells = 1, .Cell = {8, 8}, .Tile = 0})});
    tessellate(landscape, 1);
    const CVector top(33, -34, 5);
    EXPECT_EQ(landscape.getSegmentCollision(top, top - CVector(0, 0, 10)), 0.5f);

    landscape.enablePatchNoise(true);
    // Collision works on the tessellated surface, which keeps its flat shape until it is refreshed
    // after the noise is switched on.
    landscape.findZone(0)->refreshTesselationGeometry(0);
    for (const CVector &point : {CVector(33, -34, 0), {101, -77, 0}, {150, -12, 0}})
    {
        const float height = landscape.getTesselatedPos({0, 0}, {point.x / ZoneSize, -point.y / ZoneSize}).z;
        // The height must stand well clear of the 0.01 tolerance, or flat ground would pass as
        // well.
        ASSERT_GT(std::abs(height), 0.05f) << point.x;
        const float fraction = landscape.getSegmentCollision(point + CVector(0, 0, 5), point - CVector(0, 0, 5));
        // The segment falls from 5 above to 5 below, so a hit at fraction 0.48 means a height of
        // 0.2.
        EXPECT_NEAR(5 - 10 * fraction, height, 0.01f) << point.x;
    }
}

TEST(Landscape, FindsTrianglesAndBlocksInABox)
{
    const auto landscape = landscapeOf({describeZone(0x0100, {.Cells = 1, .Cell = {16, 16}})});
    std::vector<CPatchTriangle> triangles;
    // Tiles are 10 units wide, and the box covers x from 11 to 24 and y from -169 to -166. Level 0
    // finds 2 tiles, level 1 finds 3 by 1 cells of 5 units, level 2 finds 6 by 2 cells of 2.5
    // units, with two triangles each.
    for (const auto &[level, count] : {std::pair(0, 4u), {1, 6}, {2, 24}})
    {
        landscape->buildTrianglesInBBox(boxBetween({11, -169, -1}, {24, -166, 1}), triangles, uint8(level));
        EXPECT_EQ(triangles.size(), count) << level;
    }
    EXPECT_EQ(triangles[0].Patch, (CPatchIdent{0x0100, 0}));
    EXPECT_LT(distance(triangles[0].V2, {160 * triangles[0].Uv2.u, -160 - 160 * triangles[0].Uv2.v, 0}), 0.01);

    std::vector<CPatchBlockId> blocks;
    landscape->buildPatchBlocksInBBox(boxBetween({50, -250, -1}, {60, -245, 1}), blocks);
    // x = 50 falls in tile column 5 and y = -245 in row 8, as this zone begins at y = -160. Blocks
    // hold 4 by 4 tiles, so the one found spans columns 4 to 8 and rows 8 to 12.
    ASSERT_THAT(blocks, testing::ElementsAre(CPatchBlockId{{0x0100, 0}, 16, 16, 4, 8, 8, 12}));
    CPatchQuadBlock block{blocks[0]};
    landscape->fillPatchQuadBlock(block);
    CPatchTriangle halves[2];
    // Tile 6 of the block is column 4 + 2 and row 8 + 1, which covers x from 60 to 70 and y from
    // -250 to -260.
    block.buildTileTriangles(6, halves);
    EXPECT_LT(distance(halves[0].V1, {60, -260, 0}), 0.01);
    EXPECT_LT(distance(halves[1].V1, {70, -250, 0}), 0.01);

    std::vector<CTriangle> faces;
    const CAxisBox small = boxBetween({11, -169, -1}, {12, -168, 1});
    landscape->buildTileGridTrianglesInBBox(small, faces, false);
    // Without the exact test the whole patch is returned, 16 × 16 tiles of two triangles. With it,
    // only the triangle that the box touches is left.
    EXPECT_EQ(faces.size(), 512u);
    landscape->buildTileGridTrianglesInBBox(small, faces, true);
    EXPECT_EQ(faces.size(), 1u);
}

TEST(Landscape, AnswersForTilesLumelsAndPointLights)
{
    CZoneInfo zone = describeZone(0, {.Cells = 1, .Lumel = 40});
    zone.PointLights.resize(1);
    zone.Patchs[0].Tiles[1].Tile[0] = 77;
    zone.Patchs[0].Lumels.back() = 200;
    zone.Patchs[0].TileLightInfluences.resize(9);
    zone.Patchs[0].TileLightInfluences[2] = {{0, 255}, 0x0F};
    const auto landscape = landscapeOf({zone});

    EXPECT_EQ(landscape->getTileElement({0, 0}, {0.24f, 0})->Tile[0], 77);
    EXPECT_EQ(landscape->getLumel({0, 0}, {1, 1}), 200);
    EXPECT_EQ(landscape->getLumel({9, 0}, {1, 1}), 255);

    std::vector<CPointLightInfluence> lights;
    landscape->appendTileLightInfluences({0, 0}, {1, 0.125f}, lights);
    ASSERT_EQ(lights.size(), 1u);
    // Entry 2 of the 3 by 3 influences is the corner at s = 1, t = 0. The next row lies at t = 0.5
    // and is dark, so t = 0.125 is a quarter of the way there and leaves 1 - 0.25.
    EXPECT_EQ(lights[0].Influence, 0.75f);

    const CPatch &patch = landscape->findZone(0)->Patchs[0];
    CRGBA corners[4];
    patch.getTilePointLightCorners(3, 0, corners);
    // The lit corner belongs to this tile. Halfway to a dark entry in one direction the light is
    // halved, and in both directions quartered.
    EXPECT_THAT(corners, testing::ElementsAre(CRGBA(126, 126, 126), CRGBA(253, 253, 253), CRGBA(63, 63, 63),
                                              CRGBA(126, 126, 126)));
    CRGBA grid[25];
    patch.computePointLightColorGrid(grid);
    EXPECT_EQ(grid[4].R, 126);
    EXPECT_EQ(grid[8].R, 31);
}

TEST(HeightMap, TakesTheLuminanceOfAnyPictureBottomRowFirst)
{
    CHeightMap map;
    const uint8 greys[2][2] = {{10, 20}, {30, 40}};
    map.buildFromBitmap(
        paintPicture(2, 2, [&](uint32 x, uint32 y) { return CRGBA(greys[y][x], greys[y][x], greys[y][x]); }));
    EXPECT_THAT(map.Samples, testing::ElementsAre(30, 40, 10, 20));

    // One block whose two end colours are white.
    CBitmap compressed;
    compressed.resize(4, 4, CBitmap::DXTC1);
    std::fill_n(compressed.getPixels().begin(), 4, 0xFF);
    map.buildFromBitmap(compressed);
    // The caller's picture keeps its format, so any unpacking has to happen on a copy.
    EXPECT_EQ(compressed.getPixelFormat(), CBitmap::DXTC1);
    ASSERT_EQ(map.getWidth(), 4u);
    EXPECT_EQ(map.Samples, std::vector<uint8>(16, 255));
}

TEST(HeightMap, ScalesItsSamplesAndIsFlatWhereItHasNone)
{
    CHeightMap map;
    map.resize(3, 2);
    EXPECT_EQ(map.Samples, std::vector<uint8>(6, 0));
    map.MaxHeight = 510;
    // Only half of the six samples are given. A sample of 255 stands for MaxHeight, so 1 is worth
    // 510 / 255 = 2.
    map.Samples = std::vector<uint8>{255, 1, 7};
    EXPECT_EQ(map.getZ(0, 0), 510);
    EXPECT_EQ(map.getZ(1, 0), 2);

    // The second row was never filled.
    const CExpectedAssertion reported("Samples.size()");
    EXPECT_EQ(map.getZ(2, 1), 0);
    CLandscape landscape;
    landscape.setHeightField(map);
    EXPECT_EQ(landscape.getHeightFieldDeltaZ(0, 0).z, 510);
}

TEST(Landscape, LiftsNewZonesByItsHeightField)
{
    CHeightMap map;
    map.resize(3, 2);
    map.Samples = {0, 10, 20, 30, 40, 50};
    map.OriginX = -20;
    map.OriginY = -180;
    map.CellSizeX = 100;
    map.CellSizeY = 200;
    map.MaxHeight = 510;

    const auto landscape = landscapeOf({});
    landscape->setHeightField(map);
    addZones(*landscape, {describeZone(0, {.Cells = 1})});
    // The point is x = 40, y = -80, which lies 0.6 of a cell along x and 0.5 along y from the
    // origin. Samples count double here: the lower row gives 0.6 × 20 = 12, the upper one 72, and
    // halfway between them is 42.
    EXPECT_NEAR(landscape->findZone(0)->Patchs[0].computePosition(0.25f, 0.5f).z, 12 + 30, 0.02);
    // x = 180 is the last column of samples, with no cell beyond it to interpolate in.
    EXPECT_EQ(landscape->getHeightFieldDeltaZ(180, 0), CVector::Null);
}

TEST(Zone, ClipsItsPatchesOnlyWhenAPlaneCutsIt)
{
    const auto landscape = landscapeOf({describeZone(0)});
    CZone &zone = *landscape->findZone(0);
    for (const auto &[lastVisibleX, result] :
         {std::pair(500.f, CZone::ClipIn), {10, CZone::ClipSide}, {-9, CZone::ClipOut}})
    {
        const CLandscape::CUpdateScope update(*landscape);
        // The plane keeps what lies below lastVisibleX. At 500 the zone is wholly inside and at -9
        // wholly outside, so its patches share one result; at 10 the plane cuts the zone, and
        // patch 0 stays while patch 1, further along x, is clipped.
        zone.clip({CPlane(1, 0, 0, -lastVisibleX)});
        EXPECT_EQ(zone.ClipResult, result);
        EXPECT_EQ(zone.Patchs[0].isRenderClipped(), result == CZone::ClipOut);
        EXPECT_EQ(zone.Patchs[1].isRenderClipped(), result != CZone::ClipIn);
    }
}

} // namespace

TEST(Landscape, ClampsNaNIntoTheRangeOfEachSetting)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CLandscape landscape;
    landscape.setVegetableDensity(0.5f);
    landscape.setTessellationThreshold(0.5f);
    landscape.setTileNearDistance(50);

    // Comparisons with NaN are false, so a plain clamp would let it through. Each setting had
    // another value before, which shows that the lower limit comes from this call.
    landscape.setVegetableDensity(nan);
    EXPECT_EQ(landscape.getVegetableDensity(), 0);
    landscape.setTessellationThreshold(nan);
    EXPECT_EQ(landscape.getTessellationThreshold(), 0);
    landscape.setTileNearDistance(nan);
    landscape.setTileNearDistance(0);
    // The nearest distance allowed is read back from the class by asking for 0, so no limit is
    // repeated here.
    const float nearest = landscape.getTileNearDistance();
    landscape.setTileNearDistance(nan);
    EXPECT_EQ(landscape.getTileNearDistance(), nearest);
    landscape.setDynamicLightingMaxAttEnd(nan);
    EXPECT_EQ(landscape.getDynamicLightingMaxAttEnd(), 1);
}
