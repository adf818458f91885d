/*
 * Tests the scheme that lays a particle's basis along its speed: how its projection plane is
 * stored, what it gives a newborn from the emitter's speed, and what it makes for living
 * particles. Records are compared byte for byte, and computed directions within a tolerance where
 * the speeds differ in scale.
 */
#include "plane_basis_expect.h"
#include "plane_basis_records.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/plane_basis_follow_speed.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

TEST(PlaneBasisFollowSpeed, IsStoredAsItsProjectionPlane)
{
    EXPECT_EQ(storedBytes(CPSPlaneBasisFollowSpeed()), CBytes().u8(2).u32(0).bytes());
    for (const sint32 plane : {1, 2, 3})
    {
        EXPECT_EQ(storedBytes(followSpeedIn(plane)), CBytes().u8(2).u32(plane).bytes());
        EXPECT_EQ(storedBytes(*followSpeedIn(plane).clone()), CBytes().u8(2).u32(plane).bytes());
    }

    // Version 1 has no plane.
    CPSPlaneBasisFollowSpeed older = followSpeedIn(2);
    // Starting from plane 2 shows that loading an old record resets the plane to 0 and does not
    // leave the former one.
    loadFromBytes(older, CBytes().u8(1));
    EXPECT_EQ(storedBytes(older), CBytes().u8(2).u32(0).bytes());
}

TEST(PlaneBasisFollowSpeed, KeepsAStoredPlaneOutsideTheFour)
{
    // The value is kept as it is, neither clamped nor refused; -1 is written as 0xFFFFFFFF.
    for (const sint32 plane : {4, -1})
        EXPECT_EQ(storedBytes(followSpeedIn(plane)), CBytes().u8(2).u32(uint32(plane)).bytes()) << plane;
}

TEST(PlaneBasisFollowSpeed, GivesTheNewbornThePlaneAcrossTheEmitterSpeed)
{
    CPSEmitterSnapshot emitter;
    emitter.Speed = {0, 0, 5};
    for (const sint32 plane : {0, 1})
        EXPECT_EQ(followSpeedIn(plane).get(emitter), CPlaneBasis({0, 1, 0}, {-1, 0, 0})) << plane;
    // A null speed has no direction, so the default basis is given.
    emitter.Speed = CVector::Null;
    EXPECT_EQ(CPSPlaneBasisFollowSpeed().get(emitter), CPlaneBasis());
}

// Only the direction of the projected speed counts, also where its length is beyond what a float squares: a particle
// almost at rest still lies along its motion.
TEST(PlaneBasisFollowSpeed, ProjectsASpeedOfAnyFiniteLengthAlongItsDirection)
{
    const CVector direction(3, 4, 12);
    for (const sint32 plane : {0, 1, 2, 3})
    {
        CPSLocated located;
        // Squared, 1e25 overflows a float and 1e-25 falls to 0. 1e-44 is rounded to seven of the
        // smallest float steps, so the components become 21, 28 and 84 steps and still stand as 3
        // to 4 to 12.
        for (const float scale : {1.f, 1e25f, 1e-25f, 1e-44f})
            located.getSpeed().insert(direction * scale);
        std::vector<CPlaneBasis> made(4);
        followSpeedIn(plane).make(&located, 0, made.data(), sizeof(CPlaneBasis), 4, false, 0x10000, false);
        // The speed of scale 1 is the reference for the other three.
        for (size_t speed = 1; speed < made.size(); ++speed)
            expectNear(made[speed], made[0], 1e-6f);
    }
}

TEST(PlaneBasisFollowSpeed, HasNoInputNorMemory)
{
    const CPSPlaneBasisFollowSpeed maker;
    EXPECT_EQ(maker.getClassName(), "CPSPlaneBasisFollowSpeed");
    EXPECT_EQ(maker.clone()->getClassName(), "CPSPlaneBasisFollowSpeed");
    EXPECT_EQ(maker.getValueTypeName(), "CPlaneBasis");
    EXPECT_FALSE(maker.hasMemory());
    EXPECT_FALSE(maker.hasSelectableInput());
    EXPECT_FALSE(maker.supportsClamping());
    // The input cannot be chosen, yet asking for it still gives the age.
    EXPECT_EQ(maker.getInput().Kind, inputAge);
}

} // namespace
