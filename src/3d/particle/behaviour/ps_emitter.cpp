/*
 * Makes new particles in one located, the emitted type, on behalf of the particles of its owner.
 * Deaths, bounces, triggers and `once` emission each settle a count, and spawn then places the
 * particles and either queues them or creates them at once. Phases, emission counts and schemes
 * run parallel to the owner's particles, so births, deaths and resizes must reach them all.
 * Changes that affect how long the system lasts are reported to it, and some are refused if a
 * system flagged to bypass the integration step limit could then last forever.
 */
#include "wyx/3d/particle/behaviour/ps_emitter.h"

#include "emission_counts.h"
#include "particle_arrays.h"
#include "scheme_memory.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace KV3D
{

// While this is set, the deleteElement without a time removes a particle without its onDeath
// emission. The one that takes a time does not look at it.
bool CPSEmitter::BypassImmediateEmission = false;

namespace
{

/// Schemes are evaluated in batches of this many particles for the trigger and `once` emission.
constexpr uint32 OnceBatchSize = 1024;

} // namespace

std::string CPSEmitter::toString(EmissionType type)
{
    switch (type)
    {
    case regular:
        return "regular";
    case onDeath:
        return "onDeath";
    case once:
        return "once";
    case onBounce:
        return "onBounce";
    case externEmit:
        return "externEmit";
    default:
        kvassertAs(false, "0");
        return {};
    }
}

CPSEmitter::CPSEmitter() = default;

CPSEmitter::~CPSEmitter()
{
    // The emitted located holds this emitter as an observer and would otherwise notify a destroyed
    // object.
    if (_EmittedType)
        _EmittedType->unregisterDtorObserver(this);
}

// Configuration

bool CPSEmitter::setEmittedType(CPSLocated *located)
{
    const auto systemOf = [](const CPSLocated *end) { return end ? end->getOwner() : nullptr; };
    if (located && !linkStaysInOneSystem(systemOf(_Owner), systemOf(located)))
    {
        kvwarning("<CPSLocated::setEmittedType> Can't set new emitted type : it lies in another system. New emitted "
                  "type is not set");
        return false;
    }
    CPSLocated *const previous = _EmittedType;
    const auto relink = [this](CPSLocated *target)
    {
        if (_EmittedType)
            _EmittedType->unregisterDtorObserver(this);
        _EmittedType = target;
        if (_EmittedType)
            _EmittedType->registerDtorObserver(this);
    };
    // The new link is in place while the system is asked whether it can still end, and the
    // previous one is put back if it cannot. Null skips both tests and is not refused, which
    // notifyTargetRemoved and the release methods rely on.
    relink(located);
    if (!_Owner || !_Owner->getOwner())
        return true;
    CParticleSystem *system = _Owner->getOwner();
    if (located)
    {
        // A flagged system must have a finite duration; any other only has to be free of emission
        // loops.
        const bool canEnd =
            system->getBypassMaxNumIntegrationSteps() ? system->hasFiniteDuration() : !system->hasEmissionLoop();
        if (!canEnd)
        {
            relink(previous);
            kvwarning("<CPSLocated::setEmittedType> Can't set new emitted type : this causes the system to last "
                      "forever, and it has been flagged with 'BypassMaxNumIntegrationSteps'. New emitted type is not "
                      "set");
            return false;
        }
    }
    system->onEmissionsChanged();
    system->onDurationChanged();
    return true;
}

bool CPSEmitter::setEmissionType(EmissionType type)
{
    kvassertAs(type >= regular && type < numEmissionType, "type >= regular && type < numEmissionType");
    if (!(type >= regular && type < numEmissionType))
        return false;
    CParticleSystem *system = _Owner ? _Owner->getOwner() : nullptr;
    if (system && system->getBypassMaxNumIntegrationSteps())
    {
        // testEmitForever reads the member, so the new type is put in place for the test and taken
        // back if it is refused.
        const EmissionType previous = _EmissionType;
        _EmissionType = type;
        if (testEmitForever())
        {
            _EmissionType = previous;
            const std::string message =
                "<CPSEmitter::setEmissionType> can't set emission type to '" + toString(type) +
                "' with the current configuration : the system has been flagged with \t\t\t\t\t\t\t\t   "
                "'BypassMaxNumIntegrationSteps', and should have a finite duration.  \t\t\t\t\t\t\t\t   The flag is "
                "not set";
            kvwarning("%s", message.c_str());
            return false;
        }
    }
    if (system)
        system->onDurationChanged();
    _EmissionType = type;
    return true;
}

// A count of 0 means no limit. Any real change needs an owner that is already in a system, while
// setting the present value again succeeds without one.
bool CPSEmitter::setMaxEmissionCount(uint8 count)
{
    if (count == _MaxEmissionCount)
        return true;
    kvassertAs(_Owner && _Owner->getOwner(), "_Owner && _Owner->getOwner()");
    if (!_Owner || !_Owner->getOwner())
        return false;
    CParticleSystem *system = _Owner->getOwner();
    if (system->getBypassMaxNumIntegrationSteps())
    {
        const uint8 previous = _MaxEmissionCount;
        _MaxEmissionCount = count;
        const bool forever = testEmitForever();
        // Restored before the answer is used, so a refusal leaves the emitter as it was.
        _MaxEmissionCount = previous;
        if (forever)
        {
            kvwarning("<CPSEmitter::setMaxEmissionCount> can't set max emission count to %d  \t\t\t\t\t   with the "
                      "current configuration : the system has been flagged with     \t\t\t\t\t   "
                      "'BypassMaxNumIntegrationSteps', and should have a finite duration.    \t\t\t\t\t   The new "
                      "value is not set",
                      int(count));
            return false;
        }
    }
    system->onDurationChanged();
    _MaxEmissionCount = count;
    // The counts start again from 0 for every live particle: one that had made 3 of 5 emissions
    // gets the full new limit.
    resizeEmissionCounts();
    return true;
}

void CPSEmitter::setEmitPeriod(float period)
{
    _EmitPeriodScheme.reset();
    _EmitPeriod = period;
    if (_Owner && _Owner->getOwner())
        _Owner->getOwner()->onDurationChanged();
}

void CPSEmitter::setEmitPeriodScheme(std::unique_ptr<CPSAttribMaker<float>> scheme)
{
    adoptScheme(_EmitPeriodScheme, std::move(scheme), _Owner);
    if (_Owner && _Owner->getOwner())
        _Owner->getOwner()->onDurationChanged();
}

void CPSEmitter::setParticlesPerEmission(uint32 count)
{
    // getParticlesPerEmissionOf prefers a scheme to the constant, so the scheme has to go for the
    // new count to take effect.
    _ParticlesPerEmissionScheme.reset();
    _ParticlesPerEmission = count;
}

void CPSEmitter::setParticlesPerEmissionScheme(std::unique_ptr<CPSAttribMaker<uint32>> scheme)
{
    adoptScheme(_ParticlesPerEmissionScheme, std::move(scheme), _Owner);
}

void CPSEmitter::setStartDelay(float delay)
{
    _StartDelay = delay;
    if (_Owner && _Owner->getOwner())
        _Owner->getOwner()->onDurationChanged();
}

void CPSEmitter::setEmitInSpeedBasis(bool on)
{
    const bool usedBefore = usesUserMatrix();
    _EmitInSpeedBasis = on;
    updateUserMatrixRefCount(usedBefore);
}

void CPSEmitter::enableDirectionBasis(bool on)
{
    const bool usedBefore = usesUserMatrix();
    _UseDirectionBasis = on;
    updateUserMatrixRefCount(usedBefore);
}

void CPSEmitter::setDirectionBasis(PSMatrixMode mode)
{
    kvassertAs(mode >= PSSystemBasis && mode < PSMatrixModeCount, "mode >= PSSystemBasis && mode < PSMatrixModeCount");
    if (!(mode >= PSSystemBasis && mode < PSMatrixModeCount))
        return;
    const bool usedBefore = usesUserMatrix();
    _DirectionBasis = mode;
    updateUserMatrixRefCount(usedBefore);
}

// The setters note usesUserMatrix before their change and pass it here, so the system's reference
// count moves by one only when the answer flips. With the user basis selected, enabling the
// direction basis adds a reference, and turning on the speed basis afterwards releases it. Without
// a system nothing is counted.
void CPSEmitter::updateUserMatrixRefCount(bool usedBefore)
{
    const bool usedNow = usesUserMatrix();
    if (!_Owner || !_Owner->getOwner() || usedNow == usedBefore)
        return;
    if (usedNow)
        _Owner->getOwner()->addRefForUserSysCoordInfo(1);
    else
        _Owner->getOwner()->releaseRefForUserSysCoordInfo(1);
}

// Queries

bool CPSEmitter::usesUserMatrix() const
{
    // spawn gives the speed basis precedence over the direction basis, so the user matrix does not
    // matter while the speed basis is on.
    return !_EmitInSpeedBasis && _UseDirectionBasis && _DirectionBasis == PSUserBasis;
}

bool CPSEmitter::hasEmitters() const
{
    kvassertAs(_Owner, "_Owner");
    return _Owner && _Owner->getSize() != 0;
}

bool CPSEmitter::testEmitForever() const
{
    if (!_Owner)
    {
        kvwarning("<CPSEmitter::testEmitForever> The emitter should be inserted in a CPSLocated instance for this "
                  "call to work.");
        kvassertAs(false, "0");
        return true;
    }
    // Owner particles with a limited life cannot keep emission going by themselves, so the type
    // matters only when they last forever. Then a regular emitter with a limit of 0 gives true and
    // with a limit of 5 false, while `once` gives false whatever the limit.
    if (!_Owner->getLastForever())
        return false;
    switch (_EmissionType)
    {
    case regular:
    case onBounce:
    case externEmit:
        return _MaxEmissionCount == 0;
    case onDeath:
        return true;
    case once:
        return false;
    default:
        kvassertAs(false, "0");
        return false;
    }
}

// Follows emitters from the emitted type onward and reports whether they lead back to the owner,
// as when A emits B and B emits A, or when a located emits into itself. A loop elsewhere that does
// not pass through the owner gives false, and the set of seen locateds keeps it from trapping the
// walk.
bool CPSEmitter::checkLoop() const
{
    kvassertAs(_Owner, "_Owner");
    if (!_Owner)
        return false;
    kvassertAs(_Owner->getOwner(), "_Owner->getOwner()");
    if (!_EmittedType)
        return false;
    // Each located is walked once, however many emitters lead to it.
    std::vector<const CPSLocated *> stack{_EmittedType};
    std::unordered_set<const CPSLocated *> seen{_EmittedType};
    while (!stack.empty())
    {
        const CPSLocated *located = stack.back();
        stack.pop_back();
        if (located == _Owner)
            return true;
        for (uint32 k = 0; k < located->getNbBoundObjects(); ++k)
        {
            const CPSLocatedBindable *bound = located->getBoundObject(k);
            // This test is what makes the cast below valid.
            if (bound->getBindableKind() != PSKindEmitter)
                continue;
            const CPSLocated *next = static_cast<const CPSEmitter *>(bound)->getEmittedType();
            if (next && seen.insert(next).second)
                stack.push_back(next);
        }
    }
    return false;
}

// Bound-object operations

void CPSEmitter::step(PSPass pass)
{
    if (pass == PSPassTool)
        showTool();
}

void CPSEmitter::notifyTargetRemoved(CPSLocated *located)
{
    kvassertAs(located == _EmittedType && _EmittedType, "ptr == _EmittedType && _EmittedType");
    setEmittedType(nullptr);
}

void CPSEmitter::releaseRefTo(const CParticleSystemProcess *process)
{
    if (_EmittedType && process == _EmittedType)
        setEmittedType(nullptr);
}

void CPSEmitter::releaseAllRef()
{
    setEmittedType(nullptr);
}

void CPSEmitter::newElement(const CPSEmitterSnapshot &emitter)
{
    kvassertAs(_Phase.getSize() != _Phase.getMaxSize(), "_Phase.getSize() != _Phase.getMaxSize()");
    _Phase.insert(0);
    // The counts exist only while there is a limit: resizeEmissionCounts leaves the array at size
    // 0 otherwise. Inserting, removing and resizing therefore all depend on the same test.
    if (_MaxEmissionCount != 0)
        _EmissionCounts.insert(0);
    newSchemeElements(emitter, _EmitPeriodScheme, _ParticlesPerEmissionScheme);
}

void CPSEmitter::deleteElement(uint32 index)
{
    // Emission comes before the removal, because the count, the position and the speed are still
    // looked up by this index. This form creates the new particles at once instead of queueing
    // them.
    if (_EmissionType == onDeath && _EmittedType && _Active && !BypassImmediateEmission)
        processEmitOutsideSimLoop(index, getParticlesPerEmissionOf(index));
    removeElementData(index);
}

void CPSEmitter::deleteElement(uint32 index, float timeUntilNextSimStep)
{
    // The time left until the next step goes along as the time since emission, and the new
    // particles are queued.
    if (_EmissionType == onDeath && _EmittedType && _Active)
        processEmitConsistent(_Owner->getPos()[index], index, getParticlesPerEmissionOf(index), timeUntilNextSimStep);
    removeElementData(index);
}

void CPSEmitter::removeElementData(uint32 index)
{
    deleteSchemeElements(index, _EmitPeriodScheme, _ParticlesPerEmissionScheme);
    _Phase.remove(index);
    if (_MaxEmissionCount != 0)
        _EmissionCounts.remove(index);
}

void CPSEmitter::resize(uint32 capacity)
{
    // A capacity of 65535 is the largest accepted; from 65536 on the arrays keep the room they
    // have.
    if (!fitsParticleIndexes(capacity))
        return;
    resizeSchemes(capacity, _Owner, _EmitPeriodScheme, _ParticlesPerEmissionScheme);
    _Phase.resize(capacity);
    if (_MaxEmissionCount != 0)
        _EmissionCounts.resize(capacity);
}

void CPSEmitter::notifyBounce(uint32 index, float timeAfterCollision)
{
    // countEmission stands last because it uses up one of the allowed emissions, which must not
    // happen for a bounce that emits nothing by type or for want of a target.
    if (_EmittedType && _EmissionType == onBounce && countEmission(index))
        processEmitConsistent(_Owner->getPos()[index], index, getParticlesPerEmissionOf(index), timeAfterCollision);
}

bool CPSEmitter::countEmission(uint32 index)
{
    // A particle that lasts forever may bounce or be triggered without end: its system ends only because the limit
    // holds for these emissions too.
    if (_MaxEmissionCount == 0)
        return true;
    // With a limit of 2, two calls raise the count to 2 and return true, and the third returns
    // false. A particle without an element in the array is refused too.
    if (index >= _EmissionCounts.getSize() || _EmissionCounts[index] >= _MaxEmissionCount)
        return false;
    ++_EmissionCounts[index];
    return true;
}

void CPSEmitter::setOwner(CPSLocated *located)
{
    // The base call goes first, since the counts are sized from the new owner.
    CPSLocatedBindable::setOwner(located);
    resizeEmissionCounts();
}

// Rebuilds the array rather than adapting it, so earlier counts are lost. When a stream is given,
// the room is requested through it.
void CPSEmitter::resizeEmissionCounts(IStream *stream)
{
    _EmissionCounts.clear();
    if (_MaxEmissionCount == 0 || !_Owner)
    {
        _EmissionCounts.resize(0);
        return;
    }
    if (stream)
        _EmissionCounts.resizeAsGranted(*stream, _Owner->getMaxSize());
    else
        _EmissionCounts.resize(_Owner->getMaxSize());
    // One zero for each live particle keeps the indexes in line with the owner's.
    for (uint32 k = 0; k < _Owner->getSize(); ++k)
        _EmissionCounts.insert(0);
}

// Emission

uint32 CPSEmitter::getParticlesPerEmissionOf(uint32 index) const
{
    return _ParticlesPerEmissionScheme ? _ParticlesPerEmissionScheme->get(_Owner, index) : _ParticlesPerEmission;
}

float CPSEmitter::getEmitRatio() const
{
    const CParticleSystem *system = _Owner ? _Owner->getOwner() : nullptr;
    // A ratio of 1 leaves the counts as they are. Thinning out needs automatic LOD, a system that
    // is not shared, and an emitter that does not opt out.
    if (!system || !system->isAutoLODEnabled() || system->isSharingEnabled() || _IgnoreAutoLOD)
        return 1;
    return system->getAutoLODEmitRatio();
}

bool CPSEmitter::standsInOwner(uint32 index) const
{
    // A particle being created emits once before its located counts it: its arrays already hold it.
    return index < _Owner->getPos().getSize();
}

// The distance from the source that spawn allows for when it tests a queued emission against a
// collision. Zero fits a kind that places its particles at the source itself.
float CPSEmitter::getPlacementReach(uint32) const
{
    return 0;
}

uint32 CPSEmitter::limitToEmittedSize(uint32 count) const
{
    // Bounds the work by the capacity of the target: asking for 4000000000 particles from a
    // located with room for 500 gives 500. Without a target the answer is 0.
    return _EmittedType ? std::min(count, _EmittedType->getMaxSize()) : 0;
}

// The processEmit methods all end here. Queued emissions are posted to the emitted located with
// their time and are first cut to the spawn room; AtOnce creates each particle immediately and
// stops at the first refusal.
void CPSEmitter::spawn(const CVector &srcPos, uint32 index, uint32 count, float timeSinceEmission, THandOver handOver)
{
    kvassertAs(_Owner, "_Owner");
    if (!_Owner || !_EmittedType || !standsInOwner(index))
        return;
    count = limitToEmittedSize(count);
    if (handOver == THandOver::Queued)
    {
        // What the particle emits after its end, or from so far beyond the point where it collided in the step that
        // the kind places all of it beyond, the emitted located drops, all of it alike: none of it is placed.
        if (!_Owner->getLifeBefore(index, timeSinceEmission) ||
            _Owner->isBeyondCollision(index, srcPos, getPlacementReach(index)))
            return;
        count = std::min(count, _EmittedType->getSpawnRoom());
    }
    if (count == 0)
        return;

    // Copies, because the caller's reference can point into the owner's positions, and these may
    // move when a located emits into itself.
    const CVector source = srcPos;
    const CVector emitterSpeed = _Owner->getSpeed()[index];
    CMatrix speedBasis;
    // The basis depends only on the emitter's speed, so one serves for the whole batch.
    if (_EmitInSpeedBasis)
        CPSUtil::buildBasisFromVector(emitterSpeed, speedBasis);
    for (uint32 k = 0; k < count; ++k)
    {
        CVector pos, speed;
        emit(source, index, pos, speed);
        PSMatrixMode speedMode = _Owner->getMatrixMode();
        // The first case that applies wins. Inherited speed is in the owner's basis, so the speed
        // mode stays the owner's there, and the direction basis is used only when neither the
        // speed basis nor inherited speed is.
        if (_EmitInSpeedBasis)
        {
            speed = speedBasis.mulVector(speed);
            if (_InheritedSpeedFactor != 0)
                speed += _InheritedSpeedFactor * emitterSpeed;
        }
        else if (_InheritedSpeedFactor != 0)
            speed += _InheritedSpeedFactor * emitterSpeed;
        else if (_UseDirectionBasis)
            speedMode = _DirectionBasis;
        if (handOver == THandOver::Queued)
            _EmittedType->postNewElement(pos, speed, *_Owner, index, speedMode, timeSinceEmission);
        else if (_EmittedType->newElement(pos, speed, _Owner, index, speedMode, true) == -1)
            break; // Full, and it cannot grow: the rest would be refused as well.
    }
}

void CPSEmitter::processEmit(uint32 index, uint32 count)
{
    kvassertAs(_Owner, "_Owner");
    // The index is tested here as well, because the position is read before spawn can make its own
    // test.
    if (_Owner && standsInOwner(index))
        spawn(_Owner->getPos()[index], index, count, 0, THandOver::Queued);
}

void CPSEmitter::processEmitConsistent(const CVector &srcPos, uint32 index, uint32 count, float timeSinceEmission)
{
    spawn(srcPos, index, count, timeSinceEmission, THandOver::Queued);
}

void CPSEmitter::processEmitOutsideSimLoop(uint32 index, uint32 count)
{
    kvassertAs(_Owner, "_Owner");
    if (_Owner && standsInOwner(index))
        spawn(_Owner->getPos()[index], index, count, 0, THandOver::AtOnce);
}

void CPSEmitter::singleEmit(uint32 index, uint32 quantity)
{
    kvassertAs(_Owner, "_Owner");
    if (!_Owner || !_EmittedType)
        return;
    // Saturation keeps a large product from wrapping to a small one: 70000 × 70000 stops at
    // 4294967295, and spawn then cuts it to the capacity of the target.
    processEmitOutsideSimLoop(index, multiplySaturated(quantity, getParticlesPerEmissionOf(index)));
}

// One trigger makes each live particle of the owner emit once, whatever the emission type, apart
// from externEmit particles that have reached their limit.
void CPSEmitter::updateEmitTrigger()
{
    if (!_EmitTrigger)
        return;
    // A trigger without anything to emit is dropped, not kept for later.
    _EmitTrigger = false;
    if (!_EmittedType)
        return;
    kvassertAs(_Owner, "_Owner");
    if (!_Owner)
        return;
    kvassertAs(_Owner->getOwner(), "_Owner->getOwner()");
    const float emitLOD = getEmitRatio();
    std::array<uint32, OnceBatchSize> buffer;
    const uint32 size = _Owner->getSize();
    for (uint32 first = 0; first < size; first += OnceBatchSize)
    {
        // The last batch can be short: 2500 particles go as 1024, 1024 and 452, which keeps the
        // buffer at a fixed size.
        const uint32 count = std::min(OnceBatchSize, size - first);
        const uint32 *counts = nullptr;
        if (_ParticlesPerEmissionScheme)
            counts = static_cast<const uint32 *>(_ParticlesPerEmissionScheme->make(
                _Owner, first, buffer.data(), sizeof(uint32), count, true, 0x10000, false));
        for (uint32 k = 0; k < count; ++k)
        {
            // The emissions of the other types are limited, if at all, where they are made.
            if (_EmissionType == externEmit && !countEmission(first + k))
                continue;
            const uint32 perEmission = counts ? counts[k] : _ParticlesPerEmission;
            const uint32 n = scaleCount(perEmission, emitLOD);
            // Scaling must not silence a trigger: 3 particles at a ratio of 0.25 truncate to 0 and
            // are raised to 1.
            processEmit(first + k, n == 0 ? 1 : n);
        }
    }
}

// Emits for the particles from firstInstanceIndex to the end of the owner. It belongs inside the
// simulation loop, since it works back from positions by the time of the current step.
void CPSEmitter::doEmitOnce(uint32 firstInstanceIndex)
{
    if (!_EmittedType || (!_ParticlesPerEmissionScheme && _ParticlesPerEmission == 0))
        return;
    kvassertAs(_Owner, "_Owner");
    kvassertAs(CParticleSystem::InsideSimLoop, "CParticleSystem::InsideSimLoop");
    if (!_Owner)
        return;
    kvassertAs(_Owner->getOwner(), "_Owner->getOwner()");
    const float emitLOD = getEmitRatio();
    kvassertAs(emitLOD >= 0.f, "emitLOD >= 0.f");
    const uint32 size = _Owner->getSize();
    if (_ParticlesPerEmissionScheme)
        kvassertAs(firstInstanceIndex < size, "firstInstanceIndex < _Owner->getSize()");

    // Parametric motion stores the start position. Otherwise the step is undone: at position 10
    // with speed 4 and a step of 0.5, the source is 8.
    const bool parametric = _Owner->isParametricMotionEnabled();
    std::array<uint32, OnceBatchSize> buffer;
    for (uint32 first = firstInstanceIndex; first < size; first += OnceBatchSize)
    {
        const uint32 count = std::min(OnceBatchSize, size - first);
        const uint32 *counts = nullptr;
        if (_ParticlesPerEmissionScheme)
            counts = static_cast<const uint32 *>(_ParticlesPerEmissionScheme->make(
                _Owner, first, buffer.data(), sizeof(uint32), count, true, 0x10000, false));
        for (uint32 k = first; k < first + count; ++k)
        {
            // A scheme may scale to 0, and that particle then emits nothing. The constant is
            // raised to at least 1, a constant of 0 having returned at the top.
            uint32 n = 0;
            if (counts)
                n = scaleCount(counts[k - first], emitLOD);
            else
                n = std::max(1u, scaleCount(_ParticlesPerEmission, emitLOD));
            if (n == 0)
                continue;
            // Where the particle was at the start of the step.
            const CVector source = parametric
                                       ? _Owner->getParametricInfos()[k].StartPos
                                       : _Owner->getPos()[k] - CParticleSystem::EllapsedTime * _Owner->getSpeed()[k];
            // The particle counts as newly born while it emits, and its real age returns
            // afterwards.
            float &age = _Owner->getTime()[k];
            const float savedAge = age;
            age = 0;
            processEmitConsistent(source, k, n, 0);
            // Looked up again instead of using the reference, in case the array moved during the
            // emission.
            _Owner->getTime()[k] = savedAge;
        }
    }
}

// Tool display colour

} // namespace KV3D
