/*
 * Passes the scene's settings on to the engine scene: load balancing, lighting, wind, shadow maps,
 * character LOD banks, water and profiling. Most methods forward a value and leave the state in
 * the engine scene. Calls that take a user-level object first find its engine part, and some
 * refuse an object that does not fit. The link to the shadow collision manager is kept on both
 * sides, so changes have to go through the methods here. Changes to the LOD banks end with a
 * compile of their manager.
 */
#include "user_timers.h"
#include "wyx/3d/character_lod/lod_character_manager.h"
#include "wyx/3d/character_lod/lod_character_shape.h"
#include "wyx/3d/character_lod/lod_character_shape_bank.h"
#include "wyx/3d/mesh/coarse_mesh_manager.h"
#include "wyx/3d/traversal/quad_grid_clip_manager.h"
#include "wyx/3d/user/animation_set_user.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/scene_user.h"
#include "wyx/3d/user/water_env_map_user.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/h_timer.h"

namespace KV3D
{

using KVMISC::CHTimer;
using KVMISC::CHTimerScope;
using KVMISC::CRGBA;

namespace
{

// Separates the work on LOD banks and the coarse mesh texture from the ordinary setting calls,
// which are charged to UISceneTimer.
constinit CHTimer CLodTimer("KV3D_Load_CLodOrCoarseMesh");

} // namespace

void CSceneUser::setAutomaticAnimationSet(UAnimationSet *animationSet)
{
    const CHTimerScope timer(UISceneTimer);
    // A null set and a set of another class both give null here, and the engine scene then keeps
    // the set it has.
    auto *user = dynamic_cast<CAnimationSetUser *>(animationSet);
    kvassertAs(user, "as");
    if (!user)
        return;
    // The set is built before the engine scene receives it, so the order of these two calls
    // matters.
    user->build();
    _Scene.setAutomaticAnimationSet(user->getEngineAnimationSet());
}

void CSceneUser::setPolygonBalancingMode(TPolygonBalancingMode mode)
{
    const CHTimerScope timer(UISceneTimer);
    _Scene.setPolygonBalancingMode(mode);
}

UScene::TPolygonBalancingMode CSceneUser::getPolygonBalancingMode() const
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getPolygonBalancingMode();
}

float CSceneUser::getLoadBalancingFaceCount() const
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getNbFaceAsked();
}

void CSceneUser::setGroupMaxFaceCount(const std::string &group, uint32 faceCount)
{
    const CHTimerScope timer(UISceneTimer);
    _Scene.setGroupNbFaceWanted(group, faceCount);
}

uint32 CSceneUser::getGroupMaxFaceCount(const std::string &group)
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getGroupNbFaceWanted(group);
}

// Reads the count asked for by the group, a separate figure from the wanted count that
// setGroupMaxFaceCount stores.
float CSceneUser::getGroupFaceCountAsked(const std::string &group) const
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getGroupNbFaceAsked(group);
}

void CSceneUser::setMaxFullSkeletons(uint32 count)
{
    _Scene.setMaxSkeletonsInFullForm(count);
}

uint32 CSceneUser::getMaxFullSkeletons() const
{
    return _Scene.getMaxSkeletonsInFullForm();
}

void CSceneUser::setCoarseMeshTexture(const std::string &fileName)
{
    const CHTimerScope timer(CLodTimer);
    // A scene without a coarse mesh manager ignores the file name, with no error.
    if (CCoarseMeshManager *manager = _Scene.getCoarseMeshManager())
        manager->setTextureFile(fileName);
}

void CSceneUser::setCoarseMeshLightingPeriod(uint8 period)
{
    const CHTimerScope timer(UISceneTimer);
    _Scene.setCoarseMeshLightingPeriod(period);
}

uint8 CSceneUser::getCoarseMeshLightingPeriod() const
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getCoarseMeshLightingPeriod();
}

void CSceneUser::enableLighting(bool on)
{
    const CHTimerScope timer(UISceneTimer);
    _Scene.enableLighting(on);
}

void CSceneUser::setGlobalAmbient(CRGBA color)
{
    const CHTimerScope timer(UISceneTimer);
    _Scene.setGlobalAmbient(color);
}

void CSceneUser::setSunAmbient(CRGBA color)
{
    const CHTimerScope timer(UISceneTimer);
    _Scene.setSunAmbient(color);
}

void CSceneUser::setSunDiffuse(CRGBA color)
{
    const CHTimerScope timer(UISceneTimer);
    _Scene.setSunDiffuse(color);
}

void CSceneUser::setSunSpecular(CRGBA color)
{
    const CHTimerScope timer(UISceneTimer);
    _Scene.setSunSpecular(color);
}

void CSceneUser::setSunDirection(const CVector &direction)
{
    const CHTimerScope timer(UISceneTimer);
    _Scene.setSunDirection(direction);
}

void CSceneUser::setLightGroupColor(uint32 lightGroup, CRGBA color)
{
    const CHTimerScope timer(UISceneTimer);
    _Scene.setLightGroupColor(lightGroup, color);
}

CRGBA CSceneUser::getGlobalAmbient() const
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getGlobalAmbient();
}

CRGBA CSceneUser::getSunAmbient() const
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getSunAmbient();
}

CRGBA CSceneUser::getSunDiffuse() const
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getSunDiffuse();
}

CRGBA CSceneUser::getSunSpecular() const
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getSunSpecular();
}

CVector CSceneUser::getSunDirection() const
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getSunDirection();
}

void CSceneUser::setMaxLightContribution(uint32 count)
{
    const CHTimerScope timer(UISceneTimer);
    _Scene.setMaxLightContribution(count);
}

uint32 CSceneUser::getMaxLightContribution() const
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getMaxLightContribution();
}

// The engine scene keeps this threshold as its light fade band; the getter below reads the same
// value back.
void CSceneUser::setLightTransitionThreshold(float threshold)
{
    const CHTimerScope timer(UISceneTimer);
    _Scene.setLightFadeBand(threshold);
}

float CSceneUser::getLightTransitionThreshold() const
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getLightFadeBand();
}

// The flag is stored as the engine scene's layer rendering order and passes through unchanged in
// both directions.
void CSceneUser::setTransparentLayersDirectOrder(bool directOrder)
{
    _Scene.setLayersRenderingOrder(directOrder);
}

bool CSceneUser::getTransparentLayersDirectOrder() const
{
    return _Scene.getLayersRenderingOrder();
}

void CSceneUser::setGlobalWindPower(float power)
{
    const CHTimerScope timer(UISceneTimer);
    _Scene.setGlobalWindPower(power);
}

float CSceneUser::getGlobalWindPower() const
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getGlobalWindPower();
}

void CSceneUser::setGlobalWindDirection(const CVector &direction)
{
    _Scene.setGlobalWindDirection(direction);
}

CVector CSceneUser::getGlobalWindDirection() const
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getGlobalWindDirection();
}

void CSceneUser::resetCLodManager()
{
    const CHTimerScope timer(UISceneTimer);
    kvassertAs(_Scene.getLodCharacterManager(), "_Scene.getLodCharacterManager()");
    // With no LOD manager the assert reports it and the reset is skipped. The other LOD methods
    // below follow the same pattern, with 0 or -1 as the result where they return one.
    if (CLodCharacterManager *manager = _Scene.getLodCharacterManager())
        manager->reset();
}

// Reads a bank of character LOD shapes from a file and returns the id that deleteCLodShapeBank
// takes. An exception during reading removes the new bank again and then reaches the caller.
uint32 CSceneUser::loadCLodShapeBank(const std::string &fileName)
{
    const CHTimerScope timer(CLodTimer);
    CLodCharacterManager *manager = _Scene.getLodCharacterManager();
    kvassertAs(manager, "_Scene.getLodCharacterManager()");
    if (!manager)
        return 0;

    // The file is looked up and opened before a bank exists, so an exception from either step
    // leaves the manager as it was.
    KVMISC::CIFile file(KVMISC::CPath::lookup(fileName));
    const uint32 bankId = manager->createShapeBank();
    CLodCharacterShapeBank *bank = manager->getShapeBank(bankId);
    kvassertAs(bank, "bank");
    try
    {
        // The stream is an input file, so serial fills the bank from it.
        bank->serial(file);
    }
    catch (...)
    {
        // No empty bank stays behind, unknown to all.
        manager->deleteShapeBank(bankId);
        // Creating and deleting the bank both changed the manager, so it is compiled before the
        // exception leaves, just as after a successful load.
        manager->compile();
        // A bare throw passes on the original exception with its own type, so the caller can still
        // tell what went wrong.
        throw;
    }
    // Follows each change of the banks, so that what the manager derives from them matches the
    // banks it now holds.
    manager->compile();
    return bankId;
}

void CSceneUser::deleteCLodShapeBank(uint32 bankId)
{
    const CHTimerScope timer(CLodTimer);
    CLodCharacterManager *manager = _Scene.getLodCharacterManager();
    kvassertAs(manager, "_Scene.getLodCharacterManager()");
    if (!manager)
        return;
    // The bank goes first and the compile follows, so the compile no longer sees it.
    manager->deleteShapeBank(bankId);
    manager->compile();
}

// The result is signed so that -1 can mean that there is no manager to ask.
sint32 CSceneUser::getCLodShapeIdByName(const std::string &name) const
{
    const CHTimerScope timer(UISceneTimer);
    const CLodCharacterManager *manager = _Scene.getLodCharacterManager();
    kvassertAs(manager, "_Scene.getLodCharacterManager()");
    return manager ? manager->getShapeIdByName(name) : -1;
}

// Looks up the shape by id and then the animation by name within that shape; a missing manager or
// shape gives -1. The shape id is unsigned here, so a -1 from getCLodShapeIdByName would arrive as
// 4294967295. Callers should test that result for a negative value before passing it on.
sint32 CSceneUser::getCLodAnimIdByName(uint32 shapeId, const std::string &name) const
{
    const CHTimerScope timer(UISceneTimer);
    const CLodCharacterManager *manager = _Scene.getLodCharacterManager();
    kvassertAs(manager, "_Scene.getLodCharacterManager()");
    const CLodCharacterShape *shape = manager ? manager->getShape(shapeId) : nullptr;
    return shape ? shape->getAnimIdByName(name) : -1;
}

// Accepts contexts from 0 to MaxNumFlareContexts - 1. A larger number is logged and the current
// context stays in force.
void CSceneUser::setFlareContext(uint32 context)
{
    if (context >= MaxNumFlareContexts)
    {
        kvwarning("Invalid flare context");
        return;
    }
    _Scene.setFlareContext(context);
}

uint32 CSceneUser::getFlareContext() const
{
    return _Scene.getFlareContext();
}

void CSceneUser::enableRenderFilter(uint32 filter, bool on)
{
    _Scene.enableRenderFilter(filter, on);
}

// First step of a measurement: call this, render the scene, then fetch the figures with
// getProfileResults.
void CSceneUser::profileNextRender()
{
    _Scene.profileNextRender();
}

void CSceneUser::getProfileResults(CSceneProfileResults &results)
{
    // Assigns the engine scene's results to the caller's object, whose earlier contents are lost.
    results = _Scene.getProfileResults();
}

void CSceneUser::profileClipManager()
{
    // The constructor asks the engine scene to create this manager; should there be none, nothing
    // is profiled.
    if (const CQuadGridClipManager *manager = _Scene.getQuadGridClipManager())
        manager->profile();
}

uint32 CSceneUser::getShadowMapTextureSize() const
{
    return _Scene.getShadowMapTextureSize();
}

void CSceneUser::setShadowMapTextureSize(uint32 size)
{
    _Scene.setShadowMapTextureSize(size);
}

uint32 CSceneUser::getShadowMapBlurSize() const
{
    return _Scene.getShadowMapBlurPasses();
}

// The size is handed over as the number of blur passes, so it counts repetitions in the engine
// scene.
void CSceneUser::setShadowMapBlurSize(uint32 size)
{
    _Scene.setShadowMapBlurPasses(size);
}

// In the engine scene this switch turns polygon smoothing for shadow maps on or off.
void CSceneUser::setShadowMapDriverSwitch(bool on)
{
    _Scene.setShadowMapPolygonSmoothing(on);
}

bool CSceneUser::getShadowMapDriverSwitch() const
{
    return _Scene.getShadowMapPolygonSmoothing();
}

void CSceneUser::setShadowMapFadeStart(float distance)
{
    _Scene.setShadowMapFadeStart(distance);
}

float CSceneUser::getShadowMapFadeStart() const
{
    return _Scene.getShadowMapFadeStart();
}

void CSceneUser::setShadowMapFadeEnd(float distance)
{
    _Scene.setShadowMapFadeEnd(distance);
}

float CSceneUser::getShadowMapFadeEnd() const
{
    return _Scene.getShadowMapFadeEnd();
}

void CSceneUser::setShadowMapMaxCastersInScreen(uint32 count)
{
    _Scene.setMaxShadowCastersInScreen(count);
}

uint32 CSceneUser::getShadowMapMaxCastersInScreen() const
{
    return _Scene.getMaxShadowCastersInScreen();
}

void CSceneUser::setShadowMapMaxCastersAround(uint32 count)
{
    _Scene.setMaxShadowCastersAround(count);
}

uint32 CSceneUser::getShadowMapMaxCastersAround() const
{
    return _Scene.getMaxShadowCastersAround();
}

// Keeps the link known on both sides: the scene points to the manager, and the manager notes the
// scene. The old manager forgets this scene before the new one notes it, so setting the same
// manager again ends with the link in place; the reverse order would lose it. Null only unlinks.
void CSceneUser::setShadowCollisionManager(UVisualCollisionManager *manager)
{
    auto *user = static_cast<CVisualCollisionManagerUser *>(manager);
    if (_ShadowCollisionManager)
        _ShadowCollisionManager->forgetShadowScene(*this);
    _ShadowCollisionManager = user;
    if (user)
        user->noteShadowScene(*this);
    // The engine scene gets the engine manager inside the user object, or null, so its pointer has
    // to change together with _ShadowCollisionManager.
    _Scene.setShadowCollisionManager(user ? &user->getVisualCollisionManager() : nullptr);
}

// Breaks the link from the manager's side, so unlike the setter it does not call back into the
// manager. A manager that is no longer the current one is ignored; otherwise it would unlink the
// one that replaced it.
void CSceneUser::dropShadowCollisionManager(CVisualCollisionManagerUser &manager)
{
    if (_ShadowCollisionManager != &manager)
        return;
    _ShadowCollisionManager = nullptr;
    _Scene.setShadowCollisionManager(nullptr);
}

void CSceneUser::setWaterCallback(IWaterSurfaceObserver *observer)
{
    _Scene.setWaterCallback(observer);
}

IWaterSurfaceObserver *CSceneUser::getWaterCallback() const
{
    return _Scene.getWaterCallback();
}

// The engine scene knows this callback as its drawing observer, and the getter returns that same
// pointer.
void CSceneUser::setLandscapeRenderCallback(IDrawingObserver *observer)
{
    _Scene.setDrawingObserver(observer);
}

IDrawingObserver *CSceneUser::getLandscapeRenderCallback() const
{
    return _Scene.getDrawingObserver();
}

void CSceneUser::setupTransparencySorting(uint8 priorityCount, uint32 distanceEntries)
{
    // The sorting tables belong to the render traversal, so the call goes there instead of to a
    // setting of the scene.
    _Scene.getRenderTrav().setupTransparencySorting(priorityCount, distanceEntries);
}

void CSceneUser::setWaterEnvMap(UWaterEnvMap *map)
{
    auto *user = static_cast<CWaterEnvMapUser *>(map);
    // A map made by another driver is refused with a warning, and the map set before stays. Null
    // skips this test and removes the current map.
    if (user && user->EnvMap.Driver != _DriverUser)
    {
        kvwarning("Water envmap can only be set in a scene that was created from the same driver");
        return;
    }
    // The engine scene receives the address of a member of the user map, so the map has to stay
    // alive while it is set here.
    _Scene.setWaterEnvMap(user ? &user->EnvMap : nullptr);
    // Recorded only after the driver test has passed, so it stays in step with the map given to
    // the engine scene.
    _WaterEnvMap = map;
}

void CSceneUser::updateWaterEnvMaps(double time)
{
    _Scene.updateWaterEnvMaps(time);
    // The projection leaves its own frustum and matrices on the driver, which the application's next 2D or 3D draw
    // through the user driver would take as its own.
    _DriverUser->restoreDriverMatrices();
}

} // namespace KV3D
