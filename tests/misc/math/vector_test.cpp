/*
 * Checks the ordering, component bounds, normalising and storage of vectors, with planes,
 * quaternions and 2D vectors joining in where they normalise too. Most inputs sit at the edges of
 * float arithmetic: NaN, negative zero, and lengths whose squares overflow or vanish. Exact
 * comparisons are used where a rounding or a sign is the point, and tolerances elsewhere.
 */
#include "math_support.h"
#include "support/records.h"
#include "wyx/misc/math/plane.h"
#include "wyx/misc/math/quat.h"
#include "wyx/misc/math/vec2.h"
#include "wyx/misc/math/vector.h"

#include <cmath>
#include <limits>
#include <utility>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

TEST(Vector, OrdersByXThenYThenZ)
{
    // Negative zero equals zero, so in the seventh case y decides, and 1 is not below 0. A NaN in
    // x makes the result false on either side.
    const struct
    {
        CVector A;
        CVector B;
        bool Less;
    } cases[] = {{{1, 2, 3}, {1, 2, 4}, true},      {{1, 2, 3}, {2, 0, 0}, true},    {{1, 2, 3}, {1, 2, 3}, false},
                 {{2, 0, 0}, {1, 2, 3}, false},     {{1, 2, 9}, {1, 3, 0}, true},    {{1, 3, 0}, {1, 2, 9}, false},
                 {{-0.0f, 1, 0}, {0, 0, 0}, false}, {{NaN, 0, 0}, {1, 0, 0}, false}, {{1, 0, 0}, {NaN, 0, 0}, false}};
    for (const auto &[a, b, less] : cases)
        EXPECT_EQ(a < b, less) << testing::PrintToString(a) << " < " << testing::PrintToString(b);
}

TEST(Vector, ComponentBoundsTakeTiesAndNaNFromTheFirstArgument)
{
    CVector low;
    low.setComponentMin({1, 5, 2}, {3, 4, 2});
    EXPECT_EQ(low, CVector(1, 4, 2));

    // Equal components compare equal but differ in sign here, which shows whose is kept.
    CVector corner(-0.0f, NaN, 1);
    // The output is also the first argument here and the second one below. The maximum then meets
    // (-0, NaN, 0) and keeps 0 and 2 from its first argument, by the tie and by the NaN.
    corner.setComponentMin(corner, {0, 0, 0});
    EXPECT_TRUE(std::signbit(corner.x));
    EXPECT_TRUE(std::isnan(corner.y));
    EXPECT_EQ(corner.z, 0);
    corner.setComponentMax({0, 2, 3}, corner);
    EXPECT_FALSE(std::signbit(corner.x));
    EXPECT_EQ(corner.y, 2);
    EXPECT_EQ(corner.z, 3);

    CVec2 flat;
    flat.setComponentMax({1, NaN}, {0, 7});
    EXPECT_EQ(flat.x, 1);
    EXPECT_TRUE(std::isnan(flat.y));
}

TEST(Vector, NormalisesByTheReciprocalOfItsNormAndStoresItsThreeFloats)
{
    CVector v(3, 0, 4);
    v.normalize();
    EXPECT_THAT(v, IsNear(CVector(0.6f, 0, 0.8f)));
    // Here dividing by the norm would round z differently.
    v.set(1, 0, 6);
    v.normalize();
    EXPECT_EQ(v, CVector(1, 0, 6) * (1.0f / std::sqrt(37.0f)));
    // A null vector has no direction and must stay null instead of turning into NaN.
    CVector null;
    null.normalize();
    EXPECT_EQ(null, CVector::Null);

    EXPECT_EQ(CVector::I.cross(CVector::J), CVector::K);
    EXPECT_EQ(CVector::J.cross(CVector::I), -CVector::K);

    EXPECT_EQ(storedBytes(CVector(1, -2, 0.5f)), CBytes().f32(1, -2, 0.5f).bytes());
}

TEST(Vector, NormalisesVectorsWhoseSquaresLeaveTheRangeOfAFloat)
{
    // In the third case even the norm, about 4.2e38, exceeds the largest float. In the last one
    // the reciprocal of the norm, 1e44, does.
    const std::pair<CVector, CVector> cases[] = {{{1e20f, 0, 0}, {1, 0, 0}},
                                                 {{3e30f, 0, -4e30f}, {0.6f, 0, -0.8f}},
                                                 {{0, 3e38f, 3e38f}, {0, 0.70710677f, 0.70710677f}},
                                                 {{3e-25f, 4e-25f, 0}, {0.6f, 0.8f, 0}},
                                                 {{0, 0, -1e-44f}, {0, 0, -1}}};
    for (const auto &[vector, direction] : cases)
    {
        CVector v = vector;
        v.normalize();
        EXPECT_THAT(v, IsNear(direction)) << vector.toString();
    }

    CPlane plane;
    // The edges are 1e10 long, so their cross product has length 1e20, and its square overflows.
    plane.make({0, 0, 0}, {1e10f, 0, 0}, {0, 1e10f, 0});
    EXPECT_EQ(plane, CPlane(0, 0, 1, 0));
}

TEST(Vector, PlanesQuaternionsAnd2DVectorsNormaliseAtEveryMagnitude)
{
    for (const float scale : {1e-30f, 1e-20f, 1.f, 1e20f, 1e30f})
    {
        // The normal is 5 * scale long, and d must be divided by that length too, giving 10 / 5 =
        // 2.
        CPlane plane(0, 3 * scale, -4 * scale, 10 * scale);
        plane.normalize();
        EXPECT_NEAR(plane.b, 0.6f, 1e-6f) << scale;
        EXPECT_NEAR(plane.c, -0.8f, 1e-6f) << scale;
        EXPECT_NEAR(plane.d, 2, 1e-6f) << scale;

        CQuat quat(0, 3 * scale, 0, -4 * scale);
        quat.normalize();
        EXPECT_NEAR(quat.y, 0.6f, 1e-6f) << scale;
        EXPECT_NEAR(quat.w, -0.8f, 1e-6f) << scale;

        const CVec2 direction = CVec2(-3 * scale, 4 * scale).normalized();
        EXPECT_NEAR(direction.x, -0.6f, 1e-6f) << scale;
        EXPECT_NEAR(direction.y, 0.8f, 1e-6f) << scale;
    }
    // Unlike a null vector, a null quaternion becomes the identity, so the result is still a
    // rotation.
    CQuat zero(0, 0, 0, 0);
    zero.normalize();
    EXPECT_EQ(zero, CQuat::Identity);
}

TEST(Vector, A2DVectorWithANaNNormalisesToNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The pair with 1e30 joins a square that overflows with a NaN, so rescaling a large vector
    // must not hide the NaN.
    for (const CVec2 &vector : {CVec2(1, nan), CVec2(nan, 1), CVec2(1e30f, nan), CVec2(nan, 0)})
    {
        const CVec2 direction = vector.normalized();
        EXPECT_TRUE(std::isnan(direction.x) || std::isnan(direction.y)) << vector.x << ", " << vector.y;
    }
}

} // namespace
