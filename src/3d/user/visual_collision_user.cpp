/*
 * Puts the engine's visual collision entities and their manager behind the user interface, with
 * most calls simply forwarded. An entity user makes its entity in the manager and gives it back
 * when it is destroyed, so it must not outlive that manager. The manager user owns the entity
 * users it hands out, and lists the scenes that use it for shadows, so that they can be told when
 * it goes.
 */
#include "wyx/3d/user/visual_collision_user.h"

#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/landscape_user.h"
#include "wyx/3d/user/scene_user.h"
#include "wyx/3d/visual_collision/visual_collision_entity.h"
#include "wyx/3d/visual_collision/visual_collision_mesh.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <utility>

namespace KV3D
{

using KVMISC::CHTimer;
using KVMISC::CHTimerScope;

namespace
{

// constinit has these set up at compile time, so a call made during static initialisation
// elsewhere finds them ready.
constinit CHTimer SnapTimer("KV3D_Misc_VisualCollisionEntity_Snap");
constinit CHTimer UIEntityTimer("KV3D_UI_VisualCollisionEntity");
constinit CHTimer LightTimer("KV3D_Misc_VisualCollisionEntity_GetLight");

} // namespace

CVisualCollisionEntityUser::CVisualCollisionEntityUser(CVisualCollisionManager &manager)
    : _Manager(manager), _Entity(manager.createEntity())
{
}

CVisualCollisionEntityUser::~CVisualCollisionEntityUser()
{
    _Manager.deleteEntity(_Entity);
}

bool CVisualCollisionEntityUser::snapToLandscape(CVector &position, CVector &normal)
{
    const CHTimerScope timer(SnapTimer);
    return _Entity->snapToLandscape(position, normal);
}

bool CVisualCollisionEntityUser::snapToLandscape(CVector &position)
{
    const CHTimerScope timer(SnapTimer);
    return _Entity->snapToLandscape(position);
}

void CVisualCollisionEntityUser::setGroundTest(bool on)
{
    const CHTimerScope timer(UIEntityTimer);
    _Entity->setGroundTest(on);
}

void CVisualCollisionEntityUser::setCeilingTest(bool on)
{
    const CHTimerScope timer(UIEntityTimer);
    _Entity->setCeilingTest(on);
}

bool CVisualCollisionEntityUser::getGroundTest() const
{
    const CHTimerScope timer(UIEntityTimer);
    return _Entity->getGroundTest();
}

bool CVisualCollisionEntityUser::getCeilingTest() const
{
    const CHTimerScope timer(UIEntityTimer);
    return _Entity->getCeilingTest();
}

void CVisualCollisionEntityUser::setSnapToDisplayedSurface(bool on)
{
    const CHTimerScope timer(UIEntityTimer);
    _Entity->setSnapToDisplayedSurface(on);
}

bool CVisualCollisionEntityUser::getSnapToDisplayedSurface() const
{
    const CHTimerScope timer(UIEntityTimer);
    return _Entity->getSnapToDisplayedSurface();
}

bool CVisualCollisionEntityUser::getSurfaceInfo(const CVector &position, uint32 &surfaceData)
{
    return _Entity->getSurfaceInfo(position, surfaceData);
}

bool CVisualCollisionEntityUser::getStaticLightSetup(KVMISC::CRGBA sunAmbient, const CVector &position,
                                                     std::vector<CPointLightInfluence> &pointLights,
                                                     uint8 &sunContribution, KVMISC::CRGBA &localAmbient)
{
    const CHTimerScope timer(LightTimer);
    return _Entity->getStaticLightSetup(sunAmbient, position, pointLights, sunContribution, localAmbient);
}

// The cast is unchecked: the driver must be a CDriverUser, whose engine driver does the drawing.
void CVisualCollisionEntityUser::drawDebugGrid(UDriver &driver)
{
    _Entity->drawDebugGrid(*static_cast<CDriverUser &>(driver).getDriver());
}

// The list is taken away before the loop, so that a scene which answers with forgetShadowScene
// searches an empty list and does not disturb the one being walked.
CVisualCollisionManagerUser::~CVisualCollisionManagerUser()
{
    // A scene of another driver user may hold it too, and would read it in its next shadow pass.
    for (CSceneUser *scene : std::exchange(_ShadowScenes, {}))
        scene->dropShadowCollisionManager(*this);
    // Each entity user calls _Manager.deleteEntity as it is destroyed. Emptying the set here makes
    // that happen while _Manager still exists, whatever the order in which the members are
    // declared.
    _Entities.clear();
}

// Keeps each scene once, however often it is noted, so the destructor tells it once.
void CVisualCollisionManagerUser::noteShadowScene(CSceneUser &scene)
{
    if (std::ranges::find(_ShadowScenes, &scene) == _ShadowScenes.end())
        _ShadowScenes.push_back(&scene);
}

void CVisualCollisionManagerUser::forgetShadowScene(CSceneUser &scene)
{
    std::erase(_ShadowScenes, &scene);
}

// Null detaches the landscape, and so does a landscape that is not a CLandscapeUser, because the
// cast then gives null too.
void CVisualCollisionManagerUser::setLandscape(ULandscape *landscape)
{
    auto *user = dynamic_cast<CLandscapeUser *>(landscape);
    _Manager.setLandscape(user ? &user->getLandscape() : nullptr);
}

// The set owns the new entity user. The caller has only a pointer, good until deleteEntity or the
// end of this manager user.
UVisualCollisionEntity *CVisualCollisionManagerUser::createEntity()
{
    return _Entities.insert(new CVisualCollisionEntityUser(_Manager));
}

void CVisualCollisionManagerUser::deleteEntity(UVisualCollisionEntity *entity)
{
    _Entities.eraseByFace(entity, "Object do not exist in the set");
}

void CVisualCollisionManagerUser::setSunContributionCurve(float power, float threshold)
{
    _Manager.setSunContributionCurve(power, threshold);
}

void CVisualCollisionManagerUser::setViewerInside(bool inside)
{
    _Manager.setViewerInside(inside);
}

float CVisualCollisionManagerUser::getSweepCollision(const CVector &start, const CVector &end, float radius, bool cone)
{
    return _Manager.getSweepCollision(start, end, radius, cone);
}

bool CVisualCollisionManagerUser::getSegmentCollision(const CVector &start, const CVector &end, bool landscapeOnly)
{
    return _Manager.getSegmentCollision(start, end, landscapeOnly);
}

// Gives 0 for an empty mesh, which does not reach the manager; otherwise the manager's id, which
// removeCollisionMesh takes back.
uint32 CVisualCollisionManagerUser::addCollisionMesh(const UVisualCollisionMesh &mesh, const CMatrix &worldMatrix,
                                                     bool skipWhenViewerInside, bool skipWhenViewerOutside)
{
    if (mesh.empty())
        return 0;
    return _Manager.addCollisionMesh(mesh.getMeshPtr(), worldMatrix, skipWhenViewerInside, skipWhenViewerOutside);
}

void CVisualCollisionManagerUser::removeCollisionMesh(uint32 id)
{
    _Manager.removeCollisionMesh(id);
}

// Replaces what the caller's vector held, one entry for each instance found. An entry points at
// the matrix and box inside the manager's own instance, so it must not be used once that mesh is
// removed.
void CVisualCollisionManagerUser::getCollisionMeshes(const KVMISC::CAxisBox &box,
                                                     std::vector<CMeshInstanceColInfo> &meshes)
{
    // Shared by every manager user, so that a query each frame allocates nothing once warm.
    static std::vector<const CVisualCollisionManager::CMeshInstanceCol *> found;
    _Manager.getCollisionMeshes(box, found);
    meshes.resize(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        meshes[i] = {UVisualCollisionMesh(found[i]->Mesh), &found[i]->WorldMatrix, &found[i]->WorldBox, found[i]->Id};
}

} // namespace KV3D
