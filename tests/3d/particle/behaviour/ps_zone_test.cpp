#include "ps_fixture.h"
#include "support/bytes.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "support/vector_near.h"
#include "wyx/3d/particle/behaviour/ps_emitter_kinds.h"
#include "wyx/3d/particle/behaviour/ps_force_kinds.h"
#include "wyx/3d/particle/behaviour/ps_zone_kinds.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

using namespace KV3D;
using KVMISC::CMatrix;
using KVMISC::CVector;
using KVTEST::CTestSystem;
using KVTEST::expectNear;

namespace
{

constexpr float Tolerance = 1e-5f;

/// The zones that stop at a plane: the plane itself, and the disc and the rectangle that lie in it.
const struct
{
    const char *Name;
    std::function<std::unique_ptr<CPSZone>()> Make;
} FlatZones[] = {{"plane", [] { return std::make_unique<CPSZonePlane>(); }},
                 {"disc", [] { return std::make_unique<CPSZoneDisc>(); }},
                 {"rectangle", [] { return std::make_unique<CPSZoneRectangle>(); }}};

/// A zone with one instance at the origin in located 0, targeting located 1.
struct CZoneScene
{
    explicit CZoneScene(std::unique_ptr<CPSZone> newZone) : System(2)
    {
        System.addParticle(0, CVector::Null);
        zone = newZone.release();
        System.Locateds[0]->bind(zone);
        zone->attachTarget(System.Locateds[1]);
    }

    /// The hit of one particle moving from `start` to `end` at `speed`, if any.
    std::optional<CPSCollisionRecord> collide(const CVector &start, const CVector &end, const CVector &speed)
    {
        CPSLocated &target = *System.Locateds[1];
        while (target.getSize() != 0)
            target.deleteElement(0);
        System.addParticle(1, start, speed);
        target.resetCollisions(target.getSize());
        zone->computeCollisions(target, 0, &start, &end);
        const CPSCollisionRecord record = CPSLocated::_Collisions[0];
        target.resetCollisions(target.getSize());
        if (record.Distance == -1)
            return std::nullopt;
        return record;
    }

    CTestSystem System;
    CPSZone *zone = nullptr;
};

struct CSegmentCase
{
    const char *Name;
    CVector Start, End;
    bool Hit;
    CVector NewPosition;
    CVector NewSpeed;
    float Distance;
};

void checkSegments(CZoneScene &scene, std::initializer_list<CSegmentCase> cases, const CVector &speed)
{
    for (const CSegmentCase &c : cases)
    {
        SCOPED_TRACE(c.Name);
        const auto hit = scene.collide(c.Start, c.End, speed);
        ASSERT_EQ(hit.has_value(), c.Hit);
        if (!hit)
            continue;
        expectNear(hit->NewPosition, c.NewPosition);
        expectNear(hit->NewSpeed, c.NewSpeed);
        EXPECT_NEAR(hit->Distance, c.Distance, Tolerance);
        EXPECT_EQ(hit->Zone, scene.zone);
    }
}

} // namespace

TEST(ZonePlane, StopsAMoveFromItsFrontAtTheCrossingPoint)
{
    CZoneScene scene(std::make_unique<CPSZonePlane>());
    scene.zone->setBounceFactor(0.5f);
    checkSegments(scene,
                  {
                      {"front to back", {1, 2, 1}, {1, 2, -1}, true, {1, 2, 0.01f}, {0, 0, 1}, 1},
                      {"back to front", {1, 2, -1}, {1, 2, 1}, false, {}, {}, 0},
                      {"starts just behind", {0, 0, -0.004f}, {0, 0, -1}, true, {0, 0, 0.01f}, {0, 0, 1}, 0.004f},
                      {"stays in front", {0, 0, 2}, {0, 0, 1}, false, {}, {}, 0},
                      // A move along the plane is put back at its start.
                      {"along the plane", {0, 0, 0.001f}, {3, 0, 0.001f}, true, {0, 0, 0.011f}, {0, 0, 1}, 0},
                  },
                  {0, 0, -2});
}

TEST(ZonePlane, StopsAMoveAlongItsPlaneWithinItsToleranceUnderItsStartOrEnd)
{
    // A particle sliding at 5 along the floor, 0.1 in a step, sinking or rising by 0.0001: the line of its move meets
    // the plane 50 or 30 steps away, and it is stopped under where it ends or starts.
    for (const auto &[name, make] : FlatZones)
    {
        SCOPED_TRACE(name);
        CZoneScene scene(make());
        checkSegments(scene,
                      {
                          {"sinking onto it",
                           {0, 0, 0.00505f},
                           {0.1f, 0, 0.00495f},
                           true,
                           {0.1f, 0, 0.01f},
                           {5, 0, 0.005f},
                           CVector(0.1f, 0, -0.00505f).norm()},
                          {"sinking behind it",
                           {0, 0, -0.003f},
                           {0.1f, 0, -0.0031f},
                           true,
                           {0, 0, 0.01f},
                           {5, 0, 0.005f},
                           0.003f},
                      },
                      {5, 0, -0.005f});
        checkSegments(
            scene,
            {{"rising off it", {0, 0, 0.003f}, {0.1f, 0, 0.0031f}, true, {0, 0, 0.01f}, {5, 0, -0.005f}, 0.003f}},
            {5, 0, 0.005f});
    }
}

TEST(ZonePlane, KeepsItsPlaneInASystemStretchedAlongOneAxis)
{
    // The plane x + z = 0 of the system's basis, in which the zone stands, is x / 2 + z = 0 in the world, in which its
    // target moves: at x = 4 it lies at z = -2, with the normal (1, 0, 2) over its length.
    CZoneScene scene(std::make_unique<CPSZonePlane>());
    KVMISC::CMatrix stretched;
    stretched.scale(CVector(2, 1, 1));
    scene.System.System.setSysMat(&stretched);
    scene.System.Locateds[1]->setMatrixMode(PSWorldBasis);
    static_cast<CPSZonePlane *>(scene.zone)->setNormalVector(0, CVector(1, 0, 1).normalized());
    scene.zone->setBounceFactor(1);
    const CVector normal = CVector(1, 0, 2).normalized();
    checkSegments(scene,
                  {
                      {"through the plane",
                       {4, 0, -1.5f},
                       {4, 0, -2.5f},
                       true,
                       CVector(4, 0, -2) + 0.01f * normal,
                       {8, 0, 6},
                       0.5f},
                      {"short of it", {4, 0, -1.5f}, {4, 0, -1.9f}, false, {}, {}, 0},
                  },
                  {0, 0, -10});
}

TEST(ZoneCollisions, PlaneDiscAndRectangleWithoutANormalStopNothing)
{
    // A null normal, or a rectangle whose axes a tool made parallel, has no plane: a particle passing by, or one
    // crossing where the plane would be, moves on.
    for (const auto &c : FlatZones)
    {
        SCOPED_TRACE(c.Name);
        CZoneScene scene(c.Make());
        auto &mover = dynamic_cast<IPSMover &>(*scene.zone);
        if (mover.storesNormalOnly())
            mover.setNormalVector(0, CVector::Null);
        else
            mover.setMatrix(0,
                            []
                            {
                                CMatrix frame;
                                frame.setRot(CVector::I, CVector::I, CVector::K);
                                return frame;
                            }());
        EXPECT_FALSE(scene.collide({0.5f, 0, 0.5f}, {0.6f, 0, 0.5f}, {1, 0, 0}));
        EXPECT_FALSE(scene.collide({0.1f, 0.1f, 1}, {0.1f, 0.1f, -1}, {0, 0, -2}));
    }
}

TEST(ZoneSphere, IsEnteredFromOutsideOnly)
{
    CZoneScene scene(std::make_unique<CPSZoneSphere>());
    static_cast<CPSZoneSphere *>(scene.zone)->setUniformScale(0, 2);
    scene.zone->setBounceFactor(0.5f);
    checkSegments(scene,
                  {
                      {"enters from above", {0, 0, 5}, {0, 0, 0}, true, {0, 0, 2.01f}, {0, 0, 1}, 3},
                      {"starts inside", {0, 0, 1}, {0, 0, 0}, false, {}, {}, 0},
                      {"passes beside", {-5, 3, 0}, {5, 3, 0}, false, {}, {}, 0},
                      {"ends outside", {0, 0, 5}, {0, 0, 3}, false, {}, {}, 0},
                  },
                  {0, 0, -2});
}

TEST(ZoneSphere, BouncesAsWellFarFromTheOriginOfItsBasis)
{
    // A world of some kilometres: the particle enters a sphere of radius 1 through its side, one metre out.
    for (const float far : {0.f, 5000.f, 20000.f})
    {
        SCOPED_TRACE(far);
        CZoneScene scene(std::make_unique<CPSZoneSphere>());
        const CVector centre(far, far, 0);
        scene.System.Locateds[0]->getPos()[0] = centre;
        const auto hit = scene.collide(centre + CVector(2, 0, 0), centre + CVector(0.5f, 0, 0), {-1.5f, 0, 0});
        ASSERT_TRUE(hit);
        expectNear(hit->NewPosition - centre, {1.01f, 0, 0}, 0.01f);
        expectNear(hit->NewSpeed, {1.5f, 0, 0}, 1e-3f);
        EXPECT_NEAR(hit->Distance, 1, 0.01f);
    }
}

TEST(ZoneCollisions, MeetTheShapeThatAZoneOfAScaledSystemShows)
{
    // The system doubles the zones, whose instance stands at the origin; the particles move in the world, their unit
    // speed given in the system's basis is doubled too.
    const struct
    {
        const char *Name;
        std::function<std::unique_ptr<CPSZone>()> Make;
        CVector Start, End, NewPosition, NewSpeed;
    } cases[] = {
        {"sphere", [] { return std::make_unique<CPSZoneSphere>(); }, {3, 0, 0}, {1.5f, 0, 0}, {2.01f, 0, 0}, {2, 0, 0}},
        {"disc",
         [] { return std::make_unique<CPSZoneDisc>(); },
         {1.5f, 0, 1},
         {1.5f, 0, -1},
         {1.5f, 0, 0.01f},
         {0, 0, 2}},
        {"rectangle",
         [] { return std::make_unique<CPSZoneRectangle>(); },
         {1.5f, 1.5f, 1},
         {1.5f, 1.5f, -1},
         {1.5f, 1.5f, 0.01f},
         {0, 0, 2}},
        {"cylinder side",
         [] { return std::make_unique<CPSZoneCylinder>(); },
         {3, 0, 0},
         {1.5f, 0, 0},
         {2.01f, 0, 0},
         {2, 0, 0}},
        {"cylinder top",
         [] { return std::make_unique<CPSZoneCylinder>(); },
         {0, 0, 3},
         {0, 0, 1.5f},
         {0, 0, 2.01f},
         {0, 0, 2}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.Name);
        CZoneScene scene(c.Make());
        CMatrix system;
        system.scale(2);
        scene.System.System.setSysMat(&system);
        scene.System.Locateds[1]->setMatrixMode(PSWorldBasis);
        const CVector speed = (c.End - c.Start).normalized();
        const auto hit = scene.collide(c.Start, c.End, speed);
        EXPECT_TRUE(hit);
        if (!hit)
            continue;
        expectNear(hit->NewPosition, c.NewPosition, 1e-4f);
        expectNear(hit->NewSpeed, c.NewSpeed, 1e-4f);
        EXPECT_NEAR(hit->Distance, (hit->NewPosition - c.Start).norm(), 0.011f);
    }
}

TEST(ZoneCollisions, StopOnTheSameSideTheParticlesOfAMirroredSystemAndOfTheWorld)
{
    // The system mirrors x; a particle falls onto the zone at (0.2, 0.3) of the system's basis, (-0.2, 0.3) in the
    // world.
    for (const auto &[name, make] : FlatZones)
    {
        SCOPED_TRACE(name);
        CZoneScene scene(make());
        CMatrix mirror;
        mirror.scale(CVector(-1, 1, 1));
        scene.System.System.setSysMat(&mirror);
        scene.System.Locateds[1]->setMatrixMode(PSWorldBasis);
        checkSegments(scene,
                      {
                          {"from above", {-0.2f, 0.3f, 1}, {-0.2f, 0.3f, -1}, true, {-0.2f, 0.3f, 0.01f}, {0, 0, 2}, 1},
                          {"from below", {-0.2f, 0.3f, -1}, {-0.2f, 0.3f, 1}, false, {}, {}, 0},
                      },
                      {0, 0, -2});
    }
}

TEST(ZoneCollisions, StopWhatTheyShowWhenAToolScalesThemBelowZero)
{
    // Scaled by -1, each zone is drawn as scaled by 1, and stops a fall from above as that one does.
    const struct
    {
        const char *Name;
        std::function<std::unique_ptr<CPSZone>()> Make;
        CVector End, NewPosition;
    } cases[] = {
        {"sphere", [] { return std::make_unique<CPSZoneSphere>(); }, {0, 0, 0.5f}, {0, 0, 1.01f}},
        {"disc", [] { return std::make_unique<CPSZoneDisc>(); }, {0, 0, -0.5f}, {0, 0, 0.01f}},
        {"rectangle", [] { return std::make_unique<CPSZoneRectangle>(); }, {0, 0, -0.5f}, {0, 0, 0.01f}},
        {"cylinder", [] { return std::make_unique<CPSZoneCylinder>(); }, {0, 0, 0.5f}, {0, 0, 1.01f}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.Name);
        CZoneScene scene(c.Make());
        dynamic_cast<IPSMover &>(*scene.zone).setUniformScale(0, -1);
        checkSegments(scene,
                      {{"from above", {0, 0, 3}, c.End, true, c.NewPosition, {0, 0, 1}, 3 - c.NewPosition.z + 0.01f}},
                      {0, 0, -1});
    }
}

TEST(ZoneDisc, CountsOnlyCrossingsInsideItsRadius)
{
    CZoneScene scene(std::make_unique<CPSZoneDisc>());
    checkSegments(scene,
                  {
                      {"through the disc", {0.5f, 0, 1}, {0.5f, 0, -1}, true, {0.5f, 0, 0.01f}, {0, 0, 2}, 1},
                      {"beyond the radius", {1.5f, 0, 1}, {1.5f, 0, -1}, false, {}, {}, 0},
                      {"on the rim", {1, 0, 1}, {1, 0, -1}, false, {}, {}, 0},
                  },
                  {0, 0, -2});
}

TEST(ZoneRectangle, CountsOnlyCrossingsWithinItsExtents)
{
    CZoneScene scene(std::make_unique<CPSZoneRectangle>());
    static_cast<CPSZoneRectangle *>(scene.zone)->setNonUniformScale(0, {2, 0.5f, 1});
    checkSegments(scene,
                  {
                      {"inside", {0.25f, 1.5f, 1}, {0.25f, 1.5f, -1}, true, {0.25f, 1.5f, 0.01f}, {0, 0, 2}, 1},
                      // The default basis has X along y and Y along -x.
                      {"past the height", {0.75f, 0, 1}, {0.75f, 0, -1}, false, {}, {}, 0},
                      {"back to front", {0, 0, -1}, {0, 0, 1}, false, {}, {}, 0},
                  },
                  {0, 0, -2});
}

TEST(ZoneCylinder, ReflectsOnTheCapOrTheSideWithoutItsBounceFactor)
{
    CZoneScene scene(std::make_unique<CPSZoneCylinder>());
    scene.zone->setBounceFactor(0.25f);
    checkSegments(scene,
                  {
                      {"through the top", {0, 0, 3}, {0, 0, 0}, true, {0, 0, 1.01f}, {0, 0, 2}, 2},
                      {"through the bottom", {0, 0, -3}, {0, 0, 0}, true, {0, 0, -1.01f}, {0, 0, 2}, 2},
                      {"starts inside", {0, 0, 0.5f}, {0, 0, 0}, false, {}, {}, 0},
                  },
                  {0, 0, -2});
    checkSegments(scene, {{"through the side", {3, 0, 0}, {0, 0, 0}, true, {1.01f, 0, 0}, {2, 0, 0}, 2}}, {-2, 0, 0});
}

TEST(ZoneCylinder, BouncesWhereAMoveEntersItAndNotWhereItCrossesAFaceBeside)
{
    CZoneScene scene(std::make_unique<CPSZoneCylinder>());
    // Over the plane of the top beside the cylinder, in through the side at (1, 0, 0.85).
    checkSegments(scene,
                  {{"in through the side",
                    {1.5f, 0, 1.2f},
                    {0.5f, 0, 0.5f},
                    true,
                    {1.01f, 0, 0.85f},
                    {1, 0, -0.7f},
                    std::sqrt(0.25f + 0.35f * 0.35f)}},
                  {-1, 0, -0.7f});
    // Below the bottom, past the side's surface below the cylinder, in through the bottom at (0.5, 0, -1).
    checkSegments(scene,
                  {{"in through the bottom",
                    {1.5f, 0, -1.5f},
                    {0, 0, -0.75f},
                    true,
                    {0.5f, 0, -1.01f},
                    {-1, 0, -0.5f},
                    std::sqrt(1 + 0.25f)}},
                  {-1, 0, 0.5f});
    // A slow drop onto the top, 0.008 along the axis.
    checkSegments(
        scene,
        {{"slowly onto the top", {0.3f, 0, 1.005f}, {0.3f, 0, 0.997f}, true, {0.3f, 0, 1.01f}, {0, 0, 0.4f}, 0.005f}},
        {0, 0, -0.4f});
}

TEST(ZoneCylinder, StopsAShortMoveIntoAWideCylinderAtItsSide)
{
    CZoneScene scene(std::make_unique<CPSZoneCylinder>());
    dynamic_cast<IPSMover &>(*scene.zone).setNonUniformScale(0, {10, 10, 10});
    checkSegments(scene, {{"in through the side", {10.1f, 0, 0}, {9.9f, 0, 0}, true, {10.01f, 0, 0}, {10, 0, 0}, 0.1f}},
                  {-10, 0, 0});
}

TEST(ZoneCylinder, BouncesOffItsCapsAtTheSpeedItCameWhenItsFrameIsScaled)
{
    // A tool left the frame's axes twice as long, so that the axis X x Y is 4 long: with dimensions 4 the cylinder
    // reaches 2 across and 1 along it. A drop onto the top leaves it as fast as it came, 0.01 off the cap.
    CZoneScene scene(std::make_unique<CPSZoneCylinder>());
    auto &mover = dynamic_cast<IPSMover &>(*scene.zone);
    CMatrix frame;
    frame.setRot(CVector(2, 0, 0), CVector(0, 2, 0), CVector(0, 0, 4));
    mover.setMatrix(0, frame);
    mover.setNonUniformScale(0, {4, 4, 4});
    checkSegments(scene, {{"onto the top", {0.5f, 0, 2}, {0.5f, 0, 0.5f}, true, {0.5f, 0, 1.01f}, {0, 0, 1.5f}, 1}},
                  {0, 0, -1.5f});
    checkSegments(scene,
                  {{"onto the bottom", {0.5f, 0, -2}, {0.5f, 0, -0.5f}, true, {0.5f, 0, -1.01f}, {0, 0, -1.5f}, 1}},
                  {0, 0, 1.5f});
}

TEST(ZoneCollisions, KeepTheNearestHitOfTwoZonesAndTheFirstOfTwoEqualOnes)
{
    CTestSystem system(2);
    system.addParticle(0, CVector::Null);
    auto *first = new CPSZonePlane;
    auto *second = new CPSZonePlane;
    auto *sphere = new CPSZoneSphere;
    for (CPSZone *zone : std::initializer_list<CPSZone *>{first, second, sphere})
    {
        system.Locateds[0]->bind(zone);
        zone->attachTarget(system.Locateds[1]);
    }
    // Both planes are reached 3 along the move, the sphere of radius 1 after 2.
    CPSLocated &target = *system.Locateds[1];
    system.addParticle(1, {0, 0, 3}, {0, 0, -1});
    const CVector start{0, 0, 3}, end{0, 0, -1};
    target.resetCollisions(1);
    first->computeCollisions(target, 0, &start, &end);
    second->computeCollisions(target, 0, &start, &end);
    EXPECT_EQ(CPSLocated::_Collisions[0].Zone, first);
    sphere->computeCollisions(target, 0, &start, &end);
    EXPECT_EQ(CPSLocated::_Collisions[0].Zone, sphere);
    EXPECT_NEAR(CPSLocated::_Collisions[0].Distance, 2, Tolerance);
    // Linked once.
    EXPECT_EQ(CPSLocated::_FirstCollision, &CPSLocated::_Collisions[0]);
    EXPECT_EQ(CPSLocated::_Collisions[0].Next, nullptr);
    target.resetCollisions(1);
}

TEST(ZoneTargets, KeepCollisionInformationAndClosedFormMotionInStep)
{
    CTestSystem system(2);
    system.addParticle(0, CVector::Null);
    system.addParticle(1, {0, 0, 1});
    auto *first = new CPSZonePlane;
    auto *second = new CPSZoneDisc;
    system.Locateds[0]->bind(first);
    system.Locateds[0]->bind(second);
    CPSLocated &target = *system.Locateds[1];
    EXPECT_TRUE(target.supportParametricMotion());
    first->attachTarget(&target);
    second->attachTarget(&target);
    EXPECT_TRUE(target.hasCollisionInfo());
    EXPECT_FALSE(target.supportParametricMotion());
    system.Locateds[0]->remove(first);
    EXPECT_TRUE(target.hasCollisionInfo());
    system.Locateds[0]->remove(second);
    EXPECT_FALSE(target.hasCollisionInfo());
    EXPECT_TRUE(target.supportParametricMotion());
}

TEST(ZoneTargets, AreGivenBackByAZoneDeletedUnboundAndOnceByOneBoundAfterwards)
{
    CTestSystem system(2);
    CPSLocated &target = *system.Locateds[1];
    {
        const auto unbound = std::make_unique<CPSZoneSphere>();
        unbound->attachTarget(&target);
    }
    EXPECT_FALSE(target.hasCollisionInfo());
    EXPECT_TRUE(target.supportParametricMotion());

    auto *zone = new CPSZonePlane;
    zone->attachTarget(&target);
    system.Locateds[0]->bind(zone);
    system.Locateds[0]->remove(zone);
    EXPECT_FALSE(target.hasCollisionInfo());
    EXPECT_TRUE(target.supportParametricMotion());
}

TEST(ZoneTargets, StopNothingUntilTheirOwnerIsInTheSystemOfTheirTarget)
{
    // A drop that crosses z = 0 in one step, aimed at by a plane at the origin of a located outside every system, and
    // by a sphere bound to no located.
    CTestSystem system(1);
    CPSLocated &drops = *system.Locateds[0];
    system.addParticle(0, {0, 0, 1}, {0, 0, -20});
    CPSLocated outside;
    outside.resize(4);
    outside.newElement(CVector::Null, CVector::Null, nullptr, 0, PSSystemBasis);
    auto *plane = new CPSZonePlane;
    outside.bind(plane);
    ASSERT_TRUE(plane->attachTarget(&drops));
    const auto unbound = std::make_unique<CPSZoneSphere>();
    ASSERT_TRUE(unbound->attachTarget(&drops));

    // Any failed assertion fails the test.
    CParticleSystemShape shape;
    system.System.step(PSPassSimulate, 0.1f, shape, nullptr);
    expectNear(drops.getPos()[0], {0, 0, -1});
}
TEST(ZoneMover, ReadsAndSetsTheFrameOfEachInstance)
{
    CTestSystem system(1);
    system.addParticle(0, CVector::Null);
    auto *sphere = new CPSZoneSphere;
    auto *cylinder = new CPSZoneCylinder;
    system.Locateds[0]->bind(sphere);
    system.Locateds[0]->bind(cylinder);

    KVMISC::CMatrix frame;
    frame.setRot(CVector::J, -CVector::I, CVector::K);
    frame.setPos({1, 2, 3});
    sphere->setMatrix(0, frame);
    EXPECT_EQ(system.Locateds[0]->getPos()[0], CVector(1, 2, 3));
    EXPECT_EQ(sphere->getMatrix(0).getI(), CVector::I);
    sphere->setUniformScale(0, 2);
    EXPECT_EQ(sphere->getScaleVector(0), CVector(2, 2, 2));

    cylinder->setMatrix(0, frame);
    expectNear(cylinder->getMatrix(0).getI(), CVector::J);
    expectNear(cylinder->getMatrix(0).getK(), CVector::K);
    cylinder->setNonUniformScale(0, {1, 2, 3});
    EXPECT_EQ(cylinder->getScaleVector(0), CVector(1, 2, 3));
}

TEST(ZoneMover, ACylinderOrRectanglePastTheParticlesIsLeftAlone)
{
    const struct
    {
        const char *Name;
        std::function<CPSZone *()> Make;
    } cases[] = {{"cylinder", [] { return new CPSZoneCylinder; }}, {"rectangle", [] { return new CPSZoneRectangle; }}};
    KVMISC::CMatrix frame;
    frame.setPos({1, 2, 3});
    for (const auto &[name, make] : cases)
    {
        // A full located: the place past its last particle lies outside its storage.
        CTestSystem system(1, 2);
        system.addParticle(0, CVector::Null);
        system.addParticle(0, CVector::Null);
        CPSZone *zone = make();
        system.Locateds[0]->bind(zone);
        auto *mover = dynamic_cast<IPSMover *>(zone);
        ASSERT_NE(mover, nullptr) << name;
        mover->setMatrix(2, frame);
        EXPECT_EQ(mover->getMatrix(2).getPos(), CVector::Null) << name;
        EXPECT_EQ(system.Locateds[0]->getPos()[1], CVector::Null) << name;
    }
}

TEST(Movers, AnswerAsWithoutInstancesForAnIndexThatNamesNoParticle)
{
    for (const auto &[name, make] : KVTEST::moverKinds())
    {
        SCOPED_TRACE(name);
        // Not bound: no instance at all.
        const std::unique_ptr<CPSLocatedBindable> bindable = make();
        auto &mover = dynamic_cast<IPSMover &>(*bindable);
        const KVTEST::CExpectedAssertion expected;
        mover.setUniformScale(0, 2);
        mover.setNonUniformScale(0, {2, 3, 4});
        mover.setNormalVector(0, CVector::I);
        EXPECT_EQ(mover.getScaleVector(0), CVector(1, 1, 1));
        EXPECT_EQ(mover.getNormalVector(0), CVector::Null);
    }
}

TEST(Movers, KeepAnInstanceWhereTheyPutItWhenItsLocatedMovesInClosedForm)
{
    for (const auto &[name, make] : KVTEST::moverKinds())
    {
        SCOPED_TRACE(name);
        CTestSystem system(1);
        CParticleSystemShape shape;
        CPSLocated &owner = *system.Locateds[0];
        owner.setLastForever();
        system.addParticle(0, CVector::Null);
        auto *bindable = make().release();
        ASSERT_TRUE(owner.bind(bindable));
        owner.enableParametricMotion(true);
        auto &mover = dynamic_cast<IPSMover &>(*bindable);
        system.System.step(PSPassSimulate, 0.5f, shape, nullptr);
        KVMISC::CMatrix frame = mover.getMatrix(0);
        frame.setPos({5, 0, 0});
        mover.setMatrix(0, frame);
        system.System.step(PSPassSimulate, 0.5f, shape, nullptr);
        EXPECT_EQ(mover.getMatrix(0).getPos(), CVector(5, 0, 0));
    }
}

TEST(ZoneCollisions, BounceOnlyParticlesThatLivedUntilTheirHit)
{
    const struct
    {
        float Age;
        bool Bounced;
    } cases[] = {
        // The hit comes 0.9 s into a step of 1 s: 0.1 s before its end.
        {1.05f, true},
        {1.5f, false},
    };
    for (const auto &[age, bounced] : cases)
    {
        SCOPED_TRACE(age);
        CTestSystem system(2);
        system.addParticle(0, CVector::Null);
        auto *plane = new CPSZonePlane;
        system.Locateds[0]->bind(plane);
        CPSLocated &target = *system.Locateds[1];
        target.setInitialLife(1);
        plane->attachTarget(&target);
        system.addParticle(1, {0, 0, -0.1f}, {0, 0, -1});

        const KVTEST::CSimulationStep step(system, 1);
        const CVector start{0, 0, 0.9f}, end{0, 0, -0.1f};
        target.resetCollisions(1);
        plane->computeCollisions(target, 0, &start, &end);
        target.getTime()[0] = age;
        target.updateCollisions();
        if (bounced)
        {
            expectNear(target.getPos()[0], {0, 0, 0.01f});
            expectNear(target.getSpeed()[0], {0, 0, 1});
        }
        else
        {
            EXPECT_EQ(target.getPos()[0], CVector(0, 0, -0.1f));
            EXPECT_EQ(CPSLocated::_Collisions[0].Distance, -1);
        }
        target.resetCollisions(1);
    }
}

TEST(ZoneCollisions, ARemovedParticleKeepsItsOwnCollisionWhenAnotherTakesItsPlace)
{
    // What the located's particles tell of their removal: where they were and how long before the next step.
    struct CDeaths : CPSLocatedBindable
    {
        uint32 getBindableKind() const override { return PSKindLight; }
        uint32 getStepPriority() const override { return PSLightPriority; }
        std::string getClassName() const override { return "CDeaths"; }
        void step(PSPass) override {}
        void newElement(const CPSEmitterSnapshot &) override {}
        void deleteElement(uint32) override {}
        void deleteElement(uint32 index, float timeUntilNextSimStep) override
        {
            Seen.push_back({getOwner()->getPos()[index], timeUntilNextSimStep});
        }
        void resize(uint32) override {}
        std::vector<std::pair<CVector, float>> Seen;
    };
    // In a step of 1 s, a particle starting at z 0.9 downwards bounces on the plane after 0.9 s and dies 0.05 s
    // later, removed where it bounced to with the 0.1 s after its hit; one moving sideways far from the plane dies
    // 0.5 s before the end of the step, where it was then. Either may be the first.
    const std::pair<CVector, float> bounced{{0, 0, 0.01f}, 0.1f}, sideways{{10.5f, 0, 5}, 0.5f};
    for (const bool bouncingFirst : {true, false})
    {
        SCOPED_TRACE(bouncingFirst);
        CTestSystem system(2);
        system.addParticle(0, CVector::Null);
        auto *plane = new CPSZonePlane;
        system.Locateds[0]->bind(plane);
        CPSLocated &target = *system.Locateds[1];
        target.setInitialLife(1);
        plane->attachTarget(&target);
        auto *deaths = new CDeaths;
        target.bind(deaths);
        const auto addBouncing = [&] { system.addParticle(1, {0, 0, 0.9f}, {0, 0, -1}); };
        const auto addSideways = [&] { system.addParticle(1, {10, 0, 5}, {1, 0, 0}); };
        bouncingFirst ? addBouncing() : addSideways();
        bouncingFirst ? addSideways() : addBouncing();
        target.getTime()[0] = bouncingFirst ? 0.05f : 0.5f;
        target.getTime()[1] = bouncingFirst ? 0.5f : 0.05f;

        const KVTEST::CSimulationStep step(system, 1);
        target.resetCollisions(target.getSize());
        target.computeMotion();
        target.updateLife();
        target.updateCollisions();
        target.removeOldParticles();

        ASSERT_EQ(target.getSize(), 0u);
        ASSERT_EQ(deaths->Seen.size(), 2u);
        const auto &first = deaths->Seen[bouncingFirst ? 0 : 1];
        const auto &second = deaths->Seen[bouncingFirst ? 1 : 0];
        expectNear(first.first, bounced.first);
        EXPECT_NEAR(first.second, bounced.second, Tolerance);
        expectNear(second.first, sideways.first);
        EXPECT_NEAR(second.second, sideways.second, Tolerance);
    }
}

TEST(ZoneRecord, IsStoredFieldByField)
{
    CPSZoneDisc disc;
    disc.resize(4);
    disc.newElement(CPSEmitterSnapshot{});
    disc.setUniformScale(0, 2);
    disc.setBounceFactor(0.5f);
    disc.setCollisionBehaviour(CPSZone::destroy);
    disc.setLOD(1);
    disc.setExternID(7);

    KVTEST::CBytes expected;
    expected.u8(1);                        // disc version
    expected.u8(2);                        // zone version
    expected.u8(1).u64(0).str("").u32(0);  // targets: version, no owner, name, no target
    expected.u8(4).u64(0).u32(1).str("");  // bound object: version, no owner, level of detail, name
    expected.u32(7);                       // and external id
    expected.u32(1).f32(0.5f);             // destroys, bounce factor
    expected.u8(5).u32(4, 1).f32(0, 0, 1); // normals: version, max size, count, (0, 0, 1)
    expected.u8(5).u32(4, 1).f32(2, 4);    // radii: R, then its square
    EXPECT_EQ(KVTEST::storedBytes(disc), expected.bytes());

    CPSZoneDisc read;
    KVTEST::loadFromBytes(read, expected.bytes());
    EXPECT_EQ(read.getCollisionBehaviour(), CPSZone::destroy);
    EXPECT_EQ(read.getBounceFactor(), 0.5f);
    EXPECT_EQ(read.getScaleVector(0), CVector(2, 2, 2));
    EXPECT_EQ(read.getLOD(), 1);
    EXPECT_EQ(read.getExternID(), 7u);

    // The first version holds no bound-object record.
    KVTEST::CBytes first;
    first.u8(1).u8(1).u8(1).u64(0).str("").u32(0).u32(1).f32(0.5f);
    first.u8(5).u32(4, 1).f32(0, 0, 1).u8(5).u32(4, 1).f32(2, 4);
    CPSZoneDisc old;
    KVTEST::loadFromBytes(old, first.bytes());
    EXPECT_EQ(old.getBounceFactor(), 0.5f);
    EXPECT_EQ(old.getScaleVector(0), CVector(2, 2, 2));
    EXPECT_EQ(old.getExternID(), 0u);
}
