/*
 * Checks how a water environment map is refreshed through the user interface and how its lifetime
 * is tied to scenes and driver users. Updating the maps of a scene has the renderer draw cube
 * faces 0 to 4 and then projects them to a 2D map, which the tests observe through a logging
 * renderer and a recording driver. A scene is held in two layers, the user scene and the engine
 * scene inside it, and both must drop a map when it goes away. The remaining tests check that
 * drawing a face or projecting the map leaves camera, view rectangle, matrices and viewport as
 * they were.
 */
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/scene_user.h"
#include "wyx/3d/user/water_env_map_user.h"

#include "support/3d/recording_driver.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace KV3D;
using namespace KVTEST;

namespace
{

/// What each face was asked to show, and the driver's cull mode meanwhile.
class CFaceLog final : public CWaterEnvMapRenderFromUScene
{
public:
    // Filled before the base class draws, so it tells which faces were asked for and in what
    // order, whatever the base then does.
    std::vector<uint32> Faces;
    // Two entries for a rendered face, one from the hook before the scene is drawn and one from
    // the hook after it.
    std::vector<IDriver::TCullMode> CullModes;
    std::vector<CFrustum> Frustums;

    void render(uint32 cubeFace, double time, UDriver &driver) override
    {
        Faces.push_back(cubeFace);
        CWaterEnvMapRenderFromUScene::render(cubeFace, time, driver);
    }

protected:
    void postRender(double, UDriver &driver) override { CullModes.push_back(driver.getCullMode()); }
    void preRender(double, UDriver &driver) override
    {
        CullModes.push_back(driver.getCullMode());
        (void)driver;
    }
};

/// Keeps each cull mode it is given.
class CCullLog final : public CRecordingDriver
{
public:
    // In order of the calls, with repeats kept. Each mode is also passed on to the base, so the
    // recorded driver state stays true.
    std::vector<TCullMode> Modes;
    void setCullMode(TCullMode mode) override
    {
        Modes.push_back(mode);
        CRecordingDriver::setCullMode(mode);
    }
};

// Members are initialised in the order they are declared, and each needs an earlier one: the user
// takes the driver, and the scene and the map come from the user. Moving one up would use an
// object not yet built.
struct WaterEnvMapUser : testing::Test
{
    CCullLog *Driver = new CCullLog;
    CDriverUser User{Driver};
    UScene *Scene = User.createScene(false);
    UWaterEnvMap *Map = User.createWaterEnvMap();

    ~WaterEnvMapUser() override
    {
        // The scene lets go of the map first, so it holds no pointer to it when the map is
        // deleted.
        Scene->setWaterEnvMap(nullptr);
        User.deleteWaterEnvMap(Map);
    }
};

} // namespace

TEST_F(WaterEnvMapUser, RefreshesOneStepEachSixthOfItsPeriod)
{
    CFaceLog renderer;
    renderer.setScene(Scene, Scene->createCamera());
    Map->setRenderer(&renderer);
    Map->init(16, 32, 6);
    Scene->setWaterEnvMap(Map);

    // Counts how often the 2D map became the render target since the driver was made, so the
    // number grows over the test and does not start anew at each update.
    const auto projections = [&]
    {
        return std::ranges::count(Driver->TargetChanges, Map->getWaterEnvMap().getEnvMap2D(),
                                  &CRecordingDriver::CState::RenderTarget);
    };
    // The first update does the whole round at once, five faces and the projection, so the map is
    // complete from its first use.
    Scene->updateWaterEnvMaps(0);
    EXPECT_EQ(renderer.Faces, (std::vector<uint32>{0, 1, 2, 3, 4}));
    EXPECT_EQ(projections(), 1);

    const std::vector<uint32> faceOfTime[] = {{0}, {1}, {2}, {3}, {4}};
    for (uint32 second = 1; second <= 5; ++second)
    {
        renderer.Faces.clear();
        Scene->updateWaterEnvMaps(second);
        EXPECT_EQ(renderer.Faces, faceOfTime[second - 1]) << second;
        // With a period of 6, each second brings one face: second 1 draws face 0, second 5 draws
        // face 4. That last face completes the set, so the projection follows in the same update
        // and the count goes from 1 to 2.
        EXPECT_EQ(projections(), second == 5 ? 2 : 1) << second;
    }
    renderer.Faces.clear();
    // No time has passed since the last update, so no step is due.
    Scene->updateWaterEnvMaps(5);
    EXPECT_TRUE(renderer.Faces.empty());
    EXPECT_EQ(Driver->State.RenderTarget, nullptr);
}

TEST_F(WaterEnvMapUser, AMapNotYetInitialisedDrawsNothingOverTheFrame)
{
    CFaceLog renderer;
    renderer.setScene(Scene, Scene->createCamera());
    Map->setRenderer(&renderer);
    Scene->setWaterEnvMap(Map);
    Driver->Draws.clear();
    const CLogCapture warnings(*KVMISC::WarningLog);
    Scene->updateWaterEnvMaps(0);
    EXPECT_TRUE(renderer.Faces.empty());
    EXPECT_TRUE(Driver->Draws.empty());
    EXPECT_EQ(warnings.count("has not been initialised"), 1);

    // A period of 0 draws all five faces in one update. It also shows that the earlier refusal
    // left the map usable.
    Map->init(16, 32, 0);
    Scene->updateWaterEnvMaps(1);
    EXPECT_EQ(renderer.Faces, (std::vector<uint32>{0, 1, 2, 3, 4}));
}

TEST_F(WaterEnvMapUser, AFaceIsSeenWithTheWindingTurnedAndTheSceneLeftAsItWas)
{
    CFaceLog renderer;
    const UCameraRef faceCamera = Scene->createCamera();
    const UCameraRef sceneCamera = Scene->getCam();
    renderer.setScene(Scene, faceCamera);
    renderer.setZRange(0.5f, 100);
    renderer.CamPos = {1, 2, 3};
    // A rectangle other than the full view, so that one not put back after the face would show.
    Scene->setViewRect({0.25f, 0.25f, 0.5f, 0.5f});

    renderer.render(4, 0, User);
    EXPECT_EQ(renderer.CullModes, (std::vector<IDriver::TCullMode>{IDriver::CCW, IDriver::CCW}));
    // The hooks read CCW both before and after, while the driver itself is set to CW once and then
    // back to CCW: the turned winding lasts only for the drawing between the hooks.
    EXPECT_EQ(Driver->Modes, (std::vector<IDriver::TCullMode>{IDriver::CW, IDriver::CCW}));
    EXPECT_EQ(Scene->getCam(), sceneCamera);
    EXPECT_EQ(Scene->getViewRect().OriginX, 0.25f);
    // Looking up, from where the application placed it, through a square of 90 degrees.
    EXPECT_EQ(faceCamera.getLocalMatrix().getPos(), CVector(1, 2, 3));
    EXPECT_EQ(faceCamera.getLocalMatrix().getJ(), CVector::K);
    // At 90 degrees the half width equals the near distance, here 0.5 from the z range set above.
    EXPECT_EQ(faceCamera.getFrustum().Left, -0.5f);
    EXPECT_EQ(faceCamera.getFrustum().Top, 0.5f);

    // A scene that had no camera has none after the face either.
    UCameraRef gone = Scene->getCam();
    Scene->deleteCamera(gone);
    renderer.render(0, 0, User);
    EXPECT_TRUE(Scene->getCam().empty());
}

TEST_F(WaterEnvMapUser, OnlyAMapOfTheScenesDriverIsTaken)
{
    CDriverUser other(new CRecordingDriver);
    UWaterEnvMap *foreign = other.createWaterEnvMap();
    CLogCapture warnings(*KVMISC::WarningLog);
    Scene->setWaterEnvMap(Map);
    // A refused map leaves the one already set in place, instead of clearing it.
    Scene->setWaterEnvMap(foreign);
    EXPECT_TRUE(warnings.contains("Water envmap can only be set in a scene that was created from the same driver"));
    EXPECT_EQ(Scene->getWaterEnvMap(), Map);
    Scene->setWaterEnvMap(nullptr);
    EXPECT_EQ(Scene->getWaterEnvMap(), nullptr);
    EXPECT_EQ(static_cast<CSceneUser *>(Scene)->getScene().getWaterEnvMap(), nullptr);
    other.deleteWaterEnvMap(foreign);
}

TEST_F(WaterEnvMapUser, ADeletedMapLeavesTheScenesThatHeldIt)
{
    UWaterEnvMap *held = User.createWaterEnvMap();
    Scene->setWaterEnvMap(held);
    User.deleteWaterEnvMap(held);
    EXPECT_EQ(Scene->getWaterEnvMap(), nullptr);
    EXPECT_EQ(static_cast<CSceneUser *>(Scene)->getScene().getWaterEnvMap(), nullptr);
    // Would reach the deleted map if either layer of the scene still pointed to it.
    Scene->updateWaterEnvMaps(1);
    User.deleteWaterEnvMap(nullptr);

    // Also when another driver user deletes it.
    CDriverUser other(new CRecordingDriver);
    held = User.createWaterEnvMap();
    Scene->setWaterEnvMap(held);
    other.deleteWaterEnvMap(held);
    EXPECT_EQ(Scene->getWaterEnvMap(), nullptr);
    EXPECT_EQ(static_cast<CSceneUser *>(Scene)->getScene().getWaterEnvMap(), nullptr);
    Scene->updateWaterEnvMaps(2);
}

TEST_F(WaterEnvMapUser, LeavesTheUserDriverItsOwnFrustumAndMatrices)
{
    Map->init(16, 32, 0);
    Scene->setWaterEnvMap(Map);
    CFrustum unit;
    unit.init(0, 1, 0, 1, -1, 1, false);
    User.enter2DMode(unit);
    const CViewRect viewport{0.25f, 0, 0.5f, 1};
    User.setViewport(viewport);

    Scene->updateWaterEnvMaps(1);
    // No renderer is set, yet the projection still runs. Without this check the comparisons below
    // would also hold if nothing had been drawn at all.
    ASSERT_EQ(std::ranges::count(Driver->TargetChanges, Map->getWaterEnvMap().getEnvMap2D(),
                                 &CRecordingDriver::CState::RenderTarget),
              1)
        << "the map was projected";
    EXPECT_EQ(Driver->State.Frustum, unit);
    EXPECT_EQ(Driver->State.View.getJ(), User.getViewMatrix().getJ());
    EXPECT_EQ(Driver->State.View.getK(), User.getViewMatrix().getK());
    EXPECT_EQ(Driver->State.Viewport, viewport);
}

TEST(WaterEnvMapUserLifetime, AMapOutlivesTheDriverUserThatMadeIt)
{
    // Held by pointer so that the driver user can be destroyed while the map lives on.
    auto maker = std::make_unique<CDriverUser>(new CRecordingDriver);
    maker->createScene(false);
    UWaterEnvMap *map = maker->createWaterEnvMap();
    maker.reset();

    const CLogCapture log;
    map->init(16, 32, 0);
    EXPECT_EQ(map->getWaterEnvMap().getEnvMap2D(), nullptr) << "no driver to make the textures with";
    CDriverUser other(new CRecordingDriver);
    other.deleteWaterEnvMap(map);
}

TEST(WaterEnvMapUserLifetime, AMapDeletedOutrightLeavesItsScenesAndItsDriverUser)
{
    CDriverUser user(new CRecordingDriver);
    UScene *scene = user.createScene(false);
    UWaterEnvMap *map = user.createWaterEnvMap();
    map->init(16, 32, 0);
    scene->setWaterEnvMap(map);
    // Bypasses deleteWaterEnvMap, so the map's own destruction must take it out of both layers of
    // the scene and out of the driver user's keeping.
    delete map;
    EXPECT_EQ(scene->getWaterEnvMap(), nullptr);
    EXPECT_EQ(static_cast<CSceneUser *>(scene)->getScene().getWaterEnvMap(), nullptr);
    scene->updateWaterEnvMaps(1);
    // The driver user, going last, no longer reaches the map.
}
