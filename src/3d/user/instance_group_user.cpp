/*
 * Wraps an internal CInstanceGroup and keeps track of the one scene that holds it. An add links
 * group and scene both ways through joinScene; removal, a failed add and destruction undo the
 * link, so that neither side is left pointing at a deleted other. Lookups by name use a map that
 * an immediate add fills at once, while an asynchronous one leaves it until getAddToSceneStatus is
 * called and finds the group in the scene. Calls by index check the range here before they reach
 * the internal group.
 */
#include "wyx/3d/user/instance_group_user.h"

#include "wyx/3d/async/async_file_manager_3d.h"
#include "wyx/3d/async/load_slot.h"
#include "wyx/3d/mesh/mesh_base_instance.h"
#include "wyx/3d/mesh/mesh_multi_lod_instance.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/scene_user.h"
#include "wyx/3d/user/text_context_user.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <utility>

namespace KV3D
{

// getAddToSceneStatus casts one enum to the other by value, so both must number their states
// alike.
static_assert(uint32(UInstanceGroup::StateError) == uint32(CInstanceGroup::AddFailed));

namespace
{

// Returned by reference for a bad index, so it has to outlive the call.
const std::string NoName;

IDriver *driverOf(UDriver *driver)
{
    return driver ? static_cast<CDriverUser *>(driver)->getDriver() : nullptr;
}

CScene &sceneOf(UScene &scene)
{
    return static_cast<CSceneUser &>(scene).getScene();
}

} // namespace

// The caller owns the result. A file that is missing or cannot be read gives null.
UInstanceGroup *UInstanceGroup::createInstanceGroup(const std::string &fileName)
{
    auto group = std::make_unique<CInstanceGroupUser>();
    if (!group->init(fileName))
        return nullptr;
    return group.release();
}

void UInstanceGroup::createInstanceGroupAsync(const std::string &fileName,
                                              const std::shared_ptr<CLoadSlot<CInstanceGroup>> &slot)
{
    CAsyncFileManager3D::getInstance().loadInstanceGroup(fileName, slot);
}

void UInstanceGroup::discardInstanceGroupAsync(std::shared_ptr<CLoadSlot<CInstanceGroup>> &slot)
{
    // The loader holds the slot as well: whatever it still brings dies with the last of the two.
    slot.reset();
}

// A null group is replaced by an empty one, and init swaps in only a fully read group, so _Group
// is never null and the methods use it untested.
CInstanceGroupUser::CInstanceGroupUser(std::unique_ptr<CInstanceGroup> group)
    : _Group(group ? std::move(group) : std::make_unique<CInstanceGroup>())
{
    _Group->setUserGroup(this);
}

CInstanceGroupUser::~CInstanceGroupUser()
{
    // Cleared before the call, so that a scene calling back finds no request left.
    if (CSceneUser *requesting = std::exchange(_RequestedBy, nullptr))
        requesting->noteRequestedGroupDeleted(*this);
    // The scene would go on lighting and drawing what the group leaves there, with nothing to delete it.
    if (_HoldingScene)
    {
        kvwarning("An instance group deleted while in a scene leaves it first");
        leaveScene();
    }
    _Group->stopAddToSceneAsync();
    _Instances.clear();
}

// Joining the scene that already holds the group does nothing; joining another leaves the first,
// so that at most one scene lists it.
void CInstanceGroupUser::joinScene(UScene &scene)
{
    auto &holding = static_cast<CSceneUser &>(scene);
    if (_HoldingScene == &holding)
        return;
    forgetScene();
    _HoldingScene = &holding;
    holding.noteGroupInScene(*this);
}

// Drops the link alone and leaves the instances where they are; leaveScene is the one that also
// takes them out.
void CInstanceGroupUser::forgetScene()
{
    if (CSceneUser *holding = std::exchange(_HoldingScene, nullptr))
        holding->noteGroupLeft(*this);
}

// Order matters: a running add is stopped before the status is read, and the link goes last
// because the removal still needs _HoldingScene. Without a holding scene nothing is touched, which
// is why the destructor stops the add itself as well.
void CInstanceGroupUser::leaveScene()
{
    if (!_HoldingScene)
        return;
    _Group->stopAddToSceneAsync();
    // Once stopped, asking the status adds nothing.
    if (_Group->getAddToSceneStatus() == CInstanceGroup::InScene)
        _Group->removeFromScene(_HoldingScene->getScene());
    _Instances.clear();
    forgetScene();
}

CInstanceGroup *CInstanceGroupUser::internalOf(UInstanceGroup *group)
{
    // The mark of a group that failed to load stands for no group.
    if (group == UScene::failedGroup())
        return nullptr;
    auto *user = static_cast<CInstanceGroupUser *>(group);
    return user ? user->_Group.get() : nullptr;
}

bool CInstanceGroupUser::init(const std::string &fileName, bool async)
{
    KVMISC::CIFile file;
    if (async)
    {
        file.setAsyncLoading(true);
        file.setCacheFileOnOpen(true);
    }
    // An empty path means the file was not found; _Group is still untouched at this point.
    const std::string path = KVMISC::CPath::lookup(fileName, false, true, true);
    if (path.empty() || !file.open(path))
        return false;
    try
    {
        // Read aside, so that a damaged file leaves the group as it was.
        auto group = std::make_unique<CInstanceGroup>();
        group->serial(file);
        _Group = std::move(group);
        // The new group needs the back link that the constructor gave the old one. Callbacks set
        // on the old group are gone with it, so they have to be set after init.
        _Group->setUserGroup(this);
    }
    catch (const KVMISC::EStream &error)
    {
        kvwarning("%s", error.what());
        return false;
    }
    return true;
}

void CInstanceGroupUser::setShapeNameCallback(IInstanceGroupShapeName *callback)
{
    _Group->setShapeNameCallback(callback);
}

void CInstanceGroupUser::setAddRemoveInstanceCallback(IInstanceGroupAddRemove *callback)
{
    _Group->setAddRemoveCallback(callback);
}

void CInstanceGroupUser::setAddBeginCallback(IInstanceGroupAddBegin *callback)
{
    _Group->setAddBeginCallback(callback);
}

void CInstanceGroupUser::fillInstanceMap()
{
    // An add to another scene deleted the models of the one before, whose names would otherwise keep them.
    _Instances.clear();
    // Instances without a model get no entry, and emplace keeps the first of two with the same
    // name: if 2 and 5 are both called door, a lookup finds 2.
    for (uint32 i = 0; i < _Group->getNumInstance(); ++i)
        if (CTransformShape *model = _Group->getInstanceModel(i))
            _Instances.emplace(_Group->getInstanceName(i), model);
}

bool CInstanceGroupUser::addToScene(UScene &scene, UDriver *driver, uint32 selectedTexture)
{
    const bool added = _Group->addToScene(sceneOf(scene), driverOf(driver), selectedTexture);
    if (added)
    {
        joinScene(scene);
        fillInstanceMap();
    }
    else
        forgetScene();
    return added;
}

void CInstanceGroupUser::addToSceneAsync(UScene &scene, UDriver *driver, uint32 selectedTexture)
{
    _Group->addToSceneAsync(sceneOf(scene), driverOf(driver), selectedTexture);
    // Linked while the add still runs, so that deleting the group or leaving the scene meanwhile
    // stops it.
    joinScene(scene);
    // 1 while the name map waits to be filled, 2 once getAddToSceneStatus has filled it, 0 after a
    // cancel.
    _AddAsyncState = 1;
    _AddScene = &scene;
    _AddDriver = driver;
}

void CInstanceGroupUser::cancelAddToSceneAsync()
{
    _Group->stopAddToSceneAsync();
    _AddAsyncState = 0;
    // An add that finished before the cancel leaves the group in the scene, so the link has to
    // stay.
    if (_Group->getAddToSceneStatus() != CInstanceGroup::InScene)
        forgetScene();
}

// More than a query: the first call that finds an asynchronous add finished fills the name map.
// Until then getByName and getInstanceIdByName do not know the new instances.
UInstanceGroup::TState CInstanceGroupUser::getAddToSceneStatus()
{
    const CInstanceGroup::TState state = _Group->getAddToSceneStatus();
    if (_AddAsyncState == 1 && state == CInstanceGroup::InScene)
    {
        fillInstanceMap();
        _AddAsyncState = 2;
    }
    return TState(state);
}

// When the internal group refuses, the names and the link stay as they were.
void CInstanceGroupUser::removeFromScene(UScene &scene)
{
    if (!_Group->removeFromScene(sceneOf(scene)))
        return;
    _Instances.clear();
    forgetScene();
}

uint32 CInstanceGroupUser::getNumInstance() const
{
    return _Group->getNumInstance();
}

// Callers turn a null record into a neutral value. The message goes through %s because it is plain
// text, unlike the warning of modelOf, which is itself a format.
const CInstanceGroup::CInstance *CInstanceGroupUser::record(uint32 instanceNumber, const char *message) const
{
    if (instanceNumber < _Group->getNumInstance())
        return &_Group->getInstance(instanceNumber);
    kverror("%s", message);
    return nullptr;
}

// The reference points into the group's record, so it must not be kept across an init, which
// replaces the group.
const std::string &CInstanceGroupUser::getShapeName(uint32 instanceNumber) const
{
    const auto *instance = record(instanceNumber, "getShapeName*(): bad instance Id");
    return instance ? instance->ShapeName : NoName;
}

const std::string &CInstanceGroupUser::getInstanceName(uint32 instanceNumber) const
{
    const auto *instance = record(instanceNumber, "getInstanceName*(): bad instance Id");
    return instance ? instance->InstanceName : NoName;
}

// A bad index leaves the matrix as the caller passed it, without a message.
void CInstanceGroupUser::getInstanceMatrix(uint32 instanceNumber, CMatrix &matrix) const
{
    if (instanceNumber < _Group->getNumInstance())
        _Group->getInstanceMatrix(instanceNumber, matrix);
}

CVector CInstanceGroupUser::getInstancePos(uint32 instanceNumber) const
{
    const auto *instance = record(instanceNumber, "getInstancePos*(): bad instance Id");
    return instance ? instance->Pos : CVector::Null;
}

CQuat CInstanceGroupUser::getInstanceRot(uint32 instanceNumber) const
{
    const auto *instance = record(instanceNumber, "getInstanceRot*(): bad instance Id");
    return instance ? instance->Rot : CQuat();
}

// A bad index gives a scale of zero, not the 1 of an unscaled instance.
CVector CInstanceGroupUser::getInstanceScale(uint32 instanceNumber) const
{
    const auto *instance = record(instanceNumber, "getInstanceScale*(): bad instance Id");
    return instance ? instance->Scale : CVector::Null;
}

bool CInstanceGroupUser::getInstanceVersion5Flag(uint32 instanceNumber) const
{
    return instanceNumber < _Group->getNumInstance() && _Group->getInstance(instanceNumber).DontCastShadowAlt;
}

bool CInstanceGroupUser::getInstanceVersion6Flag(uint32 instanceNumber) const
{
    return instanceNumber < _Group->getNumInstance() && _Group->getInstance(instanceNumber).Flag6;
}

// The result wraps null both for a bad index and for an instance without a model.
UInstanceRef CInstanceGroupUser::getInstance(uint32 instanceNumber) const
{
    return UInstanceRef(instanceNumber < _Group->getNumInstance() ? _Group->getInstanceModel(instanceNumber) : nullptr);
}

// Goes from name to model through the map, then scans for the index that has this model. The map
// is filled by an add, so before one the answer is -1.
sint32 CInstanceGroupUser::getInstanceIdByName(const std::string &name) const
{
    const auto found = _Instances.find(name);
    // A null model would match the first instance that has none, so it is refused before the scan.
    if (found == _Instances.end() || !found->second)
        return -1;
    for (uint32 i = 0; i < _Group->getNumInstance(); ++i)
        if (_Group->getInstanceModel(i) == found->second)
            return sint32(i);
    return -1;
}

UInstanceRef CInstanceGroupUser::getByName(const std::string &name) const
{
    const auto found = _Instances.find(name);
    return UInstanceRef(found == _Instances.end() ? nullptr : found->second.get());
}

// Reaches every mesh instance in the group; the cast yields null for other shapes and for
// instances without a model, which are passed over.
void CInstanceGroupUser::setBlendShapeFactor(const std::string &blendShapeName, float factor)
{
    for (uint32 i = 0; i < _Group->getNumInstance(); ++i)
        if (auto *mesh = dynamic_cast<CMeshBaseInstance *>(_Group->getInstanceModel(i)))
            mesh->setBlendShapeWeight(blendShapeName, factor);
}

// The warning is a printf format and must hold one %d for the index. An instance without a model
// also gives null, but without the warning.
CTransformShape *CInstanceGroupUser::modelOf(uint32 instanceNumber, const char *warning) const
{
    if (instanceNumber >= _Group->getNumInstance())
    {
        kvwarning(warning, int(instanceNumber));
        return nullptr;
    }
    return _Group->getInstanceModel(instanceNumber);
}

void CInstanceGroupUser::setDistMax(uint32 instance, float distance)
{
    if (CTransformShape *model = modelOf(instance, "CInstanceGroupUser::setDistMax : instance index %d is invalid"))
        model->setDistMax(distance);
}

// Gives -1 for a bad index and for an instance without a model.
float CInstanceGroupUser::getDistMax(uint32 instance) const
{
    const CTransformShape *model = modelOf(instance, "CInstanceGroupUser::getDistMax : instance index %d is invalid");
    return model ? model->getDistMax() : -1;
}

// Applies to multi-LOD meshes; for another kind of model the cast gives null and the call does
// nothing.
void CInstanceGroupUser::setCoarseMeshDist(uint32 instance, float distance)
{
    if (auto *model = dynamic_cast<CMeshMultiLodInstance *>(
            modelOf(instance, "CInstanceGroupUser::setCoarseMeshDist : instance index %d is invalid")))
        model->setCoarseMeshDist(distance);
}

float CInstanceGroupUser::getCoarseMeshDist(uint32 instance) const
{
    const auto *model = dynamic_cast<const CMeshMultiLodInstance *>(
        modelOf(instance, "getCoarseMeshDist::getDistMax : instance index %d is invalid"));
    return model ? model->getCoarseMeshDist() : -1;
}

void CInstanceGroupUser::createRoot(UScene &scene)
{
    _Group->createRoot(sceneOf(scene));
}

// Null and the mark of a failed load both reach the group as null.
void CInstanceGroupUser::setClusterSystemForInstances(UInstanceGroup *clusterSystem)
{
    _Group->setClusterSystemForInstances(internalOf(clusterSystem));
}

bool CInstanceGroupUser::linkToParentCluster(UInstanceGroup *father)
{
    if (!father)
    {
        kvwarning("Trying to link a cluster system to a NULL parent cluster");
        return false;
    }
    return _Group->linkToParent(internalOf(father));
}

// Finds the wrapper through the back link that the constructor and init set on the internal group.
UInstanceGroup *CInstanceGroupUser::getParentClusterSystem() const
{
    const CInstanceGroup *parent = _Group->getParentClusterSystem();
    return parent ? parent->getUserGroup() : nullptr;
}

void CInstanceGroupUser::getDynamicPortals(std::vector<std::string> &names) const
{
    _Group->getDynamicPortals(names);
}

void CInstanceGroupUser::setDynamicPortal(const std::string &name, bool opened)
{
    _Group->setDynamicPortal(name, opened);
}

bool CInstanceGroupUser::getDynamicPortal(const std::string &name) const
{
    return _Group->getDynamicPortal(name);
}

void CInstanceGroupUser::setPos(const CVector &position)
{
    _Group->setPos(position);
}

void CInstanceGroupUser::setRotQuat(const CQuat &rotation)
{
    _Group->setRotQuat(rotation);
}

CVector CInstanceGroupUser::getPos() const
{
    return _Group->getPos();
}

CQuat CInstanceGroupUser::getRotQuat() const
{
    return _Group->getRotQuat();
}

void CInstanceGroupUser::freezeHRC()
{
    _Group->freezeHRC();
}

void CInstanceGroupUser::unfreezeHRC()
{
    _Group->unfreezeHRC();
}

bool CInstanceGroupUser::getStaticLightSetup(KVMISC::CRGBA sunAmbient, uint32 retrieverId, sint32 surfaceId,
                                             const CVector &localPosition,
                                             std::vector<CPointLightInfluence> &pointLights, uint8 &sunContribution,
                                             KVMISC::CRGBA &localAmbient) const
{
    return _Group->getSurfaceLight().getStaticLightSetup(sunAmbient, retrieverId, surfaceId, localPosition, pointLights,
                                                         sunContribution, localAmbient);
}

void CInstanceGroupUser::drawClusters(UDriver *driver, UTextContext *textContext)
{
    if (!driver)
        return;
    auto *text = dynamic_cast<CTextContextUser *>(textContext);
    _Group->displayDebugClusters(driverOf(driver), text ? &text->getTextContext() : nullptr);
    // The debug drawing uses the internal driver directly, so the matrices of the user driver have
    // to be put back.
    static_cast<CDriverUser *>(driver)->restoreDriverMatrices();
}

} // namespace KV3D
