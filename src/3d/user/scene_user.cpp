/*
 * Wraps one engine scene for the application: it creates and deletes models through handles,
 * renders a frame whole or in parts, and delivers asynchronous loads. Instance requests wait in
 * slots for the engine scene to fill; group requests wait as records that advanceGroup takes from
 * loading to added. updateWaitingRequests polls both, after a frame or on demand, and the callers'
 * pointers are written then. Callbacks may re-enter the scene during that walk, so records are
 * then flagged as withdrawn and left for a walk to erase. The destructor drops pending work before
 * it releases the engine scene.
 */
#include "wyx/3d/user/scene_user.h"

#include "user_timers.h"
#include "wyx/3d/async/load_slot.h"
#include "wyx/3d/light/point_light_model.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/model_ids.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/instance_group_user.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <vector>

namespace KV3D
{

using KVMISC::CHTimer;
using KVMISC::CHTimerScope;

// Kept outside the unnamed namespace because the settings methods of this class, defined in
// another source, charge their time to it too.
constinit CHTimer UISceneTimer("KV3D_UI_Scene");

namespace
{

constinit CHTimer RenderTimer("KV3D_Render_Scene");
constinit CHTimer RenderBeginTimer("KV3D_Render_Scene_Begin");
constinit CHTimer RenderPartTimer("KV3D_Render_Scene_Part");
constinit CHTimer RenderEndTimer("KV3D_Render_Scene_End");
constinit CHTimer AnimateTimer("KV3D_Render_Animate_Scene");
constinit CHTimer CreateDeleteTimer("KV3D_Misc_Scene_CreateDel_Element");
constinit CHTimer InstanceTimer("KV3D_CreateOrLoad_Instance");
constinit CHTimer SkeletonTimer("KV3D_CreateOrLoad_Skeleton");
constinit CHTimer AsyncGroupTimer("KV3D_Load_AsyncIG");

} // namespace

CSceneUser::CSceneUser(CDriverUser *driver, bool smallScene) : _DriverUser(driver), _Scene(smallScene)
{
    kvassertAs(driver, "drv");
    _Scene.createDefaultRoots();
    _Scene.setDriver(driver ? driver->getDriver() : nullptr);
    _Scene.setViewport(CViewRect());
    _Scene.createQuadGridClipManager();
    // The scene starts with a camera of its own, so it can be rendered before the application sets
    // one.
    setCam(createCamera());
}

CSceneUser::~CSceneUser()
{
    // Pending groups first: a group being added holds loads that signal into it.
    for (CWaitingGroup &waiting : _WaitingGroups)
        dropGroupRequest(waiting);
    _WaitingGroups.clear();
    // The groups that their callers still hold leave while the scene is whole, and may join another one later.
    while (!_GroupsInScene.empty())
        _GroupsInScene.back()->leaveScene();

    // Unlinks the current manager from this scene before the scene's own managers are destroyed,
    // so that neither side keeps a pointer to the other.
    setShadowCollisionManager(nullptr);
    _VisualCollisionManagers.clear();
    // Landscapes and cloudscapes were given a pointer to _Scene when they were created, so they go
    // while it is still intact.
    _Landscapes.clear();
    _CloudScapes.clear();
    _Scene.release();
    _Scene.setDriver(nullptr);
    _Scene.setCam(nullptr);
    _DriverUser = nullptr;
    // The engine scene was given the addresses of these slots for its loads, so they are freed
    // after its release.
    _WaitingInstances.clear();
    _PlayListManagers.clear();
}

// Lists a group at most once even if it is noted again, so the destructor does not ask it to leave
// twice.
void CSceneUser::noteGroupInScene(CInstanceGroupUser &group)
{
    if (std::ranges::find(_GroupsInScene, &group) == _GroupsInScene.end())
        _GroupsInScene.push_back(&group);
}

void CSceneUser::noteGroupLeft(CInstanceGroupUser &group)
{
    std::erase(_GroupsInScene, &group);
}

// Detaches a request from a group that is being deleted elsewhere. The pointer is cleared first so
// that dropGroupRequest cannot delete the group a second time. During a walk the record is only
// flagged, because erasing it could invalidate the iterator that the walk stands on.
void CSceneUser::noteRequestedGroupDeleted(CInstanceGroupUser &group)
{
    const auto found = std::ranges::find(_WaitingGroups, &group, &CWaitingGroup::Group);
    if (found == _WaitingGroups.end())
        return;
    found->Group = nullptr;
    if (_AdvancingGroups)
        found->Withdrawn = true;
    else
        _WaitingGroups.erase(found);
}

// Tells the caller whether the engine scene can be rendered. Without a camera the drawing is
// skipped, yet render still finishes the frame, so pending loads keep advancing.
bool CSceneUser::resolveCamera()
{
    if (_Scene.getCam())
        return true;
    kverror("render(): try to render with no camera linked (may have been deleted)");
    return false;
}

void CSceneUser::finishFrame(bool updateWaitingInstances, bool restoreMatrixContext)
{
    if (updateWaitingInstances)
        updateWaitingRequests();
    if (restoreMatrixContext)
        _DriverUser->restoreDriverMatrices();
}

void CSceneUser::render(bool updateWaitingInstances, bool restoreMatrixContextAfterRender)
{
    {
        // The inner scope stops the render timer before finishFrame, so loads and their callbacks
        // are not counted as rendering. endPartRender does the same with its own timer.
        const CHTimerScope timer(RenderTimer);
        if (resolveCamera())
            _Scene.render(true);
    }
    finishFrame(updateWaitingInstances, restoreMatrixContextAfterRender);
}

// Starts a frame drawn in pieces: this call, then renderPart for the wanted parts, then
// endPartRender. Waiting requests and the matrix restore are left to the last call.
void CSceneUser::beginPartRender()
{
    const CHTimerScope timer(RenderBeginTimer);
    _Scene.beginPartRender();
}

void CSceneUser::renderPart(uint32 renderParts)
{
    const CHTimerScope timer(RenderPartTimer);
    if (resolveCamera())
        _Scene.renderPart(renderParts, true);
}

void CSceneUser::endPartRender(bool updateWaitingInstances, bool restoreMatrixContextAfterRender)
{
    {
        const CHTimerScope timer(RenderEndTimer);
        _Scene.endPartRender();
    }
    finishFrame(updateWaitingInstances, restoreMatrixContextAfterRender);
}

// Serves pending loads without drawing a frame. The engine scene goes first, so an instance it
// finishes in this call reaches the caller's handle in the same call.
void CSceneUser::updateWaitingInstances(double elapsedSeconds)
{
    _Scene.updateWaitingInstances(elapsedSeconds);
    updateWaitingRequests();
}

void CSceneUser::animate(double time)
{
    const CHTimerScope timer(AnimateTimer);
    _Scene.animate(time);
}

// Null is refused and leaves the current camera in place. A camera owned by another scene is
// reported but still set.
void CSceneUser::setCam(UCameraRef camera)
{
    const CHTimerScope timer(UISceneTimer);
    CCamera *model = camera.getObjectPtr();
    if (!model)
    {
        kverror("setCam(): cannot set a NULL camera");
        return;
    }
    if (model->getOwnerScene() != &_Scene)
        kverror("setCam(): try to set a current camera not created from this scene");
    _Scene.setCam(model);
}

UCameraRef CSceneUser::getCam()
{
    const CHTimerScope timer(UISceneTimer);
    return UCameraRef(_Scene.getCam());
}

void CSceneUser::setViewRect(const CViewRect &viewport)
{
    const CHTimerScope timer(UISceneTimer);
    _Scene.setViewport(viewport);
}

CViewRect CSceneUser::getViewRect()
{
    const CHTimerScope timer(UISceneTimer);
    return _Scene.getViewport();
}

// Searches among engine groups and maps the hit back to its user group; no hit gives null.
UInstanceGroup *CSceneUser::findClusterSystemFromRay(UInstanceGroup *startClusterSystem, const CVector &start,
                                                     CVector &end)
{
    const CHTimerScope timer(UISceneTimer);
    const CInstanceGroup *found =
        _Scene.findClusterSystemFromRay(CInstanceGroupUser::internalOf(startClusterSystem), start, end);
    return found ? found->getUserGroup() : nullptr;
}

UCameraRef CSceneUser::createCamera()
{
    const CHTimerScope timer(CreateDeleteTimer);
    auto *camera = _Scene.createModel<CCamera>(CameraId);
    if (camera)
        camera->setFrustum(0.26f, 0.2f, 0.15f, 1000, true);
    return UCameraRef(camera);
}

void CSceneUser::deleteCamera(UCameraRef &camera)
{
    const CHTimerScope timer(CreateDeleteTimer);
    _Scene.deleteModel(camera.getObjectPtr());
    // Empties the handle passed in, so the caller does not go on using the deleted model. The
    // other delete methods that take a handle do the same.
    camera = {};
}

UInstanceRef CSceneUser::createInstance(const std::string &shapeName)
{
    const CHTimerScope timer(InstanceTimer);
    return UInstanceRef(_Scene.createInstance(shapeName));
}

void CSceneUser::createInstanceAsync(const std::string &shapeName, UInstanceRef *instance, const CVector &position,
                                     uint32 selectedTexture)
{
    const CHTimerScope timer(InstanceTimer);
    // The address of this slot goes to the engine scene, which fills it later, so Slots needs a
    // container whose elements stay put while others are added or erased. The address of the
    // caller's handle is the key: it has to stay valid until the result is written, and several
    // requests may share it.
    CTransformShape *&slot = _WaitingInstances[instance].Slots.emplace_back(nullptr);
    _Scene.createInstanceAsync(shapeName, &slot, position, selectedTexture);
}

void CSceneUser::deleteInstance(UInstanceRef &instance)
{
    const CHTimerScope timer(CreateDeleteTimer);
    _Scene.deleteInstance(instance.getObjectPtr());
    instance = {};
}

void CSceneUser::createAndAddInstanceGroupAsync(const std::string &fileName, UInstanceGroup **group,
                                                const CVector &position, const CQuat &rotation, uint32 selectedTexture,
                                                IAsyncLoadCallback *callback)
{
    const CHTimerScope timer(AsyncGroupTimer);
    // New records go to the front, so a request made from a callback lies behind the running walk
    // and is first advanced by the next update.
    CWaitingGroup &waiting = _WaitingGroups.emplace_front();
    waiting.Slot = std::make_shared<CLoadSlot<CInstanceGroup>>();
    // The caller's pointer is not touched until the request ends, so it has to outlive the request
    // or be withdrawn through cancelCreateAndAddInstanceGroup.
    waiting.CallerSlot = group;
    waiting.Position = position;
    waiting.Rotation = rotation;
    waiting.SelectedTexture = selectedTexture;
    waiting.Callback = callback;
    UInstanceGroup::createInstanceGroupAsync(fileName, waiting.Slot);
}

// Frees whatever the request holds at its current stage. Group is emptied before the delete, so if
// the group's destruction reaches noteRequestedGroupDeleted, no record matches and none is erased
// while a caller still uses it.
void CSceneUser::dropGroupRequest(CWaitingGroup &waiting)
{
    if (CInstanceGroupUser *group = std::exchange(waiting.Group, nullptr))
    {
        // A group that has joined the scene, which its status completes once the shapes are in, leaves it first:
        // its models must not outlive it there.
        if (group->getAddToSceneStatus() == UInstanceGroup::StateAdded)
            group->removeFromScene(*this);
        else
            group->cancelAddToSceneAsync();
        delete group;
    }
    // advanceGroup resets the slot once it has made a group from it, so there is a load to discard
    // only before that stage.
    UInstanceGroup::discardInstanceGroupAsync(waiting.Slot);
}

// Finds the request by the address of the caller's pointer. Records already withdrawn are passed
// over, so a second request made with the same address during a walk can still be cancelled.
// Without a matching record nothing happens.
void CSceneUser::cancelCreateAndAddInstanceGroup(UInstanceGroup **group)
{
    const CHTimerScope timer(AsyncGroupTimer);
    const auto found = std::ranges::find_if(_WaitingGroups, [group](const CWaitingGroup &waiting)
                                            { return waiting.CallerSlot == group && !waiting.Withdrawn; });
    if (found == _WaitingGroups.end())
        return;
    // A callback that withdraws a request is called while the records are walked, which erases it then; the group
    // that the callback runs in is freed once it has returned.
    if (&*found != _AdvancedRecord)
        dropGroupRequest(*found);
    if (_AdvancingGroups)
        found->Withdrawn = true;
    else
        _WaitingGroups.erase(found);
}

void CSceneUser::deleteInstanceGroup(UInstanceGroup *group)
{
    // What a caller's slot holds after a failed request: the scene has freed that group already.
    if (group == failedGroup())
        return;
    // The scene whose request is adding the group frees it once the group's callbacks have returned, whichever scene
    // is asked to delete it.
    CSceneUser *requesting = group ? static_cast<CInstanceGroupUser *>(group)->getRequestedBy() : nullptr;
    // A group that no request is adding has no requesting scene, and the test below then looks at
    // this scene's own record.
    CSceneUser &adding = requesting ? *requesting : *this;
    if (adding._AdvancedRecord && adding._AdvancedRecord->Group && adding._AdvancedRecord->Group == group)
    {
        // The group is not freed here: once advanceGroup has returned, the walk sees the flag and
        // dropGroupRequest deletes it.
        adding._AdvancedRecord->Withdrawn = true;
        return;
    }
    delete group;
}

UTransformRef CSceneUser::createTransform()
{
    const CHTimerScope timer(CreateDeleteTimer);
    return UTransformRef(_Scene.createModel(TransformId));
}

void CSceneUser::deleteTransform(UTransformRef &transform)
{
    const CHTimerScope timer(CreateDeleteTimer);
    _Scene.deleteModel(transform.getObjectPtr());
    transform = {};
}

USkeletonRef CSceneUser::createSkeleton(const std::string &shapeName)
{
    const CHTimerScope timer(SkeletonTimer);
    CTransformShape *instance = _Scene.createInstance(shapeName);
    // The cast gives null both when no instance was created and when the shape is of another kind.
    // The instance pointer tells the two apart, and only the second leaves something to delete;
    // the caller gets an empty handle either way.
    auto *skeleton = dynamic_cast<CSkeletonModel *>(instance);
    if (instance && !skeleton)
    {
        // No handle would lead to it, and it would be drawn every frame.
        kvwarning("createSkeleton(): %s is not a skeleton shape", shapeName.c_str());
        _Scene.deleteInstance(instance);
    }
    return USkeletonRef(skeleton);
}

void CSceneUser::deleteSkeleton(USkeletonRef &skeleton)
{
    const CHTimerScope timer(CreateDeleteTimer);
    _Scene.deleteInstance(skeleton.getObjectPtr());
    skeleton = {};
}

ULandscape *CSceneUser::createLandscape()
{
    const CHTimerScope timer(CreateDeleteTimer);
    // The set keeps the object, so the returned pointer is valid until deleteLandscape or the
    // destruction of this scene.
    return _Landscapes.insert(new CLandscapeUser(&_Scene));
}

void CSceneUser::deleteLandscape(ULandscape *landscape)
{
    const CHTimerScope timer(CreateDeleteTimer);
    _Landscapes.eraseByFace(landscape, "Object do not exist in the set");
}

UCloudScape *CSceneUser::createCloudScape()
{
    const CHTimerScope timer(CreateDeleteTimer);
    return _CloudScapes.insert(new CCloudScapeUser(&_Scene, _DriverUser));
}

void CSceneUser::deleteCloudScape(UCloudScape *cloudScape)
{
    _CloudScapes.eraseByFace(cloudScape, "Object do not exist in the set");
}

// Ties the group's instances to the scene's global group. Groups added by
// createAndAddInstanceGroupAsync get this from advanceGroup before the caller receives them.
void CSceneUser::linkToSceneClusterSystem(UInstanceGroup *group)
{
    const CHTimerScope timer(UISceneTimer);
    if (CInstanceGroup *internal = CInstanceGroupUser::internalOf(group))
        internal->setClusterSystemForInstances(_Scene.getGlobalInstanceGroup());
}

UPointLightRef CSceneUser::createPointLight()
{
    const CHTimerScope timer(CreateDeleteTimer);
    return UPointLightRef(_Scene.createModel<CPointLightModel>(PointLightModelId));
}

void CSceneUser::deletePointLight(UPointLightRef &light)
{
    const CHTimerScope timer(CreateDeleteTimer);
    _Scene.deleteModel(light.getObjectPtr());
    light = {};
}

UPlayListManager *CSceneUser::createPlayListManager()
{
    const CHTimerScope timer(CreateDeleteTimer);
    return _PlayListManagers.insert(new CPlayListManagerUser);
}

void CSceneUser::deletePlayListManager(UPlayListManager *manager)
{
    const CHTimerScope timer(CreateDeleteTimer);
    _PlayListManagers.eraseByFace(manager, "deletePlayListManager(): Bad PlayListManager ptr");
}

UVisualCollisionManager *CSceneUser::createVisualCollisionManager()
{
    const CHTimerScope timer(CreateDeleteTimer);
    return _VisualCollisionManagers.insert(new CVisualCollisionManagerUser);
}

void CSceneUser::deleteVisualCollisionManager(UVisualCollisionManager *manager)
{
    const CHTimerScope timer(CreateDeleteTimer);
    _VisualCollisionManagers.eraseByFace(manager, "Object do not exist in the set");
}

// Moves finished instances from their slots to the callers' handles. If two requests share a
// handle and both are filled, the first becomes latest, is deleted when the second is found, and
// the handle gets the second. If only the first is filled, the handle gets it now and the entry
// stays with one slot for a later update.
void CSceneUser::handOverInstances()
{
    for (auto entry = _WaitingInstances.begin(); entry != _WaitingInstances.end();)
    {
        auto &[handle, waiting] = *entry;
        CTransformShape *latest = nullptr;
        for (auto slot = waiting.Slots.begin(); slot != waiting.Slots.end();)
        {
            // An empty slot is still waiting for its answer, and the engine scene holds its
            // address, so it is left where it is.
            if (!*slot)
            {
                ++slot;
                continue;
            }
            // Of two answers in one update the caller sees the later; the earlier would be lost.
            if (latest)
                _Scene.deleteInstance(latest);
            latest = *slot;
            slot = waiting.Slots.erase(slot);
        }
        if (latest)
            *handle = UInstanceRef(latest);
        // The entry goes when its last slot has been answered; erase returns the following entry,
        // so the loop advances in both cases.
        entry = waiting.Slots.empty() ? _WaitingInstances.erase(entry) : std::next(entry);
    }
}

// Takes one request a step further and returns true once it has ended, by success, failure or
// withdrawal. The usual path over several updates is loading, StateNotAdded, StateAdding, then
// StateAdded or StateError.
bool CSceneUser::advanceGroup(CWaitingGroup &waiting)
{
    if (!waiting.Group)
    {
        if (!waiting.Slot->isFinished())
            return false;
        std::unique_ptr<CInstanceGroup> loaded = waiting.Slot->take();
        waiting.Slot.reset();
        // Finished without a group means the load failed. The caller gets the failedGroup()
        // marker, which deleteInstanceGroup accepts and ignores.
        if (!loaded)
        {
            *waiting.CallerSlot = failedGroup();
            return true;
        }
        waiting.Group = new CInstanceGroupUser(std::move(loaded));
        // Lets deleteInstanceGroup find the scene that is adding this group, even when it is
        // called on a different scene.
        waiting.Group->setRequestedBy(this);
    }

    // Asking for the status can itself complete the adding and run the group's callbacks, so it is
    // read once, before the withdrawal is tested.
    const UInstanceGroup::TState state = waiting.Group->getAddToSceneStatus();
    // The group's own callbacks may have withdrawn the request meanwhile.
    if (waiting.Withdrawn)
        return true;
    switch (state)
    {
    case UInstanceGroup::StateNotAdded:
        if (waiting.Callback)
            waiting.Callback->instanceGroupCreated(waiting.Group);
        // The callback sees the group before it joins the scene and may delete it or cancel the
        // request; adding it after that would put an unwanted group into the scene.
        if (waiting.Withdrawn)
            return true;
        waiting.Group->addToSceneAsync(*this, _DriverUser, waiting.SelectedTexture);
        return false;
    case UInstanceGroup::StateAdding:
        return false;
    case UInstanceGroup::StateAdded:
        waiting.Group->setPos(waiting.Position);
        waiting.Group->setRotQuat(waiting.Rotation);
        linkToSceneClusterSystem(waiting.Group);
        // The request lets go of the group here, so a later deleteInstanceGroup frees it directly
        // instead of looking for a record in this scene.
        waiting.Group->setRequestedBy(nullptr);
        *waiting.CallerSlot = std::exchange(waiting.Group, nullptr);
        return true;
    case UInstanceGroup::StateError:
        delete std::exchange(waiting.Group, nullptr);
        *waiting.CallerSlot = failedGroup();
        return true;
    }
    return false;
}

void CSceneUser::updateWaitingRequests()
{
    const CHTimerScope timer(AsyncGroupTimer);
    // Comes before the guard, so a nested call from a callback still delivers finished instances.
    handOverInstances();
    // A callback that updates the scene again leaves the groups to this walk.
    if (_AdvancingGroups)
        return;
    // Resets the walk state on each way out, including a callback that throws. Otherwise
    // _AdvancingGroups would stay true and later updates would skip the groups for good.
    struct CWalk
    {
        bool &Advancing;
        CWaitingGroup *&Record;
        ~CWalk()
        {
            Advancing = false;
            Record = nullptr;
        }
    } walk{_AdvancingGroups = true, _AdvancedRecord};
    for (auto waiting = _WaitingGroups.begin(); waiting != _WaitingGroups.end();)
    {
        bool ended = waiting->Withdrawn;
        if (!ended)
        {
            // Marks the record whose callbacks may run now, so that a cancel or delete made from
            // them leaves its group alive until they have returned.
            _AdvancedRecord = &*waiting;
            // The flag is read again because a callback can withdraw the request while
            // advanceGroup still returns false, as when adding has just begun.
            ended = advanceGroup(*waiting) || waiting->Withdrawn;
            _AdvancedRecord = nullptr;
        }
        // A record withdrawn by its own callbacks is dropped here at once. One that lies behind
        // the walk keeps its flag and is dropped by the next update.
        if (waiting->Withdrawn)
            dropGroupRequest(*waiting);
        waiting = ended ? _WaitingGroups.erase(waiting) : std::next(waiting);
    }
}

} // namespace KV3D
