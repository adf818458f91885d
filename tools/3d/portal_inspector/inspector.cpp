/*
 * Shows a scene in a window, steers a camera through it and names the clusters around that camera.
 * Construction opens the engine, prepares the text, loads the script's groups and then places the
 * camera. Each frame is drawn before the keys are obeyed, so input shows in the frame after.
 * Driver, scene, camera and event server are shared through `CWYXU`, which `CEngine` opens and
 * shuts; as the first member it is built before, and destroyed after, the members that use them.
 */
#include "inspector.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/user/wyxu.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/runtime/time.h"

#include <algorithm>

using namespace KV3D;
using namespace KVMISC;

namespace
{

constexpr uint16 WindowWidth = 800;
constexpr uint16 WindowHeight = 600;
constexpr const char *ScriptName = "view_cs.txt";
constexpr const char *FontName = "n019003l.pfb";
constexpr uint32 FontSize = 20;
/// As a fraction of the window's height.
constexpr float LineSpacing = 0.028f;
/// In metres a second.
constexpr float SlowSpeed = 10;
constexpr float FastSpeed = 50;

// Asking takes the press, so a key should be asked about in one place per frame.
bool wasPressed(TKey key)
{
    return CWYXU::KeyListener.wasKeyPressed(key);
}

std::string joinNames(const std::vector<CCluster *> &clusters)
{
    std::string names;
    for (const CCluster *cluster : clusters)
        names += (cluster == clusters.front() ? "" : ",  ") + cluster->Name;
    return names;
}

} // namespace

CInspector::CEngine::CEngine()
{
    if (CWYXU::setup(WindowWidth, WindowHeight))
        return;
    // The destructor does not run for an object whose constructor throws, so a half-finished setup
    // has to be shut down here.
    CWYXU::shutdown();
    throw Exception("Cannot open a window: it takes a display and the OpenGL driver");
}

CInspector::CEngine::~CEngine()
{
    CWYXU::shutdown();
}

CInspector::CInspector() : _Groups(*CWYXU::Scene)
{
    CWYXU::Scene->enableLighting(true);
    CWYXU::Scene->setGlobalAmbient({128, 128, 128, 255});
    // The font and the groups are looked up in these folders, so they are added before `setUpText`
    // and `LoadSceneScript`.
    for (const char *folder : {".", "./shapes", "./groups", "./fonts"})
        CPath::addSearchPath(folder);
    setUpText();

    CVector cameraStart;
    LoadSceneScript(ScriptName, *CWYXU::Scene, _Groups, cameraStart);
    setUpCamera(cameraStart);
    _Steering.addToServer(CWYXU::EventServer);
}

CInspector::~CInspector()
{
    // Runs before the members are destroyed, while both the listener and the event server still
    // exist.
    _Steering.removeFromServer(CWYXU::EventServer);
}

void CInspector::setUpText()
{
    const std::string font = CPath::lookup(FontName, false, false);
    // With these flags a missing font comes back as an empty name, which is turned into an
    // exception that tells the user what to do.
    if (font.empty())
        throw Exception(std::string("Cannot find the font ") + FontName + ": put one of that name in ./fonts");
    _Text.init(CWYXU::Driver.get(), &_Fonts);
    _Text.setFontGenerator(font);
    _Text.setFontSize(FontSize);
    _Text.setHotSpot(CComputedString::TopLeft);
}

// `_Steering` holds the view and the camera only receives its matrix. The closing `moveCamera`
// makes the first frame start from the script's position.
void CInspector::setUpCamera(const CVector &start)
{
    CMatrix view;
    view.setPos(start);
    _Steering.setViewMatrix(view);
    _Steering.setFrustum(CWYXU::Camera->Frustum);
    _Steering.setSteeringMode(U3dMouseListener::FirstPersonMode);

    CWYXU::Camera->setTransformMode(ITransformable::DirectMatrix);
    CWYXU::Camera->setClusterSystemAuto();
    moveCamera();
}

bool CInspector::runFrame()
{
    CWYXU::Scene->animate(CTime::ticksToSeconds(CTime::getPerformanceTime()));
    CWYXU::EventServer.pump();
    CWYXU::clearFrame(CRGBA::Black);
    CWYXU::Scene->render();
    if (_ShowText)
        drawOverlay();
    CWYXU::showFrame();

    moveCamera();
    obeyDisplayKeys();
    obeyDetectionKeys();
    return !wasPressed(KeyEscape) && CWYXU::Driver->isActive();
}

std::vector<CCluster *> CInspector::findCameraClusters() const
{
    CClipTrav &clipping = CWYXU::Scene->getClipTrav();
    const CVector position = CWYXU::Camera->getMatrix().getPos();
    std::vector<CCluster *> clusters;
    if (_AutoDetect)
    {
        clipping.findCluster(clusters, position);
        return clusters;
    }

    // The traversal falls back on the open air, which is only worth naming when that is what was chosen.
    const CInstanceGroup *system = CWYXU::Camera->getClusterSystem();
    clipping.findClusterOfSystem(clusters, position, system);
    if (system != CWYXU::Scene->getGlobalInstanceGroup())
        std::erase(clusters, CWYXU::Scene->getRootCluster());
    return clusters;
}

std::vector<CInspector::COverlayLine> CInspector::composeOverlay() const
{
    const std::vector<CCluster *> clusters = findCameraClusters();
    std::vector<COverlayLine> lines{{_AutoDetect ? "AutoDetect : ON" : "AutoDetect : OFF"}, {joinNames(clusters)}};
    for (const auto &[name, group] : _Groups.getEntries())
    {
        // With detection on, several groups can be highlighted at once, one for each cluster
        // found. With it off, it is the group chosen as the camera's cluster system.
        const bool holdsCamera = _AutoDetect ? std::ranges::find(clusters, group, &CCluster::Group) != clusters.end()
                                             : group == CWYXU::Camera->getClusterSystem();
        lines.push_back({name, holdsCamera});
    }
    return lines;
}

void CInspector::drawOverlay()
{
    // Letters cannot be read as wire frames.
    const IDriver::TPolygonMode sceneMode = CWYXU::Driver->getPolygonMode();
    CWYXU::Driver->setPolygonMode(IDriver::Filled);

    float row = 0;
    for (const auto &[text, highlighted] : composeOverlay())
    {
        _Text.setColor(highlighted ? CRGBA::Red : CRGBA::White);
        // Height 1 is the top of the window and the text hangs from its top left corner: rows 0, 1
        // and 2 start at 1, 0.972 and 0.944.
        _Text.printfAt(0, 1 - row++ * LineSpacing, "%s", text.c_str());
    }
    CWYXU::Driver->setPolygonMode(sceneMode);
}

void CInspector::moveCamera()
{
    // The speed is set first, so that a change of the shift key counts in this very update.
    _Steering.setKeySpeed(CWYXU::KeyListener.isKeyDown(KeyShift) ? FastSpeed : SlowSpeed);
    CWYXU::Camera->setMatrix(_Steering.updateViewMatrix());
}

void CInspector::obeyDisplayKeys()
{
    if (wasPressed(KeyL))
        CWYXU::Driver->setPolygonMode(IDriver::Line);
    if (wasPressed(KeyP))
        CWYXU::Driver->setPolygonMode(IDriver::Filled);
    if (wasPressed(KeyTab))
        _ShowText = !_ShowText;
}

void CInspector::obeyDetectionKeys()
{
    if (wasPressed(KeyA))
    {
        _AutoDetect = !_AutoDetect;
        // Entry 0 is "Root", so switching detection off starts from the scene's own group.
        _Selected = 0;
    }

    // Taken in both modes, so that a press made earlier does not act when detection goes off.
    const bool previous = wasPressed(KeyZ);
    const bool next = wasPressed(KeyS);
    // Set again in each frame while detection is on, and the selection below is left alone.
    if (_AutoDetect)
        return CWYXU::Camera->setClusterSystemAuto();

    const size_t count = _Groups.getEntries().size();
    // Adding `count` keeps the unsigned sum from going below zero. With 3 entries, Z at entry 0
    // gives (0 + 3 - 1) % 3 = 2, and S at entry 2 gives 6 % 3 = 0; both keys together cancel out.
    // `count` is at least 1, as the list starts with "Root".
    _Selected = (_Selected + count + next - previous) % count;
    CWYXU::Camera->setClusterSystem(_Groups.getEntries()[_Selected].Group);
}
