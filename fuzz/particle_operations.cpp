// Particle systems as a tool builds them: two systems, their locateds and every kind of bound object, edited, bound,
// unbound, moved between the systems, stepped, shown by models that may share one system, and written and read back,
// in a row of operations. What must hold after each: no engine assertion and every system's own integrity check; no
// value that a setter clamps is left not a number; and a system that the operations let one build reads back and is
// written again to the same bytes.
#include "input.h"
#include "operations.h"
#include "support/3d/font.h"
#include "support/3d/probe_scene.h"
#include "support/3d/recording_driver.h"
#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/3d/particle/behaviour/ps_light.h"
#include "wyx/3d/particle/behaviour/ps_sound.h"
#include "wyx/3d/particle/behaviour/ps_zone_kinds.h"
#include "wyx/3d/particle/kinds/ps_constraint_mesh.h"
#include "wyx/3d/particle/kinds/ps_dot.h"
#include "wyx/3d/particle/kinds/ps_face.h"
#include "wyx/3d/particle/kinds/ps_face_look_at.h"
#include "wyx/3d/particle/kinds/ps_fan_light.h"
#include "wyx/3d/particle/kinds/ps_mesh.h"
#include "wyx/3d/particle/kinds/ps_quad.h"
#include "wyx/3d/particle/kinds/ps_ribbon.h"
#include "wyx/3d/particle/kinds/ps_ribbon_look_at.h"
#include "wyx/3d/particle/kinds/ps_shock_wave.h"
#include "wyx/3d/particle/kinds/ps_tail_dot.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/particle_system_model.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/3d/particle/system/ps_util.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/3d/text/font_generator.h"
#include "wyx/3d/text/glyph_cache_manager.h"
#include "wyx/misc/file/sheet_id.h"
#include "wyx/misc/stream/mem_stream.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace KV3D;
using KVMISC::CCountedPtr;
using KVMISC::CVector;

namespace
{

using TMakeBindable = CPSLocatedBindable *(*)();

template <class T>
CPSLocatedBindable *make()
{
    return new T;
}

/// A sound is written by its name, and a tool names it before it writes it.
CPSLocatedBindable *makeSound()
{
    auto *sound = new CPSSound;
    sound->setSoundName(KVMISC::CSheetId("bird.sound"));
    return sound;
}

/// Every kind that a located binds, as the class registry makes them, but the turbulence: its force reports a failed
/// check for every particle that it would move, as it is meant to.
constexpr std::array<TMakeBindable, 31> BindableKinds = {
    &make<CPSFanLight>,
    &make<CPSTailDot>,
    &make<CPSRibbon>,
    &make<CPSRibbonLookAt>,
    &make<CPSShockWave>,
    &make<CPSFace>,
    &make<CPSMesh>,
    &make<CPSConstraintMesh>,
    &make<CPSDot>,
    &make<CPSFaceLookAt>,
    &make<CPSEmitterOmni>,
    &make<CPSEmitterDirectionnal>,
    &make<CPSEmitterRectangle>,
    &make<CPSEmitterConic>,
    &make<CPSSphericalEmitter>,
    &make<CPSRadialEmitter>,
    &make<CPSSpring>,
    &make<CPSDirectionnalForce>,
    &make<CPSGravity>,
    &make<CPSBrownianForce>,
    &make<CPSCentralGravity>,
    &make<CPSFluidFriction>,
    &make<CPSCylindricVortex>,
    &make<CPSMagneticForce>,
    &make<CPSZonePlane>,
    &make<CPSZoneSphere>,
    &make<CPSZoneDisc>,
    &make<CPSZoneRectangle>,
    &make<CPSZoneCylinder>,
    &makeSound,
    &make<CPSLight>,
};

template <class T>
bool with(CPSLocatedBindable *bindable, const std::function<void(T &)> &set)
{
    if (auto *kind = dynamic_cast<T *>(bindable))
    {
        set(*kind);
        return true;
    }
    return false;
}

template <class T>
bool isA(CPSLocatedBindable *bindable)
{
    return dynamic_cast<T *>(bindable) != nullptr;
}

/// A setter of bound objects, given a float and a count from the input, and the objects that it applies to. An
/// operation picks among those that apply to its object, so that the setters of a rare kind are as likely as those of
/// a common one.
struct CBindableSetter
{
    bool (*AppliesTo)(CPSLocatedBindable *);
    void (*Set)(CPSLocatedBindable *, float, uint32);
};

constexpr CBindableSetter BindableSetters[] = {
    {&isA<CPSSizedParticle>,
     [](CPSLocatedBindable *b, float v, uint32) { with<CPSSizedParticle>(b, [&](auto &k) { k.setSize(v); }); }},
    {&isA<CPSColoredParticle>,
     [](CPSLocatedBindable *b, float, uint32 n)
     {
         with<CPSColoredParticle>(b, [&](auto &k)
                                  { k.setColor(CRGBA(uint8(n), uint8(n >> 8), uint8(n >> 16), uint8(n >> 24))); });
     }},
    {&isA<CPSRotated2DParticle>,
     [](CPSLocatedBindable *b, float v, uint32) { with<CPSRotated2DParticle>(b, [&](auto &k) { k.setAngle2D(v); }); }},
    {&isA<CPSTexturedParticle>, [](CPSLocatedBindable *b, float, uint32 n)
     { with<CPSTexturedParticle>(b, [&](auto &k) { k.setTextureIndex(sint32(n)); }); }},
    {&isA<CPSTailParticle>,
     [](CPSLocatedBindable *b, float, uint32 n) { with<CPSTailParticle>(b, [&](auto &k) { k.setTailNbSeg(n); }); }},
    {&isA<CPSTailParticle>, [](CPSLocatedBindable *b, float, uint32 n)
     { with<CPSTailParticle>(b, [&](auto &k) { k.enableColorFading(n & 1); }); }},
    {&isA<CPSRibbonBase>,
     [](CPSLocatedBindable *b, float v, uint32) { with<CPSRibbonBase>(b, [&](auto &k) { k.setRibbonLength(v); }); }},
    {&isA<CPSRibbonBase>,
     [](CPSLocatedBindable *b, float v, uint32) { with<CPSRibbonBase>(b, [&](auto &k) { k.setSegDuration(v); }); }},
    {&isA<CPSShockWave>,
     [](CPSLocatedBindable *b, float, uint32 n) { with<CPSShockWave>(b, [&](auto &k) { k.setNbSegs(n); }); }},
    {&isA<CPSShockWave>,
     [](CPSLocatedBindable *b, float v, uint32) { with<CPSShockWave>(b, [&](auto &k) { k.setRingWidth(v); }); }},
    {&isA<CPSFanLight>,
     [](CPSLocatedBindable *b, float, uint32 n) { with<CPSFanLight>(b, [&](auto &k) { k.setNbFans(n); }); }},
    {&isA<CPSFaceLookAt>,
     [](CPSLocatedBindable *b, float v, uint32) { with<CPSFaceLookAt>(b, [&](auto &k) { k.setMotionBlurCoeff(v); }); }},
    {&isA<CPSEmitter>,
     [](CPSLocatedBindable *b, float v, uint32) { with<CPSEmitter>(b, [&](auto &k) { k.setEmitPeriod(v); }); }},
    {&isA<CPSEmitter>, [](CPSLocatedBindable *b, float, uint32 n)
     { with<CPSEmitter>(b, [&](auto &k) { k.setParticlesPerEmission(n); }); }},
    {&isA<CPSEmitter>, [](CPSLocatedBindable *b, float, uint32 n)
     { with<CPSEmitter>(b, [&](auto &k) { k.setMaxEmissionCount(uint8(n)); }); }},
    {&isA<CPSEmitter>, [](CPSLocatedBindable *b, float, uint32 n)
     { with<CPSEmitter>(b, [&](auto &k) { k.setEmissionType(CPSEmitter::EmissionType(n % 6)); }); }},
    {&isA<CPSEmitter>,
     [](CPSLocatedBindable *b, float v, uint32) { with<CPSEmitter>(b, [&](auto &k) { k.setStartDelay(v); }); }},
    {&isA<CPSEmitter>, [](CPSLocatedBindable *b, float v, uint32)
     { with<CPSEmitter>(b, [&](auto &k) { k.setSpeedInheritanceFactor(v); }); }},
    {&isA<CPSForceIntensity>,
     [](CPSLocatedBindable *b, float v, uint32) { with<CPSForceIntensity>(b, [&](auto &k) { k.setIntensity(v); }); }},
    {&isA<CPSZone>,
     [](CPSLocatedBindable *b, float v, uint32) { with<CPSZone>(b, [&](auto &k) { k.setBounceFactor(v); }); }},
    {&isA<CPSLight>,
     [](CPSLocatedBindable *b, float v, uint32) { with<CPSLight>(b, [&](auto &k) { k.setAttenStart(v); }); }},
    {&isA<CPSLight>,
     [](CPSLocatedBindable *b, float v, uint32) { with<CPSLight>(b, [&](auto &k) { k.setAttenEnd(v); }); }},
    {&isA<CPSSound>, [](CPSLocatedBindable *b, float v, uint32) { with<CPSSound>(b, [&](auto &k) { k.setGain(v); }); }},
    {&isA<CPSLocatedBindable>,
     [](CPSLocatedBindable *b, float, uint32 n)
     {
         b->setActive(n & 1);
         b->setLOD(sint32(n % 3));
     }},
    {&isA<CPSSound>,
     [](CPSLocatedBindable *b, float v, uint32) { with<CPSSound>(b, [&](auto &k) { k.setPitch(v); }); }},
};

/// The setters and modes of a system. The destroy condition is one of the three: its setter keeps any value, which
/// the model's destroy test reports as a fault in every frame.
using TSetSystem = void (*)(CParticleSystem &, float, uint32);
constexpr std::array<TSetSystem, 27> SystemSetters = {
    [](CParticleSystem &s, float v, uint32 n) { s.setUserParam(n % 5, v); },
    [](CParticleSystem &s, float v, uint32 n)
    {
        const std::string name = "global" + std::to_string(n % 3);
        CParticleSystem::setGlobalValue(name, v);
        s.bindGlobalValueToUserParam(n & 4 ? "" : name, (n >> 3) % 4);
    },
    [](CParticleSystem &s, float v, uint32) { s.setTimeThreshold(v); },
    [](CParticleSystem &s, float, uint32 n) { s.setMaxIntegrationSteps(n); },
    [](CParticleSystem &s, float v, uint32) { s.setMaxViewDist(v); },
    [](CParticleSystem &s, float v, uint32) { s.setLOD2Ratio(v); },
    [](CParticleSystem &s, float v, uint32 n) { s.setupAutoLOD(v, uint8(n)); },
    [](CParticleSystem &s, float v, uint32) { s.setMinAutoLODEmitRatio(v); },
    [](CParticleSystem &s, float v, uint32) { s.setDelayBeforeDestroyTest(v); },
    [](CParticleSystem &s, float v, uint32) { s.setSystemDate(v); },
    [](CParticleSystem &s, float, uint32 n) { s.setDestroyCondition(PSDestroyCondition(n % 3)); },
    [](CParticleSystem &s, float, uint32 n) { s.setAnimType(PSAnimType(n % 4)); },
    [](CParticleSystem &s, float, uint32 n) { s.applyPreset(PSPreset(n % 11)); },
    [](CParticleSystem &s, float, uint32 n) { s.setTriangleBudget(n); },
    [](CParticleSystem &s, float, uint32 n) { s.setMultiStepIntegration(n & 1); },
    [](CParticleSystem &s, float, uint32 n) { s.setCanSlowDown(n & 1); },
    [](CParticleSystem &s, float, uint32 n) { s.setAutoLOD(n & 1); },
    [](CParticleSystem &s, float, uint32 n) { s.setAutoLODSkipParticles(n & 1); },
    [](CParticleSystem &s, float, uint32 n) { s.setLoadBalancing(n & 1); },
    [](CParticleSystem &s, float, uint32 n) { s.setEmitThreshold(n & 1); },
    [](CParticleSystem &s, float, uint32 n) { s.setKeepRealTimeForLife(n & 1); },
    [](CParticleSystem &s, float, uint32 n) { s.setShareInstance(n & 1); },
    [](CParticleSystem &s, float, uint32 n) { s.setBypassMaxNumIntegrationSteps(n & 1); },
    [](CParticleSystem &s, float, uint32 n) { s.setAutoComputeBBox(n & 1); },
    [](CParticleSystem &s, float, uint32 n) { s.setAutoComputeDelayBeforeDestroyTest(n & 1); },
    [](CParticleSystem &s, float, uint32 n) { s.setDeleteModelOnRelease(n & 1); },
    [](CParticleSystem &s, float v, uint32 n)
    {
        s.setReleaseOutsideFrustum(n & 1);
        s.setForceGlobalColorLighting(n & 2);
        s.setDepthBias(v);
    },
};

/// The setters and modes of a located.
using TSetLocated = void (*)(CPSLocated &, float, uint32);
constexpr std::array<TSetLocated, 9> LocatedSetters = {
    [](CPSLocated &l, float, uint32 n) { l.resize(n); },
    [](CPSLocated &l, float v, uint32) { l.setInitialLife(v); },
    [](CPSLocated &l, float v, uint32) { l.setInitialMass(v); },
    [](CPSLocated &l, float, uint32) { l.setLastForever(); },
    [](CPSLocated &l, float, uint32 n) { l.setMatrixMode(PSMatrixMode(n % 3)); },
    [](CPSLocated &l, float, uint32 n) { l.enableParametricMotion(n & 1); },
    [](CPSLocated &l, float, uint32 n) { l.setLODDegradation(n & 1); },
    [](CPSLocated &l, float, uint32 n)
    {
        l.enableTriggerOnDeath(n & 1);
        l.setTriggerEmitterID(n >> 1);
    },
    [](CPSLocated &l, float v, uint32 n)
    {
        for (uint32 k = 0; k < n % 64 && l.getSize() < l.getMaxSize(); ++k)
            l.newElement(CVector(v, float(k), 0), CVector(0, v, 1), nullptr, 0, l.getMatrixMode());
    },
};

/// The integration steps that one animation step of a system may take here. A system whose limit is bypassed, or
/// set above this, steps as many times as its threshold goes into the elapsed time: a clock that leaps by 1e30 s asks
/// for four billion steps, hours of work that no frame of a game or a tool asks for.
constexpr uint32 MostStepsAtOnce = 64;

/// The longest time that one animation step of the system may be given here, which is infinite when the system's own
/// limit keeps its steps within MostStepsAtOnce.
float longestStep(const CParticleSystem &system)
{
    if (!system.isMultiStepIntegrationEnabled() ||
        (!system.getBypassMaxNumIntegrationSteps() && system.getMaxIntegrationSteps() <= MostStepsAtOnce))
        return std::numeric_limits<float>::infinity();
    return float(MostStepsAtOnce) * system.getTimeThreshold();
}

/// The time, not a number as it is, within `longest`.
float within(float time, float longest)
{
    return time > longest ? longest : time;
}

enum class EOperation : uint8
{
    NewLocated,
    Bind,
    Unbind,
    Rebind,
    Detach,
    Attach,
    Target,
    SetBindable,
    SetSystem,
    SetLocated,
    Step,
    Draw,
    Show,
    GiveMeshTheShape,
    WriteAndRead,
    Count
};

class CSession
{
public:
    explicit CSession(KVFUZZ::COperationReader &input) : _Input(input)
    {
        for (auto &system : _Systems)
        {
            system = std::make_unique<CParticleSystem>();
            setUp(*system);
        }
    }

    ~CSession()
    {
        for (CParticleSystemModel *model : _Models)
            _World.Scene.deleteModel(model);
    }

    void run(EOperation operation)
    {
        CParticleSystem &system = *_Systems[_Input.index(2)];
        switch (operation)
        {
        case EOperation::NewLocated:
        {
            auto *located = new CPSLocated;
            {
                const KVFUZZ::CCallerMayErr tooLarge;
                located->resize(std::min<uint32>(_Input.count(), 65536));
            }
            system.attach(located);
            break;
        }
        case EOperation::Bind:
            if (CPSLocated *located = locatedOf(system))
            {
                std::unique_ptr<CPSLocatedBindable> bindable(BindableKinds[_Input.index(BindableKinds.size())]());
                if (located->bind(bindable.get()))
                    bindable.release();
            }
            break;
        case EOperation::Unbind:
            if (CPSLocated *located = locatedOf(system); located && located->getNbBoundObjects() > 0)
                _LooseBindables.push_back(located->unbind(_Input.index(located->getNbBoundObjects())));
            break;
        case EOperation::Rebind:
            if (CPSLocated *located = locatedOf(system); located && !_LooseBindables.empty())
            {
                const uint32 index = _Input.index(uint32(_LooseBindables.size()));
                if (located->bind(_LooseBindables[index].get()))
                {
                    _LooseBindables[index].release();
                    _LooseBindables.erase(_LooseBindables.begin() + index);
                }
            }
            break;
        case EOperation::Detach:
            if (system.getNbProcess() > 0)
                _LooseProcesses.push_back(system.detach(_Input.index(system.getNbProcess())));
            break;
        case EOperation::Attach:
            if (!_LooseProcesses.empty())
            {
                const uint32 index = _Input.index(uint32(_LooseProcesses.size()));
                // Refused, the process is destroyed.
                system.attach(_LooseProcesses[index].release());
                _LooseProcesses.erase(_LooseProcesses.begin() + index);
            }
            break;
        case EOperation::Target:
            target(system);
            break;
        case EOperation::SetBindable:
            if (CPSLocatedBindable *bindable = bindableOf(system))
            {
                std::vector<const CBindableSetter *> applying;
                for (const CBindableSetter &setter : BindableSetters)
                    if (setter.AppliesTo(bindable))
                        applying.push_back(&setter);
                const CBindableSetter &setter = *applying[_Input.index(uint32(applying.size()))];
                const float value = _Input.value();
                const uint32 count = _Input.count();
                const KVFUZZ::CCallerMayErr refused;
                setter.Set(bindable, value, count);
            }
            break;
        case EOperation::SetSystem:
        {
            const TSetSystem set = SystemSetters[_Input.index(SystemSetters.size())];
            const float value = _Input.value();
            const uint32 count = _Input.count();
            const KVFUZZ::CCallerMayErr refused;
            set(system, value, count);
            break;
        }
        case EOperation::SetLocated:
            if (CPSLocated *located = locatedOf(system))
            {
                const TSetLocated set = LocatedSetters[_Input.index(LocatedSetters.size())];
                const float value = _Input.value();
                const uint32 count = std::min<uint32>(_Input.count(), 65536);
                const KVFUZZ::CCallerMayErr refused;
                set(*located, value, count);
            }
            break;
        case EOperation::Step:
            system.step(PSPassSimulate, within(_Input.value(), longestStep(system)), shapeOf(system), nullptr);
            break;
        case EOperation::Draw:
            system.step(PSPass(1 + _Input.index(3)), 0, shapeOf(system), nullptr);
            break;
        case EOperation::Show:
            show(system);
            break;
        case EOperation::GiveMeshTheShape:
        {
            // A mesh particle of one system draws the other, from a particle-system shape.
            const CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
            const CParticleSystem &inner = *_Systems[&system == _Systems[0].get() ? 1 : 0];
            shape->buildFromPS(inner);
            // Its instances are animated with the scene's frames.
            _LongestFrame = std::min(_LongestFrame, longestStep(inner));
            const std::string name = "inner" + std::to_string(_MeshShapes++) + ".ps";
            _World.Bank.add(name, CCountedPtr<IShape>(shape.get()));
            if (auto *mesh = dynamic_cast<CPSMesh *>(bindableOf(system)))
                mesh->setShape(name);
            break;
        }
        case EOperation::WriteAndRead:
            writeAndRead(system);
            break;
        case EOperation::Count:
            break;
        }
        for (const auto &each : _Systems)
            check(*each);
        forgetDrawing();
    }

private:
    void setUp(CParticleSystem &system)
    {
        system.setDriver(&_World.Driver);
        system.setScene(&_World.Scene);
        system.setSysMat(&_Identity);
        system.setViewMat(_Identity);
        // The tools' display labels forces and zones, in the font that a tool gives.
        system.setFontGenerator(_Font.get());
        system.setFontManager(&_FontManager);
    }

    /// The recording driver keeps every draw, which no check here reads: the tools' display of a few thousand
    /// particles, drawn in every operation of a run, would hold a hundred megabytes by its end.
    void forgetDrawing()
    {
        KVTEST::CRecordingDriver &driver = _World.Driver;
        driver.Draws.clear();
        driver.Clears.clear();
        driver.ClearSequence.clear();
        driver.Copies.clear();
        driver.TargetChanges.clear();
        driver.Uploads.clear();
    }

    /// The shape that keeps the system's processing order, which holds for the processes it has now: a tool that
    /// edits a system has it worked out again.
    CParticleSystemShape &shapeOf(const CParticleSystem &system)
    {
        CParticleSystemShape &shape = _Shapes[&system == _Systems[0].get() ? 0 : 1];
        shape.getEmitterOrder().clear();
        return shape;
    }

    CPSLocated *locatedOf(CParticleSystem &system)
    {
        if (system.getNbProcess() == 0)
            return nullptr;
        return dynamic_cast<CPSLocated *>(system.getProcess(_Input.index(system.getNbProcess())));
    }

    CPSLocatedBindable *bindableOf(CParticleSystem &system)
    {
        CPSLocated *located = locatedOf(system);
        if (!located || located->getNbBoundObjects() == 0)
            return nullptr;
        return located->getBoundObject(_Input.index(located->getNbBoundObjects()));
    }

    /// Aims an emitter or a target object at a located, of this system or of the other.
    void target(CParticleSystem &system)
    {
        CPSLocatedBindable *bindable = bindableOf(system);
        CPSLocated *located = locatedOf(*_Systems[_Input.index(2)]);
        if (!bindable || !located)
            return;
        if (auto *emitter = dynamic_cast<CPSEmitter *>(bindable))
            emitter->setEmittedType(located);
        else if (auto *targeter = dynamic_cast<CPSTargetLocatedBindable *>(bindable))
        {
            bool already = false;
            for (uint32 k = 0; k < targeter->getNbTargets(); ++k)
                already = already || targeter->getTarget(k) == located;
            if (!already)
                targeter->attachTarget(located);
        }
    }

    /// Models of the system's shape, sharing one system when it asks for that, for a few frames.
    void show(CParticleSystem &system)
    {
        const CCountedPtr<CParticleSystemShape> shape = new CParticleSystemShape;
        shape->buildFromPS(system);
        // Its models keep the system as it is now, and step in every later frame.
        _LongestFrame = std::min(_LongestFrame, longestStep(system));
        for (uint32 count = 1 + _Input.index(2); count > 0; --count)
        {
            auto *model = static_cast<CParticleSystemModel *>(shape->createInstance(_World.Scene));
            model->setPos({0, 10, 0});
            _Models.push_back(model);
        }
        for (uint32 frame = _Input.index(4); frame > 0; --frame)
        {
            _Time += within(std::abs(_Input.value()), _LongestFrame);
            _World.Scene.animate(std::isfinite(_Time) ? _Time : 0);
            _World.renderFrames();
        }
        if (_Input.flag())
        {
            for (CParticleSystemModel *model : _Models)
                _World.Scene.deleteModel(model);
            _Models.clear();
        }
    }

    static std::vector<uint8> bytesOf(CParticleSystem &system)
    {
        KVMISC::CMemStream written;
        CParticleSystem *stored = &system;
        written.serialPlainPtr(stored);
        return {written.bytes().begin(), written.bytes().end()};
    }

    /// A system read from the bytes, which a system built by the operations, or read, must give.
    std::unique_ptr<CParticleSystem> readBack(const std::vector<uint8> &bytes)
    {
        KVMISC::CMemStream reading{std::span<const uint8>(bytes)};
        std::unique_ptr<CParticleSystem> read;
        try
        {
            reading.serialPlainPtr(read);
        }
        catch (const KVMISC::Exception &error)
        {
            KVFUZZ::fail(std::string("a system that was built does not read back: ") + error.what());
        }
        if (!read)
            KVFUZZ::fail("a system that was built reads back as none");
        setUp(*read);
        check(*read);
        return read;
    }

    /// What the operations let one build reads back, and what is read is written again to the same bytes. A read
    /// located's particles start at age 0, so it is the system read, not the one built, that must come back whole.
    void writeAndRead(CParticleSystem &system)
    {
        std::vector<uint8> built;
        try
        {
            built = bytesOf(system);
        }
        catch (const KVMISC::EStream &)
        {
            // Refused, as its header says, when its particles' arrays take more memory than a reader of its record
            // is granted.
            return;
        }
        std::unique_ptr<CParticleSystem> read = readBack(built);
        const std::vector<uint8> bytes = bytesOf(*read);
        const std::vector<uint8> again = bytesOf(*readBack(bytes));
        const auto [first, second] = std::ranges::mismatch(bytes, again);
        if (first != bytes.end() || second != again.end())
            KVFUZZ::fail("a system read back is written to other bytes, from byte " +
                         std::to_string(first - bytes.begin()) + " of " + std::to_string(bytes.size()) + " (now " +
                         std::to_string(again.size()) + ")");
        // The read one takes the place of the first, as a tool's reload does.
        if (_Input.flag())
            _Systems[&system == _Systems[0].get() ? 0 : 1] = std::move(read);
    }

    static void check(CParticleSystem &system)
    {
        system.checkIntegrity();
        for (uint32 index = 0; index < MaxPSUserParam; ++index)
            if (std::isnan(system.getUserParam(index)))
                KVFUZZ::fail("a user parameter, clamped to [0, 1], is not a number");
        for (const auto &[name, value] : CParticleSystem::GlobalValues)
            if (std::isnan(value))
                KVFUZZ::fail("the global value " + name + ", clamped to [0, 1], is not a number");
        if (std::isnan(system.getMinAutoLODEmitRatio()))
            KVFUZZ::fail("the least emission ratio, clamped to [0, 1], is not a number");
        if (!(system.getTimeThreshold() >= CParticleSystem::ShortestTimeThreshold))
            KVFUZZ::fail("the integration step is below the shortest or not a number");
        if (!(system.getMaxViewDist() > 0))
            KVFUZZ::fail("the view distance is not above 0");
    }

    KVFUZZ::COperationReader &_Input;
    KVTEST::CProbeScene _World;
    const CCountedPtr<CFontGenerator> _Font = new CFontGenerator(KVTEST::FontPath);
    CGlyphCacheManager _FontManager;
    KVMISC::CMatrix _Identity;
    std::array<CParticleSystemShape, 2> _Shapes;
    std::array<std::unique_ptr<CParticleSystem>, 2> _Systems;
    std::vector<std::unique_ptr<CPSLocatedBindable>> _LooseBindables;
    std::vector<std::unique_ptr<CParticleSystemProcess>> _LooseProcesses;
    std::vector<CParticleSystemModel *> _Models;
    double _Time = 0;
    /// The longest leap of the scene's clock that keeps every model's steps within MostStepsAtOnce.
    float _LongestFrame = std::numeric_limits<float>::infinity();
    uint32 _MeshShapes = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    register3dSerialClasses();
    // Sounds are named by sheet ids, which a tool numbers as it meets them.
    KVMISC::CSheetId::initWithoutSheet();
    CPSRotated2DParticle::initRotTable();
    CPSUtil::buildCosSinTables();
    CPSFanLight::initRandomPhaseTable();
    CPSDot::initVertexBuffers();
    CPSQuad::buildVertexBuffers();
    KVFUZZ::trapEngineAssertions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KVFUZZ::COperationReader input(data, size);
    {
        CSession session(input);
        KVFUZZ::runOperations<EOperation>(input, session);
    }
    KVFUZZ::forgetOpenedFiles();
    return 0;
}
