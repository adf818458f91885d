#include "wyx/3d/particle/system/ps_located.h"

#include "wyx/3d/particle/kinds/ps_particle.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located_bindable.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/random.h"

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

namespace KV3D
{
namespace
{

/// 0.9999, the age of a particle put back where it died.
constexpr float AlmostDead = std::bit_cast<float>(uint32(0x3F7FF972));

} // namespace

CPSLocated::CPSLocated() = default;

CPSLocated::~CPSLocated()
{
    const std::vector<CPSLocatedBindable *> observers = _DtorObserversVect;
    for (CPSLocatedBindable *observer : observers)
        observer->notifyTargetRemoved(this);
    kvassert(_CollisionInfoNbRef == 0);
    kvassert(_IntegrableForces.size() == 0);
    kvassert(_NonIntegrableForceNbRefs == 0);
    for (auto &bindable : _LocatedBoundCont)
    {
        bindable->prepareForRemoval();
        bindable.reset();
    }
    _LocatedBoundCont.clear();
}

// The process

void CPSLocated::step(PSPass pass)
{
    if (_Size == 0)
        return;
    const uint32 lod = pass == PSPassSimulate || !_Owner ? 0 : _Owner->getCurrentLOD();
    for (const auto &bindable : _LocatedBoundCont)
    {
        if (!bindable->isActive())
            continue;
        if (pass == PSPassSimulate || bindable->getLOD() == 0 || uint32(bindable->getLOD()) == lod)
            bindable->step(pass);
    }
}

void CPSLocated::releaseAllRef()
{
    for (const auto &bindable : _LocatedBoundCont)
        bindable->releaseAllRef();
    const std::vector<CPSLocatedBindable *> observers = _DtorObserversVect;
    for (CPSLocatedBindable *observer : observers)
        observer->notifyTargetRemoved(this);
    _DtorObserversVect.clear();
    kvassert(_CollisionInfoNbRef == 0);
    kvassert(_IntegrableForces.size() == 0);
    kvassert(_NonIntegrableForceNbRefs == 0);
}

void CPSLocated::releaseRefTo(const CParticleSystemProcess *process)
{
    for (const auto &bindable : _LocatedBoundCont)
        bindable->releaseRefTo(process);
    // Every observer that the process owns targets this located, and each must let go.
    const std::vector<CPSLocatedBindable *> observers = _DtorObserversVect;
    for (CPSLocatedBindable *observer : observers)
    {
        if (observer->getOwner() == process && isDtorObserver(observer))
            observer->notifyTargetRemoved(this);
    }
}

bool CPSLocated::hasParticles() const
{
    return std::any_of(_LocatedBoundCont.begin(), _LocatedBoundCont.end(),
                       [](const auto &bindable)
                       { return bindable->getBindableKind() == PSKindParticle && bindable->hasParticles(); });
}

bool CPSLocated::hasEmitters() const
{
    return std::any_of(_LocatedBoundCont.begin(), _LocatedBoundCont.end(),
                       [](const auto &bindable)
                       { return bindable->getBindableKind() == PSKindEmitter && bindable->hasEmitters(); });
}

uint32 CPSLocated::getNumWantedTris() const
{
    if (!_Owner)
        return 0;
    uint32 total = 0;
    for (const auto &bindable : _LocatedBoundCont)
    {
        if (bindable->getBindableKind() == PSKindParticle)
            total += static_cast<const CPSParticle &>(*bindable).getNumWantedTris();
    }
    return total;
}

void CPSLocated::systemDateChanged()
{
    if (_Owner)
        testEveryLifeUntil(_Owner->getSystemDate() + std::max(getMaxLife(), 0.f));
    for (const auto &bindable : _LocatedBoundCont)
        bindable->systemDateChanged();
}

void CPSLocated::collectTextures(TPSTextureList &textures, IDriver &driver)
{
    for (const auto &bindable : _LocatedBoundCont)
        bindable->collectTextures(textures, driver);
}

void CPSLocated::setDepthBias(float bias)
{
    for (const auto &bindable : _LocatedBoundCont)
        bindable->setDepthBias(bias);
}

void CPSLocated::showSceneModels(bool show)
{
    for (const auto &bindable : _LocatedBoundCont)
        bindable->showSceneModels(show);
}

void CPSLocated::ownerSystemChanging()
{
    // The ids of the bound objects follow the located from one system's map to the other.
    if (!_Owner)
        return;
    for (const auto &bindable : _LocatedBoundCont)
    {
        if (bindable->getExternID() != 0)
            _Owner->unregisterLocatedBindableExternID(bindable.get());
    }
    shiftParametricStartDates(-_Owner->getSystemDate());
}

void CPSLocated::ownerSystemChanged()
{
    if (!_Owner)
        return;
    for (const auto &bindable : _LocatedBoundCont)
    {
        if (bindable->getExternID() != 0)
            _Owner->registerLocatedBindableExternID(bindable->getExternID(), bindable.get());
    }
    // Particles that come from elsewhere may be older than the new system's date.
    if (_Size != 0)
        testEveryLifeUntil(_Owner->getSystemDate() + std::max(getMaxLife(), 0.f));
    shiftParametricStartDates(_Owner->getSystemDate());
    // What the bound objects dated by the system they left now counts in this one's time.
    for (const auto &bindable : _LocatedBoundCont)
    {
        bindable->ownerSystemChanged();
        bindable->systemDateChanged();
    }
}

void CPSLocated::shiftParametricStartDates(float offset)
{
    // Between two systems the curves count from the moment the located left the first: each system has its own date.
    if (!_ParametricMotion || offset == 0)
        return;
    for (CParametricInfo &info : _ParametricInfos)
        info.StartDate += offset;
}

// Capacity

void CPSLocated::resize(uint32 newSize)
{
    kvassert(newSize < (1 << 16));
    if (newSize >= PSMaxArraySize)
        return;
    for (const auto &bindable : _LocatedBoundCont)
        if (newSize > bindable->getMaxOwnerSize())
        {
            kvwarning("<CPSLocated::resize> An object bound to the located has no room for so many particles. The "
                      "size is not changed.");
            return;
        }
    if (newSize < _Size)
    {
        const bool wasEmitting = std::exchange(_EmittingAtOnce, true);
        for (uint32 k = _Size; k-- > newSize;)
            deleteElement(k);
        _EmittingAtOnce = wasEmitting;
        _Size = newSize;
    }
    _MaxSize = newSize;
    _InvMass.resize(newSize);
    _Pos.resize(newSize);
    _Speed.resize(newSize);
    _Time.resize(newSize);
    _TimeIncrement.resize(newSize);
    if (_ParametricMotion)
        _ParametricInfos.resize(newSize);
    if (_CollisionNextPos)
        _CollisionNextPos->resize(newSize);
    for (const auto &bindable : _LocatedBoundCont)
        bindable->resize(newSize);
}

// Life and mass

void CPSLocated::setInitialLife(float lifeTime)
{
    _LastForever = false;
    // Such a life is over as soon as it starts, as a life of 0 is: the ages of its particles would never reach their
    // end.
    _InitialLife = givesNoLife(lifeTime) ? 0 : lifeTime;
    _LifeScheme.reset();
    std::fill(_Time.begin(), _Time.end(), 0.f);
    if (_Owner)
        _Owner->onDurationChanged();
}

void CPSLocated::setLifeScheme(std::unique_ptr<CPSAttribMaker<float>> scheme)
{
    kvassert(scheme);
    kvassert(!scheme || !scheme->hasMemory());
    if (!scheme || scheme->hasMemory())
        return;
    // Ages counted in seconds while the located lasted forever are no shares of a life: as with a constant life, the
    // particles start theirs now.
    if (_LastForever)
        std::fill(_Time.begin(), _Time.end(), 0.f);
    _LastForever = false;
    _LifeScheme = std::move(scheme);
    if (_Owner)
        _Owner->onDurationChanged();
}

void CPSLocated::setInitialMass(float mass)
{
    kvassert(mass > 0);
    if (!(mass > 0))
        return;
    _InitialMass = mass;
    _MassScheme.reset();
}

void CPSLocated::setMassScheme(std::unique_ptr<CPSAttribMaker<float>> scheme)
{
    kvassert(scheme);
    kvassert(!scheme || !scheme->hasMemory());
    if (!scheme || scheme->hasMemory())
        return;
    _MassScheme = std::move(scheme);
}

bool CPSLocated::setLastForever()
{
    _LastForever = true;
    if (_Owner && _Owner->getBypassMaxNumIntegrationSteps() && !_Owner->hasFiniteDuration())
    {
        _LastForever = false;
        kvwarning("<CPSLocated::setLastForever> Can't set flag : this causes the system to last forever, and it has "
                  "been flagged with 'BypassMaxNumIntegrationSteps'. Flag is not set");
        return false;
    }
    if (_Owner)
        _Owner->onDurationChanged();
    return true;
}

float CPSLocated::getMaxLife() const
{
    if (_LastForever)
        return -1;
    return _LifeScheme ? _LifeScheme->getMaxValue() : _InitialLife;
}

// Bound objects

bool CPSLocated::bind(CPSLocatedBindable *bindable)
{
    // An object bound to another located belongs to it: taking it too would leave it with two owners.
    kvassert(bindable && !bindable->getOwner() && !isBound(bindable));
    if (!bindable || bindable->getOwner() || isBound(bindable))
        return false;
    // An object given its links while unbound may reach a located of another system.
    std::vector<const CPSLocated *> linked;
    bindable->getLinkedLocateds(linked);
    if (!std::all_of(linked.begin(), linked.end(),
                     [this](const CPSLocated *target) { return linkStaysInOneSystem(_Owner, target->getOwner()); }))
    {
        kvwarning("<CPSLocated::bind> Can't bind the object : it acts on a located of another system. Object is not "
                  "bound.");
        return false;
    }
    if (_MaxSize > bindable->getMaxOwnerSize())
    {
        kvwarning("<CPSLocated::bind> Can't bind the object : it has no room for so many particles. Object is not "
                  "bound.");
        return false;
    }

    const uint32 priority = bindable->getStepPriority();
    const auto place = std::find_if(_LocatedBoundCont.begin(), _LocatedBoundCont.end(),
                                    [priority](const auto &other) { return other->getStepPriority() >= priority; });
    _LocatedBoundCont.emplace(place, bindable);

    // The object holds no value for the particles yet: what it keeps for each particle is sized empty, and each
    // particle then adds its own.
    const uint32 size = _Size;
    _Size = 0;
    bindable->setOwner(this);
    bindable->resize(_MaxSize);
    const CPSEmitterSnapshot outside;
    for (uint32 k = 0; k < size; ++k)
    {
        _Size = k;
        bindable->newElement(outside);
    }
    _Size = size;
    if (_ParametricMotion)
        bindable->motionTypeChanged(true);

    if (!_Owner)
        return true;
    // Registered first, so that an object bound and unbound again leaves the map as it found it.
    if (bindable->getExternID() != 0)
        _Owner->registerLocatedBindableExternID(bindable->getExternID(), bindable);
    if (_Owner->getBypassMaxNumIntegrationSteps() && !_Owner->hasFiniteDuration())
    {
        static_cast<void>(unbind(getIndexOf(bindable)).release());
        kvwarning("<CPSLocated::bind> Can't bind the located : this causes the system to last forever, and it has been "
                  "flagged with 'BypassMaxNumIntegrationSteps'. Located is not bound.");
        return false;
    }
    // An emitter given its emitted type while unbound can close a loop, which setting it here would have refused.
    if (bindable->getBindableKind() == PSKindEmitter && _Owner->hasEmissionLoop())
    {
        static_cast<void>(unbind(getIndexOf(bindable)).release());
        kvwarning("<CPSLocated::bind> Can't bind the emitter : it closes a loop of emissions. Emitter is not bound.");
        return false;
    }
    if (bindable->getBindableKind() == PSKindEmitter)
        _Owner->onEmissionsChanged();
    _Owner->onDurationChanged();
    return true;
}

std::unique_ptr<CPSLocatedBindable> CPSLocated::unbind(uint32 index)
{
    kvassert(index < _LocatedBoundCont.size());
    if (index >= _LocatedBoundCont.size())
        return nullptr;
    std::unique_ptr<CPSLocatedBindable> bindable = std::move(_LocatedBoundCont[index]);
    _LocatedBoundCont.erase(_LocatedBoundCont.begin() + index);
    bindable->setOwner(nullptr);
    if (_Owner)
        _Owner->onDurationChanged();
    return bindable;
}

void CPSLocated::remove(const CPSLocatedBindable *bindable)
{
    const auto it = std::find_if(_LocatedBoundCont.begin(), _LocatedBoundCont.end(),
                                 [bindable](const auto &other) { return other.get() == bindable; });
    kvassert(it != _LocatedBoundCont.end());
    if (it == _LocatedBoundCont.end())
        return;
    std::unique_ptr<CPSLocatedBindable> removed = std::move(*it);
    _LocatedBoundCont.erase(it);
    removed->prepareForRemoval();
    removed.reset();
    if (_Owner)
        _Owner->onDurationChanged();
}

uint32 CPSLocated::getIndexOf(const CPSLocatedBindable *bindable) const
{
    for (uint32 k = 0; k < _LocatedBoundCont.size(); ++k)
    {
        if (_LocatedBoundCont[k].get() == bindable)
            return k;
    }
    kvassertAs(false, "0");
    return 0;
}

bool CPSLocated::isBound(const CPSLocatedBindable *bindable) const
{
    return std::any_of(_LocatedBoundCont.begin(), _LocatedBoundCont.end(),
                       [bindable](const auto &other) { return other.get() == bindable; });
}

bool CPSLocated::linksStayWithin(const CParticleSystem *system) const
{
    std::vector<const CPSLocated *> linked;
    for (const auto &bindable : _LocatedBoundCont)
        bindable->getLinkedLocateds(linked);
    for (const CPSLocatedBindable *observer : _DtorObserversVect)
        linked.push_back(observer->getOwner());
    return std::all_of(linked.begin(), linked.end(),
                       [this, system](const CPSLocated *other)
                       { return !other || other == this || linkStaysInOneSystem(system, other->getOwner()); });
}

void CPSLocated::registerDtorObserver(CPSLocatedBindable *observer)
{
    kvassert(!isDtorObserver(observer));
    if (!isDtorObserver(observer))
        _DtorObserversVect.push_back(observer);
}

void CPSLocated::unregisterDtorObserver(CPSLocatedBindable *observer)
{
    const auto it = std::find(_DtorObserversVect.begin(), _DtorObserversVect.end(), observer);
    kvassert(it != _DtorObserversVect.end());
    if (it != _DtorObserversVect.end())
        _DtorObserversVect.erase(it);
}

bool CPSLocated::isDtorObserver(const CPSLocatedBindable *observer) const
{
    return std::find(_DtorObserversVect.begin(), _DtorObserversVect.end(), observer) != _DtorObserversVect.end();
}

// Death

void CPSLocated::deleteElement(uint32 index)
{
    kvassert(index < _Size);
    if (index >= _Size)
        return;
    // What the particle emits as it dies is made at once: taken into this located, it would reach the objects told
    // of the death before it after they dropped the particle, and the others before, so that their arrays would no
    // longer follow the located's.
    const bool wasEmitting = std::exchange(_EmittingAtOnce, true);
    for (const auto &bindable : _LocatedBoundCont)
        bindable->deleteElement(index);
    _EmittingAtOnce = wasEmitting;
    deleteElementBase(index);
}

void CPSLocated::deleteElement(uint32 index, float timeUntilNextSimStep)
{
    kvassert(index < _Size);
    if (index >= _Size)
        return;
    for (const auto &bindable : _LocatedBoundCont)
        bindable->deleteElement(index, timeUntilNextSimStep);
    deleteElementBase(index);
}

void CPSLocated::deleteElementBase(uint32 index)
{
    _InvMass.remove(index);
    _Pos.remove(index);
    _Speed.remove(index);
    _Time.remove(index);
    _TimeIncrement.remove(index);
    if (_CollisionNextPos)
        _CollisionNextPos->remove(index);
    if (_ParametricMotion)
        _ParametricInfos.remove(index);
    --_Size;
    if (_DeathTrigger)
        triggerDeathEmitters();
}

// The step

void CPSLocated::updateLife()
{
    if (_Size == 0)
        return;
    const float realStep = CParticleSystem::RealEllapsedTime;
    if (_LastForever)
    {
        for (float &age : _Time)
            age += realStep;
        return;
    }
    if (_LifeScheme)
    {
        for (uint32 k = 0; k < _Size; ++k)
        {
            _Time[k] += realStep * _TimeIncrement[k];
            if (_Time[k] >= 1)
                insertToRemovalList(k);
        }
        return;
    }
    if (_InitialLife == 0)
    {
        // Aged as by a scheme that gives no life: each is put back where it was born, and reaches no zone on its way.
        for (uint32 k = 0; k < _Size; ++k)
        {
            _Time[k] += realStep * _TimeIncrement[k];
            insertToRemovalList(k);
        }
        return;
    }
    const float increment = realStep / _InitialLife;
    const float systemDate = _Owner ? _Owner->getSystemDate() : 0.f;
    // While no particle is older than the system, none can reach its end before the date nears the life time.
    const bool mayDie =
        _InitialLife - realStep <= systemDate + 0.1f + 2 * increment || systemDate <= _TestEveryLifeUntil;
    for (uint32 k = 0; k < _Size; ++k)
    {
        _Time[k] += increment;
        if (mayDie && _Time[k] >= 1)
            insertToRemovalList(k);
    }
}

void CPSLocated::repairRemovalList(uint32 deletedIndex)
{
    auto &positions = CParticleSystem::_ParticleRemoveListIndex;
    const uint32 moved = _Size;
    if (deletedIndex == moved)
    {
        positions[moved] = -1;
        return;
    }
    if (positions[moved] != -1)
    {
        CParticleSystem::_ParticleToRemove[positions[moved]] = deletedIndex;
        positions[deletedIndex] = positions[moved];
        positions[moved] = -1;
        return;
    }
    positions[deletedIndex] = -1;
}

bool CPSLocated::prepareRemoval(uint32 index, float &timeUntilNextSimStep)
{
    const float ratio = CParticleSystem::EllapsedTime / CParticleSystem::RealEllapsedTime;
    const bool collided = _CollisionNextPos && index < _Collisions.size() && _Collisions[index].Distance != -1;
    if (_LastForever)
    {
        if (!collided)
            return false;
        timeUntilNextSimStep = timeAfterCollision(index, _Time[index]);
        return true;
    }
    if (collided)
    {
        const float ageInSeconds = getAgeInSeconds(index);
        const float after = timeAfterCollision(index, ageInSeconds);
        // The time after the collision is simulated time; ages count real time.
        const float realAfter = after * CParticleSystem::RealTimeRatio;
        if (agesByIncrement())
            _Time[index] -= realAfter * _TimeIncrement[index];
        else
            _Time[index] -= realAfter / _InitialLife;
        _Time[index] = std::clamp(_Time[index], 0.f, 1.f);
        timeUntilNextSimStep = after;
        return true;
    }
    // A particle that ends its life exactly at the end of the step is put back just before it too: at an age of 1,
    // what it emits as it dies would be taken for an emission after its end, and dropped.
    if (_Time[index] < 1)
    {
        timeUntilNextSimStep = 0;
        return true;
    }
    const float excess =
        agesByIncrement() ? (_Time[index] - 1) / _TimeIncrement[index] : (_Time[index] - 1) * _InitialLife;
    if (!_CollisionNextPos && _ParametricMotion)
    {
        const float date = (_Owner ? _Owner->getSystemDate() : 0.f) + CParticleSystem::RealEllapsedTime - excess;
        integrateSingle(date, 1.f, 1, index, &_Pos[index], sizeof(CVector));
    }
    else
        _Pos[index] -= _Speed[index] * (excess * ratio);
    _Time[index] = AlmostDead;
    timeUntilNextSimStep = excess * ratio;
    return true;
}

void CPSLocated::removeOldParticles()
{
    kvassert(CParticleSystem::RealEllapsedTime > 0.f);
    auto &toRemove = CParticleSystem::_ParticleToRemove;
    if (_LastForever && !_CollisionNextPos)
    {
        for (uint32 index : toRemove)
            CParticleSystem::_ParticleRemoveListIndex[index] = -1;
        toRemove.clear();
        return;
    }
    for (size_t k = 0; k < toRemove.size(); ++k)
    {
        const uint32 index = toRemove[k];
        if (index >= _Size)
            continue;
        float timeUntilNextSimStep = 0;
        if (!prepareRemoval(index, timeUntilNextSimStep))
            deleteElement(index);
        else
        {
            _PutBackIndex = sint32(index);
            deleteElement(index, timeUntilNextSimStep);
            _PutBackIndex = -1;
        }
        if (_CollisionNextPos)
            moveCollisionRecord(_Size, index);
        repairRemovalList(index);
    }
    // The moved records are not in the hit list; nothing reads them before the next collision pass.
    if (_CollisionNextPos)
        clearCollisionRecords(_Size + uint32(toRemove.size()));
    for (uint32 index : toRemove)
    {
        if (index < CParticleSystem::_ParticleRemoveListIndex.size())
            CParticleSystem::_ParticleRemoveListIndex[index] = -1;
    }
    toRemove.clear();
}

void CPSLocated::doLODDegradation()
{
    kvassert(CParticleSystem::InsideSimLoop);
    kvassert(!CParticleSystem::InsideRemoveLoop);
    CParticleSystem::InsideRemoveLoop = true;
    if (CParticleSystem::EllapsedTime > 0)
    {
        kvassert(_Owner);
        const float nearness = _Owner ? _Owner->getNearness() : 1.f;
        const uint32 target = uint32(std::clamp(float(_MaxSize) * nearness, 0.f, float(_MaxSize)));
        if (_Size > target)
        {
            uint32 start = target ? uint32(KVMISC::nextRandom()) % target : 0;
            const uint32 step = target ? uint32(KVMISC::nextRandom()) % target : 0;
            do
            {
                deleteElement(std::min(start, _Size - 1));
                start += step;
                if (start >= target)
                    start -= target;
            } while (_Size != target);
        }
    }
    CParticleSystem::InsideRemoveLoop = false;
}

// Checks

void CPSLocated::checkIntegrity() const
{
    kvassert(_InvMass.getMaxSize() == _Pos.getMaxSize());
    kvassert(_Pos.getMaxSize() == _Speed.getMaxSize());
    kvassert(_Speed.getMaxSize() == _Time.getMaxSize());
    kvassert(_Time.getMaxSize() == _TimeIncrement.getMaxSize());
    kvassert(_InvMass.getSize() == _Pos.getSize());
    kvassert(_Pos.getSize() == _Speed.getSize());
    kvassert(_Speed.getSize() == _Time.getSize());
    kvassert(_Time.getSize() == _TimeIncrement.getSize());
    if (_CollisionNextPos)
    {
        kvassert(_CollisionNextPos->getSize() == _Pos.getSize());
        kvassert(_CollisionNextPos->getMaxSize() == _Pos.getMaxSize());
    }
}

void CPSLocated::checkLife() const
{
    if (_LastForever)
        return;
    for (uint32 k = 0; k < _Size; ++k)
    {
        kvassert(getTime()[k] >= 0.f);
        kvassert(getTime()[k] <= 1.f);
    }
}

} // namespace KV3D
