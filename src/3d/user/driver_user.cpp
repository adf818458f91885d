/*
 * Holds the engine's driver for the application, along with the scenes, textures, text contexts
 * and animation sets made through it. The constructor loads and initialises the driver, setDisplay
 * opens the display and connects the event listeners, and release undoes that. Objects in the
 * owning sets go with this driver user at the latest, while mouse listeners and water maps belong
 * to the application and are only tracked. Many other calls go straight to the driver under a
 * timer.
 */
#include "wyx/3d/user/driver_user.h"

#include "user_timers.h"
#include "wyx/3d/driver/dru.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/tint/hls_texture_bank.h"
#include "wyx/3d/user/event_3d_mouse_listener.h"
#include "wyx/3d/user/scene_user.h"
#include "wyx/3d/user/water_env_map_user.h"
#include "wyx/3d/water/water_pool_manager.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <tuple>

namespace KV3D
{

using KVMISC::CHTimer;
using KVMISC::CHTimerScope;

// Unlike the timers below, this one has external linkage, so other source files can time under it
// too. As constinit it is ready before any dynamic initialisation runs.
constinit CHTimer UIDriverTimer("KV3D_UI_Driver");

namespace
{

constinit CHTimer ClearTimer("KV3D_Render_DriverClearBuffer");
constinit CHTimer SwapTimer("KV3D_Render_DriverSwapBuffer");
constinit CHTimer TextureTimer("KV3D_Texture_Driver");

UDriver::CDisplayMode toDisplayMode(const CScreenMode &mode)
{
    return {mode.Width, mode.Height, mode.Depth, mode.Windowed, mode.Frequency, mode.AntiAlias};
}

CScreenMode toScreenMode(const UDriver::CDisplayMode &mode)
{
    // CScreenMode has one more field, between Windowed and Frequency, that the application's mode
    // has no value for; it is false here.
    return {mode.Width, mode.Height, mode.Depth, mode.Windowed, false, mode.Frequency, mode.AntiAlias};
}

IDriver *loadDriver(UDriver::TDriverKind kind)
{
    switch (kind)
    {
    case UDriver::Direct3D:
        return CDRU::createD3DDriver();
    case UDriver::OpenGL:
        return CDRU::createGlDriver();
    case UDriver::OpenGLES:
        return CDRU::createGlEsDriver();
    }
    // Reached for a value outside the enumeration. The constructor of CDriverUser turns a null
    // driver into an exception.
    return nullptr;
}

} // namespace

// The caller owns the driver user that comes back. A driver that cannot be loaded makes the
// constructor throw, so null is not returned.
UDriver *UDriver::createDriver(std::uintptr_t windowIcon, bool direct3D, TExitCallback exitCallback)
{
    return new CDriverUser(windowIcon, direct3D ? Direct3D : OpenGL, exitCallback);
}

UDriver *UDriver::createDriver(std::uintptr_t windowIcon, TDriverKind kind, TExitCallback exitCallback)
{
    return new CDriverUser(windowIcon, kind, exitCallback);
}

void UDriver::purgeMemory()
{
    CWaterPoolManager::getInstance().reset();
}

namespace
{

// The water pools belong to the process, and every window's water shares them: they go with the last driver user.
uint32 LiveDrivers = 0;

} // namespace

UDriver::UDriver()
{
    // Should the constructor of CDriverUser throw later, the language still runs ~UDriver, so the
    // count stays right.
    ++LiveDrivers;
}

UDriver::~UDriver()
{
    // This runs after ~CDriverUser has cleared its scenes. With two driver users alive, deleting
    // the first takes the count to 1 and the pools stay for the other.
    if (--LiveDrivers == 0)
        purgeMemory();
}

CDriverUser::CDriverUser(std::uintptr_t windowIcon, TDriverKind kind, TExitCallback exitCallback)
    : CDriverUser(loadDriver(kind), windowIcon, exitCallback)
{
}

// The other constructor delegates to this one, which takes over a driver that is already made.
CDriverUser::CDriverUser(IDriver *driver, std::uintptr_t windowIcon, TExitCallback exitCallback) : _Driver(driver)
{
    registerClassesOnce();
    kvassertAs(_Driver, "_Driver");
    if (!_Driver)
        throw KVMISC::Exception("No 3D driver was loaded");
    _Driver->init(windowIcon, exitCallback);
    // Until setDisplay succeeds, release has nothing to undo and returns at once.
    _DisplayOpen = false;
    setupDrawingBuffers();
}

void CDriverUser::registerClassesOnce()
{
    // The flag belongs to the process, so a second driver user does not register the classes
    // again.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    register3dSerialClasses();
    CScene::registerDefaultModels();
}

CDriverUser::~CDriverUser()
{
    // Without an open display this does nothing, which is why the sets are cleared once more
    // below.
    release();
    // A map that the application still holds no longer has a driver to draw with, nor scenes to leave.
    for (CWaterEnvMapUser *map : _WaterEnvMaps)
        map->EnvMap.Driver = nullptr;
    // A listener that the application still holds leaves the server that goes with this driver user.
    for (CEvent3dMouseListener *listener : _MouseListeners)
    {
        listener->removeFromServer(EventServer);
        // The listener may live longer than this driver user, so it must not keep a pointer to it.
        listener->Maker = nullptr;
    }
    // What the sets hold borrows the managers and the driver: it goes first.
    _Scenes.clear();
    _Textures.clear();
    _TextContexts.clear();
    _AnimationSets.clear();
    // Loads still under way are cancelled while the driver exists, since it is the last to go.
    _ShapeBank.getShapeBank().cancelAllLoads();
    _Driver.reset();
}

bool CDriverUser::isDeviceLost() const
{
    // The scope needs a name to live until the function returns. An unnamed temporary would end at
    // once and time nothing of the call.
    const CHTimerScope timer(UIDriverTimer);
    return _Driver->isDeviceLost();
}

bool CDriverUser::setDisplay(std::uintptr_t window, const CDisplayMode &mode, bool show, bool resizeable)
{
    const CHTimerScope timer(UIDriverTimer);
    // On failure nothing below has happened yet: no emitter is connected and _DisplayOpen keeps
    // its value.
    if (!_Driver->setDisplay(window, toScreenMode(mode), show, resizeable))
        return false;

    // The result is read only by the assertion, so the attribute avoids a warning in builds where
    // that expands to nothing.
    [[maybe_unused]] const bool active = activate();
    kvassertAs(active, "activate()");
    _DisplayOpen = true;

    // The listener is reset before it joins the server, so it starts without the state of an
    // earlier display.
    AsyncListener.reset();
    EventServer.addEmitter(_Driver->getEventEmitter());
    AsyncListener.addToServer(EventServer);

    _Scissor = {};
    // The viewport is given in fractions of the window, so 0, 0, 1, 1 covers it whole.
    _Viewport.init(0, 0, 1, 1);
    enter2DModeUnit();
    prepareDrawingMaterials();
    // The setting is static and thus holds for the texture files of all driver users: the display
    // opened last decides.
    CTextureFile::setSupportNonPowerOfTwo(_Driver->supportNonPowerOfTwoTextures());
    return true;
}

bool CDriverUser::setDisplay(const CDisplayMode &mode, bool show, bool resizeable)
{
    return setDisplay(0, mode, show, resizeable);
}

// Changes only the mode. The listeners, viewport and drawing materials stay as setDisplay left
// them.
bool CDriverUser::setDisplayMode(const CDisplayMode &mode)
{
    return _Driver->setMode(toScreenMode(mode));
}

bool CDriverUser::getDisplayModes(std::vector<CDisplayMode> &modes)
{
    std::vector<CScreenMode> driverModes;
    const bool known = _Driver->getDisplayModes(driverModes);
    // The caller's list is replaced even when the driver reports failure.
    modes.clear();
    for (const CScreenMode &mode : driverModes)
        modes.push_back(toDisplayMode(mode));
    // 800x600 at 75 Hz comes before 1024x768 at 60 Hz, as the width counts first. Modes that
    // differ only in depth, windowing or antialiasing come in no fixed order.
    std::ranges::sort(modes, {},
                      [](const CDisplayMode &mode) { return std::tuple(mode.Width, mode.Height, mode.Frequency); });
    return known;
}

bool CDriverUser::getCurrentDisplayMode(CDisplayMode &mode)
{
    CScreenMode current;
    const bool known = _Driver->getCurrentDisplayMode(current);
    // The mode is overwritten even when the result is false, so the caller must test the result
    // before using it.
    mode = toDisplayMode(current);
    return known;
}

void CDriverUser::release()
{
    const CHTimerScope timer(UIDriverTimer);
    // A second call, or one before any display was opened, does nothing, so the destructor can
    // call this in either case.
    if (!_DisplayOpen)
        return;

    _MatFlat.initUnlit();
    _MatText.initUnlit();
    _MatCopy.initUnlit();

    // These go while the driver still has its display. The animation sets are kept, and go in the
    // destructor.
    _Textures.clear();
    _TextContexts.clear();
    _Scenes.clear();

    // Undoes setDisplay in reverse order. The emitter comes from the driver, so it leaves the
    // server before the driver is released.
    AsyncListener.removeFromServer(EventServer);
    EventServer.removeEmitter(_Driver->getEventEmitter());
    _Driver->release();
    _DisplayOpen = false;
}

bool CDriverUser::activate()
{
    const CHTimerScope timer(UIDriverTimer);
    return _Driver->activate();
}

bool CDriverUser::isWindowActive() const
{
    const CHTimerScope timer(UIDriverTimer);
    return _Driver->isActive();
}

void CDriverUser::clearColorBuffer(KVMISC::CRGBA color)
{
    const CHTimerScope timer(ClearTimer);
    _Driver->clearColorBuffer(color);
}

void CDriverUser::clearDepthBuffer()
{
    const CHTimerScope timer(ClearTimer);
    // 1 is the far end of the usual depth range, so whatever is drawn next lies in front of it.
    _Driver->clearDepthBuffer(1);
}

void CDriverUser::clearBuffers(KVMISC::CRGBA color)
{
    const CHTimerScope timer(ClearTimer);
    _Driver->clearColorBuffer(color);
    _Driver->clearDepthBuffer(1);
    _Driver->clearStencilBuffer(0);
}

void CDriverUser::swapBuffers()
{
    const CHTimerScope timer(SwapTimer);
    _Driver->swapBuffers();
}

bool CDriverUser::isFogEnabled() const
{
    const CHTimerScope timer(UIDriverTimer);
    return _Driver->isFogEnabled();
}

void CDriverUser::enableFog(bool on)
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->enableFog(on);
}

void CDriverUser::setupFog(float start, float end, KVMISC::CRGBA color)
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->setupFog(start, end, color);
}

void CDriverUser::setLight(uint8 index, const CLight &light)
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->setLight(index, light);
}

void CDriverUser::enableLight(uint8 index, bool on)
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->enableLight(index, on);
}

void CDriverUser::setAmbientLight(KVMISC::CRGBA color)
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->setAmbientColor(color);
}

UScene *CDriverUser::createScene(bool smallScene)
{
    auto *scene = new CSceneUser(this, smallScene);
    CScene &engine = scene->getScene();
    // The scene borrows the shape bank and managers of this driver user and shares them with its
    // other scenes, so they must outlive it. The traversal sets up the two skin managers itself
    // when it first sorts its models.
    engine.setShapeBank(&_ShapeBank.getShapeBank());
    engine.getRenderTrav().setMeshSkinManager(&_MeshSkinManager);
    engine.getRenderTrav().setShadowMeshSkinManager(&_ShadowMeshSkinManager);
    engine.setAsyncTextureManager(&_AsyncTextureManager);
    engine.setLodCharacterManager(&_LodCharacterManager);
    // The set takes ownership, and the application gets the scene through its public interface.
    return _Scenes.insert(scene);
}

void CDriverUser::deleteScene(UScene *scene)
{
    // The scene is searched in this driver user's own set, so it must be deleted through the one
    // that created it. The text is for a pointer that is not found there.
    _Scenes.eraseByFace(scene, "deleteScene(): Bad scene ptr");
}

UAnimationSet *CDriverUser::createAnimationSet(const std::string &fileName)
{
    KV_TIMED_SCOPE("KV3D_Load_AnimationSet");
    const std::string path = KVMISC::CPath::lookup(fileName);
    KVMISC::CIFile file(path);
    // The set reads the stream within its constructor, so the file may close when this function
    // returns.
    return _AnimationSets.insert(new CAnimationSetUser(this, file));
}

UAnimationSet *CDriverUser::createAnimationSet(bool headerOptimisation)
{
    return _AnimationSets.insert(new CAnimationSetUser(this, headerOptimisation));
}

void CDriverUser::deleteAnimationSet(UAnimationSet *animationSet)
{
    _AnimationSets.eraseByFace(animationSet, "deleteAnimationSet(): Bad AnimationSet ptr");
}

UTextContext *CDriverUser::createTextContext(const std::string &fontFileName, const std::string &fontExFileName)
{
    // The text contexts of this driver user all draw on one glyph cache, which must therefore
    // outlive them.
    return _TextContexts.insert(new CTextContextUser(fontFileName, fontExFileName, this, &_GlyphCache));
}

void CDriverUser::deleteTextContext(UTextContext *textContext)
{
    _TextContexts.eraseByFace(textContext, "deleteTextContext: Bad TextContext");
}

UTextureFile *CDriverUser::createTextureFile(const std::string &fileName)
{
    auto *texture = new CTextureFileUser(fileName);
    // The set holds both file and memory textures, so the pointer of the exact type is kept for
    // the return.
    _Textures.insert(texture);
    return texture;
}

void CDriverUser::deleteTextureFile(UTextureFile *texture)
{
    _Textures.eraseByFace(texture, "deleteTextureFile: Bad textfile");
}

UTextureMem *CDriverUser::createTextureMem(uint32 width, uint32 height, KVMISC::CBitmap::TPixelFormat format)
{
    // The size is worked out in 64 bits and must fit in 32. A texture of 65536x65536 at four bytes
    // a pixel needs 17179869184 bytes, above the limit of 4294967295.
    const std::optional<uint64> size = CTextureMemUser::blockSize(width, height, format);
    const bool possible = size && *size <= std::numeric_limits<uint32>::max();
    kvassertMessage(possible, "createTextureMem: no block of %ux%u in pixel format %u", width, height, format);
    // Callers must be ready for null where the assertion does not stop the program.
    if (!possible)
        return nullptr;
    auto *texture = new CTextureMemUser(width, height, format);
    _Textures.insert(texture);
    return texture;
}

void CDriverUser::deleteTextureMem(UTextureMem *texture)
{
    _Textures.eraseByFace(texture, "deleteTextureMem: Bad pTx");
}

UMaterial CDriverUser::createMaterial()
{
    // The material goes into none of the sets, so the destructor does not free it: the application
    // must hand it to deleteMaterial.
    return UMaterial(new CMaterial);
}

void CDriverUser::deleteMaterial(UMaterial &material)
{
    delete material.getObjectPtr();
    // Only this handle is emptied. Other copies of it still point to the deleted material and must
    // not be used.
    material.attach(nullptr);
}

void CDriverUser::setCullMode(IDriver::TCullMode mode)
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->setCullMode(mode);
}

IDriver::TCullMode CDriverUser::getCullMode() const
{
    const CHTimerScope timer(UIDriverTimer);
    return _Driver->getCullMode();
}

void CDriverUser::getDepthBuffer(std::vector<float> &depths)
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->getDepthBuffer(depths);
}

void CDriverUser::getColorBufferPart(KVMISC::CBitmap &bitmap, const KVMISC::CIntRect &rect)
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->getColorBufferPart(bitmap, rect);
}

void CDriverUser::getDepthBufferPart(std::vector<float> &depths, const KVMISC::CIntRect &rect)
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->getDepthBufferPart(depths, rect);
}

uint32 CDriverUser::getTextureStageCount() const
{
    const CHTimerScope timer(UIDriverTimer);
    return _Driver->getTextureStageCount();
}

void CDriverUser::getWindowSize(uint32 &width, uint32 &height) const
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->getWindowSize(width, height);
}

uint32 CDriverUser::getWindowWidth() const
{
    uint32 width = 0;
    uint32 height = 0;
    getWindowSize(width, height);
    return width;
}

uint32 CDriverUser::getWindowHeight() const
{
    uint32 width = 0;
    uint32 height = 0;
    getWindowSize(width, height);
    return height;
}

void CDriverUser::getColorBuffer(KVMISC::CBitmap &bitmap)
{
    const CHTimerScope timer(UIDriverTimer);
    _Driver->getBuffer(bitmap);
}

UDriver::TMessageBoxId CDriverUser::systemMessageBox(const char *message, const char *title, TMessageBoxType type,
                                                     TMessageBoxIcon icon)
{
    return _Driver->systemMessageBox(message, title, type, icon);
}

void CDriverUser::setPolygonMode(TPolygonMode mode)
{
    const CHTimerScope timer(UIDriverTimer);
    // Without a default case, compilers can warn when the enumeration gets a new mode that is not
    // listed here.
    switch (mode)
    {
    case IDriver::Filled:
    case IDriver::Line:
    case IDriver::Point:
        _Driver->setPolygonMode(mode);
        return;
    }
    // A number outside the three modes, from a cast for example, ends here. If the program goes
    // on, polygons are drawn filled.
    kvstop("setPolygonMode: no polygon mode %d", int(mode));
    _Driver->setPolygonMode(IDriver::Filled);
}

UDriver::TPolygonMode CDriverUser::getPolygonMode() const
{
    const CHTimerScope timer(UIDriverTimer);
    const TPolygonMode mode = _Driver->getPolygonMode();
    switch (mode)
    {
    case IDriver::Filled:
    case IDriver::Line:
    case IDriver::Point:
        return mode;
    }
    // Reached when the driver reports something else than the three modes, so the caller still
    // gets one that it knows.
    kvstop("getPolygonMode: the driver holds no polygon mode %d", int(mode));
    return IDriver::Filled;
}

void CDriverUser::getRenderedPrimitiveCounts(CPrimitiveCounts &in, CPrimitiveCounts &out) const
{
    _Driver->getRenderedPrimitiveCounts(in, out);
}

void CDriverUser::profileTextureUsage(std::vector<std::string> &result) const
{
    _Driver->profileTextureUsage(result);
}

bool CDriverUser::supportTexEnvOperator9() const
{
    const CHTimerScope timer(UIDriverTimer);
    return _Driver->supportTexEnvOperator9();
}

U3dMouseListener *CDriverUser::create3dMouseListener()
{
    const CHTimerScope timer(UIDriverTimer);
    auto *listener = new CEvent3dMouseListener;
    listener->addToServer(EventServer);
    // The listener remembers its maker and the set remembers the listener. The set does not own
    // it; the destructor uses it to detach listeners that the application still holds.
    listener->Maker = this;
    _MouseListeners.insert(listener);
    return listener;
}

void CDriverUser::delete3dMouseListener(U3dMouseListener *listener)
{
    const CHTimerScope timer(UIDriverTimer);
    auto *eventListener = static_cast<CEvent3dMouseListener *>(listener);
    // Deleting null does nothing, and the cast keeps a null pointer null.
    if (!eventListener)
        return;
    // One made by another driver user listens on that one's server, which would go on calling it once deleted.
    KVMISC::CEventServer *server = eventListener->getServer();
    eventListener->removeFromServer(server ? *server : EventServer);
    delete eventListener;
}

void CDriverUser::forget3dMouseListener(CEvent3dMouseListener &listener)
{
    // Only stops tracking the listener; it is not deleted here.
    _MouseListeners.erase(&listener);
}

UWaterEnvMap *CDriverUser::createWaterEnvMap()
{
    auto *map = new CWaterEnvMapUser(*this);
    // Tracked but not owned: the destructor takes the driver away from maps that are left, and the
    // application deletes them.
    _WaterEnvMaps.insert(map);
    return map;
}

void CDriverUser::deleteWaterEnvMap(UWaterEnvMap *map)
{
    // This driver user's own set is not touched here, so the map may come from another one.
    delete map;
}

void CDriverUser::forgetWaterEnvMap(CWaterEnvMapUser &map)
{
    // A scene that still reflects the map would draw from freed memory at its next update. Only scenes of the driver
    // user that made the map take it, whichever driver user deletes it.
    for (CSceneUser *scene : _Scenes)
        if (scene->getWaterEnvMap() == &map)
            scene->setWaterEnvMap(nullptr);
    _WaterEnvMaps.erase(&map);
}

void CDriverUser::setupAsyncTextureLod(uint32 baseLevel, uint32 maxLevel)
{
    const CHTimerScope timer(TextureTimer);
    _AsyncTextureManager.setupLod(baseLevel, maxLevel);
}

void CDriverUser::setupAsyncTextureUploadBudget(uint32 bytes)
{
    const CHTimerScope timer(TextureTimer);
    _AsyncTextureManager.setUploadBudget(bytes);
}

void CDriverUser::setupAsyncTextureTotalBudget(uint32 bytes)
{
    const CHTimerScope timer(TextureTimer);
    _AsyncTextureManager.setTotalTextureBudget(bytes);
}

void CDriverUser::setupAsyncTextureColoringBudget(uint32 pixels)
{
    const CHTimerScope timer(TextureTimer);
    _AsyncTextureManager.setColoringBudget(pixels);
}

void CDriverUser::updateAsyncTextures()
{
    const CHTimerScope timer(TextureTimer);
    _AsyncTextureManager.uploadStep(*_Driver);
}

uint32 CDriverUser::getAsyncTextureRequestedSize() const
{
    const CHTimerScope timer(TextureTimer);
    // The manager counts in 64 bits. A size of 5000000000 is reported as 4294967295, where a plain
    // cast would wrap to 705032704.
    return uint32(std::min<uint64>(_AsyncTextureManager.getRequestedSize(), std::numeric_limits<uint32>::max()));
}

uint32 CDriverUser::getAsyncTextureCurrentSize() const
{
    const CHTimerScope timer(TextureTimer);
    // Capped in the same way, so a total beyond 32 bits reads as the largest value and not as a
    // small one.
    return uint32(std::min<uint64>(_AsyncTextureManager.getCurrentSize(), std::numeric_limits<uint32>::max()));
}

void CDriverUser::loadHLSBank(const std::string &fileName)
{
    const CHTimerScope timer(TextureTimer);
    auto bank = std::make_unique<CHLSTextureBank>();
    const std::string path = KVMISC::CPath::lookup(fileName);
    KVMISC::CIFile file;
    // The exception names the path that was looked up, and the bank made above is freed on the way
    // out.
    if (!file.open(path))
        throw KVMISC::EPathNotFound(path);
    bank->serial(file);
    // The bank is handed over only once it is fully read, so a failed read leaves the manager's
    // banks as they were.
    _AsyncTextureManager.HLSManager.addBank(std::move(bank));
}

} // namespace KV3D
