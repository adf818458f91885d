#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KV3D
{
namespace
{

/// The largest whole number of steps that a float can ask for, taken toward zero.
uint32 stepCountOf(double quotient)
{
    const double steps = std::ceil(quotient);
    if (!(steps >= 1))
        return 1;
    return steps >= double(std::numeric_limits<uint32>::max()) ? std::numeric_limits<uint32>::max() : uint32(steps);
}

} // namespace

void CParticleSystem::step(PSPass pass, float ellapsedTime, CParticleSystemShape &shape, CParticleSystemModel *model)
{
    CurrentModel = model;
    kvassert(_CoordSystemInfo.Matrix);
    if (!_CoordSystemInfo.Matrix)
        return;

    switch (pass)
    {
    case PSPassOpaque:
    case PSPassTransparent:
    {
        EllapsedTime = RealEllapsedTime = ellapsedTime;
        RealTimeRatio = 1;
        // Another model may have moved a shared instance since its last step.
        const float distance = _ShareInstance ? updateNearness() : getDistanceToEye();
        updateColor(distance);
        ++_PassCounter;
        stepProcesses(pass);
        RealTimeRatio = 0;
        break;
    }
    case PSPassTool:
        EllapsedTime = RealEllapsedTime = ellapsedTime;
        RealTimeRatio = 1;
        stepProcesses(PSPassTool);
        RealTimeRatio = 0;
        break;
    case PSPassSimulate:
        stepSimulation(ellapsedTime, shape);
        break;
    }
}

void CParticleSystem::computeBBox(KVMISC::CAxisBox &box)
{
    bool first = true;
    box = KVMISC::CAxisBox();
    for (const auto &process : _ProcessVect)
    {
        KVMISC::CAxisBox processBox;
        if (!process->computeBBox(processBox))
            continue;
        if (process->isLocated())
        {
            const CMatrix &toSystem = CPSLocated::getConversionMatrix(*this, PSSystemBasis, process->getMatrixMode());
            processBox = KVMISC::CAxisBox::transformAxisBox(toSystem, processBox);
        }
        box = first ? processBox : KVMISC::CAxisBox::computeAxisBoxUnion(box, processBox);
        first = false;
    }
}

void CParticleSystem::getBBox(KVMISC::CAxisBox &box)
{
    if (_ComputeBBox && _BBoxTouched)
    {
        computeBBox(_BBox);
        _BBoxTouched = false;
    }
    box = _BBox;
}

void CParticleSystem::stepProcesses(PSPass pass)
{
    for (const auto &process : _ProcessVect)
        process->step(pass);
}

uint32 CParticleSystem::splitIntoIntegrationSteps(float ellapsedTime)
{
    EllapsedTime = ellapsedTime;
    if (!_MultiStepIntegration || EllapsedTime <= _TimeThreshold)
    {
        InvTotalEllapsedTime = 1.f / ellapsedTime;
        return 1;
    }
    uint32 count = stepCountOf(double(EllapsedTime / _TimeThreshold));
    if (!_BypassMaxNumIntegrationSteps && count > _MaxIntegrationSteps)
    {
        count = _MaxIntegrationSteps;
        if (_CanSlowDown)
        {
            kvassert(_TimeThreshold != 0);
            EllapsedTime = _TimeThreshold;
            InvTotalEllapsedTime = 1.f / (float(count) * _TimeThreshold);
            return count;
        }
    }
    EllapsedTime = ellapsedTime / float(count);
    InvTotalEllapsedTime = 1.f / ellapsedTime;
    return count;
}

void CParticleSystem::updateAutoLOD()
{
    const float ratio = 1.f - _Nearness;
    // A start that is not a number is not below the ratio either, and thins nothing, as at drawing.
    if (!(_AutoLODStart < ratio))
    {
        _AutoLODEmitRatio = 1;
        return;
    }
    const float v = std::clamp((ratio - 1.f) / (_AutoLODStart - 1.f), 0.f, 1.f);
    float curve = v;
    for (uint32 k = 1; k < _AutoLODExponent; ++k)
        curve *= v;
    _AutoLODEmitRatio = std::max((1.f - _MinAutoLODEmitRatio) * curve + _MinAutoLODEmitRatio, 0.f);
}

void CParticleSystem::startSystemMotion()
{
    // A system that was hidden, or steps for the first time, does not sweep its particles across the gap.
    const bool wasVisible = !_HiddenAtCurrentFrame && !_HiddenAtPreviousFrame;
    auto start = [wasVisible](CCoordSystemInfo &info, const CVector &translation)
    {
        if (wasVisible)
            info.DeltaPos = info.PrevPos - translation;
        else
        {
            info.DeltaPos = CVector::Null;
            info.PrevPos = translation;
        }
    };
    start(_CoordSystemInfo, getSysMat().getPos());
    if (_UserCoordSystemInfo)
        start(_UserCoordSystemInfo->CoordSystemInfo, getUserMatrix().getPos());
}

void CParticleSystem::stepSimulation(float ellapsedTime, CParticleSystemShape &shape)
{
    // A time that is not a number is no time either: it would become the age and the place of every particle. Nor is
    // an endless one: split, it makes steps without end, and taken whole it becomes the system's date for good. Nor
    // one too short to have a finite inverse, by which the system's motion is shared out between the steps.
    if (!(ellapsedTime > 0) || std::isinf(ellapsedTime) || std::isinf(1.f / ellapsedTime))
        return;

    if (_UserParamGlobalValues)
    {
        for (uint32 k = 0; k < MaxPSUserParam; ++k)
        {
            const auto *entry = (*_UserParamGlobalValues)[k];
            if (entry && !(_GlobalUserParamBypassMask & (1 << k)))
                _UserParam[k] = entry->second;
        }
    }

    _BBoxTouched = true;
    const uint32 numSteps = splitIntoIntegrationSteps(ellapsedTime);
    updateNearness();
    if (_AutoLOD && !_ShareInstance)
        updateAutoLOD();
    startSystemMotion();
    RealEllapsedTime = _KeepRealTimeForLife ? ellapsedTime / float(numSteps) : EllapsedTime;
    RealTimeRatio = RealEllapsedTime / EllapsedTime;

    // The shape's order is that of the system it holds, which a merge or an edit has left behind, and which a system
    // read from an earlier record of the shape need not have.
    const bool ownOrder = _KeepsOwnOrder || (_ShapeRecord != 0 && _ShapeRecord != shape.getRecordNumber());
    std::vector<uint32> &order = ownOrder ? _OwnEmitterOrder : shape.getEmitterOrder();
    if (order.empty() || ownOrder)
        getSortingByEmitterPrecedence(order);

    InsideSimLoop = true;
    while (_SpawnLists.size() < _ProcessVect.size())
        _SpawnLists.push_back(std::make_unique<CPSSpawnList>());
    for (const auto &process : _ProcessVect)
    {
        if (!process->isLocated())
            continue;
        auto &located = static_cast<CPSLocated &>(*process);
        if (located.hasLODDegradation())
            located.doLODDegradation();
        _SpawnLists[located.getIndex()]->MaxNumSpawns = located.getMaxSize();
    }

    for (uint32 k = 0; k < numSteps; ++k)
        integrationStep(order);

    for (const auto &process : _ProcessVect)
    {
        if (process->isParametricMotionEnabled())
            process->performParametricMotion(_SystemDate);
    }
    updateNumWantedTris();
    InsideSimLoop = false;

    // Requests queued for a located that was not stepped would be created by the next system stepped.
    for (const auto &list : _SpawnLists)
        list->Requests.clear();

    _CoordSystemInfo.PrevPos = getSysMat().getPos();
    if (_UserCoordSystemInfo)
        _UserCoordSystemInfo->CoordSystemInfo.PrevPos = getUserMatrix().getPos();
    _HiddenAtPreviousFrame = _HiddenAtCurrentFrame;
    RealTimeRatio = 0;
}

void CParticleSystem::integrationStep(const std::vector<uint32> &order)
{
    const float share = EllapsedTime * InvTotalEllapsedTime;
    _CoordSystemInfo.DeltaPos += (getSysMat().getPos() - _CoordSystemInfo.PrevPos) * share;
    if (_UserCoordSystemInfo)
    {
        CCoordSystemInfo &user = _UserCoordSystemInfo->CoordSystemInfo;
        user.DeltaPos += (getUserMatrix().getPos() - user.PrevPos) * share;
    }

    for (uint32 processIndex : order)
    {
        // The order is shared by every instance of the shape, and one in edition may have refilled it.
        if (processIndex >= _ProcessVect.size() || !_ProcessVect[processIndex]->isLocated())
            continue;
        stepLocated(static_cast<CPSLocated &>(*_ProcessVect[processIndex]), processIndex);
    }
    _SystemDate += RealEllapsedTime;
    stepProcesses(PSPassSimulate);
}

void CParticleSystem::stepLocated(CPSLocated &located, uint32 processIndex)
{
    if (_ParticleRemoveListIndex.size() < located.getMaxSize())
        _ParticleRemoveListIndex.resize(located.getMaxSize(), -1);

    if (located.getSize() != 0)
    {
        if (located.hasCollisionInfo())
            located.resetCollisions(located.getSize());
        if (!located.isParametricMotionEnabled())
            located.computeMotion();
        located.updateLife();
        located.computeSpawns(0, false);
        if (located.hasCollisionInfo())
            located.updateCollisions();
        if (!_ParticleToRemove.empty())
            located.removeOldParticles();
    }

    if (processIndex < _SpawnLists.size() && !_SpawnLists[processIndex]->Requests.empty())
    {
        const uint32 before = located.getSize();
        located.createNewParticles();
        if (located.getSize() != before)
        {
            if (located.hasCollisionInfo())
            {
                located.resetCollisions(located.getSize());
                located.computeNewParticleMotion(before);
            }
            located.computeSpawns(before, true);
            if (located.hasCollisionInfo())
                located.updateCollisions();
            if (!_ParticleToRemove.empty())
                located.removeOldParticles();
        }
    }

    if (!located.isParametricMotionEnabled())
        located.computeForces();
}

} // namespace KV3D
