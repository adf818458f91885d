/*
 * Runs one driver with one scene, camera and key listener, all held in statics of CWYXU. setup
 * loads and activates the driver, builds the scene on it, then connects the events. shutdown goes
 * the opposite way, because the events and the scene both refer to the driver. Between the two,
 * clearFrame and showFrame frame the drawing, and warn and do nothing without a driver.
 */
#include "wyx/3d/user/wyxu.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/dru.h"
#include "wyx/3d/driver/dru_errors.h"
#include "wyx/3d/driver/vertex_stream_manager.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/misc/bitmap/bitmap.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/misc/log/debug.h"

using namespace KVMISC;

namespace KV3D
{

namespace
{

// Turns a loader's EDru into a warning and a null, so that initDriver can go on to the next
// driver. Other exceptions pass through.
std::unique_ptr<IDriver> tryToLoad(IDriver *(*loader)())
{
    try
    {
        return std::unique_ptr<IDriver>(loader());
    }
    catch (const EDru &error)
    {
        kvwarning("%s", error.what());
        return nullptr;
    }
}

bool fail(const char *message)
{
    kvwarning("%s", message);
    return false;
}

/// Warns when there is none, before a set-up or after a shutdown.
bool hasDriver(const char *operation)
{
    if (CWYXU::Driver)
        return true;
    kvwarning("CWYXU::%s: no driver, nothing done", operation);
    return false;
}

} // namespace

// Statics of one file are destroyed in the reverse order of their definition. Should the program
// end without shutdown, the scene therefore goes before the skin manager, the shape bank and the
// driver it points to.
std::unique_ptr<IDriver> CWYXU::Driver;
std::unique_ptr<CShapeBank> CWYXU::ShapeBank;
std::unique_ptr<CVertexStreamManager> CWYXU::SkinManager;
std::unique_ptr<CScene> CWYXU::Scene;
CWeakRefPtr<CCamera> CWYXU::Camera;
CEventServer CWYXU::EventServer;
CEventListenerAsync CWYXU::KeyListener;

bool CWYXU::setup(uint16 width, uint16 height, const CViewRect &viewport, uint8 depth, bool windowed,
                  std::uintptr_t parentWindow, bool offScreen, bool direct3D)
{
    register3dSerialClasses();
    if (!initDriver(width, height, depth, windowed, parentWindow, offScreen, direct3D))
        return false;
    setupScene(viewport);
    setupEventServer();
    return true;
}

void CWYXU::shutdown()
{
    shutdownEventServer();
    shutdownScene();
    shutdownDriver();
}

// Direct3D is tried only on request, and OpenGL when that gives nothing. A step that fails after
// loading leaves Driver set, and the next call shuts it down before it loads again.
bool CWYXU::initDriver(uint16 width, uint16 height, uint8 depth, bool windowed, std::uintptr_t parentWindow,
                       bool offScreen, bool direct3D)
{
    // The events, the scene and its skins hold the earlier driver, which is about to go.
    if (Driver)
        shutdown();

    ShapeBank = std::make_unique<CShapeBank>();
    Driver = direct3D ? tryToLoad(CDRU::createD3DDriver) : nullptr;
    if (!Driver)
        Driver = tryToLoad(CDRU::createGlDriver);

    if (!Driver)
        return fail("CWYXU::initDriver: no driver found");
    if (!Driver->init())
        return fail("CWYXU::initDriver: init() failed");
    if (!Driver->setDisplay(parentWindow, {width, height, depth, windowed, offScreen}))
        return fail("CWYXU::initDriver: setDisplay() failed");
    if (!Driver->activate())
        return fail("CWYXU::initDriver: activate() failed");

    SkinManager = std::make_unique<CVertexStreamManager>();
    return true;
}

// Reuses the scene that an earlier shutdownScene emptied but kept. The driver, bank and skin
// manager are lent as bare pointers, so initDriver must have run first.
void CWYXU::setupScene(const CViewRect &viewport)
{
    CScene::registerDefaultModels();
    if (!Scene)
        Scene = std::make_unique<CScene>();
    Scene->createDefaultRoots();
    Scene->setDriver(Driver.get());
    Scene->setViewport(viewport);
    Scene->createQuadGridClipManager();

    Camera = Scene->createModel<CCamera>(CameraId);
    Scene->setCam(Camera);
    Camera->setFrustum(0.26f, 0.2f, 0.15f, 1000.f, true);

    Scene->setShapeBank(ShapeBank.get());
    Scene->getRenderTrav().setMeshSkinManager(SkinManager.get());
}

void CWYXU::setupEventServer()
{
    if (!hasDriver("setupEventServer"))
        return;
    KeyListener.reset();
    EventServer.addEmitter(Driver->getEventEmitter());
    KeyListener.addToServer(EventServer);
}

// Must run while Driver still exists, since the emitter to remove is reached through it.
void CWYXU::shutdownEventServer()
{
    KeyListener.removeFromServer(EventServer);
    if (Driver)
        EventServer.removeEmitter(Driver->getEventEmitter());
}

void CWYXU::shutdownScene()
{
    Camera.release();
    if (!Scene)
        return;
    Scene->setCam(nullptr);
    Scene->release();

    // The scene outlives what it borrowed.
    Scene->setDriver(nullptr);
    Scene->getRenderTrav().setMeshSkinManager(nullptr);
}

// release() shuts the driver down but leaves the object in place; only reset() destroys it.
void CWYXU::shutdownDriver()
{
    SkinManager.reset();
    if (Driver)
        Driver->release();
    // Its loads in the background hold the driver.
    ShapeBank.reset();
    Driver.reset();
}

void CWYXU::clearFrame(CRGBA color)
{
    if (!hasDriver("clearFrame"))
        return;
    Driver->clearColorBuffer(color);
    Driver->clearDepthBuffer(1);
}

void CWYXU::showFrame()
{
    if (!hasDriver("showFrame"))
        return;
    Driver->swapBuffers();
}

void CWYXU::screenshot()
{
    // The key is asked first, so a missing driver is warned of only when F12 was pressed, not at
    // every call.
    if (!KeyListener.wasKeyPressed(KeyF12) || !hasDriver("screenshot"))
        return;
    CBitmap picture;
    Driver->getBuffer(picture);
    // A driver whose display could not be set has nothing to show.
    if (picture.getSize() == 0)
    {
        kvwarning("No screenshot saved: the driver gave no picture");
        return;
    }
    const std::string name = CFile::findNewFile("screenshot.tga");
    // Once every number is taken, the search gives the last name all the same.
    if (CFile::fileOpensForRead(name))
    {
        kvwarning("No screenshot saved: every name up to '%s' is taken", name.c_str());
        return;
    }
    writeFile(name, [&](IStream &stream) { picture.writeTGA(stream, 24); });
    kvinfo("Screenshot '%s' saved", name.c_str());
}

} // namespace KV3D
