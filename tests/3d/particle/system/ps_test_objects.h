#pragma once

#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_located_bindable.h"
#include "wyx/misc/math/axis_box.h"

#include <functional>
#include <vector>

namespace KVTEST
{

/// A bound object that keeps one value for each particle of its owner, as every kind must.
class CTestBindable : public KV3D::CPSTargetLocatedBindable
{
public:
    KVMISC_CLASS_NAME(CTestBindable)

    explicit CTestBindable(uint32 kind = KV3D::PSKindLight, uint32 priority = KV3D::PSLightPriority)
        : _Kind(kind), _Priority(priority)
    {
    }

    uint32 getBindableKind() const override { return _Kind; }
    uint32 getStepPriority() const override { return _Priority; }
    void step(KV3D::PSPass pass) override { Steps.push_back(pass); }
    void newElement(const KV3D::CPSEmitterSnapshot &) override
    {
        SizesAtBirth.push_back(getOwner()->getSize());
        Values.insert(float(SizesAtBirth.size()));
    }
    using CPSLocatedBindable::deleteElement;
    void deleteElement(uint32 index) override
    {
        Deleted.push_back(index);
        Values.remove(index);
    }
    void resize(uint32 size) override { Values.resize(size); }
    void serial(KVMISC::IStream &stream) override
    {
        CPSTargetLocatedBindable::serial(stream);
        stream.serial(_Kind, _Priority, Values);
    }
    void checkRead(const KVMISC::IStream &stream) const override
    {
        stream.checkData(Values.getSize() == getOwner()->getSize(), "the test object's values do not fit");
    }
    /// A link whose other end is not recorded.
    void addTargetAlone(KV3D::CPSLocated *located) { _Targets.push_back(located); }
    void setOwnerAlone(KV3D::CPSLocated *located) { _Owner = located; }

    uint32 _Kind;
    uint32 _Priority;
    std::vector<KV3D::PSPass> Steps;
    std::vector<uint32> SizesAtBirth;
    std::vector<uint32> Deleted;
    KV3D::CPSAttrib<float> Values;
};

/// A process that records what the simulation state was at each step it received.
class CTestProcess : public KV3D::CParticleSystemProcess
{
public:
    KVMISC_CLASS_NAME(CTestProcess)

    struct CSeen
    {
        float EllapsedTime;
        float RealEllapsedTime;
        float RealTimeRatio;
        float InvTotalEllapsedTime;
        KVMISC::CVector FxDelta;
        /// Where a particle born at the start of the step in the user basis is moved from.
        KVMISC::CVector UserDeltaAtStart;
    };

    void step(KV3D::PSPass pass) override
    {
        if (pass != KV3D::PSPassSimulate)
            return;
        KVMISC::CVector delta;
        getOwner()->interpolateFXPosDelta(delta, 0);
        KVMISC::CVector userDelta;
        getOwner()->interpolateUserPosDelta(userDelta, KV3D::CParticleSystem::EllapsedTime);
        Seen.push_back({KV3D::CParticleSystem::EllapsedTime, KV3D::CParticleSystem::RealEllapsedTime,
                        KV3D::CParticleSystem::RealTimeRatio, KV3D::CParticleSystem::InvTotalEllapsedTime, delta,
                        userDelta});
    }
    bool computeBBox(KVMISC::CAxisBox &) override { return false; }
    void releaseRefTo(const CParticleSystemProcess *) override {}
    void releaseAllRef() override {}
    uint32 getNumWantedTris() const override { return WantedTris; }
    void collectTextures(KV3D::TPSTextureList &, KV3D::IDriver &) override {}
    void setDepthBias(float) override {}
    void showSceneModels(bool) override {}
    uint32 getUserMatrixUsers() const override { return UserMatrixUsers; }

    std::vector<CSeen> Seen;
    uint32 WantedTris = 0;
    /// Stands for a located whose many bound objects use the user matrix.
    uint32 UserMatrixUsers = 0;
};

/// A located of `count` particles created from outside, of the given life (forever when negative), each with its
/// number as the x of its speed.
inline KV3D::CPSLocated *makeLocated(uint32 count, float life, uint32 maxSize = 0)
{
    auto *located = new KV3D::CPSLocated;
    located->resize(maxSize ? maxSize : count);
    if (life >= 0)
        located->setInitialLife(life);
    for (uint32 k = 0; k < count; ++k)
        located->newElement(KVMISC::CVector::Null, KVMISC::CVector(float(k), 0, 0), nullptr, 0,
                            located->getMatrixMode());
    return located;
}

} // namespace KVTEST

#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/stream/class_registry.h"

namespace KVTEST
{

/// The engine's classes and the test's own, once.
inline void registerParticleTestClasses()
{
    static const bool registered = []
    {
        KV3D::register3dSerialClasses();
        KVMISC::CClassRegistry::registerClass<CTestBindable>("CTestBindable");
        return true;
    }();
    static_cast<void>(registered);
}

} // namespace KVTEST
