#pragma once

// Small particle systems for the tests of emitters, forces, zones, sounds and lights.

#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/3d/particle/behaviour/ps_zone_kinds.h"
#include "wyx/3d/particle/makers/ps_attrib_maker.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_located_bindable.h"
#include "wyx/3d/particle/system/ps_util.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace KVTEST
{

/// The particle classes in the class registry, registered by the first test that reads a record.
inline void registerParticleClassesOnce()
{
    static const bool registered = []
    {
        KV3D::CPSUtil::registerParticleClasses();
        return true;
    }();
    (void)registered;
}

/// A scheme of one value for every particle. With memory it keeps one entry for each particle, as the memory
/// makers do, so that a test sees what its owner reported.
template <class T>
class CTestScheme : public KV3D::CPSAttribMaker<T>
{
public:
    explicit CTestScheme(T value, bool memory = false, T low = T{}, T high = T{}) : Value(value), Low(low), High(high)
    {
        this->_HasMemory = memory;
    }

    std::string getClassName() const override { return "CTestScheme"; }
    std::unique_ptr<KV3D::CPSAttribMaker<T>> clone() const override
    {
        return std::make_unique<CTestScheme>(Value, this->_HasMemory, Low, High);
    }
    T get(const KV3D::CPSEmitterSnapshot &) const override { return Value; }
    T get(KV3D::CPSLocated *, uint32) const override { return Value; }
    const void *make(KV3D::CPSLocated *, uint32, void *tab, uint32 stride, uint32 numAttrib, bool allowOwnTable, uint32,
                     bool) const override
    {
        if (allowOwnTable && OwnTable.size() >= numAttrib)
            return OwnTable.data();
        for (uint32 k = 0; k < numAttrib; ++k)
            std::memcpy(static_cast<uint8 *>(tab) + size_t(k) * stride, &Value, sizeof(T));
        return tab;
    }
    void make4(KV3D::CPSLocated *loc, uint32 start, void *tab, uint32 stride, uint32 numAttrib,
               uint32 step) const override
    {
        makeN(loc, start, tab, stride, numAttrib, 4, step);
    }
    void makeN(KV3D::CPSLocated *, uint32, void *tab, uint32 stride, uint32 numAttrib, uint32 copies,
               uint32) const override
    {
        for (uint32 k = 0; k < numAttrib * copies; ++k)
            std::memcpy(static_cast<uint8 *>(tab) + size_t(k) * stride, &Value, sizeof(T));
    }
    T getMinValue() const override { return Low; }
    T getMaxValue() const override { return High; }
    void newElement(const KV3D::CPSEmitterSnapshot &) override { Entries.push_back(Value); }
    void deleteElement(uint32 index) override
    {
        Entries[index] = Entries.back();
        Entries.pop_back();
    }
    void resize(uint32, uint32 size) override { Entries.resize(size, Value); }

    T Value;
    T Low;
    T High;
    /// What make hands out as the scheme's own storage, when it is long enough.
    std::vector<T> OwnTable;
    std::vector<T> Entries;
};

/// A directional emitter that counts the particles it is asked to place.
struct CCountingEmitter : KV3D::CPSEmitterDirectionnal
{
    void emit(const KVMISC::CVector &srcPos, uint32 index, KVMISC::CVector &pos, KVMISC::CVector &speed) override
    {
        ++Draws;
        CPSEmitterDirectionnal::emit(srcPos, index, pos, speed);
    }
    uint32 Draws = 0;
};

/// A system of `count` locateds of `maxSize` particles each, in the system basis, with an identity system matrix.
struct CTestSystem
{
    explicit CTestSystem(uint32 count, uint32 maxSize = 16)
    {
        System.setSysMat(&KVMISC::CMatrix::Identity);
        for (uint32 k = 0; k < count; ++k)
        {
            auto *located = new KV3D::CPSLocated;
            located->resize(maxSize);
            System.attach(located);
            Locateds.push_back(located);
        }
    }

    /// A particle created at once, outside the simulation loop.
    uint32 addParticle(uint32 located, const KVMISC::CVector &pos, const KVMISC::CVector &speed = {})
    {
        return uint32(Locateds[located]->newElement(pos, speed, nullptr, 0, KV3D::PSSystemBasis));
    }

    KV3D::CParticleSystem System;
    std::vector<KV3D::CPSLocated *> Locateds;
};

/// The simulation state of one integration step of `dt` seconds, undone at the end of the scope. The pending spawn
/// lists of the system's processes are empty and take as many spawns as each located holds.
class CSimulationStep
{
public:
    CSimulationStep(CTestSystem &system, float dt, float realDt = -1)
    {
        using KV3D::CParticleSystem;
        CParticleSystem::InsideSimLoop = true;
        CParticleSystem::EllapsedTime = dt;
        CParticleSystem::RealEllapsedTime = realDt < 0 ? dt : realDt;
        CParticleSystem::RealTimeRatio = dt != 0 ? CParticleSystem::RealEllapsedTime / dt : 1;
        CParticleSystem::InvTotalEllapsedTime = dt != 0 ? 1 / dt : 1;
        CParticleSystem::_SpawnLists.clear();
        for (KV3D::CPSLocated *located : system.Locateds)
        {
            auto list = std::make_unique<KV3D::CPSSpawnList>();
            list->MaxNumSpawns = located->getMaxSize();
            CParticleSystem::_SpawnLists.push_back(std::move(list));
        }
        CParticleSystem::_ParticleToRemove.clear();
        CParticleSystem::_ParticleRemoveListIndex.assign(1 << 16, -1);
    }
    /// The spawns still queued are dropped, as a system's step drops them, so that no later test creates them.
    ~CSimulationStep()
    {
        for (const auto &list : KV3D::CParticleSystem::_SpawnLists)
            list->Requests.clear();
        KV3D::CParticleSystem::InsideSimLoop = false;
        KV3D::CParticleSystem::RealTimeRatio = 1;
    }

    /// The spawns queued for a located in this step.
    static std::vector<KV3D::CPSSpawnRequest> &spawns(const KV3D::CPSLocated &located)
    {
        return KV3D::CParticleSystem::_SpawnLists[located.getIndex()]->Requests;
    }
};

/// A bound object, made afresh, with a name for the test's trace.
struct CNamedBindable
{
    const char *Name;
    std::function<std::unique_ptr<KV3D::CPSLocatedBindable>()> Make;
};

/// Every bound object that moves its instances through IPSMover: the collision zones, the emitters that have a frame of
/// their own, and the vortex.
inline std::vector<CNamedBindable> moverKinds()
{
    using namespace KV3D;
    return {
        {"plane", [] { return std::make_unique<CPSZonePlane>(); }},
        {"sphere", [] { return std::make_unique<CPSZoneSphere>(); }},
        {"disc", [] { return std::make_unique<CPSZoneDisc>(); }},
        {"cylinder", [] { return std::make_unique<CPSZoneCylinder>(); }},
        {"zone rectangle", [] { return std::make_unique<CPSZoneRectangle>(); }},
        {"emitter rectangle", [] { return std::make_unique<CPSEmitterRectangle>(); }},
        {"spherical emitter", [] { return std::make_unique<CPSSphericalEmitter>(); }},
        {"vortex", [] { return std::make_unique<CPSCylindricVortex>(); }},
    };
}

} // namespace KVTEST
