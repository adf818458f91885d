/*
 * Creates and destroys the scene's models, and builds instances of shapes on top of them.
 * Libraries register a creator for each class identifier, and `createModel` uses the latest one,
 * then enters the model in the scene's lists and hierarchy. Instances take their shape from the
 * shape bank, either at once or through requests that `updateWaitingInstances` answers as loads
 * finish. Deletion during a render is put off until its end, and a deleted instance's shape goes
 * back to the bank after its model.
 */
#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/instance_group/cluster.h"
#include "wyx/3d/mesh/mesh_base.h"
#include "wyx/3d/mesh/mesh_base_instance.h"
#include "wyx/3d/scene/root_model.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/traversal/quad_grid_clip_manager.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/text/string_utils.h"

#include <set>

using namespace KVMISC;

namespace KV3D
{

namespace
{

struct CModelClass
{
    CClassId BaseId;
    CScene::TModelCreator Creator = nullptr;
    KVPLATFORM::TModule Module = nullptr;
};

struct CModelRegistry
{
    /// Each identifier's registrations, one a module, the one in force last: a library that replaced a class and goes
    /// gives the class back to the module that it replaced.
    std::map<CClassId, std::vector<CModelClass>> Classes;
    /// The modules whose unloading takes their classes out.
    std::set<KVPLATFORM::TModule> Watched;
};

CModelRegistry &getModelRegistry()
{
    // Built on first use, so classes can be registered from static initializers in whatever order
    // these run.
    static CModelRegistry registry;
    return registry;
}

/// A creator in a library that is gone would run code that is no longer there.
void forgetModelsOf(void *module)
{
    CModelRegistry &registry = getModelRegistry();
    for (auto entry = registry.Classes.begin(); entry != registry.Classes.end();)
    {
        std::erase_if(entry->second, [module](const CModelClass &model) { return model.Module == module; });
        // An identifier left without registrations is taken out whole, for `createModel` reads the
        // last one without checking that there is one.
        entry = entry->second.empty() ? registry.Classes.erase(entry) : std::next(entry);
    }
    // A library loaded again under the same handle can then be watched anew.
    registry.Watched.erase(module);
}

} // namespace

void CScene::registerModel(const CClassId &idModel, const CClassId &idBase, TModelCreator creator,
                           KVPLATFORM::TModule module)
{
    kvassertAs(idModel != CClassId::Null, "idModel!=CClassId::Null");
    kvassert(creator);
    if (idModel == CClassId::Null || !creator)
        return;
    std::vector<CModelClass> &registrations = getModelRegistry().Classes[idModel];
    // A module that registers again moves to the end: after A, B and A, the order is B, A, and A's
    // creator is in force.
    std::erase_if(registrations, [module](const CModelClass &model) { return model.Module == module; });
    registrations.push_back({idBase, creator, module});
    // One callback serves a module, however many classes it registers.
    if (getModelRegistry().Watched.insert(module).second)
        KVPLATFORM::callWhenUnloaded(module, &forgetModelsOf, const_cast<void *>(module));
}

CTransform *CScene::createModel(const CClassId &idModel)
{
    kvassertAs(idModel != CClassId::Null, "idModel!=CClassId::Null");
    const auto modelClass = getModelRegistry().Classes.find(idModel);
    if (modelClass == getModelRegistry().Classes.end())
    {
        kvstop();
        return nullptr;
    }
    std::unique_ptr<CTransform> created(modelClass->second.back().Creator());
    CTransform *model = created.get();
    if (!model)
        return nullptr;

    // The position kept here lets `destroyModel` erase the model without a search, so the
    // container must keep positions valid while other models come and go.
    _ModelPositions[model] = _Models.insert(_Models.end(), std::move(created));
    model->_OwnerScene = this;
    if (_Root)
    {
        _Root->hrcLinkSon(model);
        _Root->clipAddChild(model);
    }
    // `initModel` comes after the owner and the links are set, so that it can count on both.
    model->linkToUpdateList();
    model->initModel();
    reserveTraversalLists();
    return model;
}

void CScene::reserveTraversalLists()
{
    // Sized for every model in the scene, the most that could be visible at once.
    const auto count = static_cast<uint32>(_Models.size());
    _ClipTrav.reserveVisibleList(count);
    _AnimDetailTrav.reserveVisibleList(count);
    _LoadBalancingTrav.reserveVisibleList(count);
    _LightTrav.reserveLightedList(count);
    RenderTrav.reserveRenderList(count);
}

void CScene::destroyModel(const CTransform *model)
{
    // A null or unknown model finds no entry, so a deletion queued twice in one render does
    // nothing the second time.
    const auto entry = _ModelPositions.extract(model);
    if (!entry)
        return;
    if (model == _QuadGridClipManager)
    {
        // The frozen models that it held go back to the root cluster, which clips them one by one.
        _QuadGridClipManager = nullptr;
        _ClipTrav.setQuadGridClipManager(nullptr);
    }
    // Destroyed last, with the lists in order again, for it may delete other models.
    const std::unique_ptr<CTransform> owned = std::move(*entry.mapped());
    _Models.erase(entry.mapped());
}

void CScene::deleteModel(CTransform *model)
{
    // The roots hold the scene together until `release`.
    const bool isRoot = model && (model == _Root || model == getRootCluster() || model == _SkeletonClipRoot);
    kvassertAs(!isRoot, "model is not a root of the scene");
    if (isRoot)
        return;
    if (!_IsRendering)
    {
        destroyModel(model);
    }
    else if (_ModelPositions.contains(model))
    {
        // The traversals may still hold the model, so until the render ends it is only marked and
        // taken off the render list.
        model->_DeletionPending = true;
        RenderTrav.removeRenderModel(model);
        _DeferredDeletions.emplace_back([this, model] { destroyModel(model); });
    }
}

CTransformShape *CScene::createInstance(const std::string &shapeName)
{
    kvassertAs(_ShapeBank, "_ShapeBank != NULL");
    if (!_ShapeBank)
        return nullptr;
    _ShapeBank->load(shapeName);
    // `load` reports nothing, hence the question. It also leaves alone a shape that is still
    // loading asynchronously, for which the caller gets null here.
    return _ShapeBank->getPresentState(shapeName) == CShapeBank::Present ? instantiate(shapeName) : nullptr;
}

CTransformShape *CScene::instantiate(const std::string &shapeName)
{
    // Expects the shape to be present. This takes it out of its cache, so that no trimming can
    // destroy it before the instance holds it; the release below puts it back if no instance came
    // of it.
    IShape *shape = _ShapeBank->addRef(shapeName);
    CTransformShape *instance = shape->createInstance(*this);
    if (!instance)
    {
        _ShapeBank->release(shape);
        return nullptr;
    }

    instance->setDistMax(shape->getDistMax());
    const auto *mesh = dynamic_cast<CMeshBase *>(shape);
    if (mesh && instance->getStateFlag(CTransform::IsMeshBaseInstance))
    {
        static_cast<CMeshBaseInstance *>(instance)->bindAnimatedLights(*this);
        if (_AutomaticAnimationSet && mesh->isAutoAnimated())
            startAutomaticAnimation(*instance, shapeName);
    }
    return instance;
}

void CScene::startAutomaticAnimation(CTransformShape &instance, const std::string &shapeName)
{
    const uint32 animationId = _AutomaticAnimationSet->getAnimationIdByName(toLower(CFile::getBaseName(shapeName)));
    if (animationId == CAnimationSet::NotFound)
        return;

    auto mixer = std::make_unique<CChannelMixer>();
    mixer->setAnimationSet(_AutomaticAnimationSet);
    mixer->setSlotAnimation(0, animationId);
    // The instance takes the mixer over, and the flag set next marks it as the instance's to
    // delete. `stopAutomaticAnimations` looks for the same flag.
    instance.registerToChannelMixer(mixer.release(), "");
    instance.setStateFlag(CTransform::IsDeleteChannelMixer, true);
}

void CScene::createInstanceAsync(const std::string &shapeName, CTransformShape **instance, const CVector &position,
                                 uint32 selectedTexture)
{
    *instance = nullptr;
    kvassertAs(_ShapeBank, "_ShapeBank != NULL");
    if (!_ShapeBank)
        return;
    // The caller's pointer is kept and written later, so it must outlive the request. It stays
    // null if the load fails. A shape already in the bank is instantiated at the next update too.
    _WaitingInstances.emplace(shapeName, instance);
    _ShapeBank->loadAsync(shapeName, getDriver(), position, nullptr, selectedTexture);
}

void CScene::updateWaitingInstances(double elapsedSeconds)
{
    constexpr double UploadBytesPerSecond = 6553600;

    if (!_ShapeBank)
        return;
    // At 0.02 s the budget is about 131072 bytes, and at the 0.1 s that `endPartRender` allows at
    // most, about 655360.
    _ShapeBank->setUploadBudget(std::max(truncateToInt(elapsedSeconds * UploadBytesPerSecond), 0));
    _ShapeBank->processWaitingShapes();

    // Looking right after each pass catches failures: a failed entry is still there after the pass
    // in which it fails, and goes only once later passes have counted its requests down.
    for (auto request = _WaitingInstances.begin(); request != _WaitingInstances.end();)
    {
        const auto &[shapeName, instance] = *request;
        const CShapeBank::TShapeState state = _ShapeBank->getPresentState(shapeName);
        if (state == CShapeBank::Present)
            *instance = instantiate(shapeName);
        const bool answered = state == CShapeBank::Present || state == CShapeBank::LoadFailed;
        request = answered ? _WaitingInstances.erase(request) : std::next(request);
    }
}

void CScene::deleteInstance(CTransformShape *instance)
{
    if (!_ModelPositions.contains(instance))
        return;

    // Keeps the shape alive while its instance is destroyed. The deferred step below holds it
    // weakly instead, and so does nothing if the shape has gone by then.
    CCountedPtr<IShape> shape = instance->Shape;
    deleteModel(instance);
    // The bank parks a shape only once its last instance is really gone.
    const auto releaseShape = [this, observed = CWeakRefPtr<IShape>(shape.get())]
    {
        if (observed && _ShapeBank)
            _ShapeBank->release(observed);
    };
    // This hold must end first, for the bank won't park a shape that has a strong reference
    // besides its own.
    shape.release();
    // Queued behind the deletion that `deleteModel` has just queued, so the instance is gone when
    // this runs.
    if (_IsRendering)
        _DeferredDeletions.emplace_back(releaseShape);
    else
        releaseShape();
}

} // namespace KV3D
