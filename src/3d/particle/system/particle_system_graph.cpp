/*
 * Manages which processes the system owns and answers questions that need a pass over all of them.
 * A process joins through a common step that takes ownership first and then tests the whole
 * system, taking the process out again if it would break a rule on duration or loops. Leaving goes
 * through removal, which destroys the process, or detaching, which hands it back; both renumber
 * the rest so that a process's index equals its position. Merging moves the processes of a private
 * copy over one by one and undoes everything if one is refused.
 */
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_located_bindable.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <memory>

namespace KV3D
{
namespace
{

/// Calls `visit` on every located of the processes.
template <class Processes, class Visit>
void forEachLocated(Processes &processes, Visit visit)
{
    // Constness of the vector does not extend to what its pointers own, so const methods can use
    // this as well; their visitors take the located by const reference.
    for (const auto &process : processes)
    {
        if (process->isLocated())
            visit(static_cast<CPSLocated &>(*process));
    }
}

/// The sum over the locateds of `count` (the located's size or capacity), taken once for each particle kind bound to
/// the located.
template <class Processes>
uint32 sumOverParticleKinds(const Processes &processes, uint32 (CPSLocated::*count)() const)
{
    // A located of size 100 with two particle kinds counts 200, and one without a particle kind
    // counts nothing.
    uint32 total = 0;
    forEachLocated(processes,
                   [&total, count](const CPSLocated &located)
                   {
                       for (uint32 k = 0; k < located.getNbBoundObjects(); ++k)
                       {
                           if (located.getBoundObject(k)->getBindableKind() == PSKindParticle)
                               total += (located.*count)();
                       }
                   });
    return total;
}

} // namespace

// Membership

bool CParticleSystem::attach(CParticleSystemProcess *process)
{
    // A process of another system belongs to it: taking it too would leave it with two owners.
    kvassert(process && !process->getOwner() && !isProcess(process));
    // A process refused here is left untouched and still belongs to whoever held it; the later
    // refusals destroy it.
    if (!process || process->getOwner() || isProcess(process))
        return false;
    if (process->isLocated() && !static_cast<const CPSLocated *>(process)->linksStayWithin(this))
    {
        // Wrapping the raw pointer takes ownership just to delete the process, so the caller's
        // pointer is dead after this.
        std::unique_ptr<CParticleSystemProcess>(process).reset();
        kvwarning("<void CParticleSystem::attach> Can't attach object : it is linked to a located of another system. "
                  "Object is not attached");
        return false;
    }
    return attachProcess(process);
}

// Skips the owner test of `attach`, which lets `merge` pass a process that still names another
// system. On false the process has been destroyed.
bool CParticleSystem::attachProcess(CParticleSystemProcess *process)
{
    // Ownership, owner and index are set before the checks, because those walk `_ProcessVect` and
    // must see the newcomer as part of the system.
    _ProcessVect.emplace_back(process);
    process->setOwner(this);
    process->setIndex(uint32(_ProcessVect.size() - 1));
    if (_ShapeRecord != 0)
        _KeepsOwnOrder = true;
    if (_BypassMaxNumIntegrationSteps && !hasFiniteDuration())
    {
        remove(process);
        kvwarning("<void CParticleSystem::attach> Can't attach object : this causes the system to last forever, and it "
                  "has been flagged with 'BypassMaxNumIntegrationSteps'. Object is not attached");
        return false;
    }
    // A located whose emitters were set outside the system can close a loop, which no emitter inside may.
    if (hasEmissionLoop())
    {
        remove(process);
        kvwarning("<void CParticleSystem::attach> Can't attach object : it closes a loop of emissions. Object is not "
                  "attached");
        return false;
    }
    // Reached only once the process is accepted; the refusals above get the same notice from
    // `remove`.
    onDurationChanged();
    return true;
}

// Drops the slot without deleting the process. The caller must already hold the pointer, and the
// processes behind keep their old indices until they are renumbered.
void CParticleSystem::eraseProcess(uint32 index)
{
    static_cast<void>(_ProcessVect[index].release());
    _ProcessVect.erase(_ProcessVect.begin() + index);
}

// Destroys the process. The argument is compared by address, and a process that is not here
// changes nothing in a build without asserts.
void CParticleSystem::remove(CParticleSystemProcess *process)
{
    const auto it = std::find_if(_ProcessVect.begin(), _ProcessVect.end(),
                                 [process](const auto &owned) { return owned.get() == process; });
    kvassert(it != _ProcessVect.end());
    if (it == _ProcessVect.end())
        return;
    // Taken out of the vector before its owner is cleared and before it is destroyed, so that code
    // run by either step no longer finds it in the list.
    std::unique_ptr<CParticleSystemProcess> removed = std::move(*it);
    _ProcessVect.erase(it);
    removed->setOwner(nullptr);
    removed.reset();
    onDurationChanged();
    updateProcessIndices();
}

// Gives the process to the caller alive, or null when the index is out of range. Unlike `remove`,
// it first makes the processes let go of their references to it.
std::unique_ptr<CParticleSystemProcess> CParticleSystem::detach(uint32 index)
{
    kvassert(index < _ProcessVect.size());
    if (index >= _ProcessVect.size())
        return nullptr;
    CParticleSystemProcess *process = _ProcessVect[index].get();
    for (const auto &other : _ProcessVect)
        other->releaseRefTo(process);
    // For a moment both this pointer and the vector slot own the process; `eraseProcess` releases
    // the slot without deleting, which leaves a single owner.
    std::unique_ptr<CParticleSystemProcess> detached(process);
    eraseProcess(index);
    detached->setOwner(nullptr);
    onDurationChanged();
    updateProcessIndices();
    return detached;
}

bool CParticleSystem::merge(CParticleSystemShape *shape)
{
    kvassert(shape);
    kvassert(_Scene);
    if (!shape)
        return false;
    // Owned here, so whatever has not been moved out of it is freed on every return.
    std::unique_ptr<CParticleSystem> copy(shape->createPrivateSystemInstance(_Scene));
    if (!copy)
        return false;

    // Newcomers go to the end, so positions from `before` on are exactly those that came from the
    // copy.
    const uint32 before = getNbProcess();
    bool refused = false;
    while (copy->getNbProcess() != 0)
    {
        // Taken out of the copy as it stands: a detach would cut the links between the processes that come over.
        CParticleSystemProcess *process = copy->_ProcessVect.front().get();
        // Must precede `attachProcess`: if the process were refused and destroyed while the copy
        // still held it, it would be deleted twice.
        copy->eraseProcess(0);
        // Still naming the copy as its owner, which lets go of it here without cutting its links.
        if (!attachProcess(process))
        {
            // The refused process is already gone; the loop stops and the rest stay in the copy.
            refused = true;
            break;
        }
    }
    if (!refused && _BypassMaxNumIntegrationSteps && !hasFiniteDuration())
        refused = true;
    // Detaching at `before` until the count is back removes them all, as each removal shifts the
    // next into that place: with 3 before and 6 now, position 3 is detached three times.
    if (refused)
    {
        // This system keeps exactly what it had; what came from the copy is freed.
        while (getNbProcess() > before)
            detach(before).reset();
        kvwarning("<CParticleSystem::merge> Can't do the merge : this causes the system to last forever, and it has "
                  "been flagged with 'BypassMaxNumIntegrationSteps'. Merge is not done.");
        return false;
    }
    // Set whatever `_ShapeRecord` holds, unlike in `attachProcess` and `updateProcessIndices`.
    _KeepsOwnOrder = true;
    onDurationChanged();
    return true;
}

// Compares addresses without reading through the argument.
bool CParticleSystem::isProcess(const CParticleSystemProcess *process) const
{
    return std::any_of(_ProcessVect.begin(), _ProcessVect.end(),
                       [process](const auto &owned) { return owned.get() == process; });
}

CParticleSystemProcess *CParticleSystem::getProcess(uint32 index)
{
    kvassert(index < _ProcessVect.size());
    return index < _ProcessVect.size() ? _ProcessVect[index].get() : nullptr;
}

const CParticleSystemProcess *CParticleSystem::getProcess(uint32 index) const
{
    kvassert(index < _ProcessVect.size());
    return index < _ProcessVect.size() ? _ProcessVect[index].get() : nullptr;
}

// Restores the rule that index equals position, on which the sorting by emitter precedence
// depends. After position 1 of four is removed, indices 2 and 3 become 1 and 2.
void CParticleSystem::updateProcessIndices()
{
    for (uint32 k = 0; k < _ProcessVect.size(); ++k)
        _ProcessVect[k]->setIndex(k);
    // The other systems of the shape keep the processes that its order was made for.
    if (_ShapeRecord != 0)
        _KeepsOwnOrder = true;
}

// Graph queries

void CParticleSystem::getTargeters(const CPSLocated *target, std::vector<CPSTargetLocatedBindable *> &targeters)
{
    kvassert(target && isProcess(target));
    targeters.clear();
    if (!target)
        return;
    forEachLocated(_ProcessVect,
                   [&](CPSLocated &located)
                   {
                       for (uint32 k = 0; k < located.getNbBoundObjects(); ++k)
                       {
                           // Most of the graph queries go by bindable kind; here the cast itself
                           // tells whether a bindable has targets.
                           auto *targeting = dynamic_cast<CPSTargetLocatedBindable *>(located.getBoundObject(k));
                           if (!targeting)
                               continue;
                           for (uint32 t = 0; t < targeting->getNbTargets(); ++t)
                           {
                               if (targeting->getTarget(t) == target)
                               {
                                   targeters.push_back(targeting);
                                   // One match is enough, so a bindable that names the target
                                   // several times is listed once.
                                   break;
                               }
                           }
                       }
                   });
}

// Acts on the emitters bound at this moment; the setting is not kept in the system for those bound
// later.
void CParticleSystem::activateEmitters(bool active)
{
    forEachLocated(_ProcessVect,
                   [active](CPSLocated &located)
                   {
                       for (uint32 k = 0; k < located.getNbBoundObjects(); ++k)
                       {
                           if (located.getBoundObject(k)->getBindableKind() == PSKindEmitter)
                               located.getBoundObject(k)->setActive(active);
                       }
                   });
}

bool CParticleSystem::hasActiveEmitters() const
{
    bool found = false;
    // The walk has no early exit, so once `found` is true the remaining bindables are just passed
    // over.
    forEachLocated(_ProcessVect,
                   [&found](const CPSLocated &located)
                   {
                       for (uint32 k = 0; k < located.getNbBoundObjects(); ++k)
                       {
                           const CPSLocatedBindable &bindable = *located.getBoundObject(k);
                           found = found || (bindable.getBindableKind() == PSKindEmitter && bindable.isActive());
                       }
                   });
    return found;
}

// Counts switched-off emitters too, unlike `hasActiveEmitters`.
bool CParticleSystem::hasEmitterObjects() const
{
    bool found = false;
    forEachLocated(_ProcessVect,
                   [&found](const CPSLocated &located)
                   {
                       for (uint32 k = 0; k < located.getNbBoundObjects(); ++k)
                           found = found || located.getBoundObject(k)->getBindableKind() == PSKindEmitter;
                   });
    return found;
}

uint32 CParticleSystem::getMaxNumParticles() const
{
    return sumOverParticleKinds(_ProcessVect, &CPSLocated::getMaxSize);
}

uint32 CParticleSystem::getNumParticles() const
{
    return sumOverParticleKinds(_ProcessVect, &CPSLocated::getSize);
}

void CParticleSystem::shrinkArraysToSize()
{
    forEachLocated(_ProcessVect, [](CPSLocated &located) { located.resize(located.getSize()); });
}

void CParticleSystem::collectTextures(TPSTextureList &textures, IDriver &driver)
{
    for (const auto &process : _ProcessVect)
        process->collectTextures(textures, driver);
}

// Reaches every process now attached, located or not; the value is not stored for processes
// attached later.
void CParticleSystem::setDepthBias(float bias)
{
    for (const auto &process : _ProcessVect)
        process->setDepthBias(bias);
}

void CParticleSystem::showSceneModels(bool show)
{
    for (const auto &process : _ProcessVect)
        process->showSceneModels(show);
}

// Changes nothing; it checks by asserts that the shared user matrix record and the owners agree
// with the processes.
void CParticleSystem::checkIntegrity()
{
    uint32 users = 0;
    for (const auto &process : _ProcessVect)
        users += process->getUserMatrixUsers();
    // The record must exist exactly when some process uses it, and its count must equal the sum:
    // processes with 1 and 2 users need a `NumRef` of 3.
    if (users > 0)
    {
        kvassert(_UserCoordSystemInfo);
        kvassert(!_UserCoordSystemInfo || _UserCoordSystemInfo->NumRef == users);
    }
    else
        kvassert(!_UserCoordSystemInfo);
    for (const auto &process : _ProcessVect)
        kvassert(process->getOwner() == this);
}

} // namespace KV3D
