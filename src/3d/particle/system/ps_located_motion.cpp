/*
 * Moves the particles of a located, either step by step from their speeds or in closed form from a
 * stored start position, speed and date. In the stepped case, zones that observe the located fill
 * collision records from the positions before and after the step, and updateCollisions then
 * applies the nearest hit of each particle. The records are static, hence shared by all locateds,
 * and must be reset before another set of particles uses them. Closed-form motion holds only while
 * every registered force is integrable and in the located's basis; a change that breaks this drops
 * the stored curves. The remaining code converts between the system, world and user bases and
 * computes bounding boxes.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/particle/behaviour/ps_force.h"
#include "wyx/3d/particle/behaviour/ps_zone.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_located_bindable.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/axis_box.h"

#include "collision_time.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace KV3D
{

// One record per particle index. A Distance of -1 means no collision; records that were hit are
// chained through Next from _FirstCollision, so they can be visited without scanning the whole
// array.
std::vector<CPSCollisionRecord> CPSLocated::_Collisions;
CPSCollisionRecord *CPSLocated::_FirstCollision = nullptr;

namespace
{

const CMatrix &reportBadMode()
{
    kvassertAs(false, "0");
    kvassertAs(false, "0");
    return CMatrix::Identity;
}

/// From the basis of `mode` to the world, or with `toLocal` back.
const CMatrix &basisMatrix(const CParticleSystem *owner, PSMatrixMode mode, bool toLocal)
{
    kvassertAs(owner, "_Owner");
    // Without an owner the identity is returned, so callers can use the reference without a test
    // of their own.
    if (!owner)
        return CMatrix::Identity;
    switch (mode)
    {
    case PSSystemBasis:
        return toLocal ? owner->getInvertedSysMat() : owner->getSysMat();
    case PSWorldBasis:
        return CMatrix::Identity;
    case PSUserBasis:
        return toLocal ? owner->getInvertedUserMatrix() : owner->getUserMatrix();
    default:
        return reportBadMode();
    }
}

} // namespace

// Time left in the step after a particle has covered `distance` at `speed`, never below 0. A
// particle younger than the step was born during it, so the part before its birth is taken off
// too. With a step of 0.1 s, a time ratio of 1, an age of 0.06, a distance of 0.3 and a speed of
// 10, the result is 0.1 - 0.04 - 0.03 = 0.03.
float timeAfterCollisionAt(float distance, float speed, float ageInSeconds)
{
    // A particle at rest would otherwise cause a division by zero below.
    if (speed == 0)
        return 0;
    float before =
        ageInSeconds < CParticleSystem::RealEllapsedTime ? CParticleSystem::RealEllapsedTime - ageInSeconds : 0.f;
    // The age is in real seconds while the result is in simulation time, hence the conversion.
    if (CParticleSystem::RealTimeRatio != 0)
        before /= CParticleSystem::RealTimeRatio;
    return std::max(CParticleSystem::EllapsedTime - before - distance / speed, 0.f);
}

// Matrices and owner access

const CMatrix &CPSLocated::getLocalToWorldMatrix() const
{
    return basisMatrix(_Owner, _MatrixMode, false);
}

const CMatrix &CPSLocated::getWorldToLocalMatrix() const
{
    return basisMatrix(_Owner, _MatrixMode, true);
}

// The result takes coordinates from sourceMode to targetMode: a world target with a system source
// gives the system matrix, and the reverse gives its inverse.
const CMatrix &CPSLocated::getConversionMatrix(const CParticleSystem &system, PSMatrixMode targetMode,
                                               PSMatrixMode sourceMode)
{
    const CParticleSystem::CUserCoordSystemInfo *user = system.getUserCoordSystemInfo();
    switch (targetMode)
    {
    case PSSystemBasis:
        switch (sourceMode)
        {
        case PSSystemBasis:
            return CMatrix::Identity;
        case PSWorldBasis:
            return system.getInvertedSysMat();
        case PSUserBasis:
            // A system without user coordinate data yields the identity, as if the user basis were
            // the system basis.
            return user ? user->UserBasisToSystemBasis : CMatrix::Identity;
        default:
            return reportBadMode();
        }
    case PSWorldBasis:
        switch (sourceMode)
        {
        case PSSystemBasis:
            return system.getSysMat();
        case PSWorldBasis:
            return CMatrix::Identity;
        case PSUserBasis:
            return system.getUserMatrix();
        default:
            return reportBadMode();
        }
    case PSUserBasis:
        switch (sourceMode)
        {
        case PSSystemBasis:
            return user ? user->SystemBasisToUserBasis : CMatrix::Identity;
        case PSWorldBasis:
            return system.getInvertedUserMatrix();
        case PSUserBasis:
            return CMatrix::Identity;
        default:
            return reportBadMode();
        }
    default:
        return reportBadMode();
    }
}

const CMatrix &CPSLocated::getConversionMatrix(const CPSLocated *target, const CPSLocated *source)
{
    kvassertAs(target, "A");
    kvassertAs(source, "B");
    if (!target || !source)
        return CMatrix::Identity;
    // The matrices are read from the target's system alone, so the result has a meaning only when
    // both locateds share that system.
    kvassertAs(target->_Owner == source->_Owner, "A->_Owner == B->_Owner");
    kvassertAs(target->_Owner, "ps");
    if (!target->_Owner)
        return CMatrix::Identity;
    return getConversionMatrix(*target->_Owner, target->_MatrixMode, source->_MatrixMode);
}

IDriver *CPSLocated::getDriver() const
{
    kvassertAs(_Owner, "_Owner");
    if (!_Owner)
        return nullptr;
    kvassertAs(_Owner->getDriver(), "_Owner->getDriver()");
    return _Owner->getDriver();
}

void CPSLocated::setupDriverModelMatrix()
{
    if (IDriver *driver = getDriver())
        driver->setModelMatrix(getLocalToWorldMatrix());
}

CScene *CPSLocated::getScene()
{
    kvassertAs(_Owner, "_Owner");
    return _Owner ? _Owner->getScene() : nullptr;
}

// Without an owner, v and offset are left as the caller set them.
void CPSLocated::getLODVect(CVector &v, float &offset, PSMatrixMode matrixMode) const
{
    kvassertAs(_Owner, "_Owner");
    if (_Owner)
        _Owner->getLODVect(v, offset, matrixMode);
}

float CPSLocated::getUserParam(uint32 index) const
{
    kvassertAs(_Owner, "_Owner");
    return _Owner ? _Owner->getUserParam(index) : 0.f;
}

// The located counts once for its own mode, and each bound object that uses the user matrix counts
// once more.
uint32 CPSLocated::getUserMatrixUsers() const
{
    uint32 users = _MatrixMode == PSUserBasis ? 1 : 0;
    for (const auto &bound : _LocatedBoundCont)
        users += bound->usesUserMatrix() ? 1 : 0;
    return users;
}

void CPSLocated::setMatrixMode(PSMatrixMode mode)
{
    // Refused before the bound objects hear of it: a force would have its targets leave their closed-form motion
    // for a basis they never take.
    kvassert(mode >= PSSystemBasis && mode < PSMatrixModeCount);
    if (mode == _MatrixMode || mode < PSSystemBasis || mode >= PSMatrixModeCount)
        return;
    // While the bound objects are told, _MatrixMode still holds the old mode. A call to
    // integrableForceBasisChanged made from this loop compares with the incoming mode instead;
    // PSMatrixModeCount marks that no change is under way.
    _IncomingMatrixMode = mode;
    for (const auto &bound : _LocatedBoundCont)
        bound->ownerMatrixModeChanged(mode);
    _IncomingMatrixMode = PSMatrixModeCount;
    CParticleSystemProcess::setMatrixMode(mode);
    // Checked again with the new mode stored: forces whose own located did not follow the change
    // now lie in another basis and end the closed-form motion.
    for (CPSForce *force : _IntegrableForces)
        integrableForceBasisChanged(force->getOwner()->getMatrixMode());
}

// The viewer's axes

namespace
{

/// The axis of the viewer in the located's basis, at the scale of the system matrix.
CVector toLocatedBasis(const CPSLocated &located, const CVector &axis)
{
    const CParticleSystem *system = located.getOwner();
    const CMatrix &sysMat = system->getSysMat();
    // Keeps the axis at the system's scale whatever the mode. With a uniform scale of 2, a unit
    // axis becomes 2 long in the world basis; in the system basis the inverse matrix halves it and
    // the factor restores 1, which the model matrix brings to 2 again in the world.
    const float scale = sysMat.hasScalePart() ? sysMat.getScaleUniform() : 1.f;
    if (located.getMatrixMode() == PSWorldBasis)
        return axis * scale;
    return located.getWorldToLocalMatrix().mulVector(axis) * scale;
}

} // namespace

CVector CPSLocated::computeViewI() const
{
    kvassertAs(_Owner, "_Owner");
    return _Owner ? toLocatedBasis(*this, _Owner->getInvertedViewMat().getI()) : CVector::I;
}

CVector CPSLocated::computeViewJ() const
{
    kvassertAs(_Owner, "_Owner");
    return _Owner ? toLocatedBasis(*this, _Owner->getInvertedViewMat().getJ()) : CVector::J;
}

CVector CPSLocated::computeViewK() const
{
    kvassertAs(_Owner, "_Owner");
    return _Owner ? toLocatedBasis(*this, _Owner->getInvertedViewMat().getK()) : CVector::K;
}

CVector CPSLocated::computeViewIFlat() const
{
    kvassertAs(_Owner, "_Owner");
    if (!_Owner)
        return CVector::I;
    CVector flat = _Owner->getInvertedViewMat().getI();
    // Dropping z before normalising makes the axis horizontal in the world and still of unit
    // length, however the viewer is tilted.
    flat.z = 0;
    return toLocatedBasis(*this, flat.normalized());
}

CVector CPSLocated::computeViewKVertical() const
{
    kvassertAs(_Owner, "_Owner");
    if (!_Owner)
        return CVector::K;
    const CMatrix &sysMat = _Owner->getSysMat();
    const CVector vertical(0, 0, sysMat.hasScalePart() ? sysMat.getScaleUniform() : 1.f);
    // The vertical is the world's z axis, so it is turned into the local basis except when the
    // located already works in world coordinates.
    return _MatrixMode == PSWorldBasis ? vertical : getWorldToLocalMatrix().mulVector(vertical);
}

// Motion and collisions

void CPSLocated::computeMotion()
{
    // An empty located must not come here, as the first elements of the arrays are taken by
    // reference.
    kvassertAs(_Size, "_Size");
    const float dt = CParticleSystem::EllapsedTime;
    // The arrays are flat triples of floats: one loop over all of them is what the compiler vectorises best.
    const float *speed = &_Speed.data()->x;
    // The buffer exists only while something has asked for collision data. Both positions of the
    // step are needed then, so the new ones go to the buffer and _Pos keeps the old until the
    // zones have compared them.
    if (_CollisionNextPos)
    {
        const float *pos = &_Pos.data()->x;
        float *next = &_CollisionNextPos->data()->x;
        for (uint32 k = 0; k < 3 * _Size; ++k)
            next[k] = pos[k] + speed[k] * dt;
        kvassertAs(CPSLocated::_Collisions.size() >= _Size, "CPSLocated::_Collisions.size() >= _Size");
        computeCollisions(0, _Pos.data(), _CollisionNextPos->data());
        // Makes the new positions current without copying; the old ones become the buffer that the
        // next step overwrites.
        _Pos.swap(*_CollisionNextPos);
    }
    else
    {
        float *pos = &_Pos.data()->x;
        for (uint32 k = 0; k < 3 * _Size; ++k)
            pos[k] += speed[k] * dt;
    }
}

// New particles are tested from their spawn position to their current one. Records of the previous
// pass are dropped first, so updateCollisions will see just the hits found here. Both arrays are
// indexed by particle index, which is why _SpawnPos must reach _Size entries.
void CPSLocated::computeNewParticleMotion(uint32 firstNewIndex)
{
    kvassertAs(_CollisionNextPos, "_CollisionNextPos");
    resetCollisions(_Size);
    if (CParticleSystem::_SpawnPos.size() < _Size)
        CParticleSystem::_SpawnPos.resize(_Size);
    computeCollisions(firstNewIndex, CParticleSystem::_SpawnPos.data(), _Pos.data());
}

void CPSLocated::resetCollisions(uint32 count)
{
    // Walking the chain clears only the records that were hit, so the cost follows the number of
    // collisions and not that of the particles.
    for (CPSCollisionRecord *record = _FirstCollision; record; record = record->Next)
        record->Distance = -1;
    // The chain is emptied before the array grows: a resize may move the records, and pointers
    // into the old storage would dangle.
    _FirstCollision = nullptr;
    const uint32 held = uint32(_Collisions.size());
    if (held < count)
    {
        _Collisions.resize(count);
        for (uint32 index = held; index < count; ++index)
        {
            _Collisions[index].Distance = -1;
            // Index is set once, as it names the slot and not the particle that happens to use it.
            // Growing from 4 to 6 records initialises slots 4 and 5.
            _Collisions[index].Index = index;
        }
    }
}

void CPSLocated::computeCollisions(uint32 firstInstanceIndex, const CVector *posBefore, const CVector *posAfter)
{
    // Growing the array also empties the chain, so it is done before any zone adds a record.
    if (_Collisions.size() < _Size)
        resetCollisions(_Size);
    for (CPSLocatedBindable *observer : _DtorObserversVect)
    {
        // A zone may be aimed at this located before it is bound, or while its located is outside this system: its
        // obstacles then have no place here yet.
        const CPSLocated *zoneOwner = observer->getOwner();
        if (observer->getBindableKind() == PSKindZone && zoneOwner && zoneOwner->getOwner() == _Owner)
            static_cast<CPSZone *>(observer)->computeCollisions(*this, firstInstanceIndex, posBefore, posAfter);
    }
}

// Lets a collision follow a particle to another index. Only the result is copied: Index and Next
// belong to the slot, and copying them would corrupt the chain.
void CPSLocated::moveCollisionRecord(uint32 from, uint32 to)
{
    if (from == to || from >= _Collisions.size() || to >= _Collisions.size())
        return;
    const CPSCollisionRecord &moved = _Collisions[from];
    CPSCollisionRecord &slot = _Collisions[to];
    slot.Distance = moved.Distance;
    slot.NewPosition = moved.NewPosition;
    slot.NewSpeed = moved.NewSpeed;
    slot.Zone = moved.Zone;
}

// A record filled by moveCollisionRecord may have a distance without being chained, and
// resetCollisions would pass it by. The first `count` slots are therefore cleared by index as
// well: after a move from slot 5 to an unchained slot 2, a count of 3 reaches it.
void CPSLocated::clearCollisionRecords(uint32 count)
{
    resetCollisions(0);
    const uint32 end = std::min(count, uint32(_Collisions.size()));
    for (uint32 index = 0; index < end; ++index)
        _Collisions[index].Distance = -1;
}

// Keeps the nearest hit when several zones report one for the same particle. With 2.0 stored, a
// hit at 1.5 replaces it, while another at 2.0 changes nothing.
void CPSCollisionRecord::update(const CPSCollisionRecord &other)
{
    // A record is chained only on its first hit; chaining it a second time would make Next loop
    // back on itself.
    if (Distance == -1)
    {
        Next = CPSLocated::_FirstCollision;
        CPSLocated::_FirstCollision = this;
    }
    else if (!(Distance > other.Distance))
        return;
    Distance = other.Distance;
    NewPosition = other.NewPosition;
    NewSpeed = other.NewSpeed;
    Zone = other.Zone;
}

void CPSLocated::updateCollisions()
{
    for (CPSCollisionRecord *record = _FirstCollision; record; record = record->Next)
    {
        const uint32 index = record->Index;
        // The shared chain may hold slots past this located's last particle, for which its arrays
        // have no entry.
        if (index >= _Size)
            continue;
        const bool destroys = record->Zone && record->Zone->getCollisionBehaviour() == CPSZone::destroy;
        // _Time is the life used as a fraction, so 1 is death. With an initial life of 2 s and
        // _Time at 1.01, the excess is 0.02 s: a collision 0.03 s before the end of the step still
        // took place, one 0.01 s before it did not, given a time ratio of 1.
        if (!_LastForever && _Time[index] >= 1)
        {
            // The particle died during the step: it reached its collision point only when it lived at least until
            // then, that is when its excess life is within the time from the collision to the end of the step.
            const float excess =
                agesByIncrement() ? (_Time[index] - 1) / _TimeIncrement[index] : (_Time[index] - 1) * _InitialLife;
            const float afterCollision =
                timeAfterCollisionAt(record->Distance, _Speed[index].norm(), getAgeInSeconds(index));
            if (excess > afterCollision * CParticleSystem::RealTimeRatio)
            {
                record->Distance = -1;
                continue;
            }
        }
        _Pos[index] = record->NewPosition;
        // The swap leaves the speed before the bounce in the record. timeAfterCollision divides by
        // that speed, so it must not be called before this line.
        std::swap(_Speed[index], record->NewSpeed);
        if (!_LocatedBoundCont.empty())
        {
            const float afterCollision = timeAfterCollision(index, getAgeInSeconds(index));
            // Bound objects are told once position and speed already hold their values after the
            // bounce.
            for (const auto &bound : _LocatedBoundCont)
                bound->notifyBounce(index, afterCollision);
        }
        // A particle at the end of its life is listed already.
        if (destroys && (_LastForever || _Time[index] < 1))
            insertToRemovalList(index);
    }
}

// Valid only after updateCollisions has handled this particle, since NewSpeed then holds the speed
// at which it reached the obstacle.
float CPSLocated::timeAfterCollision(uint32 index, float ageInSeconds) const
{
    const CPSCollisionRecord &record = _Collisions[index];
    return timeAfterCollisionAt(record.Distance, record.NewSpeed.norm(), ageInSeconds);
}

// Counts its users; only the first one allocates the buffer. It is filled up to _Size so that it
// matches _Pos in length, as computeMotion swaps the two.
void CPSLocated::queryCollisionInfo(IStream *readFrom)
{
    if (_CollisionInfoNbRef != 0)
    {
        ++_CollisionInfoNbRef;
        return;
    }
    _CollisionNextPos = std::make_unique<CPSAttrib<CVector>>();
    if (readFrom)
        _CollisionNextPos->resizeAsGranted(*readFrom, _MaxSize);
    else
        _CollisionNextPos->resize(_MaxSize);
    for (uint32 k = 0; k < _Size; ++k)
        _CollisionNextPos->insert(_Pos[k]);
    _CollisionInfoNbRef = 1;
}

void CPSLocated::releaseCollisionInfo()
{
    kvassertAs(_CollisionInfoNbRef, "_CollisionInfoNbRef");
    // A count at 0 stays there: a wrapped count would keep the next positions for ever.
    if (_CollisionInfoNbRef == 0)
        return;
    // When the last user leaves, the buffer goes and computeMotion returns to updating the
    // positions in place.
    if (--_CollisionInfoNbRef == 0)
        _CollisionNextPos.reset();
}

// Forces

void CPSLocated::registerIntegrableForce(CPSForce *force)
{
    kvassert(std::find(_IntegrableForces.begin(), _IntegrableForces.end(), force) == _IntegrableForces.end());
    _IntegrableForces.push_back(force);
    // A force in another basis cannot be integrated in closed form here. One without an owner has
    // no basis yet and changes nothing.
    if (force->getOwner() && force->getOwner()->getMatrixMode() != _MatrixMode)
        releaseParametricInfos();
}

// Removing a force may make closed-form motion possible again, but nothing here restarts it; that
// takes a call to allocateParametricInfos.
void CPSLocated::unregisterIntegrableForce(CPSForce *force)
{
    kvassertAs(force->getOwner(), "f->getOwner()");
    const auto it = std::find(_IntegrableForces.begin(), _IntegrableForces.end(), force);
    kvassertAs(it != _IntegrableForces.end(), "it != _IntegrableForces.end()");
    if (it != _IntegrableForces.end())
        _IntegrableForces.erase(it);
}

// A single such force is enough to stop the closed-form motion, so the curves are dropped at once.
void CPSLocated::addNonIntegrableForceRef()
{
    ++_NonIntegrableForceNbRefs;
    releaseParametricInfos();
}

void CPSLocated::releaseNonIntegrableForceRef()
{
    kvassertAs(_NonIntegrableForceNbRefs != 0, "_NonIntegrableForceNbRefs != 0");
    if (_NonIntegrableForceNbRefs != 0)
        --_NonIntegrableForceNbRefs;
}

void CPSLocated::integrableForceBasisChanged(PSMatrixMode forceOwnerMode)
{
    // The count of forces in another basis is taken from the owners' modes whenever it is asked for; only a force
    // that comes to be in another basis has to stop the closed-form motion now. One that the located owns keeps its
    // basis when the located changes its own.
    const PSMatrixMode mode = _IncomingMatrixMode != PSMatrixModeCount ? _IncomingMatrixMode : _MatrixMode;
    if (forceOwnerMode != mode)
        releaseParametricInfos();
}

namespace
{

/// Whether `force` moves the particles of `target`. A force may be aimed at a located while its own located is outside
/// the target's system: its instances have no place there yet. It still counts in the target's choice between stepped
/// and closed-form motion, so that the choice holds once it joins.
bool actsOn(const CPSForce &force, const CPSLocated &target)
{
    const CPSLocated *forceOwner = force.getOwner();
    return forceOwner && forceOwner->getOwner() == target.getOwner();
}

} // namespace

void CPSLocated::computeForces()
{
    kvassertAs(CParticleSystem::InsideSimLoop, "CParticleSystem::InsideSimLoop");
    for (CPSLocatedBindable *observer : _DtorObserversVect)
    {
        // The kind is tested first because the cast is valid only for a force.
        if (observer->getBindableKind() == PSKindForce && actsOn(*static_cast<CPSForce *>(observer), *this))
            static_cast<CPSForce *>(observer)->computeForces(*this);
    }
}

// Parametric motion

bool CPSLocated::supportParametricMotion() const
{
    if (_NonIntegrableForceNbRefs != 0)
        return false;
    // A located without integrable forces passes, since none_of is true on an empty list; its
    // motion is then a straight line.
    return std::none_of(_IntegrableForces.begin(), _IntegrableForces.end(),
                        [this](const CPSForce *force)
                        { return force->getOwner() && force->getOwner()->getMatrixMode() != _MatrixMode; });
}

// Enabling is a request: allocateParametricInfos may decline it, so _ParametricMotion tells the
// actual state.
void CPSLocated::enableParametricMotion(bool enable)
{
    kvassertAs(supportParametricMotion(), "supportParametricMotion()");
    if (enable)
        allocateParametricInfos();
    else
        releaseParametricInfos();
}

void CPSLocated::allocateParametricInfos()
{
    if (_ParametricMotion)
        return;
    kvassertAs(supportParametricMotion(), "supportParametricMotion()");
    kvassertAs(_Owner, "_Owner");
    // Curves that a force acting on the located forbids would be written as a record that no reader takes.
    if (!_Owner || !supportParametricMotion())
        return;
    // A read located has set its room aside already, as far as its stream granted it.
    if (_ParametricInfos.getMaxSize() != _MaxSize)
        _ParametricInfos.resize(_MaxSize);
    // Each curve starts from the particle's current position and speed at the current system date,
    // so the switch causes no jump. Entries follow the order of _Pos, as both are read with the
    // same index.
    for (uint32 k = 0; k < _Size; ++k)
        _ParametricInfos.insert({_Pos[k], _Speed[k], _Owner->getSystemDate()});
    // Set before the bound objects are notified, so that they find the located in its new state.
    _ParametricMotion = true;
    for (const auto &bound : _LocatedBoundCont)
        bound->motionTypeChanged(true);
}

// Positions and speeds keep their last computed values, from which stepped motion carries on.
void CPSLocated::releaseParametricInfos()
{
    if (!_ParametricMotion)
        return;
    _ParametricInfos.release();
    _ParametricMotion = false;
    for (const auto &bound : _LocatedBoundCont)
        bound->motionTypeChanged(false);
}

void CPSLocated::setParticlePos(uint32 index, const CVector &position)
{
    kvassert(index < _Pos.getSize());
    if (index >= _Pos.getSize())
        return;
    // The start of the curve moves by the same offset, or the next closed-form update would bring
    // the particle back. Moving it from 5 to 7 with a start of 2 gives a start of 4. This needs
    // the old _Pos, so it comes before the assignment.
    if (_ParametricMotion && index < _ParametricInfos.getSize())
        _ParametricInfos[index].StartPos += position - _Pos[index];
    _Pos[index] = position;
}

void CPSLocated::performParametricMotion(float date)
{
    if (_Size == 0)
        return;
    kvassertAs(supportParametricMotion() && _ParametricMotion, "supportParametricMotion() && _ParametricMotion");
    if (!_ParametricMotion)
        return;
    bool accumulate = false;
    for (const CPSForce *force : _IntegrableForces)
    {
        if (!actsOn(*force, *this))
            continue;
        kvassertAs(force->isIntegrable(), "(*it)->isIntegrable()");
        // The first acting force gets `accumulate` as false and the following ones as true, so
        // that their contributions add up instead of replacing one another.
        force->integrate(date, this, 0, _Size, _Pos.data(), _Speed.data(), accumulate, sizeof(CVector),
                         sizeof(CVector));
        accumulate = true;
    }
    // The straight line below serves only when no force acted. A start position of 1, a speed of 2
    // and a start date of 3 give 1 + 2 * 2 = 5 at date 5.
    if (accumulate)
        return;
    for (uint32 k = 0; k < _Size; ++k)
    {
        const CParametricInfo &info = _ParametricInfos[k];
        _Pos[k] = info.StartPos + (date - info.StartDate) * info.StartSpeed;
    }
}

// Writes numStep positions of one particle, the first at startDate and the rest deltaT apart.
// posStride is the distance in bytes between two outputs, so they can lie inside larger records.
void CPSLocated::integrateSingle(float startDate, float deltaT, uint32 numStep, uint32 indexInLocated, CVector *destPos,
                                 uint32 posStride) const
{
    kvassertAs(supportParametricMotion() && _ParametricMotion, "supportParametricMotion() && _ParametricMotion");
    if (!_ParametricMotion || indexInLocated >= _ParametricInfos.getSize())
        return;
    bool accumulate = false;
    for (const CPSForce *force : _IntegrableForces)
    {
        if (!actsOn(*force, *this))
            continue;
        kvassertAs(force->isIntegrable(), "(*it)->isIntegrable()");
        force->integrateSingle(startDate, deltaT, numStep, this, indexInLocated, destPos, accumulate, posStride);
        accumulate = true;
    }
    if (accumulate)
        return;
    const CParametricInfo &info = _ParametricInfos[indexInLocated];
    // Dates before the birth are filled with the start position; startDate and numStep come back
    // reduced to what remains. For a birth at 1.0 and four dates from 0.5 in steps of 0.25, two
    // entries are filled and two are left, starting at 1.0.
    destPos = FillBufUsingSubdiv(info.StartPos, info.StartDate, startDate, deltaT, numStep, destPos, posStride);
    // When every date precedes the birth, startDate may still lie before it, and the check below
    // would fail for no reason.
    if (numStep == 0)
        return;
    float date = startDate - info.StartDate;
    kvassertAs(date >= 0, "currDate >= 0");
    for (uint32 step = 0; step < numStep; ++step, date += deltaT)
    {
        *destPos = info.StartSpeed * date + info.StartPos;
        destPos = reinterpret_cast<CVector *>(reinterpret_cast<uint8 *>(destPos) + posStride);
    }
}

// Number of leading dates that lie before the birth, never more than numStep. A birth at startDate
// itself gives 0.
uint32 CPSLocated::countStepsBeforeBirth(float startDate, float deltaT, float birthDate, uint32 numStep)
{
    if (!(birthDate > startDate))
        return 0;
    const float lastDate = startDate + numStep * deltaT;
    // Written as a negation so that a NaN is caught too: zero steps of infinite length give one,
    // and numStep, here 0, is returned.
    if (!(birthDate <= lastDate))
        return numStep;
    // Every date after the first lies infinitely after it.
    if (std::isinf(deltaT))
        return 1;
    // Below numStep steps lie between the birth and the last date; the quotient is no larger than that.
    const float after = (lastDate - birthDate) / deltaT;
    // The clamp keeps the conversion in range and the subtraction below from wrapping. The
    // fraction is cut: four steps of 0.25 from 0.5 with a birth at 1.1 leave 1.6 steps, hence 1,
    // and so 3 dates before the birth.
    const uint32 stepsAfter = after >= float(numStep) ? numStep : uint32(after);
    // The quotient is rounded, and may count a date an instant before the birth as after it: the callers would then
    // find that date before the particle existed.
    uint32 before = numStep - stepsAfter;
    while (before < numStep && startDate + float(before) * deltaT < birthDate)
        ++before;
    return before;
}

// startDate and numStep are changed in place, and the returned pointer is the first slot not yet
// filled, so the caller goes on from these three.
CVector *CPSLocated::FillBufUsingSubdiv(const CVector &startPos, float birthDate, float &startDate, float deltaT,
                                        uint32 &numStep, CVector *destPos, uint32 stride)
{
    const uint32 numToFill = countStepsBeforeBirth(startDate, deltaT, birthDate, numStep);
    kvassertAs(numToFill <= numStep, "numToFill <= maxNumStep");
    // Advanced only by the dates filled: an infinite step taken zero times would be no date.
    if (numToFill != 0)
        startDate += numToFill * deltaT;
    numStep -= numToFill;
    for (uint32 k = 0; k < numToFill; ++k)
    {
        *destPos = startPos;
        destPos = reinterpret_cast<CVector *>(reinterpret_cast<uint8 *>(destPos) + stride);
    }
    return destPos;
}

// Bounding box

bool CPSLocated::computeBBox(KVMISC::CAxisBox &box)
{
    // When the result is false, box is left unchanged; that is the case without particles or
    // without a bound object that counts.
    if (_Size == 0)
        return false;
    if (std::none_of(_LocatedBoundCont.begin(), _LocatedBoundCont.end(),
                     [](const auto &bound) { return bound->contributesToBBox(); }))
        return false;
    // Starting from the first particle avoids artificial extremes and relies on the size test
    // above.
    CVector low = _Pos[0], high = _Pos[0];
    for (uint32 k = 1; k < _Size; ++k)
    {
        low.setComponentMin(low, _Pos[k]);
        high.setComponentMax(high, _Pos[k]);
    }
    KVMISC::CAxisBox positions;
    positions.setFromMinMax(low, high);
    KVMISC::CAxisBox result = positions;
    for (const auto &bound : _LocatedBoundCont)
    {
        if (!bound->contributesToBBox())
            continue;
        // Each object extends a fresh copy of the box of positions, and the union is taken
        // afterwards, so extents do not add up. If positions reach 1 and two objects each add 2,
        // the result reaches 3 and not 5.
        KVMISC::CAxisBox extended = positions;
        if (bound->extendBBox(extended))
            result = KVMISC::CAxisBox::computeAxisBoxUnion(result, extended);
    }
    box = result;
    return true;
}

} // namespace KV3D
