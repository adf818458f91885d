#include "ps_fixture.h"
#include "support/bytes.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "support/vector_near.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/misc/math/random.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

using namespace KV3D;
using KVMISC::CMatrix;
using KVMISC::CVector;
using KVTEST::CSimulationStep;
using KVTEST::CTestScheme;
using KVTEST::CTestSystem;
using KVTEST::expectNear;

namespace
{

/// A force with one instance at `at` in located 0, acting on located 1.
template <class Force>
Force &addForce(CTestSystem &system, const CVector &at = CVector::Null)
{
    system.addParticle(0, at);
    auto *force = new Force;
    system.Locateds[0]->bind(force);
    force->attachTarget(system.Locateds[1]);
    return *force;
}

/// The speed of one particle after one step of the force.
template <class Force>
CVector speedAfterStep(const CVector &pos, const CVector &speed, float dt, void (*setup)(Force &) = nullptr)
{
    CTestSystem system(2);
    Force &force = addForce<Force>(system, {0, 0, 0});
    if (setup)
        setup(force);
    system.addParticle(1, pos, speed);
    const CSimulationStep step(system, dt);
    force.computeForces(*system.Locateds[1]);
    return system.Locateds[1]->getSpeed()[0];
}

} // namespace

TEST(ForceKinds, ChangeSpeedsByTheirFormulas)
{
    // Intensity 1, mass 1, a step of 0.5 s.
    expectNear(speedAfterStep<CPSGravity>({3, 4, 5}, {1, 0, 0}, 0.5f), {1, 0, -4.9f});
    expectNear(speedAfterStep<CPSDirectionnalForce>({3, 4, 5}, {0, 0, 0}, 0.5f), {0, 0, -0.5f});
    expectNear(speedAfterStep<CPSSpring>({2, 0, 0}, {0, 0, 0}, 0.5f), {-1, 0, 0});
    // Towards the attractor, over the squared distance.
    expectNear(speedAfterStep<CPSCentralGravity>({2, 0, 0}, {0, 0, 0}, 0.5f), {-0.25f, 0, 0});
    expectNear(speedAfterStep<CPSCentralGravity>({0, 0, 0}, {1, 2, 3}, 0.5f), {1, 2, 3});
    expectNear(speedAfterStep<CPSFluidFriction>({0, 0, 0}, {4, 0, 0}, 0.5f), {2, 0, 0});
    // The field along -z turns a speed along x towards y: speed × field.
    expectNear(speedAfterStep<CPSMagneticForce>({0, 0, 0}, {2, 0, 0}, 0.5f), {2, 1, 0});
    expectNear(speedAfterStep<CPSMagneticForce>({0, 0, 0}, {0, 0, 0}, 0.5f), {0, 0, 0});
}

TEST(ForceKinds, VortexTouchesOnlyParticlesInsideItsRadiusAndOffItsAxis)
{
    const struct
    {
        CVector Pos, Speed, Expected;
    } cases[] = {
        // Half way out: the radial speed is damped by 0.1 dt, the tangential one pulled towards 0.5 along y.
        {{0.5f, 0, 0}, {1, 0, 0}, {0.9f, 0.05f, 0}},
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
        {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}},
        {{2, 0, 0}, {1, 0, 0}, {1, 0, 0}},
    };
    for (const auto &[pos, speed, expected] : cases)
    {
        SCOPED_TRACE(pos.toString());
        expectNear(speedAfterStep<CPSCylindricVortex>(pos, speed, 1), expected);
    }
}

TEST(ForceKinds, VortexActsOnTheCylinderThatItShowsInAScaledSystem)
{
    // The system doubles the vortex, of radius 1 around the z axis; the particles rest in the world.
    const struct
    {
        CVector Pos, Expected;
    } cases[] = {
        // Three quarters of the radius out, and a quarter out but above: pulled along y towards 1 - 3/4, 1 - 1/4.
        {{1.5f, 0, 0}, {0, 0.025f, 0}},
        {{0.5f, 0, 3}, {0, 0.075f, 0}},
        {{2.5f, 0, 0}, {0, 0, 0}},
    };
    for (const auto &[pos, expected] : cases)
    {
        SCOPED_TRACE(pos.toString());
        CTestSystem system(2);
        CMatrix scaled;
        scaled.scale(2);
        system.System.setSysMat(&scaled);
        CPSLocated &target = *system.Locateds[1];
        target.setMatrixMode(PSWorldBasis);
        CPSCylindricVortex &vortex = addForce<CPSCylindricVortex>(system);
        target.newElement(pos, CVector::Null, nullptr, 0, PSWorldBasis);
        const CSimulationStep step(system, 1);
        vortex.computeForces(target);
        expectNear(target.getSpeed()[0], expected);
    }
}

TEST(ForceKinds, TurnTheParticlesOfTheWorldAsThoseOfAMirroredSystem)
{
    // The system mirrors x. Half way out of the vortex of radius 2 around z, a particle at rest of the system is pulled
    // along y; the magnetic field along -z turns a speed (1, 1, 0) of the system to (0, 2, 0) in a step of 1 s. A
    // particle in the world at the same place, with the same speed, changes as they change in the world.
    const struct
    {
        const char *Name;
        std::function<CPSForce &(CTestSystem &)> Add;
        CVector SystemSpeed, WorldSpeedAfter;
    } cases[] = {
        {"vortex",
         [](CTestSystem &system) -> CPSForce &
         {
             auto &vortex = addForce<CPSCylindricVortex>(system);
             vortex.setUniformScale(0, 2);
             return vortex;
         },
         {0, 0, 0},
         {0, 0.05f, 0}},
        {"magnetic",
         [](CTestSystem &system) -> CPSForce & { return addForce<CPSMagneticForce>(system); },
         {1, 1, 0},
         {0, 2, 0}},
    };
    CMatrix mirror;
    mirror.scale(CVector(-1, 1, 1));
    for (const auto &c : cases)
        for (const PSMatrixMode mode : {PSSystemBasis, PSWorldBasis})
        {
            SCOPED_TRACE(std::string(c.Name) + (mode == PSWorldBasis ? " in the world" : " in the system"));
            CTestSystem system(2);
            system.System.setSysMat(&mirror);
            CPSLocated &target = *system.Locateds[1];
            target.setMatrixMode(mode);
            CPSForce &force = c.Add(system);
            const bool world = mode == PSWorldBasis;
            target.newElement(world ? CVector(-1, 0, 0) : CVector(1, 0, 0),
                              world ? mirror.mulVector(c.SystemSpeed) : c.SystemSpeed, nullptr, 0, mode);
            const CSimulationStep step(system, 1);
            force.computeForces(target);
            const CVector &speed = target.getSpeed()[0];
            expectNear(world ? speed : mirror.mulVector(speed), c.WorldSpeedAfter);
        }
}

TEST(ForceKinds, DirectionalForceFollowsItsGlobalValueByName)
{
    CParticleSystem::setGlobalVectorValue("wind", {1, 0, 0});
    const auto bind = [](CPSDirectionnalForce &force) { force.useGlobalVectorValue("wind"); };
    expectNear(speedAfterStep<CPSDirectionnalForce>({0, 0, 0}, {0, 0, 0}, 1, +bind), {1, 0, 0});
    const auto unbind = [](CPSDirectionnalForce &force)
    {
        force.useGlobalVectorValue("wind");
        force.useGlobalVectorValue("");
    };
    expectNear(speedAfterStep<CPSDirectionnalForce>({0, 0, 0}, {0, 0, 0}, 1, +unbind), {0, 0, -1});
}

TEST(Gravity, ClosedFormMotionIsExactWhileEulerLiesHalfAStepAbove)
{
    CTestSystem system(2);
    CPSGravity &gravity = addForce<CPSGravity>(system);
    CPSLocated &target = *system.Locateds[1];
    system.addParticle(1, {0, 0, 10}, {1, 0, 2});
    ASSERT_TRUE(target.supportParametricMotion());
    target.enableParametricMotion(true);
    for (const float date : {0.25f, 1.f, 3.f})
    {
        target.performParametricMotion(date);
        expectNear(target.getPos()[0], {date, 0, 10 + 2 * date - 9.8f * date * date / 2}, 1e-4f);
        expectNear(target.getSpeed()[0], {1, 0, 2 - 9.8f * date}, 1e-4f);
    }

    // Stepping moves with the old speed, then changes it: g t dt / 2 above the closed form.
    target.enableParametricMotion(false);
    target.getPos()[0] = {0, 0, 10};
    target.getSpeed()[0] = {1, 0, 2};
    const float dt = 0.01f;
    for (int k = 0; k < 100; ++k)
    {
        const CSimulationStep step(system, dt);
        target.computeMotion();
        gravity.computeForces(target);
    }
    EXPECT_NEAR(target.getPos()[0].z - (10 + 2 - 4.9f), 9.8f * 1 * dt / 2, 2e-3f);
}

TEST(Gravity, CountsOnceInEachTargetAsItsIntensitySourceChanges)
{
    CTestSystem system(2);
    CPSGravity &gravity = addForce<CPSGravity>(system);
    CPSLocated &target = *system.Locateds[1];
    EXPECT_TRUE(gravity.isIntegrable());
    EXPECT_TRUE(target.supportParametricMotion());

    gravity.setIntensityScheme(std::make_unique<CTestScheme<float>>(2.f));
    EXPECT_FALSE(gravity.isIntegrable());
    EXPECT_FALSE(target.supportParametricMotion());
    {
        // A null scheme changes nothing: the force stays counted once.
        const KVTEST::CExpectedAssertion expected("scheme");
        gravity.setIntensityScheme(nullptr);
    }
    gravity.setIntensity(3);
    EXPECT_TRUE(gravity.isIntegrable());
    EXPECT_TRUE(target.supportParametricMotion());
    {
        const KVTEST::CExpectedAssertion expected("scheme");
        gravity.setIntensityScheme(nullptr);
    }
    EXPECT_TRUE(target.supportParametricMotion());

    gravity.setIntensityScheme(std::make_unique<CTestScheme<float>>(2.f));
    system.Locateds[0]->remove(&gravity);
    EXPECT_TRUE(target.supportParametricMotion());
    target.enableParametricMotion(true);
    EXPECT_TRUE(target.isParametricMotionEnabled());
}

TEST(Gravity, UnboundTakesNoTarget)
{
    CTestSystem system(1);
    CPSLocated &target = *system.Locateds[0];
    {
        const auto gravity = std::make_unique<CPSGravity>();
        const KVTEST::CExpectedAssertion expected("_Owner");
        EXPECT_FALSE(gravity->attachTarget(&target));
        EXPECT_EQ(gravity->getNbTargets(), 0u);
        EXPECT_EQ(target.getNbDtorObservers(), 0u);
    }
    // Deleted, it left nothing in the target to read.
    EXPECT_TRUE(target.supportParametricMotion());
}

TEST(Gravity, TakesItsIntensitySourceWhileUnboundAndCountsOnceWhenBound)
{
    // Gravity and the Brownian force, built and set up before a tool binds them: no check fails.
    const auto check = [](auto force)
    {
        force->setIntensityScheme(std::make_unique<CTestScheme<float>>(2.f));
        force->setIntensity(3);
        force->setIntensityScheme(std::make_unique<CTestScheme<float>>(2.f));
        CTestSystem system(2);
        CPSLocated &target = *system.Locateds[1];
        system.addParticle(0, CVector::Null);
        auto *bound = force.release();
        ASSERT_TRUE(system.Locateds[0]->bind(bound));
        ASSERT_TRUE(bound->attachTarget(&target));
        EXPECT_FALSE(target.supportParametricMotion());
        bound->setIntensity(1);
        EXPECT_TRUE(target.supportParametricMotion());
    };
    check(std::make_unique<CPSGravity>());
    check(std::make_unique<CPSBrownianForce>());
}

TEST(Gravity, InAnotherBasisStopsClosedFormMotion)
{
    CTestSystem system(2);
    addForce<CPSGravity>(system);
    CPSLocated &target = *system.Locateds[1];
    target.enableParametricMotion(true);
    system.Locateds[0]->setMatrixMode(PSWorldBasis);
    EXPECT_FALSE(target.isParametricMotionEnabled());
    EXPECT_FALSE(target.supportParametricMotion());
    system.Locateds[0]->setMatrixMode(PSSystemBasis);
    EXPECT_TRUE(target.supportParametricMotion());
    EXPECT_FALSE(target.isParametricMotionEnabled());
}

TEST(Gravity, ActingOnItsOwnLocatedKeepsClosedFormMotionAcrossAChangeOfBasis)
{
    CTestSystem system(2);
    CPSLocated &own = *system.Locateds[0];
    CPSGravity &gravity = addForce<CPSGravity>(system);
    gravity.attachTarget(&own);
    CPSLocated &other = *system.Locateds[1];
    own.enableParametricMotion(true);
    other.enableParametricMotion(true);
    own.setMatrixMode(PSWorldBasis);
    EXPECT_TRUE(own.isParametricMotionEnabled());
    EXPECT_TRUE(own.supportParametricMotion());
    EXPECT_FALSE(other.isParametricMotionEnabled());
    // A target that leaves the force's basis stops it too.
    own.setMatrixMode(PSSystemBasis);
    other.enableParametricMotion(true);
    other.setMatrixMode(PSUserBasis);
    EXPECT_FALSE(other.isParametricMotionEnabled());
    EXPECT_TRUE(own.isParametricMotionEnabled());
}

TEST(ForceTargets, AreMovedOnlyByForcesOfLocatedsInTheirSystem)
{
    // The Brownian kicks come from its tables.
    CPSBrownianForce::initPrecalc();
    // A force bound to a located that lies in no system, aimed at a drop of a system.
    const auto aimFromOutside = [](CPSLocated &outside, CPSLocated &target, std::unique_ptr<CPSForce> force)
    {
        outside.resize(4);
        outside.newElement(CVector::Null, CVector::Null, nullptr, 0, PSSystemBasis);
        CPSForce *bound = force.release();
        outside.bind(bound);
        ASSERT_TRUE(bound->attachTarget(&target));
    };
    const struct
    {
        const char *Name;
        std::function<std::unique_ptr<CPSForce>()> Make;
    } kinds[] = {
        {"gravity", [] { return std::make_unique<CPSGravity>(); }},
        {"directional", [] { return std::make_unique<CPSDirectionnalForce>(); }},
        {"Brownian", [] { return std::make_unique<CPSBrownianForce>(); }},
    };

    // Stepped: the drop keeps its speed. Any failed assertion fails the test.
    for (const auto &kind : kinds)
    {
        SCOPED_TRACE(kind.Name);
        CTestSystem system(1);
        CPSLocated &drop = *system.Locateds[0];
        system.addParticle(0, {0, 0, 1}, {1, 0, 0});
        CPSLocated outside;
        aimFromOutside(outside, drop, kind.Make());
        CParticleSystemShape shape;
        system.System.step(PSPassSimulate, 0.1f, shape, nullptr);
        expectNear(drop.getSpeed()[0], {1, 0, 0});
        expectNear(drop.getPos()[0], {0.1f, 0, 1});
    }

    // In closed form: the drop moves in a straight line, or under the one gravity of its system when that is aimed at
    // it after the outside one.
    for (const bool inside : {false, true})
    {
        SCOPED_TRACE(inside);
        CTestSystem system(2);
        CPSLocated &drop = *system.Locateds[1];
        CPSLocated outside;
        aimFromOutside(outside, drop, std::make_unique<CPSGravity>());
        aimFromOutside(outside, drop, std::make_unique<CPSBrownianForce>());
        if (inside)
            addForce<CPSGravity>(system);
        system.addParticle(1, {0, 0, 1}, {1, 0, 0});
        ASSERT_TRUE(drop.supportParametricMotion());
        drop.enableParametricMotion(true);
        const CVector expected{1, 0, inside ? 1 - 9.8f / 2 : 1};
        drop.performParametricMotion(1);
        expectNear(drop.getPos()[0], expected, 1e-5f);
        std::array<CVector, 2> trail;
        drop.integrateSingle(0.5f, 0.5f, 2, 0, trail.data(), sizeof(CVector));
        expectNear(trail[1], expected, 1e-5f);
    }
}

TEST(BrownianForce, TablesTakeTheirValuesFromTheSequenceAtRegistration)
{
    // 31 control points of three draws, then 1024 impulses of three, whenever the tables are built.
    KVMISC::CRandom expected = KVMISC::reserveRandom(0);
    CPSBrownianForce::initPrecalc();
    const sint32 next = KVMISC::nextRandom();
    const CPSBrownianForce::CTables &tables = CPSBrownianForce::tables();

    expected.skip(93);
    std::array<float, 3> impulse{};
    for (float &coordinate : impulse)
        coordinate = static_cast<float>(expected.next()) * (2.0f / 32767.0f) - 1;
    EXPECT_EQ(tables.BrownianImpulses[0], CVector(impulse[0], impulse[1], impulse[2]));
    expected.skip(3 * 1023);
    EXPECT_EQ(next, expected.next());
}

TEST(BrownianForce, PathsOfSinglePositionsStayOnTheWholeMotion)
{
    CPSBrownianForce::initPrecalc();
    const CPSBrownianForce::CTables &tables = CPSBrownianForce::tables();
    EXPECT_EQ(tables.BrownianPath[0], CVector::Null);
    EXPECT_EQ(tables.BrownianPathSpeed[8191], CVector::Null);
    EXPECT_EQ(tables.BrownianPathSpeed[0], CVector::Null);

    CTestSystem system(2);
    CPSBrownianForce &brownian = addForce<CPSBrownianForce>(system);
    brownian.setPathRate(0.5f);
    CPSLocated &target = *system.Locateds[1];
    system.addParticle(1, {1, 2, 3}, {0, 0, 1});
    target.enableParametricMotion(true);
    std::array<CVector, 4> trail;
    // Dates and rate exact in binary, so that both paths take the same entries.
    target.integrateSingle(0.25f, 0.25f, 4, 0, trail.data(), sizeof(CVector));
    for (uint32 k = 0; k < 4; ++k)
    {
        target.performParametricMotion(0.25f + k * 0.25f);
        expectNear(trail[k], target.getPos()[0]);
    }
    // At its birth the particle is where it started.
    target.performParametricMotion(0);
    expectNear(target.getPos()[0], {1, 2, 3});
}

TEST(BrownianForce, RefusesRecordsOfVersion2)
{
    KVMISC::CMemStream stream(false);
    uint8 version = 2;
    stream.serial(version);
    stream.invert();
    CPSBrownianForce brownian;
    EXPECT_THROW(brownian.serial(stream), KVMISC::EInvalidDataStream);
}

TEST(LocatedCounts, StayAtZeroWhenReleasedOnceTooOften)
{
    CTestSystem system(1);
    CPSLocated &located = *system.Locateds[0];
    {
        const KVTEST::CExpectedAssertion expected("_CollisionInfoNbRef");
        located.releaseCollisionInfo();
    }
    {
        const KVTEST::CExpectedAssertion expected("_NonIntegrableForceNbRefs != 0");
        located.releaseNonIntegrableForceRef();
    }
    located.queryCollisionInfo();
    EXPECT_TRUE(located.hasCollisionInfo());
    located.releaseCollisionInfo();
    EXPECT_FALSE(located.hasCollisionInfo());
    EXPECT_TRUE(located.supportParametricMotion());
}

TEST(LocatedCounts, CountEveryForceThatForbidsClosedFormMotion)
{
    // A located may be acted on by more forces and zones than it has particles.
    CTestSystem system(1);
    CPSLocated &located = *system.Locateds[0];
    constexpr uint32 references = 1 << 16;
    for (uint32 k = 0; k < references; ++k)
        located.addNonIntegrableForceRef();
    EXPECT_FALSE(located.supportParametricMotion());
    for (uint32 k = 1; k < references; ++k)
        located.releaseNonIntegrableForceRef();
    EXPECT_FALSE(located.supportParametricMotion());
    located.releaseNonIntegrableForceRef();
    EXPECT_TRUE(located.supportParametricMotion());
}

TEST(ForceRecord, IsStoredFieldByField)
{
    CPSCylindricVortex vortex;
    vortex.resize(4);
    vortex.newElement(CPSEmitterSnapshot{});
    vortex.setUniformScale(0, 3);
    vortex.setIntensity(2);
    vortex.setRadialViscosity(0.25f);

    KVTEST::CBytes expected;
    expected.u8(1);                              // vortex version
    expected.u8(1);                              // intensity helper version
    expected.u8(1);                              // force version
    expected.u8(1).u64(0).str("").u32(0);        // targets: version, no owner, name, no target
    expected.u8(4).u64(0).u32(0).str("").u32(0); // bindable: version, no owner, LOD, name, extern id
    expected.u8(1).u8(1).f32(2);                 // intensity: version, constant, value
    expected.u8(5).u32(4, 1).f32(0, 0, 1);       // normals
    expected.u8(5).u32(4, 1).f32(3);             // radii
    expected.f32(0.25f, 0.1f);                   // radial, then tangential damping
    EXPECT_EQ(KVTEST::storedBytes(vortex), expected.bytes());

    // An isotropic force holds its functor between the force and the intensity; a new turbulence has intensity 1.
    CPSTurbul turbulence(0.5f, 3);
    KVTEST::CBytes isotropic;
    isotropic.u8(1);                              // turbulence version
    isotropic.u8(1);                              // isotropic version
    isotropic.u8(1);                              // force version
    isotropic.u8(1).u64(0).str("").u32(0);        // targets
    isotropic.u8(4).u64(0).u32(0).str("").u32(0); // bindable
    isotropic.u8(1).f32(0.5f).u32(3);             // functor: version, noise scale, octaves
    isotropic.u8(1).u8(1).f32(1);                 // intensity
    EXPECT_EQ(KVTEST::storedBytes(turbulence), isotropic.bytes());
}

// A force read again takes the constant intensity its record holds in place of the scheme it had, which would otherwise
// go on giving the intensities, and is then one that closed-form motion can follow.
TEST(ForceRecord, ReadingAConstantIntensityDropsTheSchemeHeldBefore)
{
    CPSGravity constant;
    constant.setIntensity(3);
    CPSGravity read;
    read.setIntensityScheme(std::make_unique<CTestScheme<float>>(2.f));
    KVTEST::loadFromBytes(read, KVTEST::storedBytes(constant));
    EXPECT_EQ(read.getIntensityScheme(), nullptr);
    EXPECT_EQ(read.getIntensity(), 3.f);
    EXPECT_TRUE(read.isIntegrable());
}

TEST(ForceRecord, KeepsTheDirectionOfAForceBoundToAGlobalValue)
{
    CParticleSystem::setGlobalVectorValue("field", {0, 1, 0});
    KVTEST::CBytes expected;
    expected.u8(3);                              // directional version
    expected.u8(1);                              // intensity helper version
    expected.u8(1);                              // force version
    expected.u8(1).u64(0).str("").u32(0);        // targets
    expected.u8(4).u64(0).u32(0).str("").u32(0); // bindable
    expected.u8(1).u8(1).f32(1);                 // intensity
    expected.f32(1, 0, 0);                       // direction
    expected.u8(1).str("field");                 // the global value bound

    const auto expectKept = [](CPSDirectionnalForce &written, CPSDirectionnalForce &read)
    {
        written.setDirection({1, 0, 0});
        written.useGlobalVectorValue("field");
        KVTEST::loadFromBytes(read, KVTEST::storedBytes(written));
        // The magnetic force bends speeds around the direction whatever value is bound.
        EXPECT_EQ(read.getDirection(), CVector(1, 0, 0));
        EXPECT_EQ(read.getUsedGlobalVectorValueName(), "field");
        read.useGlobalVectorValue("");
        EXPECT_EQ(read.getDirection(), CVector(1, 0, 0));
    };
    {
        CPSDirectionnalForce written, read;
        expectKept(written, read);
        EXPECT_EQ(KVTEST::storedBytes(written), expected.bytes());
    }
    {
        SCOPED_TRACE("magnetic");
        CPSMagneticForce written, read;
        expectKept(written, read);
    }
    {
        SCOPED_TRACE("version 2 held no direction beside a global value");
        KVTEST::CBytes older;
        older.u8(2).u8(1).u8(1).u8(1).u64(0).str("").u32(0).u8(4).u64(0).u32(0).str("").u32(0);
        older.u8(1).u8(1).f32(1).u8(1).str("field");
        CPSDirectionnalForce read;
        KVTEST::loadFromBytes(read, older.bytes());
        EXPECT_EQ(read.getDirection(), CVector(0, 0, -1));
        EXPECT_EQ(read.getUsedGlobalVectorValueName(), "field");
    }
}
