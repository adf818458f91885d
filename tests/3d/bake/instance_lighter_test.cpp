/*
 * Checks how instances and surface grids get their share of sun, their two static lights and their
 * ambient light, with obstacles casting shadows. The fixture builds a group from `Content` and
 * lights it into `Lit` under the settings in `Desc`. `light()` passes the obstacles of the test,
 * while `lightSimply()` lets the lighter gather them from the group's own instances. A lighter
 * serves one group, so both make a new one for each call. Later tests cover limits on lights and
 * memory, the spreading of light over grid corners, the debug meshes, and input that is refused.
 */
#include "support/3d/instance_groups.h"
#include "support/3d/meshes.h"
#include "support/3d/progressive_meshes.h"
#include "support/log_capture.h"
#include "wyx/3d/bake/ig_surface_light_build.h"
#include "wyx/3d/bake/instance_lighter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

namespace
{

using CObstacle = CInstanceLighter::CTriangle;

CPointLightNamed makeLight(const CVector &position, float begin, float end,
                           CPointLight::TType type = CPointLight::PointLight)
{
    CPointLightNamed light;
    light.setType(type);
    light.setPosition(position);
    light.setupAttenuation(begin, end);
    return light;
}

/// At that height, over all that is near the origin and has x + y below `edge`.
CObstacle makeRoof(float height, float edge)
{
    // The long side runs from (edge + 20, -20) to (-20, edge + 20), so x + y equals `edge` all
    // along it.
    return {{{-20, -20, height}, {edge + 20, -20, height}, {-20, edge + 20, height}}};
}

/// A crate of side 2 at the origin, under a noon sun.
class InstanceLighter : public testing::Test
{
protected:
    InstanceLighter()
    {
        // Deliberately not of unit length, so the results hold only if the lighter normalises it.
        Desc.SunDirection = {0, 0, -3};
        Desc.GridSize = 16;
        Desc.UserShapeMap["crate"] = Crate.get();
        Content.Instances = {makeInstance("crate", {})};
    }

    /// Returns the first instance.
    const CInstanceGroup::CInstance &light(std::vector<CObstacle> obstacles = {}, CIGSurfaceLightBuild *build = nullptr)
    {
        // `obstacles` is taken by value because the lighter gets a list it may change. The
        // reference returned points into `Lit`, which the next call fills anew.
        CInstanceGroup group;
        Content.buildInto(group);
        // Kept in a member, but it mustn't be used again after this call: its grids refer to the
        // local obstacles, which are gone by then.
        Lighter = std::make_unique<CInstanceLighter>();
        for (const CPointLightNamed &light : Content.PointLights)
            Lighter->addStaticPointLight(light, "test");
        Lighter->light(group, Lit, Desc, obstacles, nullptr, build);
        return Lit.getInstance(0);
    }

    void lightSimply()
    {
        CInstanceGroup group;
        Content.buildInto(group);
        CInstanceLighter lighter;
        CInstanceLighter::lightIgSimple(lighter, group, Lit, Desc, "test");
    }

    // `at()` throws for an index beyond the list, so an instance without the expected light fails
    // the test instead of reading past the end.
    CVector positionOf(uint8 light) const { return Lit.getPointLights().at(light).getPosition(); }

    std::unique_ptr<CMesh> Crate = makeMesh(describeBox());
    CInstanceLighter::CLightDesc Desc;
    CGroupContent Content;
    std::unique_ptr<CInstanceLighter> Lighter;
    CInstanceGroup Lit;
};

TEST_F(InstanceLighter, SunIsTheShareOfSamplesThatSeeIt)
{
    // The sun is 255 x seen / samples, rounded down: one of four gives 63, and half of them 127.
    // With 0 samples a single ray to the centre decides, so an edge at 0.3 covers it and one at
    // -0.3 doesn't. Low roofs such as 0.2 or 0.5 split the samples by height. The roofs at 990 and
    // 1010 bracket a reach of 1000 towards the sun, and the one at -2 lies below the crate.
    const struct
    {
        uint32 Samples;
        CObstacle Roof;
        int Sun;
    } cases[] = {{0, makeRoof(5, 0.3f), 0},    {0, makeRoof(5, -0.3f), 255}, {2, makeRoof(0.2f, 9), 127},
                 {4, makeRoof(5, 0.3f), 63},   {4, makeRoof(0, 9), 127},     {8, makeRoof(5, 0.3f), 63},
                 {16, makeRoof(5, 0.3f), 127}, {16, makeRoof(0.5f, 9), 63},  {8, makeRoof(990, 9), 0},
                 {8, makeRoof(1010, 9), 255},  {8, makeRoof(-2, 9), 255}};
    for (const auto &[samples, roof, sun] : cases)
    {
        Desc.OverSampling = samples;
        EXPECT_EQ(light({roof}).SunContribution, sun) << samples << " samples, roof at " << roof.Triangle.V0.z;
    }

    // The roof covers the whole crate, so full sun shows that it was ignored.
    Desc.Shadow = false;
    EXPECT_EQ(light({makeRoof(5, 9)}).SunContribution, 255);
    Desc.NoSunContribution = true;
    EXPECT_EQ(light().SunContribution, 0);
}

TEST_F(InstanceLighter, AgreesWithRaysAgainstEveryTriangleUnderAnySun)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> along(-12, 12);
    Content.Instances.clear();
    for (int n = 0; n < 80; ++n)
    {
        auto &crate =
            Content.Instances.emplace_back(makeInstance("crate", {along(random), along(random), along(random)}));
        // The angle is in radians and may exceed a whole turn, which does no harm here.
        crate.Rot = CQuat(CVector::K, along(random));
        crate.Scale = {1, 2, 1.5f};
    }

    // A slanting sun, one almost level with the ground, and a steep one whose vector is longer
    // than 1.
    for (const CVector &sun : {CVector(1, 1, -1), CVector(-1, 0, -0.01f), CVector(0.2f, -0.5f, -2)})
    {
        Desc.SunDirection = sun;
        lightSimply();

        std::vector<CObstacle> obstacles;
        CShapeCache shapes(Desc.UserShapeMap);
        for (uint32 n = 0; n < Lit.getNumInstance(); ++n)
            CInstanceLighter::addInstanceTriangles(Lit, n, shapes, obstacles, n);
        // `blocks()` tests against the plane too, so it has to be made from the corners first.
        for (CObstacle &obstacle : obstacles)
            obstacle.Plane.make(obstacle.Triangle.V0, obstacle.Triangle.V1, obstacle.Triangle.V2);

        int shaded = 0;
        for (uint32 n = 0; n < Lit.getNumInstance(); ++n)
        {
            const CVector place = Lit.getInstancePos(n);
            bool blocked = false;
            // The slow reference: a segment of 1000 against each triangle in turn. Passing `n`
            // leaves out the instance's own triangles, which would otherwise shade its centre.
            for (const CObstacle &obstacle : obstacles)
                blocked |= obstacle.blocks(place - sun.normalized() * 1000, place, n);
            shaded += blocked;
            EXPECT_EQ(Lit.getInstance(n).SunContribution, blocked ? 0 : 255) << sun.toString() << ": " << n;
        }
        // Both bounds keep the comparison meaningful, since a sun that reached all 80 crates or
        // none would hide mistakes.
        EXPECT_GT(shaded, 10);
        EXPECT_LT(shaded, 70);
    }
}

TEST_F(InstanceLighter, TakesTheTrianglesOfEveryKindOfMeshWhereTheInstanceStands)
{
    CMatrix matrix;
    // Points are scaled first, then turned, then moved. The box's x of 1 becomes 3 and turns into
    // y, while its y of 1 turns into x around 10.
    matrix.translate({10, 0, 0});
    matrix.rotateZ(std::numbers::pi_v<float> / 2);
    matrix.scale({3, 1, 1});

    CMaterial glass = makeMaterial();
    glass.setBlend(true);
    // The box has six sides of two triangles. The second shape must also give 12, from its first
    // level and not from the grid of the farther one. Blended glass counts as an obstacle like any
    // other material.
    const std::unique_ptr<IShape> shapes[] = {makeMesh(describeBox(), {glass}),
                                              makeMultiLod({{describeBox(), 10}, {describeGrid(4, 4, 9), 50}})};
    for (const auto &shape : shapes)
    {
        std::vector<CObstacle> obstacles;
        CInstanceLighter::addTriangles(*shape, matrix, obstacles, 7);
        ASSERT_EQ(obstacles.size(), 12u);
        for (const CObstacle &obstacle : obstacles)
        {
            EXPECT_EQ(obstacle.InstanceId, 7);
            EXPECT_NEAR(std::abs(obstacle.Triangle.V1.x - 10), 1, 1e-5);
            EXPECT_NEAR(std::abs(obstacle.Triangle.V1.y), 3, 1e-5);
        }
    }

    const auto progressive = makeProgressiveMesh(describeGrid(8, 8));
    std::vector<CObstacle> obstacles;
    CInstanceLighter::addTriangles(*progressive, matrix, obstacles, 0);
    EXPECT_GT(obstacles.size(), 0u);
    // A grid of 8 x 8 squares has 128 triangles at full detail.
    EXPECT_LT(obstacles.size(), 128u) << "the coarsest level";
}

TEST_F(InstanceLighter, LightsOnlyWhatAsksForItAndHasNoLightMaps)
{
    CMeshBuildData mapped = describeBox();
    addLightMapCoordinates(mapped);
    const auto wall = makeMesh(mapped, {makeLightMapMaterial({"wall.tga"})});
    Desc.UserShapeMap["wall"] = wall.get();
    Content.Instances = {makeInstance("crate", {}), makeInstance("wall", {0, 0, 9}), makeInstance("lost", {0, 0, 4}),
                         makeInstance("door.VESK_PRIM", {30, 0, 0})};
    // Opts out of the lighting. Its enabled flag is to be cleared, while its 77 and its lights are
    // left alone.
    Content.Instances[0].NoStaticLightCompute = Content.Instances[0].StaticLightEnabled = true;
    Content.Instances[0].SunContribution = 77;
    Content.Instances[0].Light = {NoLight, NoLight};

    const CLogCapture log;
    lightSimply();
    EXPECT_FALSE(Lit.getInstance(0).StaticLightEnabled);
    EXPECT_EQ(Lit.getInstance(0).SunContribution, 77);
    // The wall brings its own light maps, so the lighter itself sets the flag that excludes it.
    EXPECT_TRUE(Lit.getInstance(1).NoStaticLightCompute && !Lit.getInstance(1).StaticLightEnabled);
    // Neither has a shape that can be read, yet both are lit at their positions. The failure is
    // only logged.
    EXPECT_TRUE(Lit.getInstance(2).StaticLightEnabled && Lit.getInstance(3).StaticLightEnabled);
    EXPECT_EQ(Lit.getInstance(2).SunContribution, 0) << "under the wall";
    EXPECT_EQ(Lit.getInstance(3).SunContribution, 255);
    EXPECT_TRUE(log.contains("WARNING can't load shape lost.shape"));
    EXPECT_TRUE(log.contains("EXPORT BUG: Can't read door.VESK_PRIM (not a shape), should not be part of .ig!"));

    // The wall was all that stood between the third instance and the sun.
    Content.Instances[1].DontCastShadow = true;
    lightSimply();
    EXPECT_EQ(Lit.getInstance(2).SunContribution, 255);

    // Without a sun, the instances that are lit lose theirs, and the others keep what they had.
    Desc.NoSunContribution = true;
    lightSimply();
    EXPECT_EQ(Lit.getInstance(0).SunContribution, 77);
    EXPECT_EQ(Lit.getInstance(3).SunContribution, 0);
}

TEST_F(InstanceLighter, ChoosesTheTwoStrongestLightsInSightAndTheDeepestAmbient)
{
    // The roof at 5 hides the light at 6. `faint` is down to (4 - 3) / 4 = 0.25 at the crate.
    // `far` and `near` are both undiminished, at 9 and 8 away, so the nearer one comes first. The
    // spot shines along +x, away from the crate. `hall` reaches 9 - 4 = 5 past the centre and the
    // other ambient light 5 - 1 = 4, so depth decides and not brightness. The last light ends at
    // 1, short of the centre 1.5 away.
    const CVector hidden(0, 0, 6), faint(3, 0, 0), far(0, 9, 0), near(-8, 0, 0), spot(2, 0, 0), hall(0, -4, 0);
    Content.PointLights = {makeLight(hidden, 20, 30),
                           makeLight(faint, 0, 4),
                           makeLight(far, 20, 30),
                           makeLight({0, 1, 0}, 0, 5, CPointLight::AmbientLight),
                           makeLight(near, 10, 10),
                           makeLight(spot, 20, 30, CPointLight::SpotLight),
                           makeLight(hall, 0, 9, CPointLight::AmbientLight),
                           makeLight({0, 0, -1.5f}, 1, 1)};
    Content.PointLights[5].setupSpotDirection(CVector::I);
    std::vector<CObstacle> obstacles{makeRoof(5, 9)};
    // The crate's own triangles surround its centre. They carry its id 0, so they mustn't block
    // its lights.
    CInstanceLighter::addTriangles(*Crate, {}, obstacles, 0);

    const auto &crate = light(obstacles);
    EXPECT_EQ(Lit.getPointLights().size(), 3u);
    EXPECT_EQ(positionOf(crate.Light[0]), near);
    EXPECT_EQ(positionOf(crate.Light[1]), far);
    EXPECT_EQ(positionOf(crate.LocalAmbientId), hall);

    // Without shadows the light above the roof counts, and at 6 away it is the nearest of the
    // undiminished ones.
    Desc.Shadow = false;
    EXPECT_EQ(positionOf(light(obstacles).Light[0]), hidden);
}

TEST_F(InstanceLighter, TakesALightOfEndlessReachForUnattenuatedInAnyOrder)
{
    // `full` and `endless` are undiminished at 20 and 10 away, so the nearer `endless` wins.
    // `faint` is nearest of all but down to (6.25 - 5) / 6.25 = 0.2. For an infinite end that same
    // ratio would be infinity over infinity, which isn't a number and compares false with
    // everything, so the outcome could hang on the order. Hence all six orders.
    const CPointLightNamed full = makeLight({20, 0, 0}, 30, 40), faint = makeLight({5, 0, 0}, 0, 6.25f),
                           endless = makeLight({10, 0, 0}, 0, std::numeric_limits<float>::infinity());
    const std::vector<std::vector<CPointLightNamed>> orders{{full, faint, endless}, {full, endless, faint},
                                                            {faint, full, endless}, {faint, endless, full},
                                                            {endless, full, faint}, {endless, faint, full}};
    Desc.Shadow = false;
    for (const std::vector<CPointLightNamed> &lights : orders)
    {
        Content.PointLights = lights;
        const auto &crate = light();
        ASSERT_EQ(Lit.getPointLights().size(), 2u);
        EXPECT_EQ(positionOf(crate.Light[0]), endless.getPosition());
        EXPECT_EQ(positionOf(crate.Light[1]), full.getPosition());
    }
}

TEST_F(InstanceLighter, ReportsTheLightsBeyond255AndKeepsTheOthersOfAnInstance)
{
    Content.Instances.clear();
    for (int n = 0; n < 255; ++n)
    {
        // The crates are 10 apart and the lights end at 4, so each of these lights reaches only
        // the crate below it.
        Content.Instances.push_back(makeInstance("crate", {10.0f * n, 0, 0}));
        Content.PointLights.push_back(makeLight({10.0f * n, 0, 2}, 3, 4));
    }
    // Light number 256, at 1 from the first crate and so ahead of that crate's own light at 2. It
    // gets no index, and the crate must keep light 0 instead of losing both.
    Content.PointLights.push_back(makeLight({0, 0, 1}, 3, 4));
    Desc.Shadow = false;

    const CLogCapture log;
    EXPECT_EQ(light().Light, (TStaticLights{0, NoLight}));
    EXPECT_EQ(Lit.getPointLights().size(), 255u);
    EXPECT_EQ(Lit.getInstance(254).Light, (TStaticLights{254, NoLight}));
    EXPECT_TRUE(log.contains("ERROR: Too many Static Point Lights influence the IG!!"));
}

TEST_F(InstanceLighter, LightsOneGroupAndThenRefusesToDoMore)
{
    // The light's grids name the obstacles of the first call, which are gone by the second.
    Content.Instances.push_back(makeInstance("crate", {0, 0, 5}));
    // Gives the lighter a light with a grid of obstacles, as the second crate stands between it
    // and the first.
    Content.PointLights = {makeLight({0, 0, 10}, 1, 20)};
    CInstanceGroup group;
    Content.buildInto(group);
    CInstanceLighter lighter;
    CInstanceLighter::lightIgSimple(lighter, group, Lit, Desc, "first");
    ASSERT_EQ(Lit.getPointLights().size(), 1u);

    CInstanceGroup again;
    // The refusal comes before anything is written, so `again` stays empty.
    EXPECT_THROW(CInstanceLighter::lightIgSimple(lighter, group, again, Desc, "second"), KVMISC::Exception);
    EXPECT_THROW(lighter.addStaticPointLight(makeLight({}, 1, 2), "second"), KVMISC::Exception);
    EXPECT_EQ(again.getNumInstance(), 0u);
}

/// What the process holds in memory, in MiB.
double getResidentMiB()
{
    // Where the file or the line is absent the result is 0, so a difference of two readings is 0
    // as well.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
    {
        if (line.starts_with("VmRSS:"))
            return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

TEST_F(InstanceLighter, TakesLittleMemoryForLightsAndObstaclesOfAnyReach)
{
    // In the finest grids each of these would have spanned all four million cells.
    Desc.GridSize = 2048;
    Desc.GridCellSize = 1;
    for (int n = 0; n < 8; ++n)
        Content.PointLights.push_back(makeLight({0, 1, 20.0f + float(n)}, 1e6f, 2e6f));
    std::vector<CObstacle> obstacles;
    for (int n = 0; n < 4; ++n)
        obstacles.push_back(makeRoof(5 + float(n), 1e6f));
    // A small roof that still covers the origin, as 0 is below its edge of 0.1. It sits among the
    // wide ones so that obstacles of both kinds are handled together.
    obstacles.push_back(makeRoof(1, 0.1f));

    const double before = getResidentMiB();
    const auto &crate = light(obstacles);
    EXPECT_LT(getResidentMiB() - before, 200);
    EXPECT_EQ(crate.SunContribution, 0);
    EXPECT_EQ(crate.Light, (TStaticLights{NoLight, NoLight})) << "all behind the roofs";
    // This roof passes below the crate's centre and hides nothing. The lights at heights 20 and 21
    // are then the two nearest.
    EXPECT_EQ(light({makeRoof(-1, 1e6f)}).Light, (TStaticLights{0, 1}));
    EXPECT_EQ(positionOf(0), CVector(0, 1, 20));
}

/// Two rows of five corners, a metre apart, of which the left two columns are floor. Retriever 2 has no surface.
CIGSurfaceLightBuild makeLedge()
{
    CIGSurfaceLightBuild build;
    // Indexing alone creates the entry, which stays empty and must not appear in the result.
    build.RetrieverGridMap[2];
    CIGSurfaceLightBuild::CSurfaceGrid &grid = build.RetrieverGridMap[7].Surfaces.emplace_back();
    grid = {{-3, 4}, 5, 2, std::vector<CIGSurfaceLightBuild::CCellInfo>(10)};
    for (uint32 n = 0; n < 10; ++n)
    {
        CIGSurfaceLightBuild::CCellInfo &cell = grid.Cells[n];
        cell.InSurface = n % 5 < 2;
        // Corners off the floor start at -9, so that a height taken over from a neighbour is easy
        // to recognise.
        cell.Center = CVector(n % 5, n / 5, cell.InSurface ? 1 : -9);
        cell.OverSamples[0] = cell.Center;
        cell.OverSampleCount = cell.InSurface;
    }
    return build;
}

TEST_F(InstanceLighter, LightsSurfaceGridsAndSpreadsThemOneCornerOutward)
{
    Content.Instances[0].Pos = {50, 0, 0};
    Content.PointLights = {makeLight({1, 0, 1.5f}, 0, 0.8f), makeLight({1, 1, 2}, 0, 1.6f)};
    CObstacle roof = makeRoof(5, 1.5f);
    // The id of the crate must not spare the grid from this roof's shadow, because corners belong
    // to no instance.
    roof.InstanceId = 0;
    CIGSurfaceLightBuild build = makeLedge();
    light({roof}, &build);

    const auto &retrievers = Lit.getSurfaceLight().getRetrieverGridMap();
    ASSERT_EQ(retrievers.size(), 1u);
    const CSurfaceLightGrid &grid = retrievers.at(7).Grids[0];
    EXPECT_EQ(grid.Origin, KVMISC::CVec2(-3, 4));
    std::vector<int> suns;
    for (const CSurfaceLightGrid::CCellCorner &corner : grid.Cells)
        suns.push_back(corner.SunContribution);
    // Of the four floor corners only number 6, at (1, 1), lies outside the roof, since 1 + 1
    // exceeds 1.5. Corners 2 and 7 are off the floor and average their floor neighbours 1 and 6,
    // diagonals included: (0 + 255) / 2 = 127. Corners 3 and 8 touch no floor and stay at 0.
    EXPECT_EQ(suns, std::vector({0, 0, 127, 0, 0, 0, 255, 127, 0, 0}));
    // Corner 1 is 0.5 from light 0 and 1.41 from light 1, within their ends of 0.8 and 1.6. Corner
    // 6 is 1.12 from light 0 and so has light 1 alone, which corner 2 takes over.
    EXPECT_EQ(grid.Cells[1].Light, (TStaticLights{0, 1}));
    EXPECT_EQ(grid.Cells[2].Light, (TStaticLights{1, NoLight})) << "those of the last neighbour";
    EXPECT_EQ(grid.Cells[4].Light, (TStaticLights{NoLight, NoLight})) << "the next row is no neighbour";

    CMesh::CMeshBuildData mesh;
    CMeshBase::CMeshBaseBuildData base;
    build.buildSunDebugMesh(mesh, base, {0, 0, 0.5f});
    EXPECT_TRUE(base.Materials.at(0).getBlend());
    ASSERT_EQ(mesh.Vertices.size(), 10u);
    // This corner began at -9. It was given the floor's height of 1 when the light spread, and the
    // offset adds 0.5.
    EXPECT_EQ(mesh.Vertices[2], CVector(2, 0, 1.5f));
    ASSERT_EQ(mesh.Faces.size(), 4u);
    // The colours run from dark blue without sun to white in full sun, with the averaged 127 about
    // halfway.
    EXPECT_EQ(mesh.Faces[0].Corner[0].Color, CRGBA(0, 0, 128, 128));
    EXPECT_EQ(mesh.Faces[1].Corner[1].Color, CRGBA(255, 255, 255, 128));
    EXPECT_EQ(mesh.Faces[2].Corner[1].Color, CRGBA(127, 128, 191, 128));

    const CLogCapture log;
    build.buildPLDebugMesh(mesh, base, {}, Lit);
    EXPECT_TRUE(log.contains("buildPLDebugMesh fails to find retriever '2' in igOut"));
    // The mesh still held the faces of the sun picture, so four again means that the call replaces
    // them and doesn't append.
    ASSERT_EQ(mesh.Faces.size(), 4u);
    EXPECT_EQ(mesh.Faces[0].Corner[0].Color, CRGBA(0, 0, 128, 255));
    EXPECT_EQ(mesh.Faces[0].Corner[1].Color, CRGBA(128, 255, 128, 255));
}

TEST_F(InstanceLighter, RefusesAGridWhoseCornersAreNotAllThereOrApartAndDrawsItNot)
{
    const struct
    {
        uint32 Width;
        uint32 Height;
        size_t Cells;
        // The cases for the grid itself leave this at 1, and the last four pair a whole grid of 5
        // x 2 with a size that can't measure a cell. {1, 4, 4} has the right number of corners,
        // but a single column encloses no cell.
        float CellSize = 1;
    } cases[] = {{0, 0, 4},
                 {2, 2, 3},
                 {3, 3, 4},
                 {1, 4, 4},
                 {5, 2, 10, 0},
                 {5, 2, 10, -1},
                 {5, 2, 10, std::numeric_limits<float>::infinity()},
                 {5, 2, 10, std::numeric_limits<float>::quiet_NaN()}};
    CInstanceGroup group;
    Content.buildInto(group);
    for (const auto &[width, height, cells, cellSize] : cases)
    {
        CIGSurfaceLightBuild build = makeLedge();
        build.CellSize = cellSize;
        CIGSurfaceLightBuild::CSurfaceGrid &grid = build.RetrieverGridMap[7].Surfaces[0];
        grid.Width = width;
        grid.Height = height;
        grid.Cells.resize(cells);
        CInstanceLighter lighter;
        std::vector<CObstacle> obstacles;
        CInstanceGroup refused;
        EXPECT_THROW(lighter.light(group, refused, Desc, obstacles, nullptr, &build), KVMISC::Exception)
            << width << " x " << height;
        EXPECT_EQ(refused.getNumInstance(), 0u);

        // The size belongs to the build and not to the grid, so a bad size alone doesn't lead
        // here.
        if (!grid.isWellFormed())
        {
            const CLogCapture log;
            CMesh::CMeshBuildData mesh;
            CMeshBase::CMeshBaseBuildData base;
            build.buildSunDebugMesh(mesh, base, {});
            EXPECT_TRUE(mesh.Faces.empty());
            EXPECT_TRUE(log.contains("it is not drawn"));
        }

        // It did nothing, so it can light the group still.
        CIGSurfaceLightBuild whole = makeLedge();
        CInstanceGroup lit;
        // The same lighter as before: a refused call must not use up the one group that it may
        // light.
        lighter.light(group, lit, Desc, obstacles, nullptr, &whole);
        EXPECT_EQ(lit.getSurfaceLight().getRetrieverGridMap().at(7).Grids[0].Cells.size(), 10u);
    }
}

} // namespace
