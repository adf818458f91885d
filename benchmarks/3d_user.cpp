#include "support/3d/house.h"
#include "support/3d/off_screen.h"
#include "support/3d/recording_driver.h"
#include "support/goal.h"
#include "support/temp_dir.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/model_ids.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/scene_user.h"
#include "wyx/3d/user/u_instance_group.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"

#include <memory>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// Takes every draw and keeps none, so that what allocates is the caller.
class CForgetfulDriver final : public CRecordingDriver
{
public:
    bool drawIndexedLines(CMaterial &material, uint32, uint32) override { return applyMaterial(material); }
    bool drawIndexedTriangles(CMaterial &material, uint32, uint32) override { return applyMaterial(material); }
    bool drawTriangles(CMaterial &material, uint32, uint32) override { return applyMaterial(material); }
    bool drawQuads(CMaterial &material, uint32, uint32) override { return applyMaterial(material); }
};

void drawHelpers(UDriver &driver, UMaterial material, const std::vector<CQuadColorUV> &quads)
{
    for (int i = 0; i < 100; ++i)
    {
        driver.drawLine(0, 0, 1, 1, CRGBA::White);
        driver.drawQuad(0.5f, 0.5f, 0.25f, CRGBA::White);
        driver.drawWiredQuad(0, 0, 1, 1, CRGBA::White);
        driver.drawTriangle(0, 0, 1, 0, 0, 1, CRGBA::White);
        driver.drawQuads(quads, material);
    }
}

/// The house, in a scene of `scene`'s kind, seen from the first room.
void placeHouse(CScene &scene, CInstanceGroup &house, CCamera &camera)
{
    CIFile file(CPath::lookup("house.ig"));
    house.serial(file);
    house.addToScene(scene, scene.getDriver());
    camera.setTransformMode(ITransformable::DirectMatrix);
    CMatrix view;
    view.setPos({0.6f, 3, 0.6f});
    camera.setMatrix(view);
    camera.setFrustum(0.26f, 0.2f, 0.15f, 1000);
    camera.setClusterSystemAuto();
    scene.setCam(&camera);
}

/// CScene's setter is inline; called out of line it costs what a call costs, which is what the user layer adds to.
[[gnu::noinline]] void setSunDirectionOf(CScene &scene, const CVector &direction)
{
    scene.setSunDirection(direction);
}

} // namespace

WYX_GOAL(UserSunDirection)
{
    constexpr int Calls = 2000000;
    CDriverUser user(new CRecordingDriver);
    UScene &scene = *user.createScene(false);
    CScene direct;
    const auto through = [&](const auto &set)
    {
        return [&, set]
        {
            for (int i = 0; i < Calls; ++i)
            {
                set(CVector(float(i & 7), 1, -1));
                benchmark::ClobberMemory();
            }
        };
    };
    const std::vector<double> seconds =
        bestSecondsInTurns({through([&](const CVector &direction) { scene.setSunDirection(direction); }),
                            through([&](const CVector &direction) { setSunDirectionOf(direct, direction); })},
                           3);
    reportAtMost("UScene::setSunDirection against CScene's, timers off", seconds[0] / seconds[1], 1.2);
}

WYX_GOAL(UserHouseRender)
{
    constexpr int Frames = 40;
    useOffScreenVideo();
    const CTempDir dir;
    writeHouse(dir);
    const CWorkingDir inside(dir.path());

    CDriverUser user(0, UDriver::OpenGL);
    user.setDisplay(UDriver::CDisplayMode(800, 600, 32, true));
    auto &userScene = static_cast<CSceneUser &>(*user.createScene(false));
    CInstanceGroup userHouse;
    placeHouse(userScene.getScene(), userHouse, *userScene.getScene().createModel<CCamera>(CameraId));

    CScene direct;
    direct.createDefaultRoots();
    direct.setDriver(user.getDriver());
    direct.setShapeBank(&user.getShapeBankUser().getShapeBank());
    direct.createQuadGridClipManager();
    CInstanceGroup directHouse;
    placeHouse(direct, directHouse, *direct.createModel<CCamera>(CameraId));

    const auto viaUser = [&]
    {
        for (int frame = 0; frame < Frames; ++frame)
        {
            userScene.render();
            user.swapBuffers();
        }
    };
    const auto viaScene = [&]
    {
        for (int frame = 0; frame < Frames; ++frame)
        {
            // Swapped too, so that both frames are drawn to the end and not left queued.
            direct.render();
            user.swapBuffers();
        }
    };
    // The driver's first frames cost several times the later ones, which the scene drawn first would pay alone: both
    // draw once before the timing, which then takes them in turns so that a busy moment does not fall on one alone.
    viaUser();
    viaScene();
    const std::vector<double> seconds = bestSecondsInTurns({viaUser, viaScene}, 10, EWarmUp::None);
    reportFigure("milliseconds for a frame of the house through UScene, 800 by 600", 1000 * seconds[0] / Frames);
    reportAtMost("the house through UScene::render against CScene::render", seconds[0] / seconds[1], 1.05);
    directHouse.removeFromScene(direct);
    userHouse.removeFromScene(userScene.getScene());
    direct.release();
}

WYX_GOAL(UserHelperDraws)
{
    CDriverUser user(new CForgetfulDriver);
    user.setDisplay(UDriver::CDisplayMode(640, 480, 32));
    UMaterial material = user.createMaterial();
    const std::vector<CQuadColorUV> quads(16);
    drawHelpers(user, material, quads);
    reportAtMost("allocations of 100 rounds of warm helper draws",
                 allocationsOf([&] { drawHelpers(user, material, quads); }), 0);
    user.deleteMaterial(material);
}
