#include "wyx/3d/particle/system/particle_system_manager.h"

#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/particle_system_model.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>

namespace KV3D
{
namespace
{

/// Every live manager, so that a change of sound provider reaches every scene. The list is never destroyed: a scene
/// held in a static outlives any list made after it, and its manager still leaves the list at exit.
std::list<CParticleSystemManager *> &allManagers()
{
    static auto *managers = new std::list<CParticleSystemManager *>;
    return *managers;
}

} // namespace

CParticleSystemManager::CParticleSystemManager()
    : _CurrListIterator(_ModelList.end()), _CurrPermanentIterator(_PermanentlyAnimatedList.end())
{
    allManagers().push_front(this);
    _GlobalListIterator = allManagers().begin();
}

CParticleSystemManager::~CParticleSystemManager()
{
    allManagers().erase(_GlobalListIterator);
}

CParticleSystemManager::TModelHandle CParticleSystemManager::addSystemModel(CParticleSystemModel *model)
{
    _ModelList.push_front({model, model->getPS(), model->getEditionMode()});
    ++_NumModels;
    return {_ModelList.begin(), true};
}

void CParticleSystemManager::removeSystemModel(TModelHandle &handle)
{
    kvassertAs(handle.Valid, "handle.Valid");
    kvassertAs(_NumModels != 0, "_NumModels != 0");
    if (!handle.Valid || _NumModels == 0)
        return;
    if (handle.Position == _CurrListIterator)
        ++_CurrListIterator;
    _ModelList.erase(handle.Position);
    --_NumModels;
    handle.Valid = false;
}

CParticleSystemManager::TPermanentHandle CParticleSystemManager::addPermanentlyAnimatedSystem(
    CParticleSystemModel *model)
{
    CPermanentEntry entry;
    entry.Model = model;
    _PermanentlyAnimatedList.push_front(entry);
    return {_PermanentlyAnimatedList.begin(), true};
}

void CParticleSystemManager::removePermanentlyAnimatedSystem(TPermanentHandle &handle)
{
    kvassertAs(handle.Valid, "handle.Valid");
    if (!handle.Valid)
        return;
    if (handle.Position == _CurrPermanentIterator)
        ++_CurrPermanentIterator;
    _PermanentlyAnimatedList.erase(handle.Position);
    handle.Valid = false;
}

void CParticleSystemManager::refreshModels(const std::vector<CPlane> &worldFrustumPyramid, const CVector &viewerPos)
{
    if (_NumModels == 0)
        return;
    const uint32 checks = std::min<uint32>(_NumModels, 3);
    // The models lie all over the heap: ask for all of them before the first check waits on its own.
    auto ahead = _CurrListIterator;
    for (uint32 k = 0; k < checks; ++k, ++ahead)
    {
        if (ahead == _ModelList.end())
            ahead = _ModelList.begin();
        ahead->Model->prefetchForRefresh();
    }
    for (uint32 k = 0; k < checks; ++k)
    {
        if (_CurrListIterator == _ModelList.end())
            _CurrListIterator = _ModelList.begin();
        kvassertAs(_CurrListIterator != _ModelList.end(), "_CurrListIterator!=_ModelList.end()");
        // The check may release systems whose mesh particles delete other listed models, the next one among them:
        // the position is moved on first, and a removal of the model it then names moves it on again.
        const CListedModel listed = *_CurrListIterator++;
        refresh(listed, worldFrustumPyramid, viewerPos);
        if (_NumModels == 0)
            break;
    }
}

void CParticleSystemManager::refresh(const CListedModel &listed, const std::vector<CPlane> &worldFrustumPyramid,
                                     const CVector &viewerPos)
{
    // The model's refreshRscDeletion, its first two tests taken from the copies in the list.
    if (listed.EditionMode)
        return;
    kvassertAs(listed.System, "_ParticleSystem");
    if (listed.System)
        listed.Model->releaseIfOutOfSight(worldFrustumPyramid, viewerPos);
}

void CParticleSystemManager::animatePermanentSystems(float)
{
    _SharedSystemsAnimated.clear();
    // Animating a model may delete others, the next one among them, as the released systems' mesh particles delete
    // their models: the position is moved on before each step, and a removal of the model it names moves it on again.
    _CurrPermanentIterator = _PermanentlyAnimatedList.begin();
    while (_CurrPermanentIterator != _PermanentlyAnimatedList.end())
    {
        const auto visited = _CurrPermanentIterator++;
        CParticleSystemModel &model = *visited->Model;
        CParticleSystem *system = model.getPS();
        if (!system)
            continue;
        if (system->getAnimType() != PSAnimAlways)
        {
            model.invalidatePermanentHandle();
            _PermanentlyAnimatedList.erase(visited);
            continue;
        }
        animatePermanent(*visited);
    }
}

void CParticleSystemManager::animatePermanent(CPermanentEntry &entry)
{
    CParticleSystemModel &model = *entry.Model;
    CSkeletonModel *ancestor = model.getAncestorSkeletonModel();
    // What was saved on another skeleton or bone, or before the model left this one, says nothing of where it places
    // the model now.
    if (!ancestor && entry.SavedAncestor.get())
        entry.SavedAncestor = nullptr;
    if (ancestor && ancestor->getVisibility() != CTransform::Hide)
    {
        CSkeletonModel *father = model.getFatherSkeletonModel();
        const uint32 boneId = model.getFatherBoneId();
        if (entry.SavedAncestor.get() != ancestor || entry.SavedFather.get() != father || entry.SavedBoneId != boneId)
        {
            entry.SavedAncestor = ancestor;
            entry.SavedFather = father;
            entry.SavedBoneId = boneId;
            entry.SavedValid = false;
            entry.SavedIsRelative = false;
        }
        // Clip-visible is not enough: a model holding a system is clip-visible under a skeleton out of view, which
        // then leaves it where it last placed it.
        if (model.isInFrustum())
        {
            entry.SavedValid = true;
            entry.SavedMatrix = ancestor->getWorldMatrix();
            entry.SavedIsRelative = false;
        }
        else
        {
            // Without a visible frame yet, the model's place through its fathers stands for the saved one.
            if (!entry.SavedValid)
            {
                model.forceCompute();
                entry.SavedMatrix = ancestor->getWorldMatrix();
                entry.SavedValid = true;
            }
            if (!entry.SavedIsRelative)
            {
                entry.SavedMatrix = entry.SavedMatrix.inverted() * model.getWorldMatrix();
                entry.SavedIsRelative = true;
            }
            model.setWorldMatrix(ancestor->getWorldMatrix() * entry.SavedMatrix);
        }
    }
    // A shared system is stepped once a frame, however many of its models are listed, and by one that is seen when
    // there is one: the step shows or hides the lights and meshes of the system as its model is seen, for every model.
    CParticleSystem *system = model.getPS();
    const bool shared = system->isSharingEnabled();
    if (!shared || (std::find(_SharedSystemsAnimated.begin(), _SharedSystemsAnimated.end(), system) ==
                        _SharedSystemsAnimated.end() &&
                    (model.isHrcVisible() || !isSeenFurtherOn(*system))))
    {
        if (shared)
            _SharedSystemsAnimated.push_back(system);
        model.doAnimate();
    }
    if (!model.getEditionMode() && model.getPS() && model.getPS()->isDestroyConditionVerified())
        model.releaseInstanceAndInvalidate();
}

bool CParticleSystemManager::isSeenFurtherOn(const CParticleSystem &system) const
{
    return std::any_of(TPermanentList::const_iterator(_CurrPermanentIterator), _PermanentlyAnimatedList.cend(),
                       [&system](const CPermanentEntry &entry)
                       { return entry.Model->getPS() == &system && entry.Model->isHrcVisible(); });
}

void CParticleSystemManager::stopSound()
{
    for (const CListedModel &listed : _ModelList)
    {
        if (CParticleSystem *system = listed.Model->getPS())
            system->stopSound();
    }
}

void CParticleSystemManager::reactivateSound()
{
    // A model whose sounds were stopped keeps them stopped: it would take no second stop.
    for (const CListedModel &listed : _ModelList)
    {
        if (CParticleSystem *system = listed.Model->getPS(); system && listed.Model->isSoundActive())
            system->reactivateSound();
    }
}

void CParticleSystemManager::stopSoundForAllManagers()
{
    for (CParticleSystemManager *manager : allManagers())
    {
        kvassertAs(manager, "*it");
        if (manager)
            manager->stopSound();
    }
}

void CParticleSystemManager::reactivateSoundForAllManagers()
{
    for (CParticleSystemManager *manager : allManagers())
    {
        kvassertAs(manager, "*it");
        if (manager)
            manager->reactivateSound();
    }
}

} // namespace KV3D
