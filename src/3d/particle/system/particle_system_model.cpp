/*
 * Places one particle system in a scene and holds the system itself just while it is wanted.
 * reallocRsc creates it and lists the model with the scene's manager; releasePSPointer undoes
 * both. In a frame the clip pass decides whether the model is listed and whether it lies in the
 * pyramid, the detail pass creates, releases or steps the system and queues the model, and the
 * render pass hands over the light colour. Settings stay in the model, so they outlast a system
 * and reach the next one. An invalidated model gets no further system, and its observers may
 * delete it while being told.
 */
#include "wyx/3d/particle/system/particle_system_model.h"

#include "ps_model_slots.h"

#include "wyx/3d/animation/channel_mixer.h"
#include "wyx/3d/light/point_light.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/3d/scene/model_ids.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/3d/traversal/anim_detail_trav.h"
#include "wyx/3d/traversal/clip_trav.h"
#include "wyx/3d/traversal/light_trav.h"
#include "wyx/3d/traversal/load_balancing_trav.h"
#include "wyx/3d/traversal/render_trav.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"

#include <algorithm>

namespace KV3D
{
namespace
{

// Indexed by valueId - PSParam0, so the order must follow the value ids.
constexpr const char *UserParamNames[MaxPSUserParam] = {"PSParam0", "PSParam1", "PSParam2", "PSParam3"};

/// The plane in the model's own space.
CPlane toLocal(const CPlane &plane, const CMatrix &worldMatrix)
{
    // No inverse is needed to bring a world plane into local space. With the model moved to x = 5,
    // the world plane x - 7 = 0 becomes x - 2 = 0, so d is the signed distance of the model's
    // origin: -2.
    return plane * worldMatrix;
}

// One pool serves every model, with slots of exactly this class's size.
CPSModelSlots &modelSlots()
{
    // Never destroyed: a scene held in a static may delete its models after any pool made here would be gone.
    static auto *slots = new CPSModelSlots(sizeof(CParticleSystemModel));
    return *slots;
}

/// On a copy, because an observer may add or remove observers, and past those that an earlier one removed: they may
/// have been freed. An observer that deletes the model, as its owner may, ends the telling.
void tellInvalidation(CParticleSystemModel &model, const std::vector<IPSModelObserver *> &observers)
{
    // The list passed in belongs to the model and dies with it, so this must be tested before the
    // list is read again.
    const CWeakRefPtr<CParticleSystemModel> alive(&model);
    const std::vector<IPSModelObserver *> listed = observers;
    for (IPSModelObserver *observer : listed)
    {
        if (!alive)
            return;
        // With A, B and C listed, if A removes B, then B is skipped and C is still told. An
        // observer that A adds is not in the copy and hears nothing this time.
        if (std::ranges::find(observers, observer) != observers.end())
            observer->modelInvalidated(model);
    }
}

} // namespace

void CParticleSystemModel::registerToScene()
{
    CScene::registerModel<CParticleSystemModel>(ParticleSystemModelId, TransformShapeId);
}

CParticleSystemModel::CParticleSystemModel()
{
    // Starting values until updateOpacityInfos can ask a real system what it draws.
    setOpacity(false);
    setTransparency(true);
    IAnimatable::resize(AnimValueLast);
    setIsForceAnimDetail(true);
    _RenderFilterType = FilterParticleSystem;
    // The model puts itself in the render list once it knows it is in the pyramid.
    setIsRenderable(false);
    // On from the start: the detail pass releases the system of a model whose trigger is off, so a
    // model that nobody triggers would otherwise show nothing.
    _TriggerValue.Value = true;
}

CParticleSystemModel::~CParticleSystemModel()
{
    kvassert(_Scene);
    // This must come while the members still stand: it takes this pointer off the manager's lists
    // and takes the model's matrices away from a system that lives on. Observers are not told.
    releaseInstance();
    if (CSkeletonModel *skeleton = getFatherSkeletonModel())
    {
        skeleton->detachSkeletonSon(this);
        kvassertAs(getFatherSkeletonModel() == nullptr, "_FatherSkeletonModel==NULL");
    }
}

void *CParticleSystemModel::operator new(std::size_t size)
{
    // The slots have one fixed size, so a derived class with members of its own cannot be
    // allocated here.
    kvassert(size == sizeof(CParticleSystemModel));
    return modelSlots().allocate();
}

void CParticleSystemModel::operator delete(void *model, std::size_t)
{
    modelSlots().release(model);
}

// The cast is unchecked: the shape must be a CParticleSystemShape or null, and callers test for
// null.
CParticleSystemShape *CParticleSystemModel::getPSShape() const
{
    return static_cast<CParticleSystemShape *>(Shape.get());
}

// Settings

void CParticleSystemModel::setEditionMode(bool on)
{
    // An invalidated model has lost its system for good: its owner is to delete it, not edit it.
    if (on && !_ParticleSystem && !_Invalidated)
    {
        kvassert(_Scene);
        kvassertAs(Shape, "Shape");
        if (_Scene && Shape)
        {
            const CWeakRefPtr<CParticleSystemModel> alive(this);
            reallocRsc();
            // A system that cannot be read invalidates the model, and its owner, told so, may delete it.
            if (!alive)
                return;
        }
    }
    _EditionMode = on;
    // The manager works from its own copy, taken when the model was listed. For a system created
    // just above, that was before the flag changed.
    if (_ManagerHandle.Valid)
        _ManagerHandle.Position->EditionMode = on;
}

// An observer is listed at most once, so it is told once and a single removal is enough.
void CParticleSystemModel::registerPSModelObserver(IPSModelObserver *observer)
{
    kvassertAs(!isPSModelObserver(observer), "!isPSModelObserver(obs)");
    if (!isPSModelObserver(observer))
        _Observers.push_back(observer);
}

void CParticleSystemModel::removePSModelObserver(IPSModelObserver *observer)
{
    kvassertAs(isPSModelObserver(observer), "isPSModelObserver(obs)");
    const auto it = std::find(_Observers.begin(), _Observers.end(), observer);
    if (it != _Observers.end())
        _Observers.erase(it);
}

bool CParticleSystemModel::isPSModelObserver(IPSModelObserver *observer) const
{
    return std::find(_Observers.begin(), _Observers.end(), observer) != _Observers.end();
}

void CParticleSystemModel::bypassGlobalUserParamValue(uint32 userParamIndex, bool bypass)
{
    kvassert(userParamIndex < MaxPSUserParam);
    if (userParamIndex >= MaxPSUserParam)
        return;
    // One bit for each parameter: index 2 gives 1 << 2 = 4. With a mask of 5, clearing that bit
    // leaves 1. doAnimate hands the mask to the system before each step.
    const uint8 bit = uint8(1 << userParamIndex);
    if (bypass && !(_ParamBypassMask & bit))
    {
        // The system holds the global value until it is given the model's own again.
        touch(PSParam0 + userParamIndex, OwnerBit);
    }
    if (bypass)
        _ParamBypassMask |= bit;
    else
        _ParamBypassMask &= uint8(~bit);
}

bool CParticleSystemModel::isGlobalUserParamValueBypassed(uint32 userParamIndex) const
{
    kvassert(userParamIndex < MaxPSUserParam);
    return userParamIndex < MaxPSUserParam && (_ParamBypassMask & (1 << userParamIndex)) != 0;
}

void CParticleSystemModel::setToolDisplay(bool on)
{
    _ToolDisplay = on;
    // updateOpacityInfos counts the tool display as opaque, so the flags must be worked out again
    // even when the system has not changed.
    _OpacityDirty = true;
    _LightingDirty = true;
}

// Without a system the choice waits in the model, and reallocRsc passes it on if it is off.
void CParticleSystemModel::setEmittersActive(bool active)
{
    if (active == _EmittersActive)
        return;
    _EmittersActive = active;
    if (_ParticleSystem)
        _ParticleSystem->activateEmitters(active);
}

void CParticleSystemModel::stopSound()
{
    if (!_SoundActive)
        return;
    if (_ParticleSystem)
        _ParticleSystem->stopSound();
    // The manager's reactivateSound reads this flag too, so a model stopped here stays silent when
    // the sounds of the whole scene come back.
    _SoundActive = false;
}

void CParticleSystemModel::reactivateSound()
{
    if (_SoundActive)
        return;
    if (_ParticleSystem)
        _ParticleSystem->reactivateSound();
    _SoundActive = true;
}

void CParticleSystemModel::setUserColor(CRGBA color)
{
    if (_ParticleSystem)
        _ParticleSystem->setUserColor(color);
    _UserColor = color;
}

void CParticleSystemModel::setUserMatrix(const CMatrix &matrix)
{
    _UserMatrix = matrix;
    // The system keeps a pointer to the model's copy, not to the caller's matrix. releasePSPointer
    // has to take it back before the model goes.
    if (_ParticleSystem)
        _ParticleSystem->setUserMatrix(&_UserMatrix);
}

void CParticleSystemModel::setDepthBias(float bias)
{
    if (bias == _DepthBias)
        return;
    _DepthBias = bias;
    if (_ParticleSystem)
        _ParticleSystem->setDepthBias(bias);
}

// Gives the model's own value, which can differ from the one the system has reached: that one
// comes back only when the system is released.
float CParticleSystemModel::getUserParam(uint32 index) const
{
    kvassert(index < MaxPSUserParam);
    return index < MaxPSUserParam ? _UserParamValues[index].Value : 0.f;
}

void CParticleSystemModel::setUserParam(uint32 index, float value)
{
    kvassert(index < MaxPSUserParam);
    if (index >= MaxPSUserParam)
        return;
    _UserParamValues[index].Value = value;
    // The touch carries the value to the system at the next doAnimate. Until then it also keeps
    // releasePSPointer from overwriting the value with the system's older one.
    touch(PSParam0 + index, OwnerBit);
}

// Takes effect in the detail pass: off releases the system without invalidating the model, so on
// can bring a new one. Edition mode ignores the trigger.
void CParticleSystemModel::setTrigger(bool on)
{
    _TriggerValue.Value = on;
    touch(PSTrigger, OwnerBit);
}

// Creates the system without waiting for the model to come into view. If it cannot be read, the
// model is invalidated and an observer may delete it, so a caller must not count on the model
// afterwards.
void CParticleSystemModel::ensureInstance()
{
    if (!_Invalidated && !_ParticleSystem)
        reallocRsc();
}

// Animated values

IAnimatedValue *CParticleSystemModel::getValue(uint32 valueId)
{
    kvassert(valueId < AnimValueLast);
    // Ids below AnimValueCount belong to the base class; the parameters and the trigger are the
    // model's own.
    if (valueId < AnimValueCount)
        return CTransformShape::getValue(valueId);
    if (valueId >= PSParam0 && valueId <= PSParam3)
        return &_UserParamValues[valueId - PSParam0];
    if (valueId == PSTrigger)
        return &_TriggerValue;
    return nullptr;
}

const char *CParticleSystemModel::getValueName(uint32 valueId) const
{
    kvassert(valueId < AnimValueLast);
    if (valueId < AnimValueCount)
        return CTransformShape::getValueName(valueId);
    if (valueId >= PSParam0 && valueId <= PSParam3)
        return UserParamNames[valueId - PSParam0];
    if (valueId == PSTrigger)
        return "PSTrigger";
    return "";
}

ITrack *CParticleSystemModel::getDefaultTrack(uint32 valueId)
{
    kvassert(valueId < AnimValueLast);
    CParticleSystemShape *shape = getPSShape();
    // Just these ids read the shape below. The others go to the base class and need no shape here.
    if (valueId == PosValue || valueId == RotQuatValue || valueId == ScaleValue ||
        (valueId >= PSParam0 && valueId <= PSTrigger))
    {
        kvassertAs(shape, "Shape");
        if (!shape)
            return nullptr;
    }
    switch (valueId)
    {
    case PosValue:
        return shape->getDefaultPosTrack();
    case RotQuatValue:
        return shape->getDefaultRotQuatTrack();
    case ScaleValue:
        return shape->getDefaultScaleTrack();
    case PSTrigger:
        return shape->getDefaultTriggerTrack();
    default:
        if (valueId >= PSParam0 && valueId <= PSParam3)
            return shape->getUserParamDefaultTrack(valueId - PSParam0);
        return valueId < AnimValueCount ? CTransformShape::getDefaultTrack(valueId) : nullptr;
    }
}

void CParticleSystemModel::registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix)
{
    CTransformShape::registerToChannelMixer(chanMixer, prefix);
    // Relies on the trigger's id following those of the parameters without a gap.
    for (uint32 valueId = PSParam0; valueId <= PSTrigger; ++valueId)
        addValue(chanMixer, valueId, OwnerBit, prefix, true);
}

// Bounds

void CParticleSystemModel::getAxisBox(KVMISC::CAxisBox &box) const
{
    // The live system's box comes first, since it follows the particles; the shape's box stands in
    // until there is a system.
    if (_ParticleSystem)
        _ParticleSystem->getBBox(box);
    else if (Shape)
        Shape->getAxisBox(box);
    else
        box = {};
}

float CParticleSystemModel::getNumTriangles(float distance)
{
    // A model that the clip pass left out of the visible lists asks for no triangles.
    if (!_ParticleSystem || !_InVisibleLists)
        return 0;
    return _ParticleSystem->getWantedTrisAtDistance(distance);
}

bool CParticleSystemModel::checkAgainstPyramid(const std::vector<CPlane> &pyramid) const
{
    kvassertAs(_ParticleSystem, "_ParticleSystem");
    if (!_ParticleSystem)
        return false;
    KVMISC::CAxisBox box;
    _ParticleSystem->getBBox(box);
    // The system's box is in local space, so the planes are brought to it. One plane with the
    // whole box in front of it is enough to fail. A box near a corner can pass every plane and
    // still be out of view, and an empty pyramid accepts any box.
    return std::all_of(pyramid.begin(), pyramid.end(),
                       [&](const CPlane &plane) { return box.clipBack(toLocal(plane, getWorldMatrix())); });
}

// Holding a system

void CParticleSystemModel::invalidateForUnreadableSystem()
{
    // Set before the observers are told, so that one calling ensureInstance does not try the same
    // shape again. The telling comes last because the model may be gone after it.
    _Invalidated = true;
    tellInvalidation(*this, _Observers);
}

void CParticleSystemModel::reallocRsc()
{
    kvassertAs(!_ParticleSystem, "_ParticleSystem == NULL");
    CParticleSystemShape *shape = getPSShape();
    if (_ParticleSystem || !shape)
        return;
    try
    {
        _ParticleSystem = shape->createSystemInstance(_Scene);
    }
    catch (const KVMISC::Exception &error)
    {
        // The frame goes on without this model.
        shape->warnUnreadableRecord(error);
        // Nothing may touch the model after this call, as an observer may have deleted it.
        invalidateForUnreadableSystem();
        return;
    }
    kvassertAs(_ParticleSystem, "_ParticleSystem");
    kvassertAs(_Scene, "_Scene");
    if (!_ParticleSystem || !_Scene)
        return;
    // The model's own list is left as it is: adding the shape there would repeat it with each new
    // system.
    std::vector<CWeakRefPtr<IShape>> enclosing = _EnclosingShapes;
    enclosing.emplace_back(Shape.get());
    _ParticleSystem->setEnclosingShapes(std::move(enclosing));

    CParticleSystemManager &manager = _Scene->getParticleSystemManager();
    // The entry copies the system pointer, so _ParticleSystem must be set before the model is
    // listed.
    _ManagerHandle = manager.addSystemModel(this);
    // Remembered so that traverseClip can notice when the system's type changes and move the model
    // on or off the permanent list.
    _AnimType = _ParticleSystem->getAnimType();
    if (_AnimType == PSAnimAlways)
        _PermanentHandle = manager.addPermanentlyAnimatedSystem(this);

    // A new system knows none of the model's values: marking all four makes the first doAnimate
    // pass them on.
    for (uint32 valueId = PSParam0; valueId <= PSParam3; ++valueId)
        setTouch(valueId);
    setTouch(OwnerBit);
    propagateTouch();

    // The shape may have been built or read again since the model's last system: what it draws is learnt anew.
    _OpacityDirty = true;
    _LightingDirty = true;
    // Replays what was set while there was no system. The matrices are missing here because
    // doAnimate gives them before each step.
    _ParticleSystem->setUserColor(_UserColor);
    if (!_EmittersActive)
        _ParticleSystem->activateEmitters(false);
    if (!_SoundActive)
        _ParticleSystem->stopSound();
    if (_DepthBias != 0)
        _ParticleSystem->setDepthBias(_DepthBias);
}

void CParticleSystemModel::releasePSPointer()
{
    kvassertAs(_ParticleSystem, "_ParticleSystem != NULL");
    if (!_ParticleSystem)
        return;
    // With other holders, the values in the system may be those of another model, so they are not
    // taken back.
    if (_ParticleSystem->StrongCount == 1)
    {
        // A later system starts from where this one stood, but for the values set since it last took them, and for
        // those that it took from a global value in place of the model's own.
        for (uint32 k = 0; k < MaxPSUserParam; ++k)
        {
            const bool tookGlobal =
                !isGlobalUserParamValueBypassed(k) && !_ParticleSystem->getGlobalValueName(k).empty();
            // Say the model gave 0.3 and the system now holds 0.7. Untouched and with no global
            // value in play, the model takes 0.7. If 0.5 was set since the last step, the
            // parameter is touched and 0.5 stays.
            if (!isTouched(PSParam0 + k) && !tookGlobal)
                _UserParamValues[k].Value = _ParticleSystem->getUserParam(k);
        }
    }
    kvassertAs(_Scene, "_Scene");
    if (_Scene)
    {
        CParticleSystemManager &manager = _Scene->getParticleSystemManager();
        // The removal clears Valid, so a handle is never used twice.
        if (_ManagerHandle.Valid)
            manager.removeSystemModel(_ManagerHandle);
        // Listed while the system was always animated, whatever its type has become since.
        if (_PermanentHandle.Valid)
            manager.removePermanentlyAnimatedSystem(_PermanentHandle);
    }
    // A system that outlives this model, shared or held elsewhere, must not go on reading its matrices: the next
    // model to step it gives it its own.
    if (_ParticleSystem->getCoordSystemInfo().Matrix == &getWorldMatrix())
        _ParticleSystem->setSysMat(nullptr);
    const CParticleSystem::CUserCoordSystemInfo *user = _ParticleSystem->getUserCoordSystemInfo();
    // Cleared only if it is this model's matrix: another model sharing the system may have put in
    // its own since.
    if (user && user->CoordSystemInfo.Matrix == &_UserMatrix)
        _ParticleSystem->setUserMatrix(nullptr);
    // Dropped after the model has left the lists: the end of a system may delete the models of its
    // mesh particles, which changes those same lists.
    _ParticleSystem = nullptr;
    // Still listed only without a scene: the manager's copy follows, so that its checks stop here as ours would.
    if (_ManagerHandle.Valid)
        _ManagerHandle.Position->System = nullptr;
}

// Does nothing without a system, and leaves the model valid, so a later pass may create another.
void CParticleSystemModel::releaseInstance()
{
    if (_ParticleSystem)
        releasePSPointer();
}

void CParticleSystemModel::releaseInstanceAndInvalidate()
{
    // A model that holds no system is not invalidated here, and its observers are not told.
    if (!_ParticleSystem)
        return;
    releasePSPointer();
    // Observers find a model already without its system and marked as such. As one of them may
    // delete it, callers must not use the model afterwards unless they hold a weak reference.
    _Invalidated = true;
    tellInvalidation(*this, _Observers);
}

void CParticleSystemModel::invalidatePermanentHandle()
{
    // Just the flag: the manager erases the entry itself right after this call.
    _PermanentHandle.Valid = false;
    // The manager saw the type leave: so that the next clip pass sees a change when it comes back, the model takes
    // the type as the manager saw it.
    if (_ParticleSystem)
        _AnimType = _ParticleSystem->getAnimType();
}

bool CParticleSystemModel::isInFrustum() const
{
    // The flag is cleared only by a pass that reaches the model, and stays as the last one left it otherwise.
    return _InFrustum && _Scene && _ClipDate == _Scene->getClipTrav().CurrentDate;
}

bool CParticleSystemModel::isBeyond(const CVector &position, float distance) const
{
    // Needs _Scene, which traverseClip has tested before the clip helpers call this.
    const CVector toCamera = position - _Scene->getClipTrav().CamPos;
    // Squares are compared to spare a square root. With a distance of 50, a model exactly 50 away
    // gives 2500 > 2500 and is not beyond.
    return toCamera.squaredNorm() > distance * distance;
}

void CParticleSystemModel::refreshRscDeletion(const std::vector<CPlane> &worldFrustumPyramid, const CVector &viewerPos)
{
    // The manager's refresh makes these same two tests on its own copies, so a change here must be
    // made there too.
    if (_EditionMode)
        return;
    kvassertAs(_ParticleSystem, "_ParticleSystem");
    if (_ParticleSystem)
        releaseIfOutOfSight(worldFrustumPyramid, viewerPos);
}

void CParticleSystemModel::releaseIfOutOfSight(const std::vector<CPlane> &worldFrustumPyramid, const CVector &viewerPos)
{
    CParticleSystemShape *shape = getPSShape();
    if (!shape)
        return;
    const float maxDistance = shape->getMaxViewDist();
    const bool tooFar = (getWorldPos() - viewerPos).squaredNorm() > maxDistance * maxDistance;
    // The pyramid is tested only for a model that is near enough and whose shape asks for it. With
    // a maximum of 100, a model 120 away gives 14400 > 10000 and is released at once.
    if (!tooFar && !(shape->getReleaseOutsideFrustum() && !checkAgainstPyramid(worldFrustumPyramid)))
        return;
    // The owner learns of the invalidation as of any other that comes with a release; it may delete the model then.
    if (shape->getDeleteModelOnRelease())
        releaseInstanceAndInvalidate();
    else
        releasePSPointer();
}

// True means that the system has been released and that an observer may have deleted the model:
// the caller must return at once. Systems of type PSAnimAlways are left to the manager, which
// makes this test after stepping them.
bool CParticleSystemModel::checkDestroyCondition(CParticleSystem *system)
{
    kvassertAs(system, "ps");
    if (!system || _EditionMode || _AnimType == PSAnimAlways || !system->isDestroyConditionVerified())
        return false;
    releaseInstanceAndInvalidate();
    return true;
}

// The frame

void CParticleSystemModel::initModel()
{
    CTransformShape::initModel();
    // Kept because creating a system, listing the model and the passes all go through the scene.
    _Scene = getOwnerScene();
}

void CParticleSystemModel::update()
{
    CTransformShape::update();
    if (getVisibility() != _LastVisibility)
    {
        // A model that takes its father's visibility is seen as it was: the hierarchy has not been walked yet this
        // frame, and the clip pass puts right a father that changed meanwhile, against what is set here.
        const bool shown = getVisibility() == Show || (getVisibility() == Herit && !_HiddenInHierarchy);
        // Going from Hide to Herit under a visible father, _HiddenInHierarchy is still true, so
        // shown is false here. followHierarchyVisibility then finds the difference in the clip
        // pass and shows the system's models.
        if (_ParticleSystem)
            _ParticleSystem->showSceneModels(shown);
        _HiddenInHierarchy = !shown;
        _LastVisibility = getVisibility();
    }
}

void CParticleSystemModel::followHierarchyVisibility()
{
    // A hidden father hides the model without a change of its own for update to see, and a hidden model's system
    // is not stepped: the lights and meshes that it placed in the scene would go on showing where it left them.
    const bool hidden = !isHrcVisible();
    // The system is told only when the state changes, not each frame.
    if (hidden == _HiddenInHierarchy)
        return;
    _HiddenInHierarchy = hidden;
    if (_ParticleSystem)
        _ParticleSystem->showSceneModels(!hidden);
}

void CParticleSystemModel::markClipVisible()
{
    // The clip pass may reach the model several times in a frame, and it must enter each list
    // once.
    if (_InVisibleLists)
        return;
    // Being listed does not mean being in view: callers set _InFrustum themselves when it is.
    _InVisibleLists = true;
    _Visible = true;
    _Scene->getClipTrav().addVisibleModel(this);
    _Scene->getLoadBalancingTrav().addVisibleModel(this);
    if (!getAncestorSkeletonModel())
    {
        if (getStateFlag(IsFinalLightable))
            _Scene->getLightTrav().addLightedModel(this);
        _Scene->getAnimDetailTrav().addVisibleModel(this);
    }
}

void CParticleSystemModel::clipUnderSkeleton()
{
    CSkeletonModel *ancestor = getAncestorSkeletonModel();
    const CSkeletonModel *father = getFatherSkeletonModel();
    const bool fatherIsCoarse = father && father->isDisplayedAsLodCharacter();
    // Under a skeleton the model follows the skeleton's clipping, not its own box. A father shown
    // in its coarse form hides it unless the model asks to stay visible with one.
    if (ancestor->isClipVisible() && (!fatherIsCoarse || _VisibleWithCoarseSkeleton))
    {
        markClipVisible();
        _InFrustum = true;
        return;
    }
    if (!_ParticleSystem)
    {
        CParticleSystemShape *shape = getPSShape();
        // Measured from the ancestor, because a skeleton out of view leaves the model where it
        // last placed it.
        if (shape && isBeyond(ancestor->getWorldPos(), shape->getMaxViewDist()))
        {
            _Visible = false;
            if (shape->getDeleteModelOnRelease())
                _Invalidated = true;
        }
        return;
    }
    // Out of view but holding a system: the model is listed while _InFrustum stays false.
    if (!_EditionMode)
        markClipVisible();
}

void CParticleSystemModel::clipWithoutInstance()
{
    CParticleSystemShape *shape = getPSShape();
    kvassertAs(shape, "pss");
    if (!shape)
        return;
    if (isBeyond(getWorldPos(), shape->getMaxViewDist()))
    {
        _Visible = false;
        if (shape->getDeleteModelOnRelease())
            _Invalidated = true;
        return;
    }
    for (const CPlane &worldPlane : _Scene->getClipTrav().WorldPyramid)
    {
        const CPlane plane = toLocal(worldPlane, getWorldMatrix());
        // Without a system there is no live box. Unless the shape fixes one, only the model's
        // origin is tested: at x = 10 against the plane x - 7 = 0, d is 3, so it is outside.
        const bool outside = shape->getUseFixedBox() ? !shape->getFixedBox().clipBack(plane) : plane.d > 0;
        if (outside)
        {
            // Near enough but out of view: listed, with _InFrustum left false, so the detail pass
            // creates no system for it outside edition mode.
            markClipVisible();
            return;
        }
    }
    markClipVisible();
    _InFrustum = true;
}

void CParticleSystemModel::clipWithInstance()
{
    kvassertAs(_ParticleSystem, "ps");
    if (_EditionMode)
    {
        kvassertAs(Shape, "pss");
        // Distance matters here just in edition mode, where the manager's checks leave the system
        // alone. Otherwise those checks release a system that is too far.
        if (isBeyond(getWorldPos(), _ParticleSystem->getMaxViewDist()))
            return;
    }
    // Outside the pyramid the model is still listed, except in edition mode, so that the detail
    // pass can release its system or step one of type PSAnimInVisibleClusters.
    if (checkAgainstPyramid(_Scene->getClipTrav().WorldPyramid))
    {
        markClipVisible();
        _InFrustum = true;
    }
    else if (!_EditionMode)
        markClipVisible();
}

void CParticleSystemModel::traverseClip()
{
    // Children are clipped first, as the returns below would skip them whenever this model is
    // hidden or invalidated.
    for (uint32 k = 0; k < clipGetNumChildren(); ++k)
        clipGetChild(k)->traverseClip();
    // Must come before the test on visibility: a model that has just been hidden returns there,
    // and its lights and meshes would stay in the scene.
    followHierarchyVisibility();
    if (!isHrcVisible() || _Invalidated || !_Scene)
        return;

    CClipTrav &clipTrav = _Scene->getClipTrav();
    // The first visit with a new date clears last frame's results; later visits in the same frame
    // keep what has been found.
    if (_ClipDate != clipTrav.CurrentDate)
    {
        _InVisibleLists = false;
        _InFrustum = false;
        _Visible = false;
        _ClipDate = clipTrav.CurrentDate;
    }
    // Already found in view by an earlier visit. One found outside is tested again, since this
    // visit may differ.
    if (_InFrustum)
        return;

    if (_ParticleSystem)
    {
        if (checkDestroyCondition(_ParticleSystem.get()))
            return;
        const PSAnimType type = _ParticleSystem->getAnimType();
        // When the type becomes PSAnimAlways the manager takes over the stepping; when it stops
        // being so, the detail pass does.
        if (type != _AnimType)
        {
            CParticleSystemManager &manager = _Scene->getParticleSystemManager();
            if (_PermanentHandle.Valid)
                manager.removePermanentlyAnimatedSystem(_PermanentHandle);
            _AnimType = type;
            if (_AnimType == PSAnimAlways)
                _PermanentHandle = manager.addPermanentlyAnimatedSystem(this);
        }
    }

    if ((_Scene->getRenderFilterFlags() & _RenderFilterType) == 0)
    {
        _Visible = false;
        return;
    }
    if (getAncestorSkeletonModel())
        clipUnderSkeleton();
    else if (!_ParticleSystem)
        clipWithoutInstance();
    else
        clipWithInstance();
}

void CParticleSystemModel::traverseAnimDetail()
{
    CTransformShape::traverseAnimDetail();
    if (!isHrcVisible() || _Invalidated || getVisibility() == Hide || !_Scene)
        return;

    CParticleSystemShape *shape = getPSShape();
    if (!_EditionMode)
    {
        // Out of view, a system is released if the shape asks for it, and none is created. One
        // that exists goes on, as its type may call for steps out of view.
        if (!_InFrustum)
        {
            if (shape && shape->getReleaseOutsideFrustum())
            {
                if (shape->getDeleteModelOnRelease())
                    releaseInstanceAndInvalidate();
                else
                    releaseInstance();
                return;
            }
            if (!_ParticleSystem)
                return;
        }
        if (!_TriggerValue.Value)
        {
            releaseInstance();
            return;
        }
    }
    if (!_ParticleSystem)
    {
        kvassertAs(_Scene, "_Scene");
        kvassertAs(Shape, "Shape");
        if (!Shape)
            return;
        reallocRsc();
        if (!_ParticleSystem)
            return;
    }

    if (_InFrustum || _ParticleSystem->getAnimType() == PSAnimInVisibleClusters)
    {
        const uint64 date = _Scene->getClipTrav().CurrentDate;
        // The first model to arrive stamps the shared system with the date; the next finds the
        // same date and does not step it again in this frame.
        const bool alreadyAnimated = _ParticleSystem->isSharingEnabled() && _ParticleSystem->getLastAnimFrame() == date;
        _ParticleSystem->setLastAnimFrame(date);
        // Systems of type PSAnimAlways are stepped by the manager, and a step here would make them
        // run twice as fast.
        if (!alreadyAnimated && _ParticleSystem->getAnimType() != PSAnimAlways)
            doAnimate();
    }
    // A model whose shared system another model steps is drawn in the passes of what that system holds all the same.
    if (_ParticleSystem)
    {
        updateOpacityInfos();
        updateLightingInfos();
    }
    if (_InFrustum && _ParticleSystem)
        _Scene->getRenderTrav().addRenderModel(this);
}

void CParticleSystemModel::updateOpacityInfos()
{
    // The flag stays set while there is no system to ask, so the answer is fetched once one
    // exists.
    if (!_OpacityDirty)
        return;
    kvassertAs(_ParticleSystem, "_ParticleSystem");
    if (!_ParticleSystem)
        return;
    setOpacity(_ParticleSystem->hasOpaqueObjects() || _ToolDisplay);
    setTransparency(_ParticleSystem->hasTransparentObjects());
    _OpacityDirty = false;
}

void CParticleSystemModel::updateLightingInfos()
{
    if (!_LightingDirty || !_ParticleSystem)
        return;
    setIsLightable(_ParticleSystem->hasLightableObjects());
    _LightingDirty = false;
}

// Called by the detail pass, and by the manager for permanently animated systems. It brings the
// system up to date with the model, then steps it.
void CParticleSystemModel::doAnimate()
{
    kvassertAs(!_Invalidated, "!_Invalidated");
    CParticleSystem *system = _ParticleSystem.get();
    if (!system || !_Scene)
        return;
    system->setHiddenAtCurrentFrame(!isHrcVisible());
    // The system keeps this pointer, so each step binds the matrices of the model that makes it.
    // This matters for a shared system, which may still hold those of another model.
    system->setSysMat(&getWorldMatrix());
    system->setUserMatrix(&_UserMatrix);
    system->setViewMat(_Scene->getClipTrav().ViewMatrix);
    if (_EditionMode)
    {
        // The system may have been edited since the last animation, as its processing order below.
        _OpacityDirty = true;
        _LightingDirty = true;
    }
    updateOpacityInfos();
    updateLightingInfos();

    kvassertAs(system->getScene(), "ps->getScene()");
    const float budget = getNumTrianglesAfterLoadBalancing();
    // 4294967040 is the largest float below 2^32; converting anything larger to uint32 would be
    // undefined. A budget of 5e9 is cut to it, 2.9 becomes 2, and zero or less gives 0.
    system->setTriangleBudget(budget > 0 ? uint32(std::min(budget, 4294967040.f)) : 0);
    system->setGlobalUserParamBypassMask(_ParamBypassMask);
    for (uint32 k = 0; k < MaxPSUserParam; ++k)
    {
        // Untouched parameters are left alone, so values that the system has changed itself are
        // not overwritten.
        if (!isTouched(PSParam0 + k))
            continue;
        system->setUserParam(k, _UserParamValues[k].Value);
        clearTouch(PSParam0 + k);
    }
    // With a ratio of 0.5 and a scene frame of 0.04 s, the system advances by 0.02 s. With the
    // automatic time off, _FrameElapsedTime is used as it stands.
    if (_AutoElapsedTime)
        _FrameElapsedTime = _ElapsedTimeRatio * (system->getScene() ? system->getScene()->getElapsedTime() : 0.f);
    CParticleSystemShape *shape = getPSShape();
    if (!shape)
        return;
    if (_EditionMode)
    {
        // The order kept in the shape may no longer match an edited system, so it is dropped and
        // the system keeps one of its own.
        shape->getEmitterOrder().clear();
        system->keepOwnOrder();
    }
    system->step(PSPassSimulate, _FrameElapsedTime, *shape, this);
}

void CParticleSystemModel::traverseRender()
{
    // The system may have been released since the detail pass queued the model.
    if (!_ParticleSystem)
        return;
    if (getStateFlag(IsFinalLightable))
    {
        CRGBA lighting(0, 0, 0, 255);
        const CLightContribution &contribution = getLightContribution();
        // The lights end at the first null pointer or at the end of the array, whichever comes
        // first.
        for (uint32 k = 0; k < contribution.PointLights.size() && contribution.PointLights[k]; ++k)
        {
            CRGBA scaled;
            scaled.modulateFromScalar(contribution.PointLights[k]->getDiffuse(), contribution.Factors[k]);
            // Sums are clamped in each channel: 200 and 100 give 255 instead of wrapping round.
            lighting.addClamped(lighting, scaled);
        }
        CRGBA sun;
        sun.modulateFromScalar(_Scene->getSunDiffuse(), contribution.SunContribution);
        lighting.addClamped(lighting, sun);
        // The ambient part is scaled by the same contribution as the diffuse one, so a model that
        // gets no sun loses both.
        sun.modulateFromScalar(_Scene->getSunAmbient(), contribution.SunContribution);
        lighting.addClamped(lighting, sun);
        _ParticleSystem->setLightingColor(lighting);
    }
    CTransformShape::traverseRender();
}

} // namespace KV3D
