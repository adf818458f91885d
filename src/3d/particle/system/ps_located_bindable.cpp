/*
 * Ties a bound object to its located and, through it, to a particle system, and keeps the target
 * lists of objects that act on other locateds. The system is found through _Owner, so the external
 * id and the count of user matrix users must be settled whenever the owner changes. A target link
 * has two ends, an entry in _Targets and an observer registration in the target; attaching,
 * releasing and notifying change both together. Serialisation restores the owner before the values
 * that depend on it.
 */
#include "wyx/3d/particle/system/ps_located_bindable.h"

#include "ps_reading.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/dru.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace KV3D
{
namespace
{

CParticleSystem *systemOf(CPSLocated *located)
{
    return located ? located->getOwner() : nullptr;
}

} // namespace

// A side without a system is no mismatch, so a link can be made before either object joins one.
// Only two different systems, both non-null, give false.
bool linkStaysInOneSystem(const CParticleSystem *from, const CParticleSystem *to)
{
    return !from || !to || from == to;
}

// False in a single case: the source lies in a system while the target, itself not null, lies in
// none. A null target passes here; the null test is made when the list is read back.
bool linkIsStored(const CPSLocated *from, const CPSLocated *to)
{
    return !from || !from->getOwner() || !to || to->getOwner();
}

CPSLocatedBindable::CPSLocatedBindable()
{
    CPSCreatedObjects::note(&CPSCreatedObjects::Bindables, this);
}

// The system is reached through _Owner, so with a non-zero id the owner must still be alive here.
CPSLocatedBindable::~CPSLocatedBindable()
{
    CPSCreatedObjects::forget(&CPSCreatedObjects::Bindables, this);
    if (_ExternID != 0)
    {
        if (CParticleSystem *system = systemOf(_Owner))
            system->unregisterLocatedBindableExternID(this);
    }
}

void CPSLocatedBindable::setOwner(CPSLocated *located)
{
    if (located == _Owner)
        return;
    // Detaching runs while _Owner still points to the old located, because releasing targets may
    // need it: CPSLocated::unregisterIntegrableForce, for one, asserts that the force has an
    // owner.
    if (!located)
    {
        releaseAllRef();
        if (_Owner)
        {
            // The size is read once, as these calls drop this object's elements and not the
            // located's particles. With 3 particles, element 0 is deleted three times.
            for (uint32 remaining = _Owner->getSize(); remaining != 0; --remaining)
                deleteElement(0);
        }
    }
    // The old system gives up its user matrix reference before _Owner changes and the new one
    // gains it afterwards, so each count matches the objects that lie in that system.
    if (CParticleSystem *system = systemOf(_Owner))
    {
        // The map would otherwise keep this object for the next death trigger.
        if (_ExternID != 0)
            system->unregisterLocatedBindableExternID(this);
        system->releaseRefForUserSysCoordInfo(usesUserMatrix() ? 1 : 0);
    }
    _Owner = located;
    if (CParticleSystem *system = systemOf(_Owner))
        system->addRefForUserSysCoordInfo(usesUserMatrix() ? 1 : 0);
}

void CPSLocatedBindable::prepareForRemoval()
{
    if (!usesUserMatrix())
        return;
    if (CParticleSystem *system = systemOf(_Owner))
        system->releaseRefForUserSysCoordInfo(1);
}

void CPSLocatedBindable::notifyTargetRemoved(CPSLocated *located)
{
    located->unregisterDtorObserver(this);
}

// By default the float is ignored; an override is needed only where it matters to the deletion.
void CPSLocatedBindable::deleteElement(uint32 index, float)
{
    deleteElement(index);
}

void CPSLocatedBindable::getLinkedLocateds(std::vector<const CPSLocated *> &) const {}

void CPSLocatedBindable::checkRead(const IStream &) const {}

// The old id is unregistered while _ExternID still holds it, then the new one is registered.
// Without a system the id is only stored, and an id of 0 is never registered.
void CPSLocatedBindable::setExternID(uint32 id)
{
    if (id == _ExternID)
        return;
    CParticleSystem *system = systemOf(_Owner);
    if (system)
    {
        system->unregisterLocatedBindableExternID(this);
        _ExternID = 0;
    }
    if (id != 0 && system)
        system->registerLocatedBindableExternID(id, this);
    _ExternID = id;
}

IDriver *CPSLocatedBindable::getDriver() const
{
    kvassert(_Owner);
    kvassert(_Owner && _Owner->getDriver());
    return _Owner ? _Owner->getDriver() : nullptr;
}

CGlyphCacheManager *CPSLocatedBindable::getFontManager()
{
    kvassert(_Owner);
    return _Owner ? _Owner->getFontManager() : nullptr;
}

const CGlyphCacheManager *CPSLocatedBindable::getFontManager() const
{
    kvassert(_Owner);
    return _Owner ? _Owner->getFontManager() : nullptr;
}

// This and the three getters below return references, so the fallback has to be an object that
// outlives the call, here the shared identity matrix.
const CMatrix &CPSLocatedBindable::getSysMat() const
{
    kvassert(_Owner && _Owner->getOwner());
    const CParticleSystem *system = _Owner ? _Owner->getOwner() : nullptr;
    return system ? system->getSysMat() : CMatrix::Identity;
}

const CMatrix &CPSLocatedBindable::getInvertedSysMat() const
{
    kvassert(_Owner && _Owner->getOwner());
    const CParticleSystem *system = _Owner ? _Owner->getOwner() : nullptr;
    return system ? system->getInvertedSysMat() : CMatrix::Identity;
}

const CMatrix &CPSLocatedBindable::getViewMat() const
{
    kvassert(_Owner && _Owner->getOwner());
    const CParticleSystem *system = _Owner ? _Owner->getOwner() : nullptr;
    return system ? system->getViewMat() : CMatrix::Identity;
}

const CMatrix &CPSLocatedBindable::getInvertedViewMat() const
{
    kvassert(_Owner && _Owner->getOwner());
    const CParticleSystem *system = _Owner ? _Owner->getOwner() : nullptr;
    return system ? system->getInvertedViewMat() : CMatrix::Identity;
}

void CPSLocatedBindable::setupDriverModelMatrix()
{
    kvassert(_Owner);
    if (_Owner)
        _Owner->setupDriverModelMatrix();
}

const CMatrix &CPSLocatedBindable::getLocalToWorldMatrix() const
{
    kvassert(_Owner);
    return _Owner ? _Owner->getLocalToWorldMatrix() : CMatrix::Identity;
}

// An instance is red when its located and index are the edited ones and either no bindable is
// edited or it is this one. With index 3 edited and no edited bindable, every object bound to that
// located shows its instance 3 in red.
CRGBA CPSLocatedBindable::getToolColor(uint32 instance) const
{
    const CParticleSystem *system = _Owner ? _Owner->getOwner() : nullptr;
    const bool selected = system && system->getEditedLocated() == _Owner && system->getEditedIndex() == instance &&
                          (!system->getEditedBindable() || system->getEditedBindable() == this);
    return selected ? CRGBA(255, 0, 0, 255) : CRGBA(127, 127, 127, 255);
}

IDriver *CPSLocatedBindable::startToolDrawing()
{
    // Tested step by step first, since CPSLocated::getDriver asserts that both the owner and the
    // driver exist.
    if (!_Owner || !_Owner->getOwner() || !_Owner->getOwner()->getDriver())
        return nullptr;
    IDriver *driver = _Owner->getDriver();
    driver->setModelMatrix(_Owner->getLocalToWorldMatrix());
    return driver;
}

void CPSLocatedBindable::drawToolIcon(const KVMISC::CVec2 segments[], uint32 numSegments, float size)
{
    kvassert(_Owner);
    if (!_Owner || _Owner->getSize() == 0)
        return;
    IDriver *driver = getDriver();
    const CParticleSystem *system = _Owner->getOwner();
    if (!driver || !system)
        return;

    static CMaterial material;
    static std::vector<CLine> lines;
    material.setBlend(true);
    material.setLighting(false);
    material.setZWrite(false);

    driver->setModelMatrix(_Owner->getLocalToWorldMatrix());
    const CVector i = _Owner->computeViewI();
    const CVector k = _Owner->computeViewK();
    const auto &positions = _Owner->getPos();
    for (uint32 particle = 0; particle < _Owner->getSize(); ++particle)
    {
        lines.clear();
        const CVector &center = positions[particle];
        for (uint32 s = 0; s < numSegments; ++s)
        {
            const KVMISC::CVec2 &a = segments[2 * s];
            const KVMISC::CVec2 &b = segments[2 * s + 1];
            lines.push_back({center + (i * a.x + k * a.y) * size, center + (i * b.x + k * b.y) * size});
        }
        material.setColor(getToolColor(particle));
        CDRU::drawLinesUnlit(lines, material, *driver);
    }
}

// Each version adds a field, and reading an older stream leaves the later ones as they were:
// version 2 brings _LOD but neither name nor id.
void CPSLocatedBindable::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(4);
    stream.serialPlainPtr(_Owner);
    if (version > 1)
        stream.serialEnumValue(_LOD);
    if (version > 2)
        serialSkippableName(stream, _Name);
    if (version > 3)
    {
        if (stream.isReading())
        {
            uint32 id = 0;
            stream.serial(id);
            // Goes through the setter so that the id is also registered with the system; this
            // relies on _Owner having been read above.
            setExternID(id);
        }
        else
            stream.serial(_ExternID);
    }
}

// Targets

CPSTargetLocatedBindable::~CPSTargetLocatedBindable()
{
    // Only the observer registrations are undone. Resources must be released earlier, as a virtual
    // call made in a base destructor no longer reaches a derived override.
    for (CPSLocated *target : _Targets)
        target->unregisterDtorObserver(this);
    _Targets.clear();
}

// Writes its own record of owner, name and targets without calling the base version, so neither
// _LOD nor the external id is part of it.
void CPSTargetLocatedBindable::serial(IStream &stream)
{
    stream.serialClassVersion(1);
    stream.serialPlainPtr(_Owner);
    stream.serial(_Name);
    if (stream.isReading())
    {
        _Targets.clear();
        stream.serialContainer(_Targets);
    }
    else
    {
        std::vector<CPSLocated *> stored;
        // Targets outside any system are left out when this object's located lies in one, so the
        // written list can be shorter than _Targets.
        std::copy_if(_Targets.begin(), _Targets.end(), std::back_inserter(stored),
                     [this](const CPSLocated *target) { return linkIsStored(_Owner, target); });
        stream.serialContainer(stored);
    }
    // Forces and zones register with their targets as soon as they are read, before the system checks its links: a
    // target named twice would count them twice.
    if (stream.isReading())
    {
        stream.checkData(std::find(_Targets.begin(), _Targets.end(), nullptr) == _Targets.end(),
                         "a bound object acts on no process");
        const std::set<const CPSLocated *> distinct(_Targets.begin(), _Targets.end());
        stream.checkData(distinct.size() == _Targets.size(), "a particle object names a located twice");
    }
}

bool CPSTargetLocatedBindable::attachTarget(CPSLocated *located)
{
    // A second entry would outlive the located: its destruction takes back only the first.
    const bool known = std::find(_Targets.begin(), _Targets.end(), located) != _Targets.end();
    kvassert(located && !known);
    if (!located || known)
        return false;
    if (!linkStaysInOneSystem(systemOf(_Owner), systemOf(located)))
    {
        kvwarning("<CPSTargetLocatedBindable::attachTarget> Can't attach the target : it lies in another system. "
                  "Target is not attached");
        return false;
    }
    _Targets.push_back(located);
    located->registerDtorObserver(this);
    return true;
}

void CPSTargetLocatedBindable::notifyTargetRemoved(CPSLocated *located)
{
    const auto it = std::find(_Targets.begin(), _Targets.end(), located);
    kvassert(it != _Targets.end());
    if (it == _Targets.end())
        return;
    // Resources go first, while the located is still listed as a target.
    releaseTargetResources(located);
    _Targets.erase(it);
    CPSLocatedBindable::notifyTargetRemoved(located);
}

void CPSTargetLocatedBindable::releaseRefTo(const CParticleSystemProcess *process)
{
    const auto it = std::find(_Targets.begin(), _Targets.end(), process);
    if (it == _Targets.end())
        return;
    // Copied out before the erase, which invalidates the iterator.
    CPSLocated *target = *it;
    releaseTargetResources(target);
    target->unregisterDtorObserver(this);
    _Targets.erase(it);
    kvassert(std::find(_Targets.begin(), _Targets.end(), process) == _Targets.end());
}

// The list is emptied only after the loop, so its iterators stay valid while the targets are
// released.
void CPSTargetLocatedBindable::releaseAllRef()
{
    for (CPSLocated *target : _Targets)
    {
        releaseTargetResources(target);
        target->unregisterDtorObserver(this);
    }
    _Targets.clear();
    CPSLocatedBindable::releaseAllRef();
}

// Releases what the targets hold but leaves _Targets and the observer registrations in place,
// unlike releaseAllRef.
void CPSTargetLocatedBindable::prepareForRemoval()
{
    for (CPSLocated *target : _Targets)
        releaseTargetResources(target);
    CPSLocatedBindable::prepareForRemoval();
}

// Appends to the vector, so links gathered from other objects are kept.
void CPSTargetLocatedBindable::getLinkedLocateds(std::vector<const CPSLocated *> &locateds) const
{
    locateds.insert(locateds.end(), _Targets.begin(), _Targets.end());
}

} // namespace KV3D
