// Draws the sample valley as a game sees it, through the engine's user interfaces alone: the landscape and the groups
// of objects from the packed archive, a sky of clouds, and the pond reflecting it. Off screen, at fixed times, so
// that the picture is the same on every run.

#include "picture_check.h"
#include "sky.h"
#include "wyx/3d/user/u_driver.h"
#include "wyx/3d/user/u_instance_group.h"
#include "wyx/3d/user/u_landscape.h"
#include "wyx/3d/user/u_scene.h"
#include "wyx/3d/user/u_water_env_map.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/program.h"
#include "wyx/misc/runtime/progress_callback.h"
#include "wyx/platform/environment.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>

using namespace KV3D;
using namespace KVMISC;
using VALLEY::CSky;

namespace
{

constexpr uint16 Width = 960;
constexpr uint16 Height = 720;
constexpr float HorizontalFov = 75 * std::numbers::pi_v<float> / 180;
constexpr float ZNear = 0.5f;
constexpr float ZFar = 1500;

/// High over the south-west shore of the pond, looking across it to the house on its plateau.
constexpr CVector Eye{270, -730, 95};
constexpr CVector LookAt{600, -270, -20};
/// The whole valley, 640 m a side, is loaded.
constexpr CVector ValleyCenter{480, -480, 0};
constexpr float ValleyRadius = 310;
/// Tiles up to this distance, and the zones' far pictures beyond, in metres.
constexpr float TileNear = 150;

/// The frames step by a tenth of a second, long enough for the smoke to rise.
constexpr double FrameStep = 0.1;
constexpr uint32 FrameCount = 40;

constexpr uint32 CubeMapSize = 128;
constexpr uint32 ProjectionSize = 256;
/// The whole map is refreshed over this many seconds, a face at a time.
constexpr double EnvMapPeriod = 1;

/// What the view is made of, in the order a game makes it; the destructor takes it down in reverse.
class CValley
{
public:
    explicit CValley(UDriver &driver) : _Driver(driver), _Sky(driver)
    {
        _Scene = driver.createScene(false);
        _Scene->setCoarseMeshTexture("coarse.tga");
        lightTheScene();
        loadLandscape();
        addGroups();
        reflectTheSky();
        placeCamera();
    }

    ~CValley()
    {
        for (UInstanceGroup *group : _Groups)
        {
            group->removeFromScene(*_Scene);
            delete group;
        }
        _Scene->setWaterEnvMap(nullptr);
        _Driver.deleteWaterEnvMap(_WaterEnvMap);
        _Scene->deleteLandscape(_Landscape);
        _Driver.deleteScene(_Scene);
    }

    CValley(const CValley &) = delete;
    CValley &operator=(const CValley &) = delete;

    void drawFrame(double time)
    {
        _Scene->animate(time);
        _Sky.animate(FrameStep);
        _Scene->updateWaterEnvMaps(time);
        _Sky.draw(_Camera.getLocalMatrix(), _Camera.getFrustum());
        _Scene->render();
    }

private:
    void lightTheScene()
    {
        _Scene->enableLighting(true);
        _Scene->setSunDirection(CVector(-0.5f, 0.6f, -0.75f).normalized());
        _Scene->setSunAmbient({90, 90, 100, 255});
        _Scene->setSunDiffuse({255, 245, 225, 255});
        _Scene->setGlobalAmbient({110, 110, 120, 255});
    }

    void loadLandscape()
    {
        _Landscape = _Scene->createLandscape();
        _Landscape->loadBankFiles("valley.smallbank", "valley.farbank");
        IProgressCallback quiet;
        _Landscape->flushTiles(quiet);
        _Landscape->loadAllZonesAround(ValleyCenter, ValleyRadius);
        _Landscape->setTileNear(TileNear);
    }

    /// The objects of each zone, and the house with its fire and the smoke from its chimney.
    void addGroups()
    {
        std::vector<std::string> names;
        CPath::listFilesByExtension("ig", names);
        for (const std::string &name : names)
        {
            UInstanceGroup *group = UInstanceGroup::createInstanceGroup(name);
            if (!group)
                throw Exception("Can't read the group " + name);
            _Groups.push_back(group);
            _Scene->linkToSceneClusterSystem(group);
            if (!group->addToScene(*_Scene, &_Driver))
                throw Exception("Can't add the group " + name + " to the scene");
        }
    }

    void reflectTheSky()
    {
        _WaterEnvMap = _Driver.createWaterEnvMap();
        _WaterEnvMap->init(CubeMapSize, ProjectionSize, EnvMapPeriod);
        _WaterEnvMap->setRenderer(&_Sky);
        _Scene->setWaterEnvMap(_WaterEnvMap);
    }

    void placeCamera()
    {
        _Camera = _Scene->getCam();
        _Camera.setMode(ITransformable::DirectMatrix);
        _Camera.lookAt(Eye, LookAt);
        _Camera.setPerspectiveFov(HorizontalFov, float(Width) / float(Height), ZNear, ZFar);
    }

    UDriver &_Driver;
    CSky _Sky;
    UScene *_Scene = nullptr;
    UCameraRef _Camera;
    ULandscape *_Landscape = nullptr;
    std::vector<UInstanceGroup *> _Groups;
    UWaterEnvMap *_WaterEnvMap = nullptr;
};

std::unique_ptr<UDriver> openDriver()
{
    // The picture is made without a display, by Mesa's software renderer.
    KVPLATFORM::setEnvironmentVariable("SDL_VIDEODRIVER", "offscreen");
    KVPLATFORM::setEnvironmentVariable("LIBGL_ALWAYS_SOFTWARE", "1");
    std::unique_ptr<UDriver> driver(UDriver::createDriver(0, UDriver::OpenGL));
    if (!driver->setDisplay(UDriver::CDisplayMode(Width, Height, 32, true), false, false))
        throw Exception("The OpenGL driver does not open an off-screen display");
    return driver;
}

void savePicture(UDriver &driver, const std::string &path)
{
    CBitmap picture;
    driver.getColorBuffer(picture);
    std::vector<float> depths;
    driver.getDepthBuffer(depths);
    const VALLEY::CPictureSummary summary = VALLEY::summarisePicture(picture, depths);
    VALLEY::checkPicture(summary);
    writeFile(path,
              [&](IStream &file)
              {
                  if (!picture.writePNG(file, 24))
                      throw Exception("Can't encode " + path);
              });
    std::printf("The valley seen from the pond: %s.\n", summary.toString().c_str());
}

int run(const std::vector<std::string> &arguments)
{
    if (arguments.size() != 2)
    {
        std::puts("valley_viewer ARCHIVE.vpa PICTURE.png");
        return EXIT_FAILURE;
    }
    if (!std::filesystem::is_regular_file(arguments[0]))
        throw Exception("There is no archive " + arguments[0]);
    CPath::addSearchBigFile(arguments[0]);
    // The data build compressed every picture that shapes name as ".tga".
    CPath::remapExtension("dds", "tga", true);

    const std::unique_ptr<UDriver> driver = openDriver();
    {
        CValley valley(*driver);
        for (uint32 frame = 0; frame < FrameCount; ++frame)
        {
            valley.drawFrame(double(frame) * FrameStep);
            if (frame + 1 < FrameCount)
                driver->swapBuffers();
        }
        savePicture(*driver, arguments[1]);
    }
    driver->release();
    return EXIT_SUCCESS;
}

} // namespace

int main(int argc, char **argv)
{
    return runProgram(argc, argv, run);
}
