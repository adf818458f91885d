#pragma once

#include "wyx/3d/driver/view_rect.h"
#include "wyx/3d/types.h"
#include "wyx/misc/container/smart_ptr.h"
#include "wyx/misc/event/event_listener_async.h"
#include "wyx/misc/event/event_server.h"
#include "wyx/misc/math/rgba.h"

#include <cstdint>
#include <memory>

namespace KV3D
{

class CCamera;
class CScene;
class CShapeBank;
class CVertexStreamManager;
class IDriver;

/// All that a small viewer needs, from one call: a window, a scene with a camera, and the state of the keys.
/// A program has one such set. It calls `shutdown` before it ends, also after a `setup` that failed. Before a set-up
/// and after a shutdown, the event server and the frames warn that there is no driver and do nothing.
class CWYXU
{
public:
    static std::unique_ptr<IDriver> Driver;
    static std::unique_ptr<CShapeBank> ShapeBank;
    static std::unique_ptr<CVertexStreamManager> SkinManager;
    /// Emptied by a shutdown, and used again by the next set-up.
    static std::unique_ptr<CScene> Scene;
    static CWeakRefPtr<CCamera> Camera;
    static KVMISC::CEventServer EventServer;
    static KVMISC::CEventListenerAsync KeyListener;

    /// False, after warnings that say why, when there is no driver or no display. Direct3D falls back on OpenGL.
    /// A set-up over an open one shuts that one down first: its instance groups must have left the scene.
    static bool setup(uint16 width, uint16 height, const CViewRect &viewport = {}, uint8 depth = 32,
                      bool windowed = true, std::uintptr_t parentWindow = 0, bool offScreen = false,
                      bool direct3D = false);
    static void shutdown();

    // The steps of those two.

    /// Over an open driver, shuts the whole set down first.
    static bool initDriver(uint16 width, uint16 height, uint8 depth = 32, bool windowed = true,
                           std::uintptr_t parentWindow = 0, bool offScreen = false, bool direct3D = false);
    static void setupScene(const CViewRect &viewport = {});
    static void setupEventServer();
    static void shutdownEventServer();
    /// Instance groups must have left the scene.
    static void shutdownScene();
    static void shutdownDriver();

    /// Clears the depths too.
    static void clearFrame(CRGBA color = CRGBA::Black);
    static void showFrame();

    /// If F12 has been pressed, saves the picture as the first free "screenshotNNN.tga", or warns when none is left or
    /// the driver gives no picture. A failure to write throws.
    static void screenshot();
};

} // namespace KV3D
