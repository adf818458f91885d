/*
 * Holds the models of a scene and sets up and tears down what they hang from: the root transform,
 * the root cluster with its global group, and a separate clip root for skeletons.
 * createDefaultRoots must succeed before createQuadGridClipManager can do anything, and release
 * undoes both, after which the roots can be made again. The other methods mostly pass settings to
 * the traversals or keep the lists of skeletons and shadow casters.
 */
#include "wyx/3d/scene/scene.h"

#include "wyx/3d/water/water_env_map.h"

#include "wyx/3d/animation/animated_lightmap.h"
#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/instance_group/cluster.h"
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/mesh/coarse_mesh_manager.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/root_model.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/shadow/shadow_map_manager.h"
#include "wyx/3d/traversal/quad_grid_clip_manager.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>

namespace KV3D
{

namespace
{

std::unique_ptr<CCoarseMeshManager> makeCoarseMeshManager()
{
    auto manager = std::make_unique<CCoarseMeshManager>();
    manager->setTextureFile("wyx_coarse_texture.tga");
    return manager;
}

} // namespace

CScene::CScene(bool smallScene) : _LightTrav(smallScene), _CoarseMeshManager(makeCoarseMeshManager()) {}

CScene::~CScene()
{
    release();
}

void CScene::createDefaultRoots()
{
    // New roots would leave every model made so far under the old ones, which no frame visits.
    kvassertAs(!_Root, "the roots are not made yet");
    if (_Root)
        return;
    // A scene that was released starts again here.
    if (!_CoarseMeshManager)
        _CoarseMeshManager = makeCoarseMeshManager();

    // Before registerDefaultModels, or with a creator that makes nothing, the scene stays without roots, as it was,
    // rather than with some of them.
    _Root = createModel(TransformId);
    kvassertAs(_Root, "the classes of the roots are registered");
    if (!_Root)
        return;
    _Root->updateStaticPlacement();
    auto *rootCluster = createModel<CCluster>(ClusterId);
    auto *skeletonClipRoot = createModel<CRootModel>(RootModelId);
    kvassertAs(rootCluster && skeletonClipRoot, "the classes of the roots are registered");
    if (!rootCluster || !skeletonClipRoot)
    {
        const CTransform *const made[] = {skeletonClipRoot, rootCluster, _Root};
        for (const CTransform *model : made)
            destroyModel(model);
        _Root = nullptr;
        return;
    }

    _GlobalInstanceGroup = std::make_unique<CInstanceGroup>();
    // Both extra roots are taken out of the first one's hierarchy. The cluster becomes the start
    // of the clip traversal, and the skeleton root leaves the clip children of _Root too.
    rootCluster->hrcUnlink();
    rootCluster->Name = "ClusterRoot";
    // The cluster holds a bare pointer to the group that the scene owns, so release destroys the
    // group after the models.
    rootCluster->Group = _GlobalInstanceGroup.get();
    _GlobalInstanceGroup->addCluster(rootCluster);
    _ClipTrav.RootCluster = rootCluster;

    _SkeletonClipRoot = skeletonClipRoot;
    _SkeletonClipRoot->hrcUnlink();
    _Root->clipDelChild(_SkeletonClipRoot);
}

void CScene::createQuadGridClipManager()
{
    constexpr float CellSize = 400;
    constexpr uint32 DistanceSteps = 10;
    constexpr float MaxDistance = 1000;
    constexpr float WindowRadius = 1500;

    // It hangs under the root cluster.
    kvassert(getRootCluster());
    if (_QuadGridClipManager || !getRootCluster())
        return;
    _QuadGridClipManager = createModel<CQuadGridClipManager>(QuadGridClipManagerId);
    if (!_QuadGridClipManager)
        return;
    _QuadGridClipManager->hrcUnlink();
    // The clip parents it got on creation are dropped, so that it is reached through the root
    // cluster alone.
    _QuadGridClipManager->clipUnlinkFromAll();
    getRootCluster()->clipAddChild(_QuadGridClipManager);
    _QuadGridClipManager->init(CellSize, DistanceSteps, MaxDistance, WindowRadius);
}

void CScene::deleteAllModels()
{
    // Models may need the roots while they go, and may take other models with them.
    const CTransform *const roots[] = {_SkeletonClipRoot, getRootCluster(), _Root};
    const auto isOrdinary = [&](const auto &model) { return std::ranges::count(roots, model.get()) == 0; };
    const auto findOrdinary = [&] { return std::ranges::find_if(_Models, isOrdinary); };
    // The search starts over after each deletion, because destroying one model may remove others
    // and leave an iterator into _Models dangling.
    for (auto model = findOrdinary(); model != _Models.end(); model = findOrdinary())
        destroyModel(model->get());
    for (const CTransform *root : roots)
        destroyModel(root);
}

void CScene::release()
{
    _IsRendering = false;
    _DeferredDeletions.clear();
    _SpawnRequests.clear();
    _WaitingInstances.clear();

    // The manager is itself one of the models, so it must be reset before they are destroyed.
    if (_QuadGridClipManager)
        _QuadGridClipManager->reset();
    // The bank may be shared with other scenes: what only this scene's instances used is given back to its caches.
    std::vector<CWeakRefPtr<IShape>> shapes;
    // The shapes are noted while the instances still exist, in weak pointers that do not add to
    // the counts tested below.
    for (const auto &model : _Models)
        if (model->getStateFlag(CTransform::IsTransformShape))
            shapes.emplace_back(static_cast<const CTransformShape &>(*model).Shape.get());
    deleteAllModels();
    // With the instances gone, a count of 1 means that a single reference is left, the bank's own;
    // a shape still used elsewhere has a higher count and stays.
    for (const CWeakRefPtr<IShape> &shape : shapes)
        if (_ShapeBank && shape && shape->StrongCount == 1)
            _ShapeBank->release(shape);

    // These point to models that are destroyed by now, and _Root must be null for
    // createDefaultRoots to run again.
    _Root = nullptr;
    _SkeletonClipRoot = nullptr;
    _QuadGridClipManager = nullptr;
    _ClipTrav.RootCluster = nullptr;
    _ClipTrav.Camera = nullptr;
    _ClipTrav.setQuadGridClipManager(nullptr);
    CurrentCamera.release();
    _ShapeBank = nullptr;
    _LodCharacterManager = nullptr;

    _CoarseMeshManager.reset();
    _GlobalInstanceGroup.reset();
    _LightPlayLists.deleteAll();
    _AnimatedIgSet.clear();
}

void CScene::setCam(CCamera *camera)
{
    CurrentCamera = camera;
}

void CScene::enableRenderFilter(uint32 filter, bool on)
{
    // Switching off clears only the given bits: flags 6 with filter 2 become 4.
    _RenderFilterFlags = on ? _RenderFilterFlags | filter : _RenderFilterFlags & ~filter;
}

void CScene::setFlareContext(uint32 context)
{
    kvassert(context < MaxNumFlareContexts);
    _FlareContext = context < MaxNumFlareContexts ? context : 0;
}

void CScene::enableLighting(bool on)
{
    // The two traversals keep their own copies of this switch, and they have to agree.
    _LightTrav.LightingSystemEnabled = on;
    RenderTrav.LightingSystemEnabled = on;
}

void CScene::setGroupNbFaceWanted(const std::string &group, uint32 count)
{
    // A count of 0 is raised to 1.
    _LoadBalancingTrav.setGroupNbFaceWanted(group, std::max(count, 1u));
}

void CScene::setGlobalWindDirection(const CVector &direction)
{
    // The height is dropped before normalizing: (3, 4, 5) becomes (0.6, 0.8, 0).
    _GlobalWindDirection = CVector(direction.x, direction.y, 0).normalized();
}

void CScene::setShadowMapTextureSize(uint32 size)
{
    // No 32-bit power of two lies above the largest: the larger sizes take it, as silently as the smaller ones take 2.
    constexpr uint32 largest = 1u << 31;
    // A size of 0 becomes 2, and 600 becomes 1024.
    _ShadowMapTextureSize = size > largest ? largest : KVMISC::nextPowerOf2(std::max(size, 2u));
}

void CScene::setShadowMapPolygonSmoothing(bool on)
{
    RenderTrav.getShadowMapManager().setPolygonSmoothing(on);
}

bool CScene::getShadowMapPolygonSmoothing() const
{
    return RenderTrav.getShadowMapManager().getPolygonSmoothing();
}

CScene::TSkeletonList::iterator CScene::addSkeletonModel(CSkeletonModel *skeleton)
{
    return _SkeletonModels.insert(_SkeletonModels.end(), skeleton);
}

void CScene::registerShadowCasterToList(CTransform *sc)
{
    kvassert(sc);
    // The model keeps its own place in the list, so removal needs no search. Registering it twice
    // would overwrite that place and lose the first entry.
    if (sc)
        sc->_ShadowCasterListPosition = _ShadowCasters.insert(_ShadowCasters.end(), sc);
}

void CScene::unregisterShadowCasterToList(CTransform *sc)
{
    kvassert(sc);
    // The stored position must still be valid: one removal for one registration.
    if (sc)
        _ShadowCasters.erase(sc->_ShadowCasterListPosition);
}

void CScene::updateWaterEnvMaps(double time)
{
    IDriver *driver = getDriver();
    kvassertAs(driver, "drv");
    if (driver && _WaterEnvMap)
        _WaterEnvMap->update(time, *driver);
}

} // namespace KV3D
