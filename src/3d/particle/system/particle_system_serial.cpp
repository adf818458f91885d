#include "ps_reading.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_located_bindable.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace KV3D
{

thread_local CPSCreatedObjects *CPSCreatedObjects::Current = nullptr;

struct CParticleSystem::CReadObjects : CPSCreatedObjects
{
};

void serialSkippableName(IStream &stream, std::string &name)
{
    if (!stream.isReading() || CParticleSystem::LoadNames)
    {
        stream.serial(name);
        return;
    }
    std::string dropped;
    stream.serial(dropped);
}

namespace
{

/// The settings of one preset, in the order of the table.
struct CPresetRow
{
    bool DeleteModelOnRelease;
    PSDestroyCondition DestroyCondition;
    bool ReleaseOutsideFrustum;
    PSAnimType AnimType;
    bool Bypass;
    bool KeepRealTimeForLife;
};

constexpr CPresetRow PresetRows[PSPresetLast] = {
    {false, PSDestroyNever, false, PSAnimOnlyVisible, false, false},
    {false, PSDestroyNever, false, PSAnimInVisibleClusters, false, false},
    {true, PSDestroyNoParticles, false, PSAnimAlways, true, false},
    {false, PSDestroyNoParticles, false, PSAnimOnlyVisible, false, false},
    {true, PSDestroyNoParticles, true, PSAnimOnlyVisible, false, false},
    {},
    {false, PSDestroyNever, false, PSAnimOnlyVisible, false, true},
    {true, PSDestroyNoParticles, false, PSAnimAlways, false, false},
    {false, PSDestroyNever, false, PSAnimAlways, false, true},
    {false, PSDestroyNoParticles, false, PSAnimOnlyVisible, false, true},
};

/// Sets the row through the single setters; `withBypass` false leaves the bypass as it is.
void applyPresetRow(CParticleSystem &system, const CPresetRow &row, bool withBypass)
{
    system.setDeleteModelOnRelease(row.DeleteModelOnRelease);
    system.setDestroyCondition(row.DestroyCondition);
    system.setReleaseOutsideFrustum(row.ReleaseOutsideFrustum);
    system.setAnimType(row.AnimType);
    if (withBypass)
        system.setBypassMaxNumIntegrationSteps(row.Bypass);
    system.setKeepRealTimeForLife(row.KeepRealTimeForLife);
}

} // namespace

// File form

namespace
{

/// Set while a system's record is written and read back to check it, so that the systems met then are not checked
/// again.
thread_local bool CheckingRecord = false;

} // namespace

void CParticleSystem::checkRecordReadsBack(const IStream &stream)
{
    // The record is read back alone, as a shape holds it and a reader gets it: the memory that it unfolds to is what
    // its own size grants.
    CheckingRecord = true;
    try
    {
        KVMISC::CMemStream record;
        CParticleSystem *self = this;
        record.serialPlainPtr(self);
        record.invert();
        record.seek(0, IStream::Begin);
        record.resetPtrTable();
        std::unique_ptr<CParticleSystem> copy;
        record.serialPlainPtr(copy);
    }
    catch (const KVMISC::EStreamOverflow &overflow)
    {
        CheckingRecord = false;
        throw KVMISC::EStream(stream, std::string("a particle system whose tables and arrays take more memory than its "
                                                  "record lets a reader build is not written (") +
                                          overflow.what() + ")");
    }
    catch (...)
    {
        // Only the memory is checked here: whatever else a reader refuses, it says why itself.
    }
    CheckingRecord = false;
}

void CParticleSystem::serial(IStream &stream)
{
    if (!stream.isReading() && !CheckingRecord && !CPSCreatedObjects::Current)
        checkRecordReadsBack(stream);
    if (!stream.isReading() || CPSCreatedObjects::Current)
    {
        // A system met inside the read of another is checked, and freed, by that read.
        serialFields(stream);
        return;
    }

    CReadObjects created;
    CPSCreatedObjects::Current = &created;
    uint32 version = 0;
    try
    {
        version = serialFields(stream);
        checkRead(stream, created);
    }
    catch (...)
    {
        CPSCreatedObjects::Current = nullptr;
        disposeFailedRead(created);
        throw;
    }
    CPSCreatedObjects::Current = nullptr;
    finishRead(version);
}

uint32 CParticleSystem::serialFields(IStream &stream)
{
    const bool reading = stream.isReading();
    // Version 20 stores the settings of the modes that are off too, so that they come back with their mode.
    const uint32 version = stream.serialClassVersion(20);
    const bool storesEverySetting = version >= 20;
    if (!reading && _AutoComputeDelayBeforeDestroyTest)
        _DelayBeforeDestroyTest = computeDuration();

    if (version < 19)
    {
        CMatrix formerMatrix;
        stream.serial(formerMatrix);
    }
    stream.serial(_PassCounter);
    if (reading)
        readProcesses(stream);
    else
    {
        std::vector<CParticleSystemProcess *> processes;
        for (const auto &process : _ProcessVect)
            processes.push_back(process.get());
        stream.serialContainer(processes);
    }

    if (version > 1)
        serialSkippableName(stream, _Name);
    if (version > 2)
    {
        stream.serial(_MultiStepIntegration);
        if (_MultiStepIntegration || storesEverySetting)
        {
            stream.serial(_CanSlowDown, _TimeThreshold, _MaxIntegrationSteps);
            stream.checkData(std::isfinite(_TimeThreshold) && _TimeThreshold > 0,
                             "the integration step of a particle system is not a positive number");
            stream.checkData(_TimeThreshold >= ShortestTimeThreshold,
                             "the integration step of a particle system is shorter than a tenth of a millisecond");
            stream.checkData(_MaxIntegrationSteps != 0, "a particle system has no integration step");
        }
        stream.serial(_InvMaxViewDist, _LOD2Ratio);
        if (reading)
        {
            // The nearness, and the share of particles kept for it, follow from this inverse.
            stream.checkData(std::isfinite(_InvMaxViewDist) && _InvMaxViewDist >= 0,
                             "the view distance of a particle system is not a positive number");
            _MaxViewDist = 1.f / _InvMaxViewDist;
            _InvCurViewDist = _InvMaxViewDist;
        }
    }
    if (version > 3)
    {
        stream.serial(_ComputeBBox);
        if (!_ComputeBBox)
            stream.serial(_BBox);
    }
    if (version > 4)
    {
        stream.serial(_DeleteModelOnRelease);
        // Any value is kept: the destroy test reports one it does not know, and answers that the system goes on.
        stream.serialEnumValue(_DestroyCondition);
        if (_DestroyCondition != PSDestroyNever || storesEverySetting)
            stream.serial(_DelayBeforeDestroyTest);
    }
    if (version > 5)
        stream.serial(_ReleaseOutsideFrustum);
    if (version == 7)
    {
        bool animInVisibleClusters = false;
        stream.serial(animInVisibleClusters);
        _AnimType = animInVisibleClusters ? PSAnimInVisibleClusters : PSAnimOnlyVisible;
        _Preset = PSPresetUser;
    }
    if (version > 7)
    {
        stream.serialCheckedEnum(_AnimType, PSAnimAlways);
        stream.serialEnumValue(_Preset);
    }
    if (version > 8)
    {
        stream.serial(_ShareInstance, _AutoLOD);
        if (_AutoLOD || storesEverySetting)
            stream.serial(_AutoLODStart, _AutoLODExponent, _AutoLODSkipParticles);
        stream.serial(_KeepRealTimeForLife);
        stream.serialPolymorphicPtr(_DistanceColorScheme);
        // Drawn, such a scheme would give every particle a transparent black.
        if (reading)
            stream.checkData(!_DistanceColorScheme || takesDistance(*_DistanceColorScheme),
                             "the distance colour of a particle system takes no distance");
    }
    if (version >= 11)
        stream.serial(_LoadBalancing);
    if (version >= 12)
        serialUserParamBindings(stream, version);
    if (storesEverySetting || (version >= 13 && _AutoLOD && !_ShareInstance))
    {
        stream.serial(_MinAutoLODEmitRatio);
        // As the setter takes it: the emitters scale their counts by a ratio between it and 1.
        if (reading)
            setMinAutoLODEmitRatio(_MinAutoLODEmitRatio);
    }
    if (version >= 14)
        stream.serial(_EmitThreshold);
    if (version >= 15)
        stream.serial(_BypassMaxNumIntegrationSteps);
    if (version >= 17)
        stream.serial(_ForceGlobalColorLighting);
    if (version >= 18)
        stream.serial(_AutoComputeDelayBeforeDestroyTest);
    else
    {
        kvassert(reading);
        _DelayBeforeDestroyTest = -1;
        _AutoComputeDelayBeforeDestroyTest = true;
    }
    return version;
}

void CParticleSystem::serialUserParamBindings(IStream &stream, uint32)
{
    uint8 mask = 0;
    if (!stream.isReading())
    {
        for (uint32 k = 0; k < MaxPSUserParam; ++k)
        {
            if (_UserParamGlobalValues && (*_UserParamGlobalValues)[k])
                mask |= uint8(1 << k);
        }
        stream.serial(mask);
        for (uint32 k = 0; k < MaxPSUserParam; ++k)
        {
            if (mask & (1 << k))
            {
                std::string name = (*_UserParamGlobalValues)[k]->first;
                stream.serial(name);
            }
        }
        return;
    }

    stream.serial(mask);
    stream.checkData(mask < (1 << MaxPSUserParam), "a particle system binds more than its four user parameters");
    for (uint32 k = 0; k < MaxPSUserParam; ++k)
    {
        if (!(mask & (1 << k)))
            continue;
        std::string name;
        stream.serial(name);
        bindGlobalValueToUserParam(name, k);
    }
}

void CParticleSystem::readProcesses(IStream &stream)
{
    releaseContent();
    _KeepsOwnOrder = false;
    _ShapeRecord = 0;
    // Plain pointers: a process may be met inside another object's record before its own turn comes here.
    std::vector<CParticleSystemProcess *> processes;
    stream.serialContainer(processes);
    for (CParticleSystemProcess *process : processes)
        _ProcessVect.emplace_back(process);

    _FontGenerator = nullptr;
    _FontManager = nullptr;
    _UserParamGlobalValues.reset();
    _GlobalUserParamBypassMask = 0;
    _UserCoordSystemInfo.reset();
}

void CParticleSystem::releaseContent()
{
    _DistanceColorScheme.reset();
    // The objects that go take their ids out of the map themselves.
    TProcessVect processes = std::move(_ProcessVect);
    _ProcessVect.clear();
    for (auto &process : processes)
        process.reset();
    _ExternIDMap.clear();
}

void CParticleSystem::checkRead(const IStream &stream, const CReadObjects &created) const
{
    stream.checkData(created.Systems.empty(), "a particle process names another system as its owner");

    std::set<const CParticleSystemProcess *> processes;
    std::set<const CPSLocatedBindable *> bindables;
    for (const auto &process : _ProcessVect)
    {
        stream.checkData(process != nullptr, "a particle system holds a null process");
        stream.checkData(processes.insert(process.get()).second, "a particle system holds a process twice");
        stream.checkData(process->getOwner() == this, "a particle process belongs to another system");
        stream.checkData(process->isLocated(), "a particle process is not a located");
        const auto &located = static_cast<const CPSLocated &>(*process);
        for (uint32 k = 0; k < located.getNbBoundObjects(); ++k)
        {
            const CPSLocatedBindable *bindable = located.getBoundObject(k);
            stream.checkData(bindable != nullptr, "a located holds a null object");
            stream.checkData(bindables.insert(bindable).second, "a particle object is bound twice");
            stream.checkData(bindable->getOwner() == &located, "a particle object is bound to another located");
        }
    }
    for (const CParticleSystemProcess *process : created.Processes)
        stream.checkData(processes.count(process) != 0, "a located lies outside its system");
    for (const CPSLocatedBindable *bindable : created.Bindables)
        stream.checkData(bindables.count(bindable) != 0, "a particle object is bound to no located");

    // Both ends of every link between an object and the located it acts on.
    std::vector<const CPSLocated *> linked;
    for (const auto &process : _ProcessVect)
    {
        const auto &located = static_cast<const CPSLocated &>(*process);
        for (uint32 k = 0; k < located.getNbBoundObjects(); ++k)
        {
            const CPSLocatedBindable &bindable = *located.getBoundObject(k);
            linked.clear();
            bindable.getLinkedLocateds(linked);
            std::set<const CPSLocated *> distinct;
            for (const CPSLocated *target : linked)
            {
                stream.checkData(target && processes.count(target) != 0, "a particle object acts on another system");
                stream.checkData(distinct.insert(target).second, "a particle object names a located twice");
                stream.checkData(target->isDtorObserver(&bindable),
                                 "a located does not know an object that acts on it");
            }
        }
        std::set<const CPSLocatedBindable *> observers;
        for (uint32 k = 0; k < located.getNbDtorObservers(); ++k)
        {
            const CPSLocatedBindable *observer = located.getDtorObserver(k);
            stream.checkData(observer && bindables.count(observer) != 0, "a located is watched from another system");
            stream.checkData(observers.insert(observer).second, "a located lists an observer twice");
            linked.clear();
            observer->getLinkedLocateds(linked);
            stream.checkData(std::find(linked.begin(), linked.end(), &located) != linked.end(),
                             "a located lists an object that does not act on it");
        }
    }
    for (const auto &process : _ProcessVect)
    {
        const auto &located = static_cast<const CPSLocated &>(*process);
        for (uint32 k = 0; k < located.getNbBoundObjects(); ++k)
            located.getBoundObject(k)->checkRead(stream);
    }
    // A loop would make particles in the located being deleted from, or emit once into once without end; no operation
    // makes one.
    stream.checkData(!hasEmissionLoop(), "an emitter feeds a loop of emissions");
}

void CParticleSystem::finishRead(uint32 version)
{
    for (const auto &process : _ProcessVect)
        addRefForUserSysCoordInfo(process->getUserMatrixUsers());
    updateNumWantedTris();
    // A tool stores the preset that it was given also when the system could not finish and the bypass that the row
    // asks for was refused: the record then reads with the rest of the row and the bypass off, as it was written,
    // and warns. Refusing the bypass again would report a failed check for what is the record's, not a caller's. A
    // system that could finish by the time it was written keeps the limit too, so that it reads as it was written.
    const PSPreset preset = _Preset;
    const bool asksBypass = preset >= 0 && preset < PSPresetLast && PresetRows[preset].Bypass;
    const bool canFinish = hasFiniteDuration();
    const bool heldLimit = version >= 15 && !_BypassMaxNumIntegrationSteps;
    if (asksBypass && (!canFinish || heldLimit))
    {
        if (!canFinish)
            kvwarning("the particle system '%s' keeps a preset that bypasses the step limit, which it cannot finish "
                      "for: the limit holds",
                      _Name.c_str());
        applyPresetRow(*this, PresetRows[preset], false);
        _Preset = preset;
    }
    else
        applyPreset(preset);
    updateProcessIndices();
}

void CParticleSystem::disposeFailedRead(CReadObjects &created)
{
    // Nothing owns anything any more: every object is freed once, from the lists.
    std::set<CParticleSystemProcess *> processes(created.Processes.begin(), created.Processes.end());
    std::set<CPSLocatedBindable *> bindables(created.Bindables.begin(), created.Bindables.end());
    auto emptySystem = [](CParticleSystem &system)
    {
        for (auto &process : system._ProcessVect)
            static_cast<void>(process.release());
        system._ProcessVect.clear();
        system._ExternIDMap.clear();
        system._UserCoordSystemInfo.reset();
        system._UserParamGlobalValues.reset();
        system._DistanceColorScheme.reset();
    };
    emptySystem(*this);
    for (CParticleSystem *system : created.Systems)
        emptySystem(*system);

    // Each located lists exactly the objects that will unlist themselves as they go.
    std::vector<const CPSLocated *> linked;
    for (CParticleSystemProcess *process : processes)
    {
        if (!process->isLocated())
            continue;
        auto &located = static_cast<CPSLocated &>(*process);
        for (auto &bindable : located._LocatedBoundCont)
            static_cast<void>(bindable.release());
        located._LocatedBoundCont.clear();
        located._DtorObserversVect.clear();
    }
    for (CPSLocatedBindable *bindable : bindables)
    {
        bindable->_Owner = nullptr;
        bindable->_ExternID = 0;
        // The counts that its targets keep for it go with them, so an object freed unbound gives nothing back.
        if (auto *targeting = dynamic_cast<CPSTargetLocatedBindable *>(bindable))
            targeting->_Targets.clear();
        linked.clear();
        bindable->getLinkedLocateds(linked);
        for (const CPSLocated *target : linked)
        {
            auto *located = const_cast<CPSLocated *>(target);
            if (processes.count(located) && !located->isDtorObserver(bindable))
                located->_DtorObserversVect.push_back(bindable);
        }
    }
    for (CPSLocatedBindable *bindable : bindables)
        delete bindable;
    for (CParticleSystemProcess *process : processes)
    {
        if (process->isLocated())
        {
            auto &located = static_cast<CPSLocated &>(*process);
            located._DtorObserversVect.clear();
            located._IntegrableForces.clear();
            located._CollisionInfoNbRef = 0;
            located._NonIntegrableForceNbRefs = 0;
        }
        process->_Owner = nullptr;
    }
    for (CParticleSystemProcess *process : processes)
        delete process;
    for (CParticleSystem *system : std::set<CParticleSystem *>(created.Systems.begin(), created.Systems.end()))
        delete system;
}

// Presets and settings

void CParticleSystem::applyPreset(PSPreset preset)
{
    if (preset >= 0 && preset < PSPresetLast && preset != PSPresetUser)
        applyPresetRow(*this, PresetRows[preset], true);
    _Preset = preset;
}

void CParticleSystem::setDeleteModelOnRelease(bool on)
{
    _DeleteModelOnRelease = on;
    _Preset = PSPresetUser;
}

void CParticleSystem::setDestroyCondition(PSDestroyCondition condition)
{
    _DestroyCondition = condition;
    _Preset = PSPresetUser;
}

void CParticleSystem::setReleaseOutsideFrustum(bool on)
{
    _ReleaseOutsideFrustum = on;
    _Preset = PSPresetUser;
}

void CParticleSystem::setAnimType(PSAnimType type)
{
    kvassert(type < LastValue);
    if (type >= 0 && type < LastValue)
        _AnimType = type;
    _Preset = PSPresetUser;
}

void CParticleSystem::setKeepRealTimeForLife(bool on)
{
    // The preset's row would set it back when the system is read.
    _KeepRealTimeForLife = on;
    _Preset = PSPresetUser;
}

void CParticleSystem::setBypassMaxNumIntegrationSteps(bool on)
{
    _Preset = PSPresetUser;
    if (on == _BypassMaxNumIntegrationSteps)
        return;
    if (on && !hasFiniteDuration())
    {
        kvwarning("<CParticleSystem::setBypassMaxNumIntegrationSteps> Can't set flag to true. The system must have a "
                  "finite duration");
        kvassertAs(false, "0");
        return;
    }
    _BypassMaxNumIntegrationSteps = on;
}

void CParticleSystem::setAutoComputeDelayBeforeDestroyTest(bool on)
{
    if (on == _AutoComputeDelayBeforeDestroyTest)
        return;
    _AutoComputeDelayBeforeDestroyTest = on;
    if (on)
        _DelayBeforeDestroyTest = -1;
}

void CParticleSystem::onDurationChanged()
{
    if (_AutoComputeDelayBeforeDestroyTest)
        _DelayBeforeDestroyTest = -1;
}

float CParticleSystem::getDelayBeforeDestroyTest()
{
    if (_DelayBeforeDestroyTest < 0)
        _DelayBeforeDestroyTest = computeDuration();
    // Written so that a delay that is not a number waits the least second too.
    return _DelayBeforeDestroyTest > 1.f ? _DelayBeforeDestroyTest : 1.f;
}

bool CParticleSystem::isDestroyConditionVerified()
{
    if (_DestroyCondition == PSDestroyNever)
        return false;
    if (_SystemDate <= getDelayBeforeDestroyTest())
        return false;
    switch (_DestroyCondition)
    {
    case PSDestroyNoParticles:
        return !hasParticles();
    case PSDestroyNoParticlesNorEmitters:
        return !hasParticles() && !hasEmitters();
    default:
        kvassertAs(false, "0");
        return false;
    }
}

} // namespace KV3D
