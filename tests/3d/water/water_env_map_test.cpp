/*
 * Drives a water reflection map with a driver that records draws, and checks which cube faces are
 * redrawn at which time and when their flat projection is made. The map calls render for each face
 * it wants, and the subclass here notes face and time instead of drawing, so the draws recorded
 * during an update belong to the projection. The fixture's update clears both logs first, which
 * ties what it returns to that one call. Init has to come before the updates.
 */
#include "support/3d/probe_scene.h"
#include "wyx/3d/texture/texture_blank.h"
#include "wyx/3d/water/water_env_map.h"
#include "wyx/3d/water/water_shape.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// Remembers each face it is asked for, with the cube face that the driver was drawing on.
class CFaceLog final : public CWaterEnvMap
{
public:
    explicit CFaceLog(const CRecordingDriver &driver) : _Driver(driver) {}

    void render(uint32 cubeFace, double time) override
    {
        // Runs in the middle of an update, while the face is the render target. A default viewport
        // and scissor stand for the whole face.
        EXPECT_EQ(_Driver.State.RenderTarget, getEnvCubic());
        EXPECT_EQ(_Driver.State.TargetCubeFace, TextureFaceOfRenderFace.at(cubeFace));
        EXPECT_EQ(_Driver.State.Viewport, CViewRect()) << cubeFace;
        EXPECT_EQ(_Driver.State.Scissor, CScissorRect()) << cubeFace;
        Faces.emplace_back(cubeFace, time);
    }

    std::vector<std::pair<uint32, double>> Faces;

private:
    const CRecordingDriver &_Driver;
};

struct WaterEnvMap : testing::Test
{
    /// The faces drawn, and whether the projection was.
    std::pair<std::vector<uint32>, bool> update(double time)
    {
        Map.Faces.clear();
        Driver.Draws.clear();
        Map.update(time, Driver);
        std::vector<uint32> faces;
        for (const auto &[face, start] : Map.Faces)
            faces.push_back(face);
        const bool projected = !Driver.Draws.empty();
        if (projected)
        {
            const CRecordingDriver::CDraw &draw = Driver.Draws.back();
            EXPECT_EQ(draw.State.RenderTarget, Map.getEnvMap2D());
            EXPECT_EQ(draw.getPrimitiveCount(), 640u);
            EXPECT_EQ(draw.Material.getTexEnv(0).ConstantColor.A, Map.getAlpha());
        }
        EXPECT_EQ(Driver.State.RenderTarget, nullptr) << "drawing goes back to the display";
        return {faces, projected};
    }

    // Declared before the map, which holds a reference to it.
    CRecordingDriver Driver;
    CFaceLog Map{Driver};
};

TEST_F(WaterEnvMap, APeriodOf6SecondsDrawsAFaceASecondAndProjectsWithTheFifth)
{
    Map.init(32, 64, 6, Driver);
    Map.setAlpha(90);
    using TFaces = std::vector<uint32>;
    EXPECT_EQ(update(0), std::pair(TFaces{0, 1, 2, 3, 4}, true)) << "a whole refresh first";
    EXPECT_EQ(update(0), std::pair(TFaces{}, false));
    // The period is cut into six steps of 1 s but a refresh has five faces, so the sixth step
    // already begins the next refresh with face 0.
    const std::pair<TFaces, bool> steps[] = {{{0}, false}, {{1}, false}, {{2}, false},
                                             {{3}, false}, {{4}, true},  {{0}, false}};
    for (uint32 second = 1; second <= 6; ++second)
        EXPECT_EQ(update(second), steps[second - 1]) << second;
    EXPECT_EQ(update(6.5), std::pair(TFaces{}, false));

    // Second 6 drew face 0 of a new refresh, so 7 and 8 draw faces 1 and 2, and the one logged
    // last must still carry the time 6.
    update(7);
    update(8);
    ASSERT_EQ(Map.Faces.size(), 1u);
    EXPECT_EQ(Map.Faces[0].second, 6) << "the faces of a refresh share the time it began";

    Map.invalidate();
    EXPECT_EQ(update(9), std::pair(TFaces{0, 1, 2, 3, 4}, true));
}

TEST_F(WaterEnvMap, ADriverThatRecreatedItsResourcesGetsAWholeRefresh)
{
    Map.init(16, 16, 6, Driver);
    update(0);
    EXPECT_EQ(update(1).first, std::vector<uint32>{0});
    // The faces and the projection lost what they held.
    ++Driver.ResetCounter;
    // Without the change of the counter, second 2 would draw face 1 alone.
    EXPECT_EQ(update(2), std::pair(std::vector<uint32>{0, 1, 2, 3, 4}, true));
    EXPECT_EQ(update(3).first, std::vector<uint32>{0}) << "and then one step a second again";
}

TEST_F(WaterEnvMap, WithoutAPeriodEveryNewTimeIsAWholeRefresh)
{
    Map.init(16, 16, 0, Driver);
    for (const double time : {0.0, 0.01, 0.02})
    {
        const auto [faces, projected] = update(time);
        EXPECT_EQ(faces, (std::vector<uint32>{0, 1, 2, 3, 4}));
        EXPECT_TRUE(projected);
        for (const auto &[face, start] : Map.Faces)
            EXPECT_EQ(start, time);
    }
    // A time that is no number is no new time, and the renderer is never handed one.
    EXPECT_EQ(update(std::numeric_limits<double>::quiet_NaN()), std::pair(std::vector<uint32>{}, false));
    // Shows that the NaN was not kept as the last time, where it could spoil the comparison with
    // later ones.
    EXPECT_EQ(update(0.03).first.size(), 5u);
}

TEST_F(WaterEnvMap, FillsItsFacesAndProjectionWholeAndGivesTheCallerItsTargetViewportAndScissorBack)
{
    Map.init(16, 16, 0, Driver);
    // Neither covers the whole target, so a map that drew with the caller's settings would fill
    // only part of its faces.
    const CViewRect quarter{0, 0, 0.5f, 0.5f};
    const CScissorRect half{0.5f, 0, 0.5f, 1};
    Driver.setViewport(quarter);
    Driver.setScissor(half);
    const auto [faces, projected] = update(1);
    EXPECT_EQ(faces.size(), 5u);
    ASSERT_TRUE(projected);
    EXPECT_EQ(Driver.Draws.back().State.Viewport, CViewRect());
    EXPECT_EQ(Driver.Draws.back().State.Scissor, CScissorRect());
    EXPECT_EQ(Driver.State.Viewport, quarter);
    EXPECT_EQ(Driver.State.Scissor, half);

    // A caller that draws its view into a texture goes on drawing there.
    const CCountedPtr<ITexture> view = new CTextureBlank;
    Driver.setRenderTarget(view, 0, 0, 8, 8);
    // Called on the map itself because the fixture's update expects the display to be the target
    // afterwards.
    Map.update(2, Driver);
    EXPECT_EQ(Driver.State.RenderTarget, view);
    EXPECT_EQ(Driver.State.TargetRect, CIntRect(0, 0, 8, 8));
}

TEST_F(WaterEnvMap, ProjectsWithoutTheFogOfTheView)
{
    Map.init(16, 16, 0, Driver);
    Driver.setupFog(0, 0.1f, CRGBA::Blue);
    Driver.enableFog(true);
    ASSERT_TRUE(update(1).second);
    // The projection was recorded without fog although fog is on both before and after the update.
    EXPECT_FALSE(Driver.Draws.back().State.Fog);
    EXPECT_TRUE(Driver.isFogEnabled()) << "the view drawn next keeps its fog";
}

TEST_F(WaterEnvMap, TheFirstUpdateAfterInitIsAWholeRefreshWhateverTheTimeAndTheLastPeriod)
{
    using TFaces = std::vector<uint32>;
    // Steps of a second before a time 0, where the step index of a new map lies.
    Map.init(16, 16, 6, Driver);
    EXPECT_EQ(update(-3), std::pair(TFaces{0, 1, 2, 3, 4}, true));

    // Initialised again with another period, which counts its steps from elsewhere.
    update(100);
    update(101);
    Map.init(16, 16, 6.3, Driver);
    // Steps are now 6.3 / 6 = 1.05 s long: 101.5 falls in step 96 and 102.6 in step 97, while the
    // old period had reached step 101. An index kept across init would make the new time look like
    // the past.
    EXPECT_EQ(update(101.5), std::pair(TFaces{0, 1, 2, 3, 4}, true));
    EXPECT_EQ(update(102.6).first, TFaces{0}) << "and then one step each sixth of the new period";
}

TEST_F(WaterEnvMap, TakesTheStepsOfTimesThatNoStepIndexHolds)
{
    Map.init(16, 16, 6, Driver);
    const double infinity = std::numeric_limits<double>::infinity();
    // Neither 1e300 nor infinity fits an integer, so both are held at the same furthest index, and
    // going from one to the other is no new step.
    EXPECT_EQ(update(1e300).first.size(), 5u) << "a whole refresh first";
    EXPECT_EQ(update(infinity).first.size(), 0u) << "both are as far as a step index goes";
    EXPECT_EQ(update(std::numeric_limits<double>::quiet_NaN()), std::pair(std::vector<uint32>{}, false));
    Map.invalidate();
    EXPECT_EQ(update(0).first.size(), 5u);

    // From one far end to the other.
    Map.invalidate();
    EXPECT_EQ(update(-infinity).first.size(), 5u);
    // What this call draws is left open; it must come through the jump between the two ends, and
    // the next invalidate must still bring a whole refresh.
    update(infinity);
    Map.invalidate();
    EXPECT_EQ(update(1).first.size(), 5u);
}

TEST_F(WaterEnvMap, TheFlattenMeshCoversTheSquareFromTheZenithToTheHorizon)
{
    Map.init(16, 16, 0, Driver);
    update(1);
    const CRecordingDriver::CDraw &draw = Driver.Draws.back();
    float left = 0, right = 0, bottom = 0, top = 0;
    for (const CVector &position : draw.Positions)
    {
        EXPECT_EQ(position.y, 0.5f);
        left = std::min(left, position.x);
        right = std::max(right, position.x);
        bottom = std::min(bottom, position.z);
        top = std::max(top, position.z);
    }
    for (const float edge : {-left, right, -bottom, top})
        EXPECT_NEAR(edge, 1, 1e-6f);
    // Slice 33 wraps to slice 1 of 32, and each slice holds 11 vertices, hence 11 + 10. The 10
    // bands between those, times 32 slices, times 2 triangles, make the 640 primitives that the
    // fixture expects.
    EXPECT_EQ(CWaterEnvMap::getFVBVertex(10, 33), 10u + 11);
}

struct WaterInScene : testing::Test, CProbeScene
{
};

TEST_F(WaterInScene, ASurfaceThatAsksForTheScenesMapReflectsItsProjection)
{
    CFaceLog map(Driver);
    map.init(16, 16, 0, Driver);
    Camera->setPos({0, 0, 5});
    CPolygon2D square;
    square.Vertices = {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}};
    const CCountedPtr<ITexture> ownMap = new CTextureBlank;
    for (const bool useScenes : {false, true})
    {
        CCountedPtr<CWaterShape> shape = new CWaterShape;
        shape->setShape(square);
        shape->getDefaultPos().setDefault(CVector(0, 20, 0));
        shape->setEnvMap(0, ownMap);
        shape->setUseSceneWaterEnvMap(0, useScenes);
        CTransformShape *model = shape->createInstance(Scene);
        Scene.setWaterEnvMap(&map);
        Driver.Draws.clear();
        renderFrames();
        ASSERT_FALSE(Driver.Draws.empty());
        for (const CRecordingDriver::CDraw &draw : Driver.Draws)
            EXPECT_EQ(draw.Material.getTexture(0), useScenes ? map.getEnvMap2D() : ownMap.get()) << useScenes;
        // Otherwise the next round would draw this surface too, with the other texture.
        Scene.deleteModel(model);
    }

    Scene.setWaterEnvMap(&map);
    Scene.updateWaterEnvMaps(3);
    // The log is not cleared in this test, so five in total also shows that rendering the frames
    // above drew no faces.
    EXPECT_EQ(map.Faces.size(), 5u);
    // The map is a local that dies before the fixture's scene, so the scene has to let go of it
    // first.
    Scene.setWaterEnvMap(nullptr);
}

} // namespace
