/*
 * Lights small landscapes built in memory and compares the lumels, lamp influences, tile states,
 * log lines and water pictures with values worked out by hand or by a plainer run. Many tests go
 * through the fixture: they set _Zone, _Light and _Props and call light(), which gathers the
 * ground's faces behind the props and lights zone 0. The illuminator outlives that call, so what
 * was registered with it can carry over to the next. The tests about work begun early drive the
 * illuminator themselves: they prepare the tessellation first, then add the obstacles, and light
 * last.
 */
#include "wyx/3d/bake/terrain_illuminator.h"

#include "wyx/3d/bake/landscape_triangles.h"

#include "support/3d/instance_groups.h"
#include "support/3d/meshes.h"
#include "support/3d/terrain_lighting.h"
#include "support/3d/zones.h"
#include "support/log_capture.h"
#include "support/pictures.h"

#include <gmock/gmock.h>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// Lights zone 0 of four patches.
class TerrainIlluminator : public testing::Test
{
protected:
    // Builds a new landscape on each call, so changes to _Zone between two calls take effect, and
    // copies _Props, so the ground's faces do not pile up in that list. The landscape dies on
    // return; tests read the CZoneInfo extracted from the output zone.
    CZoneInfo light()
    {
        const auto landscape = landscapeOf({_Zone});
        std::vector<CTerrainIlluminator::CTriangle> obstacles = _Props;
        _Illuminator.addTriangles(*landscape, {0}, 0, obstacles);
        CZone output;
        // The result reports the water pictures. It is kept in a field because light() already
        // returns the zone, and it is false when a picture could not be lit, which does not make
        // the run throw.
        _WaterIsLit = _Illuminator.light(*landscape, output, 0, _Light, obstacles, {0});
        CZoneInfo info;
        output.extractPatches(info);
        return info;
    }

    // The triangles stay in _Props, so the box shades each later light() of the same test.
    void addBox(const CVector &min, const CVector &max, const CMatrix &matrix = {})
    {
        _Illuminator.addTriangles(*makeMesh(describeBox(min, max)), matrix, _Props);
    }

    // The lamp fades from distance 0 to reach. The factors expected in the tests agree with a
    // straight fall, 1 - distance / reach, times the cosine at the ground.
    void addLamp(const std::string &name, const CVector &position, float reach,
                 CPointLight::TType type = CPointLight::PointLight)
    {
        CPointLightNamed lamp = makeLamp(name, position);
        lamp.setType(type);
        lamp.setupAttenuation(0, reach);
        _Illuminator.addStaticPointLight(lamp);
    }

    CZoneInfo _Zone = describeZone(0);
    // One sun sample means a single sun without a penumbra, which keeps the expected shadows
    // simple. Tests change single settings of this before they call light().
    CTerrainIlluminator::CLightDesc _Light{.GridSize = 64, .SoftShadowSamplesSqrt = 1, .CpuNum = 2};
    // Lamps and lightable shapes stay registered from run to run, whereas a water shape counts for
    // one run, as SortsTilesByTheWaterOverThem expects.
    CTerrainIlluminator _Illuminator;
    std::vector<CTerrainIlluminator::CTriangle> _Props;
    bool _WaterIsLit = false;
};

} // namespace

TEST_F(TerrainIlluminator, GivesFlatGroundTheGreaterOfSunAndSky)
{
    // The directions need not have unit length: {4, 0, -3} is 5 long, so flat ground gets 3 / 5 =
    // 0.6 of the sun, and {0, 24, -7} gives 7 / 25 = 0.28. For {0, 9, -1} the sun gives 1 /
    // sqrt(82), about 0.11, which is less than the sky's 0.25, so the sky counts. A sum of both
    // would be 0.36.
    const struct
    {
        CVector Direction;
        bool Sun;
        bool Sky;
        float Expected;
    } cases[] = {{{0, 0, -1}, true, true, 1},      {{4, 0, -3}, true, true, 0.6f},    {{0, 9, -1}, true, true, 0.25f},
                 {{4, 0, -3}, false, true, 0.25f}, {{0, 24, -7}, true, false, 0.28f}, {{4, 0, -3}, false, false, 0}};
    for (const auto &[direction, sun, sky, expected] : cases)
    {
        _Light.SunDirection = direction;
        _Light.SunContribution = sun;
        _Light.SkyContribution = sky;
        for (const CPatchInfo &patch : light().Patchs)
        {
            EXPECT_NEAR(std::ranges::min(patch.Lumels), 255 * expected, 2) << direction.toString();
            EXPECT_NEAR(std::ranges::max(patch.Lumels), 255 * expected, 2) << direction.toString();
        }
    }
}

// A run without shadows makes no depth buffer, so what only they need cannot refuse it.
TEST_F(TerrainIlluminator, LightsWithoutShadowsWhateverTheBuffersWouldBe)
{
    _Light.Shadow = false;
    _Light.SunDirection = {4, 0, -3};
    // A run with shadows refuses the first size, as the test of refused runs below expects. The
    // second row keeps a size that is accepted and moves the sun's centre instead.
    const struct
    {
        const char *Name;
        uint32 Resolution;
        CVector SunCenter;
    } cases[] = {{"too many pixels", 1 << 24, {}}, {"far outside the picture", 32768, {1e8f, 0, 0}}};
    for (const auto &[name, resolution, center] : cases)
    {
        _Light.ZBufferLandscapeSize = resolution;
        _Light.SunCenter = center;
        CZoneInfo lit;
        EXPECT_NO_THROW(lit = light()) << name;
        for (const CPatchInfo &patch : lit.Patchs)
            EXPECT_NEAR(std::ranges::min(patch.Lumels), 255 * 0.6f, 2) << name;
    }
}

TEST_F(TerrainIlluminator, PutsTheLandscapesFacesBeforeTheObstaclesAddedWhileItRefines)
{
    using TObstacles = std::vector<CTerrainIlluminator::CTriangle>;
    // Stacks boxes 1 high with gaps of 1. Each gives 12 triangles, the number that the face counts
    // below rely on.
    const auto boxes = [](CTerrainIlluminator &illuminator, TObstacles &obstacles, float height, int count)
    {
        for (int box = 0; box < count; ++box)
            illuminator.addTriangles(*makeMesh(describeBox({1, 1, height + 2 * box}, {3, 3, height + 2 * box + 1})), {},
                                     obstacles);
    };
    // Turns a list into values that compare exactly: the flags and nine coordinates of each
    // triangle. The order of the list is part of the comparison.
    const auto corners = [](const TObstacles &obstacles)
    {
        std::vector<std::pair<uint8, std::vector<float>>> values;
        for (const CTerrainIlluminator::CTriangle &obstacle : obstacles)
        {
            const KVMISC::CTriangle &triangle = obstacle.Triangle;
            values.push_back({obstacle.Flags, {}});
            for (const CVector &corner : {triangle.V0, triangle.V1, triangle.V2})
                values.back().second.insert(values.back().second.end(), {corner.x, corner.y, corner.z});
        }
        return values;
    };

    // Fewer triangles than the landscape has faces come while it refines, or more. A zone that is left out of the
    // refine has fewer faces than its tiles would give: here 136 in all, against 256, so that the 240 triangles of 20
    // boxes fall between the two.
    const std::vector<std::vector<CZoneInfo>> grounds = {{_Zone}, {_Zone, describeZone(1)}};
    for (const int later : {1, 20})
        for (const std::vector<CZoneInfo> &zones : grounds)
        {
            const auto expectedLandscape = landscapeOf(zones);
            excludeZonesFromRefineAll(*expectedLandscape, {1}, true);
            CTerrainIlluminator alone;
            TObstacles expected;
            // The reference adds its parts one after another on an illuminator that was not
            // prepared: one box, the ground, then the later boxes.
            boxes(alone, expected, 5, 1);
            alone.addTriangles(*expectedLandscape, {0}, 0, expected);
            const size_t faces = expected.size() - 12;
            boxes(alone, expected, 7, later);
            // Makes sure that both situations occur: 12 later triangles do not exceed the ground's
            // faces, 240 do.
            ASSERT_EQ(faces<12u * later, later> 1) << faces << " faces";

            // With several workers the refine runs on a thread of its own, beside the caller adding the later boxes.
            for (const uint32 workers : {1, 4})
            {
                const auto landscape = landscapeOf(zones);
                excludeZonesFromRefineAll(*landscape, {1}, true);
                CTerrainIlluminator illuminator;
                illuminator.prepareTessellation(*landscape, *landscape->findZone(0), 1, {.CpuNum = workers});
                TObstacles obstacles;
                // Added before the start, so this box must stay ahead of the ground's faces. The
                // boxes added between start and finish must end up behind them, however far the
                // refine had got.
                boxes(illuminator, obstacles, 5, 1);
                illuminator.startAddingTriangles(*landscape, {0}, 0, obstacles);
                boxes(illuminator, obstacles, 7, later);
                illuminator.finishAddingTriangles(obstacles);
                EXPECT_EQ(corners(obstacles), corners(expected))
                    << later << " boxes, " << zones.size() << " zones, " << workers << " workers";
            }
        }
}

// With several workers the shapes are drawn while the landscape refines, for the zone and the settings given ahead, and
// the landscape's faces get their planes while the run logs. A run that lights another way, or another zone, or
// obstacles added after the faces, must draw everything itself. The hills shade each other and hide the sky.
TEST_F(TerrainIlluminator, LightsAsOneWorkerDoesWhateverWasBegunWhileItRefined)
{
    const CZoneLayout hills{.Cell = {16, 16},
                            .Height = [](float x, float y) { return 12 * std::sin(x / 9) * std::cos(y / 11); }};
    _Zone = describeZone(0, hills);
    const CZoneInfo neighbour = describeZone(1, hills);
    const auto box = [](CTerrainIlluminator &illuminator, std::vector<CTerrainIlluminator::CTriangle> &obstacles,
                        float x) {
        illuminator.addTriangles(*makeMesh(describeBox({x, -60, 10}, {x + 20, -40, 30})), {}, obstacles);
    };
    const CTerrainIlluminator::CLightDesc ahead{.SunDirection = {1, -1, -1}, .CpuNum = 4};
    CTerrainIlluminator::CLightDesc other = ahead;
    other.SunDirection = {-1, 1, -1};

    const struct
    {
        const char *Name;
        const CTerrainIlluminator::CLightDesc &Light;
        bool BoxAfterFaces;
        uint32 LitZone;
    } cases[] = {{"as begun", ahead, false, 0},
                 {"other settings", other, false, 0},
                 {"a box after the faces", ahead, true, 0},
                 {"another zone", ahead, false, 1}};
    for (const auto &[name, light, boxAfterFaces, litZone] : cases)
    {
        // Runs a whole lighting on new objects and joins the lumels of the patches into one list,
        // so that two worker counts can be compared byte for byte.
        const auto lumelsOf = [&](uint32 workers)
        {
            const std::vector<uint32> zoneIds = litZone != 0 ? std::vector<uint32>{0, 1} : std::vector<uint32>{0};
            const auto landscape = litZone != 0 ? landscapeOf({_Zone, neighbour}) : landscapeOf({_Zone});
            CTerrainIlluminator illuminator;
            // What is announced here may differ from what light() gets below: the settings through
            // used, the zone through litZone. CpuNum is the same in both.
            CTerrainIlluminator::CLightDesc given = ahead;
            given.CpuNum = workers;
            illuminator.prepareTessellation(*landscape, *landscape->findZone(0), zoneIds.size(), given);
            std::vector<CTerrainIlluminator::CTriangle> obstacles;
            illuminator.startAddingTriangles(*landscape, zoneIds, 0, obstacles);
            box(illuminator, obstacles, 20);
            illuminator.finishAddingTriangles(obstacles);
            if (boxAfterFaces)
                box(illuminator, obstacles, 60);
            CTerrainIlluminator::CLightDesc used = light;
            used.CpuNum = workers;
            CZone output;
            illuminator.light(*landscape, output, litZone, used, obstacles, zoneIds);
            CZoneInfo info;
            output.extractPatches(info);
            std::vector<uint8> lumels;
            for (const CPatchInfo &patch : info.Patchs)
                lumels.insert(lumels.end(), patch.Lumels.begin(), patch.Lumels.end());
            return lumels;
        };
        const std::vector<uint8> alone = lumelsOf(1);
        // Two runs that both lost their shadows would agree as well, so a dark lumel is required
        // before they are compared.
        EXPECT_LT(std::ranges::min(alone), 128) << name << ": no shadow";
        EXPECT_EQ(lumelsOf(4), alone) << name;
    }
}

// The run logs the obstacles, then the sun's buffers, once, and refuses buffers that are too large, whatever was begun
// while the landscape refined.
TEST_F(TerrainIlluminator, LogsTheBuffersAfterTheObstaclesOnceOnAnyNumberOfWorkers)
{
    for (const uint32 size : {32768u, 1u << 24})
    {
        const auto logOf = [&](uint32 workers)
        {
            // Captures from before the landscape is built, so that lines logged by work begun
            // early count too.
            const CLogCapture log;
            const auto landscape = landscapeOf({_Zone});
            CTerrainIlluminator illuminator;
            const CTerrainIlluminator::CLightDesc light{.ZBufferLandscapeSize = size, .CpuNum = workers};
            illuminator.prepareTessellation(*landscape, *landscape->findZone(0), 1, light);
            std::vector<CTerrainIlluminator::CTriangle> obstacles;
            illuminator.addTriangles(*landscape, {0}, 0, obstacles);
            CZone output;
            // The larger size ends in an exception. It is swallowed because the log is what
            // matters, and the filter below keeps the line that announces it.
            try
            {
                illuminator.light(*landscape, output, 0, light, obstacles, {0});
            }
            catch (const Exception &)
            {
            }
            std::vector<std::string> lines;
            for (const std::string &line : log.lines())
                if (line.find("Zbuffer") != std::string::npos || line.find("Obstacle polygones") != std::string::npos ||
                    line.find("Exception will be launched") != std::string::npos)
                    lines.push_back(line);
            return lines;
        };
        const std::vector<std::string> alone = logOf(1);
        // An ASSERT, since front() needs a list that is not empty. It also fixes the number of
        // lines: buffers logged twice by both worker counts would still pass the comparison.
        ASSERT_THAT(alone, testing::SizeIs(size == 32768 ? 18 : 19));
        EXPECT_THAT(alone.front(), testing::HasSubstr("Obstacle polygones")) << size;
        EXPECT_EQ(logOf(4), alone) << size;
    }
}

// A caller may destroy the landscape as soon as the run has thrown, while the refine to the lumels goes on aside, with
// the positions computed then or while the shapes were drawn. The refine must be over by then, and a later run lights.
TEST_F(TerrainIlluminator, LeavesNothingWalkingTheLandscapeWhenAStepThrows)
{
    /// Fails the first step reported after the refine to the lumels has begun. Only the jobs that the calling thread
    /// takes report, so which step that is depends on the workers; most often it runs beside the refine.
    class CStopping : public CTerrainIlluminator
    {
    public:
        bool Stops = true;

    private:
        bool _Refining = false;

        // Notes that the refine has reported, then throws at the first report with another name.
        // The exchange clears the flag before the throw, so the steps after it do not throw again.
        // Names are compared as text, not as pointers.
        void progress(const char *step, float) override
        {
            if (!Stops)
                return;
            if (std::string_view(step) == "Refine landscape to lumels")
                _Refining = true;
            else if (std::exchange(_Refining, false))
                throw std::runtime_error("stop");
        }
    };
    _Zone = describeZone(0, {.Cells = 8});
    for (const bool drawnAhead : {false, true})
    {
        SCOPED_TRACE(drawnAhead);
        CStopping illuminator;
        // The landscape is local, so unwinding destroys it as soon as light() throws, and a thread
        // still walking it would touch freed memory. A run that succeeds returns the patch count,
        // 8 * 8 = 64.
        const auto lightZone = [&]
        {
            const auto landscape = landscapeOf({_Zone});
            if (drawnAhead)
                illuminator.prepareTessellation(*landscape, *landscape->findZone(0), 1, _Light);
            std::vector<CTerrainIlluminator::CTriangle> obstacles;
            illuminator.addTriangles(*landscape, {0}, 0, obstacles);
            CZone output;
            illuminator.light(*landscape, output, 0, _Light, obstacles, {0});
            return output.getNumPatchs();
        };
        EXPECT_THROW(lightZone(), std::runtime_error);
        // The same illuminator goes on after its failed run, so that anything left over from it
        // would show in the second.
        illuminator.Stops = false;
        EXPECT_EQ(lightZone(), 64);
    }
}
// The faces of the obstacles merge back aside, and the lighting begun meanwhile reads the zone: a refused run waits for
// both, so that the caller may destroy the landscape at once.
TEST_F(TerrainIlluminator, LeavesTheLandscapeMergedBackWhenItRefusesARun)
{
    _Zone = describeZone(0, {.Cells = 8});
    const auto merged = landscapeOf({_Zone});
    // Called for its effect on the landscape, not for the triangles: it refines and merges back,
    // and the leaves counted next are the state that a refused run must return to.
    collectLandscapeTriangles(*merged, {0}, 0);
    std::vector<const CTessFace *> leaves;
    merged->collectTessellationLeaves(leaves);
    const size_t mergedLeaves = leaves.size();

    // Each of these descriptions differs from _Light in one setting that light() must refuse. The
    // table below only refers to them, so they have to outlive it.
    CTerrainIlluminator::CLightDesc badGrid = _Light;
    badGrid.GridSize = 3;
    CTerrainIlluminator::CLightDesc hugeBuffers = _Light;
    hugeBuffers.ZBufferLandscapeSize = 1 << 24;
    CTerrainIlluminator::CLightDesc sunBelow = _Light;
    sunBelow.SunCenter = {0, 0, -1e6f};
    const struct
    {
        uint32 Zone;
        const CTerrainIlluminator::CLightDesc &Light;
    } refusals[] = {{7, _Light}, {0, badGrid}, {0, hugeBuffers}, {0, sunBelow}};
    for (const auto &[zone, light] : refusals)
    {
        const auto landscape = landscapeOf({_Zone});
        // Prepared with zone 0 and the accepted _Light, so that work is under way when light()
        // meets the refused zone or settings.
        _Illuminator.prepareTessellation(*landscape, *landscape->findZone(0), 1, _Light);
        std::vector<CTerrainIlluminator::CTriangle> obstacles;
        _Illuminator.addTriangles(*landscape, {0}, 0, obstacles);
        CZone output;
        EXPECT_THROW(_Illuminator.light(*landscape, output, zone, light, obstacles, {0}), Exception) << zone;
        // Counted right after the throw, without waiting: a merge still going on would show as a
        // different number of leaves. The vector is reused, so the call has to replace its
        // contents, not append.
        landscape->collectTessellationLeaves(leaves);
        EXPECT_EQ(leaves.size(), mergedLeaves) << zone;
    }
}

TEST_F(TerrainIlluminator, DarkensExactlyTheProjectionOfAFloatingBox)
{
    _Zone = describeZone(0, {.Cell = {16, 16}});
    CMatrix matrix;
    matrix.translate({50, -50, 20});
    matrix.rotateZ(0.5f);
    matrix.rotateX(0.3f);
    matrix.scale({14, 7, 3});
    addBox({-1, -1, -1}, {1, 1, 1}, matrix);
    const CMatrix toBox = matrix.inverted();

    for (const CVector &direction : {CVector(0, 0, -1), CVector(1, -1, -1).normalized()})
    {
        // Asks whether a segment of 100 from the lumel toward the sun meets the box, in the box's
        // own space, where it is a cube. The margin is in world units and is therefore divided by
        // each scale: 1 becomes 1 / 14 along x and 1 / 3 along z.
        const auto hitsBox = [&](const CVector &from, float margin)
        {
            CAxisBox box;
            box.setHalfSize({1 + margin / 14, 1 + margin / 7, 1 + margin / 3});
            return box.intersect(toBox.mulPoint(from), toBox.mulPoint(from - direction * 100));
        };
        _Light.SunDirection = direction;
        int shaded = 0;
        int wrong = 0;
        forEachLumel(light(),
                     [&](const CVector &center, uint8 value)
                     {
                         // Lumels in the shadow of the box shrunk by 1 must be dark, and those
                         // outside the shadow of the box grown by 1 must be lit; the strip between
                         // is not judged. Dark is the sky's 0.25, about 64. Lit is -direction.z,
                         // so 255 at noon and about 147 for the slanting sun.
                         const bool inShade = hitsBox(center, -1);
                         shaded += inShade;
                         if (inShade || !hitsBox(center, 1))
                             wrong += std::abs(value - 255 * (inShade ? 0.25f : -direction.z)) > 3;
                     });
        // If the predicted shadow covered no lumels, the dark half of the check would pass without
        // testing anything.
        EXPECT_GT(shaded, 100);
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(TerrainIlluminator, GivesACornerTheTwoStrongestLampsThatReachIt)
{
    // All around the corner at (40, -40).
    addLamp("weak", {40, -40, 8}, 10);
    // 10 away with cosine 0.8, this lamp gives (1 - 10 / 20) * 0.8 = 0.4. The lamp first gives
    // 0.9, and weak only 0.2.
    addLamp("second", {46, -40, 8}, 20);
    addLamp("first", {40, -40, 2}, 20);
    // At a distance of sqrt(5) it gives about 0.41, just more than second, but the box below
    // stands between it and the corner.
    addLamp("hidden", {38, -40, 1}, 30);
    addBox({38.5f, -41, 0}, {39, -39, 2});
    // This lamp and the two after it must not count. As plain point lamps, ambient and aside would
    // give about 0.97 and 0.67 and push second out.
    addLamp("buried", {40, -40, -0.5f}, 30);
    addLamp("ambient", {40, -40, 1}, 30, CPointLight::AmbientLight);
    addLamp("aside", {40, -39, 1}, 30, CPointLight::SpotLight);

    const auto describeCorner = [this]
    {
        const CZoneInfo lit = light();
        const CTileLightInfluence corner = lit.Patchs[0].TileLightInfluences[4];
        EXPECT_EQ(lit.PointLights.size(), 2u);
        EXPECT_EQ(lit.Patchs[0].TileLightInfluences[0].countLights(), 0u);
        std::string text;
        // Only the upper four bits are shown, which leaves room for rounding: 0.9 * 255 = 229
        // gives 14, and 0.4 * 255 = 102 gives 6.
        for (uint32 slot = 0; slot < corner.countLights(); ++slot)
            text += lit.PointLights[corner.Light[slot]].AnimatedLight + ' ' +
                    std::to_string(corner.getDiffuseLightFactor(slot) >> 4) + ' ';
        return text;
    };
    EXPECT_EQ(describeCorner(), "first 14 second 6 ");
    _Light.Shadow = false;
    // With nothing hidden, the lamp behind the box takes the place of second. The slots are not
    // sorted by strength: here 6 comes before 14.
    EXPECT_EQ(describeCorner(), "hidden 6 first 14 ");
}

TEST_F(TerrainIlluminator, TakesALampOfEndlessReachForUnattenuatedInAnyOrder)
{
    _Light.Shadow = false;
    // At the corner these give 1 - 1 / 2 = 0.5, 1, and 1 - 6 / 20 = 0.7, so weak must lose in each
    // of the six orders.
    const struct
    {
        std::string Name;
        float Height;
        float Reach;
    } lamps[] = {{"weak", 1, 2}, {"endless", 3, std::numeric_limits<float>::infinity()}, {"full", 6, 20}};
    const auto landscape = landscapeOf({_Zone});
    for (const std::array<size_t, 3> &order :
         {std::array<size_t, 3>{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}})
    {
        // A new illuminator for each order, since lamps stay in the one they were added to.
        CTerrainIlluminator illuminator;
        for (const size_t lamp : order)
        {
            CPointLightNamed light = makeLamp(lamps[lamp].Name, {40, -40, lamps[lamp].Height});
            light.setupAttenuation(0, lamps[lamp].Reach);
            illuminator.addStaticPointLight(light);
        }
        std::vector<CTerrainIlluminator::CTriangle> obstacles;
        illuminator.addTriangles(*landscape, {0}, 0, obstacles);
        CZone output;
        illuminator.light(*landscape, output, 0, _Light, obstacles, {0});
        CZoneInfo lit;
        output.extractPatches(lit);
        const CTileLightInfluence &corner = lit.Patchs[0].TileLightInfluences[4];
        ASSERT_EQ(corner.countLights(), 2u);
        EXPECT_EQ(lit.PointLights[corner.Light[0]].AnimatedLight, "endless");
        EXPECT_EQ(lit.PointLights[corner.Light[1]].AnimatedLight, "full");
    }
}

TEST_F(TerrainIlluminator, NumbersAtMost254Lamps)
{
    _Zone = describeZone(0, {.Cell = {16, 16}});
    _Light.Shadow = _Light.SkyContribution = false;
    // Sets the lamps 10 apart, 16 to a row: corner 17 is at (10, -10). At height 1 with a reach of
    // 3, a lamp reaches just the corner beneath it, so none loses its slot to stronger ones.
    const auto addLampAtCorner = [this](uint32 corner) {
        addLamp("", {10.f * (corner % 16), -10.f * (corner / 16), 1}, 3);
    };
    for (uint32 corner = 0; corner < 254; ++corner)
        addLampAtCorner(corner);
    EXPECT_EQ(light().PointLights.size(), 254u);
    addLampAtCorner(254);
    EXPECT_THAT([this] { light(); }, testing::ThrowsMessage<Exception>(testing::HasSubstr("Too many Static")));
}

TEST_F(TerrainIlluminator, SortsTilesByTheWaterOverThem)
{
    // Tile i of a row runs from z = 2 i to 2 i + 2.
    _Zone = describeZone(0, {.Cells = 1, .Cell = {8, 8}, .Height = [](float x, float) { return x / 10; }});
    // Starts the tiles in a state that the run must overwrite, so that zeros in the result cannot
    // be left over. Tile 8, the first of row 1, is then disabled and must stay so.
    for (CTileElement &tile : _Zone.Patchs[0].Tiles)
        tile.setVegetableState(CTileElement::IntersectWater);
    _Zone.Patchs[0].Tiles[8].setVegetableState(CTileElement::VegetableDisabled);
    const auto rowsOf = [](const CZoneInfo &zone)
    {
        std::string states;
        for (const uint32 row : {0, 1, 7})
            for (uint32 column = 0; column < 8; ++column)
                states += char('0' + zone.Patchs[0].Tiles[column + 8 * row].getVegetableState());
        return states;
    };

    const auto pond = makePond(0, 0, 130);
    CMatrix level;
    level.setPos({0, 0, 6.5f});
    _Illuminator.registerWaterShape(pond.get(), level);
    _Light.VegetableHeight = 1;
    // The water is at 6.5 and VegetableHeight adds 1: tile 1 ends at 4 + 1 = 5 and is under it,
    // tile 2 ends at 6 + 1 = 7 and crosses it, as does tile 3, and tile 4 starts at 8, above it.
    // The last row begins at 140, past the pond's 130.
    EXPECT_EQ(rowsOf(light()), "11220000"
                               "31220000"
                               "00000000");
    // The pond was not registered again, so this run has no water.
    EXPECT_EQ(rowsOf(light()), "00000000"
                               "30000000"
                               "00000000");
}

TEST_F(TerrainIlluminator, PutsAZoneWhollyUnderWaterUnderIt)
{
    // The ground lies at z = 0, and its box ends a metre above it.
    _Zone = describeZone(0, {.Cells = 1, .Cell = {8, 8}});
    const auto sea = makePond(-1000, 1000, 3000);
    for (const auto &[height, state] : {std::pair{10.f, '1'}, {-10.f, '0'}})
    {
        CMatrix level;
        level.setPos({0, 0, height});
        // Registered anew for each height, since a run does not keep water shapes for the next.
        _Illuminator.registerWaterShape(sea.get(), level);
        const CZoneInfo lit = light();
        std::string states;
        for (const CTileElement &tile : lit.Patchs[0].Tiles)
            states += char('0' + tile.getVegetableState());
        EXPECT_EQ(states, std::string(64, state)) << height;
    }
}

TEST_F(TerrainIlluminator, PaintsShadowsIntoTheColourMapsOfWater)
{
    const CTempDir dir;
    // Grey, and not a size that a texture may have.
    CBitmap grey = plainPicture(5, 5, {200, 200, 200});
    grey.convertToType(CBitmap::Luminance);
    const auto pond = makePond(20, -20, 50, dir.write("pond.tga", tgaFileOf(grey)));
    _Illuminator.registerLightableShape(pond.get(), {});
    // The pond's 5 texels span 50, so each is 10 wide, and the box covers the first two of the
    // first row.
    addBox({20, -30, 5}, {40, -20, 6});
    _Light.SunDirection = {0, 0, -1};
    _Light.WaterAmbient = 0.25f;
    _Light.WaterDiffuse = 0.5f;

    const auto lightMap = [&](uint32 x, uint32 y)
    {
        CBitmap picture = loadPicture(dir.readBytes("pond.tga"));
        EXPECT_EQ(picture.getSize(), 25u);
        return int(picture.getPixelColor(x, y).G);
    };
    _Light.ModulateWaterColor = true;
    light();
    // Byte 16 of a TGA header holds the bits per pixel: the grey picture comes back in colour.
    EXPECT_EQ(dir.readBytes("pond.tga")[16], 24);
    // Under the box the ambient 0.25 is left, 63 of 255, so 200 * 63 >> 8 = 49. In the open the
    // diffuse 0.5 is added, and 200 * 191 >> 8 = 149.
    EXPECT_EQ(lightMap(1, 0), 200 * 63 >> 8);
    EXPECT_EQ(lightMap(0, 1), 200 * 191 >> 8);

    _Light.ModulateWaterColor = false;
    _Light.SkyContributionForWater = true;
    light();
    // The light now replaces the colour, so the picture darkened by the run before does not
    // matter. Ambient and sky give 0.25 + 0.25, about 127; the open texel adds the diffuse 0.5.
    EXPECT_NEAR(lightMap(1, 0), 127, 1);
    EXPECT_NEAR(lightMap(2, 0), 255, 1);
    EXPECT_TRUE(_WaterIsLit);

    const CLogCapture log;
    // The shape is still registered, so the run has to read a file that is no picture. It must
    // report that and leave the file's bytes as they are.
    dir.write("pond.tga", "damaged");
    light();
    EXPECT_FALSE(_WaterIsLit);
    EXPECT_TRUE(log.contains("Water shape lighting failed !"));
    EXPECT_EQ(dir.readText("pond.tga"), "damaged");
}
