#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_located_bindable.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/common.h"

#include "collision_time.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace KV3D
{

bool CPSLocated::growForNewElement()
{
    if (!_Owner || !_Owner->getAutoGrowArrays())
        return false;
    if (_MaxSize >= PSMaxArraySize - 1)
        return false;
    // Storage grows geometrically, the limit by one.
    const uint32 oldMaxSize = _MaxSize;
    resize(std::min(PSMaxArraySize - 1, KVMISC::nextPowerOf2(oldMaxSize + 1)));
    resize(oldMaxSize + 1);
    CParticleSystem::_SpawnPos.resize(_MaxSize);
    return true;
}

CVector CPSLocated::convertSpawnPosition(const CPSSpawnRequest &request) const
{
    const PSMatrixMode source =
        request.Emitter.EmitterLocated ? request.Emitter.EmitterLocated->getMatrixMode() : _MatrixMode;
    const CVector &position = request.SpawnPos;
    if (source == _MatrixMode)
        return position;
    kvassert(_Owner);
    if (!_Owner)
        return position;

    const CParticleSystem &system = *_Owner;
    CVector fxDelta = CVector::Null;
    CVector userDelta = CVector::Null;
    system.interpolateFXPosDelta(fxDelta, request.TimeSinceEmission);
    system.interpolateUserPosDelta(userDelta, request.TimeSinceEmission);
    const CMatrix &sysMat = system.getSysMat();
    const CMatrix &invSysMat = system.getInvertedSysMat();
    const CMatrix &userMat = system.getUserMatrix();
    const CMatrix &invUserMat = system.getInvertedUserMatrix();

    switch (source)
    {
    case PSSystemBasis:
        if (_MatrixMode == PSWorldBasis)
            return sysMat.mulPoint(position) + fxDelta;
        return invUserMat.mulPoint(sysMat.mulPoint(position) + fxDelta - userDelta);
    case PSWorldBasis:
        if (_MatrixMode == PSSystemBasis)
            return invSysMat.mulPoint(position - fxDelta);
        return invUserMat.mulPoint(position - userDelta);
    case PSUserBasis:
        if (_MatrixMode == PSSystemBasis)
            return invSysMat.mulPoint(userMat.mulPoint(position) + userDelta - fxDelta);
        return userMat.mulPoint(position) + userDelta;
    default:
        kvassertAs(false, "0");
        return position;
    }
}

sint32 CPSLocated::newElement(const CPSSpawnRequest &request, bool doEmitOnce, float ellapsedTime)
{
    // Taken in, such a particle would emit again without end, or be counted away by the shrinking that let it in.
    if (_EmittingAtOnce)
        return -1;
    if (_Size == _MaxSize && !growForNewElement())
        return -1;

    const sint32 creationIndex = _Pos.insert(convertSpawnPosition(request));
    kvassert(creationIndex != -1);
    if (creationIndex == -1)
        return -1;
    const uint32 index = uint32(creationIndex);

    if (request.SpeedMatrixMode == _MatrixMode || !_Owner)
    {
        kvassert(request.SpeedMatrixMode == _MatrixMode || _Owner);
        _Speed.insert(request.Speed);
    }
    else
        _Speed.insert(getConversionMatrix(*_Owner, _MatrixMode, request.SpeedMatrixMode).mulVector(request.Speed));

    const bool fromEmitter = request.Emitter.EmitterLocated != nullptr;
    float mass = _MassScheme && fromEmitter ? _MassScheme->get(request.Emitter) : _InitialMass;
    // A scheme's mass of 0, below 0 or not a number is no mass: the forces would divide by it and send the particle
    // nowhere. The located's own mass stands in for it.
    if (!(mass > 0))
        mass = _InitialMass;
    _InvMass.insert(1.f / mass);

    if (CParticleSystem::InsideSimLoop)
    {
        auto &spawnPos = CParticleSystem::_SpawnPos;
        if (spawnPos.size() <= index)
            spawnPos.resize(index + 1);
        spawnPos[index] = _Pos[index];
    }

    const float ratio = CParticleSystem::RealTimeRatio;
    if (_LastForever)
    {
        _Time.insert(ratio * request.TimeSinceEmission);
        _TimeIncrement.insert(_InitialLife != 0 ? 1.f / _InitialLife : 1.f);
    }
    else
    {
        const float lifeTime = _LifeScheme && fromEmitter ? _LifeScheme->get(request.Emitter) : _InitialLife;
        // A scheme's life below 0, not a number or too short to be inverted ends at once as a life of 0 does, not
        // never.
        const float increment = givesNoLife(lifeTime) ? 10000000.f : 1.f / lifeTime;
        _TimeIncrement.insert(increment);
        _Time.insert(ratio * request.TimeSinceEmission * increment);
    }

    if (_ParametricMotion)
    {
        // Inside the step a particle is born before the end of the integration step being run; outside it, now, and
        // the length of the last step, which may have been another system's, says nothing of it.
        const float systemDate = _Owner ? _Owner->getSystemDate() : 0.f;
        const float stepEnd =
            CParticleSystem::InsideSimLoop ? systemDate + CParticleSystem::RealEllapsedTime : systemDate;
        _ParametricInfos.insert({_Pos[index], _Speed[index], stepEnd - ratio * request.TimeSinceEmission});
    }
    else
        _Pos[index] += _Speed[index] * request.TimeSinceEmission;

    for (const auto &bindable : _LocatedBoundCont)
        bindable->newElement(request.Emitter);
    startBoundEmitters(index, request, doEmitOnce, ellapsedTime);

    if (_CollisionNextPos)
        _CollisionNextPos->insert(_Pos[index]);
    ++_Size;
    return creationIndex;
}

sint32 CPSLocated::newElement(const CVector &pos, const CVector &speed, CPSLocated *emitterLocated,
                              uint32 indexInEmitter, PSMatrixMode speedCoordSystem, bool doEmitOnce)
{
    CPSSpawnRequest request;
    request.Emitter.EmitterLocated = emitterLocated;
    if (emitterLocated)
    {
        // An emitter may be a particle being created, which its located does not count yet.
        kvassert(indexInEmitter < emitterLocated->_Pos.getSize());
        if (indexInEmitter >= emitterLocated->_Pos.getSize())
            return -1;
        request.Emitter.Pos = emitterLocated->_Pos[indexInEmitter];
        request.Emitter.Speed = emitterLocated->_Speed[indexInEmitter];
        request.Emitter.InvMass = emitterLocated->_InvMass[indexInEmitter];
        request.Emitter.Life = emitterLocated->_Time[indexInEmitter];
    }
    request.SpawnPos = pos;
    request.Speed = speed;
    request.SpeedMatrixMode = speedCoordSystem;
    return newElement(request, doEmitOnce, 0);
}

std::optional<float> CPSLocated::getLifeBefore(uint32 index, float timeSinceEmission) const
{
    const float ratio = CParticleSystem::RealTimeRatio;
    if (_LastForever)
        return _Time[index];
    // A dying particle stands at the age of its death already: taking the time after it off again would give one
    // that lived less than a step an age before its birth.
    if (sint32(index) == _PutBackIndex)
        timeSinceEmission = 0;
    // A particle of no life ages by the increment that its birth stored, as one whose scheme gave it no life does:
    // counted in seconds, its age at its birth and at its death would already stand at its end.
    if (agesByIncrement())
    {
        const float life = _Time[index] - timeSinceEmission * ratio * _TimeIncrement[index];
        return life >= 1 ? std::nullopt : std::optional(life);
    }
    const float life = _Time[index] * _InitialLife - timeSinceEmission * ratio;
    if (life >= _InitialLife)
        return std::nullopt;
    return life / _InitialLife;
}

bool CPSLocated::isBeyondCollision(uint32 index, const CVector &pos, float reach) const
{
    if (!_CollisionNextPos || index >= _Collisions.size() || _Collisions[index].Distance == -1)
        return false;
    const CPSCollisionRecord &record = _Collisions[index];
    // Once bounced, the particle stands where the collision put it, and all it emits from there comes after it.
    if (_Pos[index] == record.NewPosition)
        return false;
    // The point of its straight path where it collided: the new position stands off the obstacle, and on a short move
    // that reaches back past what it emitted before it got there.
    const CVector &speed = _Speed[index];
    const CVector hit =
        _Pos[index] - timeAfterCollisionAt(record.Distance, speed.norm(), getAgeInSeconds(index)) * speed;
    const CVector beyond = _Pos[index] - hit;
    const float along = beyond.dot(pos - hit);
    if (reach == 0)
        return along > 0;
    // Every point within reach lies at least this far along; the margin leaves rounding on the side of keeping it.
    const float margin = std::abs(reach) + 1e-4f * ((pos - hit).norm() + std::abs(reach));
    return along > beyond.norm() * margin;
}

uint32 CPSLocated::getSpawnRoom() const
{
    // A located outside every system has no pending list of its own: the index it keeps names another located's.
    if (!_Owner || _Index >= CParticleSystem::_SpawnLists.size() || !CParticleSystem::_SpawnLists[_Index])
        return 0;
    const CPSSpawnList &list = *CParticleSystem::_SpawnLists[_Index];
    // Growing arrays stop at the particles that an index can reach; spawns past them would all be passed over.
    const bool autoGrow = _Owner && _Owner->getAutoGrowArrays();
    const size_t taken =
        autoGrow ? PSMaxArraySize - 1 - std::min<size_t>(_Size, PSMaxArraySize - 1) : size_t(list.MaxNumSpawns);
    return list.Requests.size() >= taken ? 0 : uint32(taken - list.Requests.size());
}

void CPSLocated::postNewElement(const CVector &pos, const CVector &speed, CPSLocated &emitterLocated,
                                uint32 indexInEmitter, PSMatrixMode speedCoordSystem, float timeSinceEmission)
{
    kvassert(CParticleSystem::InsideSimLoop);
    // Outside the step nothing creates what is queued before another system's step, which would take it for its own.
    if (!CParticleSystem::InsideSimLoop)
        return;
    const CPSLocated &emitter = emitterLocated;
    const uint32 i = indexInEmitter;

    const std::optional<float> life = emitter.getLifeBefore(i, timeSinceEmission);
    if (!life)
        return;

    if (emitter.isBeyondCollision(i, pos))
        return;

    if (getSpawnRoom() == 0)
        return;

    CPSSpawnRequest &request = CParticleSystem::_SpawnLists[_Index]->Requests.emplace_back();
    request.Emitter = {&emitterLocated, emitter._Pos[i], emitter._Speed[i], emitter._InvMass[i], *life};
    request.SpawnPos = pos;
    request.Speed = speed;
    request.SpeedMatrixMode = speedCoordSystem;
    request.TimeSinceEmission = timeSinceEmission;
}

void CPSLocated::createNewParticles()
{
    if (_Index >= CParticleSystem::_SpawnLists.size() || !CParticleSystem::_SpawnLists[_Index])
        return;
    CPSSpawnList &list = *CParticleSystem::_SpawnLists[_Index];
    auto &spawnPos = CParticleSystem::_SpawnPos;
    if (spawnPos.size() < _MaxSize)
        spawnPos.resize(_MaxSize);

    const bool autoGrow = _Owner && _Owner->getAutoGrowArrays();
    const size_t count = autoGrow ? list.Requests.size() : std::min<size_t>(list.Requests.size(), _MaxSize - _Size);
    for (size_t k = 0; k < count; ++k)
    {
        const sint32 index = newElement(list.Requests[k], false, CParticleSystem::EllapsedTime);
        if (index == -1)
            continue;
        if (!_LastForever && _Time[uint32(index)] >= 1)
            insertToRemovalList(uint32(index));
    }
    list.Requests.clear();
}

} // namespace KV3D
