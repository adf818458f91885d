/*
 * Writes small particle systems to a memory stream, reads them into new ones and compares the two
 * through text. The first three tests list cases, each a name and a function that sets something,
 * and `expectEverySettingReadBack` runs each case on a fresh object of each kind in a fresh
 * system. The describe functions decide what is compared: a setting counts only if one of them
 * prints it. `on` lets one case list serve many kinds, by doing nothing for an object of another
 * type. The last test hands setters values outside their enums and checks that the old values
 * stay.
 */
#include "ps_fixture.h"
#include "support/expected_assertion.h"
#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/3d/particle/behaviour/ps_zone_kinds.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/3d/particle/makers/makers_int.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

// Every value that the setters of emitters, forces and zones take reads back as it was set, in a system written and
// read again: the extremes of each setter, one case at a time.

using namespace KV3D;
using KVMISC::CMatrix;
using KVMISC::CVector;
using KVTEST::CTestSystem;

namespace
{

constexpr float Most = std::numeric_limits<float>::max();
// The smallest positive float, a subnormal. It turns into zero if any step on the way loses
// precision, which makes the loss visible in the text.
constexpr float Least = std::numeric_limits<float>::denorm_min();
constexpr float Infinite = std::numeric_limits<float>::infinity();
// Used both as the largest count a setter is given and, in `CSettings::located`, as the mark for
// no located.
constexpr uint32 MostCount = std::numeric_limits<uint32>::max();

/// Settings as text, exact to the bit.
class CSettings
{
public:
    // Hexadecimal output gives each finite float its own text, so 0 and -0 come out different
    // although == calls them equal. The space after each value keeps neighbours from running
    // together.
    CSettings &operator<<(float value)
    {
        _Text << std::hexfloat << value << ' ';
        return *this;
    }
    CSettings &operator<<(const CVector &value) { return *this << value.x << value.y << value.z; }
    // The quotes keep an empty string visible, so a missing name still takes its place in the
    // text.
    CSettings &operator<<(const std::string &value)
    {
        _Text << '"' << value << "\" ";
        return *this;
    }
    // Enums and flags are cast to uint32 by the callers. A bare bool would convert equally well to
    // float and to uint32, and the call would be ambiguous.
    CSettings &operator<<(uint32 value)
    {
        _Text << std::dec << value << ' ';
        return *this;
    }
    // A scheme is told by its class name, or "none" when null. Its address can't be used, because
    // the system read back holds a scheme object of its own.
    template <class T>
    CSettings &scheme(const T *scheme)
    {
        return *this << (scheme ? scheme->getClassName() : std::string("none"));
    }
    // Prints the index and not the pointer, since the two systems hold different located objects
    // at the same index. A null pointer prints as 4294967295.
    CSettings &located(const CPSLocated *located) { return *this << (located ? located->getIndex() : MostCount); }
    std::string text() const { return _Text.str(); }

private:
    std::ostringstream _Text;
};

/// The frames and scales of the first two instances of a mover.
void describeInstances(CSettings &settings, const IPSMover &mover)
{
    // Needs a mover whose owner holds at least two particles, as instances 0 and 1 are read
    // without a check. `expectEverySettingReadBack` adds exactly two.
    for (uint32 k = 0; k < 2; ++k)
    {
        const CMatrix frame = mover.getMatrix(k);
        settings << frame.getI() << frame.getJ() << frame.getK() << mover.getScaleVector(k);
        // The normal is added only for movers that say they store nothing but a normal; the others
        // are covered by the three axes of their frame.
        if (mover.storesNormalOnly())
            settings << mover.getNormalVector(k);
    }
}

// The casts to a reference here and in the two functions below throw std::bad_cast for an object
// of the wrong family. The parts that depend on the type follow in a fixed order, so two objects
// of the same class give texts that line up value by value.
std::string describeEmitter(const CPSLocatedBindable &bindable)
{
    const auto &emitter = dynamic_cast<const CPSEmitter &>(bindable);
    CSettings settings;
    settings << uint32(emitter.getEmissionType());
    settings.located(emitter.getEmittedType());
    settings << emitter.getEmitPeriod();
    settings.scheme(emitter.getEmitPeriodScheme());
    // For the emission counts only the size of the array goes into the text, not its elements.
    settings << emitter.getStartDelay() << uint32(emitter.getMaxEmissionCount())
             << emitter.getEmissionCounts().getSize() << emitter.getParticlesPerEmission();
    settings.scheme(emitter.getParticlesPerEmissionScheme());
    settings << emitter.getSpeedInheritanceFactor() << uint32(emitter.isEmitInSpeedBasis())
             << uint32(emitter.isDirectionBasisEnabled()) << uint32(emitter.getDirectionBasis())
             << uint32(emitter.isConsistentEmissionEnabled()) << uint32(emitter.getBypassAutoLOD());
    // These tests are independent and not a chain of else, because one emitter can be several of
    // these types at once and then adds a part for each.
    if (const auto *modulated = dynamic_cast<const CPSModulatedEmitter *>(&emitter))
    {
        settings << modulated->getEmitteeSpeed();
        settings.scheme(modulated->getEmitteeSpeedScheme());
    }
    if (const auto *direction = dynamic_cast<const CPSDirection *>(&emitter))
        settings << direction->getDirection();
    if (const auto *conic = dynamic_cast<const CPSEmitterConic *>(&emitter))
        settings << conic->getConeRadius();
    if (const auto *mover = dynamic_cast<const IPSMover *>(&emitter))
        describeInstances(settings, *mover);
    return settings.text();
}

// Targets are compared by their number; which located is targeted isn't part of the text.
std::string describeForce(const CPSLocatedBindable &bindable)
{
    const auto &force = dynamic_cast<const CPSForce &>(bindable);
    CSettings settings;
    settings << force.getNbTargets() << uint32(force.isIntegrable());
    if (const auto *intensity = dynamic_cast<const CPSForceIntensity *>(&force))
    {
        settings << intensity->getIntensity();
        settings.scheme(intensity->getIntensityScheme());
    }
    // The direction and the name of the global value are both printed, so a force that follows a
    // global value is told from one that merely has the same direction.
    if (const auto *direction = dynamic_cast<const CPSDirection *>(&force))
        settings << direction->getDirection() << direction->getUsedGlobalVectorValueName();
    if (const auto *vortex = dynamic_cast<const CPSCylindricVortex *>(&force))
        settings << vortex->getRadialViscosity() << vortex->getTangentialViscosity();
    if (const auto *brownian = dynamic_cast<const CPSBrownianForce *>(&force))
        settings << brownian->getPathRate();
    if (const auto *turbulence = dynamic_cast<const CPSTurbul *>(&force))
        settings << turbulence->getNoiseScale() << turbulence->getNumOctaves();
    if (const auto *mover = dynamic_cast<const IPSMover *>(&force))
        describeInstances(settings, *mover);
    return settings.text();
}

// Every zone kind given to this test must also be an IPSMover. The cast to a reference throws for
// one that isn't, where the emitters and forces just leave the part out.
std::string describeZone(const CPSLocatedBindable &bindable)
{
    const auto &zone = dynamic_cast<const CPSZone &>(bindable);
    CSettings settings;
    settings << zone.getNbTargets() << uint32(zone.getCollisionBehaviour()) << zone.getBounceFactor();
    describeInstances(settings, dynamic_cast<const IPSMover &>(zone));
    return settings.text();
}

/// One setting of a bound object, made once it is bound to a located of two particles that emits or targets the
/// system's other located.
struct CSettingCase
{
    // Shown together with the kind when a check fails, so it has to be unique within its list to
    // point at one case.
    std::string Name;
    // Runs after the object is bound, so it may use instances 0 and 1. `other` is the system's
    // second located, to which no particle is added.
    std::function<void(CPSLocatedBindable &, CPSLocated &other)> Set;
};

/// Each case on a new object of each kind: what it describes of the object it set and of the one read back agree.
void expectEverySettingReadBack(
    const std::vector<std::pair<const char *, std::function<CPSLocatedBindable *()>>> &kinds,
    const std::vector<CSettingCase> &cases, std::string (*describe)(const CPSLocatedBindable &))
{
    KVTEST::registerParticleClassesOnce();
    // Runs the full product of the two lists: the 5 zone kinds with their 4 cases make 20 systems.
    // A failed ASSERT in this function ends it, so the pairs that remain are not run.
    for (const auto &[kind, make] : kinds)
    {
        for (const auto &[name, set] : cases)
        {
            SCOPED_TRACE(std::string(kind) + ", " + name);
            // A new system for each pair keeps a setting of one case from reaching the next. Its
            // two locateds are the owner of the object, at index 0, and the one it may emit or
            // target, at index 1.
            CTestSystem system(2);
            // Both particles exist before the object is bound and set, so cases that address
            // instance 1 have something to address. Binding to an empty located and setting first
            // would leave that index out of range.
            system.addParticle(0, {1, 2, 3});
            system.addParticle(0, {4, 5, 6});
            // Held by the system once bound; nothing here deletes it.
            CPSLocatedBindable *bindable = make();
            ASSERT_TRUE(system.Locateds[0]->bind(bindable));
            set(*bindable, *system.Locateds[1]);

            KVMISC::CMemStream out;
            // This system lives on the stack, so `written` only lends its address to the stream
            // and must not be deleted.
            CParticleSystem *written = &system.System;
            out.serialPlainPtr(written);
            KVMISC::CMemStream in{out.bytes()};
            CParticleSystem *read = nullptr;
            ASSERT_NO_THROW(in.serialPlainPtr(read));
            // Reading allocates a whole new system that the caller must free. Taking it here,
            // before the next ASSERT, frees it even when that check returns early.
            const std::unique_ptr<CParticleSystem> owned(read);
            // Process 0 of the system read back corresponds to `Locateds[0]`, the located that the
            // object was bound to.
            const auto &owner = static_cast<const CPSLocated &>(*read->getProcess(0));
            // An ASSERT, since the next line takes bound object 0 and needs it to exist.
            ASSERT_EQ(owner.getNbBoundObjects(), 1u);
            // The expected text comes from the getters of the object that was written, not from
            // the numbers in the case. What is compared is therefore the value the setter left in
            // the object with the value that came through the stream.
            EXPECT_EQ(describe(*owner.getBoundObject(0)), describe(*bindable));
        }
    }
}

// Pairs a name with a function that makes a new T at each call, as each case needs its own object.
// T must have a default constructor; CPSTurbul is given arguments and so brings its own lambda in
// the force test.
template <class T>
std::pair<const char *, std::function<CPSLocatedBindable *()>> kind(const char *name)
{
    return {name, [] { return new T; }};
}

/// `set` on the object when it is a T; nothing otherwise.
template <class T>
std::function<void(CPSLocatedBindable &, CPSLocated &)> on(std::function<void(T &, CPSLocated &)> set)
{
    // `set` is captured by value, because the returned function is stored in a case list and
    // called long after the argument is gone.
    return [set](CPSLocatedBindable &bindable, CPSLocated &other)
    {
        // A dynamic cast can go from the bindable to a class beside it, such as CPSDirection,
        // which a static cast couldn't check. When it gives null the case still runs, with the
        // object as it was constructed.
        if (auto *object = dynamic_cast<T *>(&bindable))
            set(*object, other);
    };
}

// A quarter turn about K: the axes I, J, K become J, -I, K. They stay orthogonal and of unit
// length, and since no two are alike, axes exchanged or negated in the record would show.
CMatrix turnedFrame()
{
    CMatrix frame;
    frame.setRot(CVector::J, -CVector::I, CVector::K);
    frame.setPos({7, 8, 9});
    return frame;
}

} // namespace

// Builds ten cases for each emission type and adds three that don't depend on the type: the
// defaults, the extremes of the special kinds and the speed scheme.
TEST(SettingsRecord, EmittersReadBackEveryValueTheirSettersTake)
{
    std::vector<CSettingCase> cases = {{"defaults", [](CPSLocatedBindable &, CPSLocated &) {}}};
    // Counts from 0 up to `numEmissionType`, which relies on the enumerators being consecutive and
    // that one being last.
    for (uint32 type = 0; type < CPSEmitter::numEmissionType; ++type)
    {
        // Wraps a setting so that the emitted located and the emission type are in place before it
        // runs. `type` and `set` are copied into the inner lambda, because the cases are called
        // after this loop has ended.
        const auto typed = [type](std::function<void(CPSEmitter &)> set)
        {
            return on<CPSEmitter>(
                [type, set](CPSEmitter &emitter, CPSLocated &other)
                {
                    // In a lambda, ASSERT returns from the lambda alone. If the emitter refuses
                    // the located or the type, the setting is skipped and the failure recorded,
                    // but the caller goes on to write and read the system.
                    ASSERT_TRUE(emitter.setEmittedType(&other));
                    ASSERT_TRUE(emitter.setEmissionType(CPSEmitter::EmissionType(type)));
                    set(emitter);
                });
        };
        const std::pair<const char *, std::function<void(CPSEmitter &)>> settings[] = {
            {"longest period and delay",
             [](CPSEmitter &e)
             {
                 e.setEmitPeriod(Most);
                 e.setStartDelay(Infinite);
             }},
            {"shortest period, negative delay",
             [](CPSEmitter &e)
             {
                 // The period stays just above zero while the delay goes to the most negative
                 // finite value, the opposite ends of the case before.
                 e.setEmitPeriod(Least);
                 e.setStartDelay(-Most);
             }},
            {"most emissions", [](CPSEmitter &e) { ASSERT_TRUE(e.setMaxEmissionCount(255)); }},
            {"one emission", [](CPSEmitter &e) { ASSERT_TRUE(e.setMaxEmissionCount(1)); }},
            {"most particles", [](CPSEmitter &e) { e.setParticlesPerEmission(MostCount); }},
            {"no particle", [](CPSEmitter &e) { e.setParticlesPerEmission(0); }},
            {"schemes",
             [](CPSEmitter &e)
             {
                 // The emitter takes ownership of both schemes. The ranges run from 0 to the
                 // largest value of each type, one scheme of floats and one of uint32.
                 e.setEmitPeriodScheme(std::make_unique<CPSFloatBlender>(0, Most));
                 e.setParticlesPerEmissionScheme(std::make_unique<CPSUIntBlender>(0, MostCount));
             }},
            {"speed basis",
             [](CPSEmitter &e)
             {
                 e.setEmitInSpeedBasis(true);
                 e.setSpeedInheritanceFactor(-Most);
             }},
            {"user direction basis",
             [](CPSEmitter &e)
             {
                 e.enableDirectionBasis(true);
                 e.setDirectionBasis(PSUserBasis);
             }},
            {"world direction basis, each emission alone, no thinning",
             [](CPSEmitter &e)
             {
                 e.enableDirectionBasis(true);
                 e.setDirectionBasis(PSWorldBasis);
                 e.enableConsistenEmission(false);
                 e.setBypassAutoLOD(true);
             }},
        };
        // The type goes into the name because the same ten settings come back for each type.
        // `cases` receives copies, as the `settings` array is gone at the end of each pass.
        for (const auto &[name, set] : settings)
            cases.push_back({CPSEmitter::toString(CPSEmitter::EmissionType(type)) + ": " + name, typed(set)});
    }
    cases.push_back({"kinds at their extremes", [](CPSLocatedBindable &bindable, CPSLocated &)
                     {
                         // Plain casts take the place of `on` here, because one case covers four
                         // unrelated types and an object may be several of them.
                         if (auto *modulated = dynamic_cast<CPSModulatedEmitter *>(&bindable))
                             modulated->setEmitteeSpeed(-Most);
                         if (auto *direction = dynamic_cast<CPSDirection *>(&bindable))
                             direction->setDirection({Most, -Most, Least});
                         if (auto *conic = dynamic_cast<CPSEmitterConic *>(&bindable))
                             conic->setConeRadius(Infinite);
                         if (auto *mover = dynamic_cast<IPSMover *>(&bindable))
                         {
                             // The two instances get different values, so a record that exchanged
                             // them, or repeated the first, would not agree.
                             mover->setMatrix(1, turnedFrame());
                             mover->setUniformScale(0, Most);
                             // One scale with a subnormal, a negative and a zero part: each would
                             // change if the record dropped small values, signs or zeros.
                             mover->setNonUniformScale(1, {Least, -Most, 0});
                         }
                     }});
    // Apart from the constant speed set in the case above, so that the speed is recorded once as a
    // constant and once as a scheme.
    cases.push_back({"speed scheme", on<CPSModulatedEmitter>(
                                         [](CPSModulatedEmitter &e, CPSLocated &) {
                                             e.setEmitteeSpeedScheme(std::make_unique<CPSFloatBlender>(-Most, Most));
                                         })});
    expectEverySettingReadBack({kind<CPSEmitterOmni>("omni"), kind<CPSEmitterDirectionnal>("directional"),
                                kind<CPSRadialEmitter>("radial"), kind<CPSEmitterConic>("conic"),
                                kind<CPSEmitterRectangle>("rectangle"), kind<CPSSphericalEmitter>("sphere")},
                               cases, describeEmitter);
}

TEST(SettingsRecord, ForcesReadBackEveryValueTheirSettersTake)
{
    // A static call that needs no system. It comes first because a case below refers to "wind" by
    // name, and it isn't undone at the end, so the value outlasts this test.
    CParticleSystem::setGlobalVectorValue("wind", {0, 1, 0});
    const std::vector<CSettingCase> cases = {
        {"defaults, one target",
         [](CPSLocatedBindable &force, CPSLocated &other) { static_cast<CPSForce &>(force).attachTarget(&other); }},
        {"strongest", on<CPSForceIntensity>([](CPSForceIntensity &force, CPSLocated &) { force.setIntensity(Most); })},
        {"negative", on<CPSForceIntensity>([](CPSForceIntensity &force, CPSLocated &) { force.setIntensity(-Most); })},
        {"scheme, one target",
         [](CPSLocatedBindable &force, CPSLocated &other)
         {
             // The static cast is valid because every kind in this list is a CPSForce. The target
             // is attached for all of them, while the scheme goes only to those with an intensity.
             static_cast<CPSForce &>(force).attachTarget(&other);
             if (auto *intensity = dynamic_cast<CPSForceIntensity *>(&force))
                 intensity->setIntensityScheme(std::make_unique<CPSFloatBlender>(-Most, Most));
         }},
        {"direction", on<CPSDirection>(
                          [](CPSDirection &force, CPSLocated &) {
                              // The last part is the negative float closest to zero; rounding it
                              // away would give 0 or -0, and both print differently from it.
                              force.setDirection({Most, 0, -Least});
                          })},
        {"direction and a global value", on<CPSDirection>(
                                             [](CPSDirection &force, CPSLocated &)
                                             {
                                                 // The direction is {1, 0, 0} and the global value
                                                 // {0, 1, 0}, so the two can't be mistaken for each
                                                 // other.
                                                 force.setDirection({1, 0, 0});
                                                 force.useGlobalVectorValue("wind");
                                             })},
        {"dampings", on<CPSCylindricVortex>(
                         [](CPSCylindricVortex &vortex, CPSLocated &)
                         {
                             // Opposite signs tell the two viscosities apart, so reading them in
                             // the wrong order would fail.
                             vortex.setRadialViscosity(Most);
                             vortex.setTangentialViscosity(-Infinite);
                         })},
        {"instances", on<CPSCylindricVortex>(
                          [](CPSCylindricVortex &vortex, CPSLocated &)
                          {
                              // Scale and normal go to different instances, which exercises each
                              // on its own.
                              vortex.setUniformScale(0, Most);
                              vortex.setNormalVector(1, {Least, 0, -1});
                          })},
        {"path rate", on<CPSBrownianForce>([](CPSBrownianForce &force, CPSLocated &) { force.setPathRate(-Most); })},
        {"turbulence", on<CPSTurbul>(
                           [](CPSTurbul &force, CPSLocated &)
                           {
                               force.setNoiseScale(Least);
                               force.setNumOctaves(MostCount);
                           })},
    };
    // Nine kinds with ten cases each. A case for one type, such as "path rate", leaves the other
    // kinds at their defaults.
    expectEverySettingReadBack({kind<CPSSpring>("spring"),
                                kind<CPSDirectionnalForce>("directional"),
                                kind<CPSGravity>("gravity"),
                                kind<CPSBrownianForce>("Brownian"),
                                kind<CPSCentralGravity>("central gravity"),
                                kind<CPSFluidFriction>("fluid friction"),
                                {"turbulence", [] { return new CPSTurbul(1, 4); }},
                                kind<CPSCylindricVortex>("vortex"),
                                kind<CPSMagneticForce>("magnetic")},
                               cases, describeForce);
}

TEST(SettingsRecord, ZonesReadBackEveryValueTheirSettersTake)
{
    const std::vector<CSettingCase> cases = {
        {"defaults, one target",
         [](CPSLocatedBindable &zone, CPSLocated &other) { static_cast<CPSZone &>(zone).attachTarget(&other); }},
        {"destroying, bouncing most",
         [](CPSLocatedBindable &bindable, CPSLocated &)
         {
             // Every kind in this test is a CPSZone, so the static casts in these cases hold
             // without a check.
             auto &zone = static_cast<CPSZone &>(bindable);
             zone.setCollisionBehaviour(CPSZone::destroy);
             zone.setBounceFactor(Most);
         }},
        {"bouncing backwards",
         [](CPSLocatedBindable &zone, CPSLocated &) { static_cast<CPSZone &>(zone).setBounceFactor(-Infinite); }},
        {"instances",
         [](CPSLocatedBindable &zone, CPSLocated &)
         {
             // IPSMover is reached by a dynamic cast, as in `describeZone`, because it is a
             // separate interface and not a base of CPSLocatedBindable.
             auto &mover = dynamic_cast<IPSMover &>(zone);
             mover.setMatrix(1, turnedFrame());
             mover.setUniformScale(0, Most);
             mover.setNonUniformScale(1, {Least, -Most, 0});
             // Instance 0 is oriented through its normal and instance 1 through a whole matrix, so
             // both ways of setting an orientation go through the record.
             mover.setNormalVector(0, {0, -Least, 1});
         }},
    };
    expectEverySettingReadBack({kind<CPSZonePlane>("plane"), kind<CPSZoneSphere>("sphere"), kind<CPSZoneDisc>("disc"),
                                kind<CPSZoneCylinder>("cylinder"), kind<CPSZoneRectangle>("rectangle")},
                               cases, describeZone);
}

// Each refused call must raise its assertion and leave the object unchanged, and the system must
// still be readable afterwards.
TEST(SettingsRecord, SettersRefuseTheValuesThatNoRecordHolds)
{
    KVTEST::registerParticleClassesOnce();
    CTestSystem system(2);
    auto *emitter = new CPSEmitterOmni;
    system.Locateds[0]->bind(emitter);
    auto *zone = new CPSZonePlane;
    system.Locateds[0]->bind(zone);
    {
        // The expectation lives in its own block, so it covers this one call and ends before the
        // next setter is tried.
        const KVTEST::CExpectedAssertion expected("numEmissionType");
        EXPECT_FALSE(emitter->setEmissionType(CPSEmitter::numEmissionType));
    }
    {
        const KVTEST::CExpectedAssertion expected("PSMatrixModeCount");
        // Unlike `setEmissionType`, this call has no result checked here; the refusal shows in the
        // getter below.
        emitter->setDirectionBasis(PSMatrixModeCount);
    }
    {
        const KVTEST::CExpectedAssertion expected("destroy");
        zone->setCollisionBehaviour(CPSZone::CollisionBehaviour(2));
    }
    // These are the values the objects were constructed with, as no accepted setter call came
    // before.
    EXPECT_EQ(emitter->getEmissionType(), CPSEmitter::regular);
    EXPECT_EQ(emitter->getDirectionBasis(), PSSystemBasis);
    EXPECT_EQ(zone->getCollisionBehaviour(), CPSZone::bounce);

    KVMISC::CMemStream out;
    CParticleSystem *written = &system.System;
    out.serialPlainPtr(written);
    KVMISC::CMemStream in{out.bytes()};
    CParticleSystem *read = nullptr;
    EXPECT_NO_THROW(in.serialPlainPtr(read));
    // The system read belongs to the test. EXPECT_NO_THROW doesn't end the test when reading
    // fails, so the pointer may still be null here, which delete accepts.
    delete read;
}
