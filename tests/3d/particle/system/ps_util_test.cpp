/*
 * Checks the static helpers of CPSUtil: the sine and cosine tables, the frame built from a
 * direction, and the wireframe shapes. The table and basis tests compare returned numbers with
 * worked ones. The drawing tests pass a recording driver in and then count or measure what landed
 * in its Draws list, so nothing is rendered.
 */
#include "wyx/3d/particle/system/ps_util.h"

#include "support/3d/recording_driver.h"
#include "support/expected_assertion.h"
#include "support/vector_near.h"
#include "wyx/misc/math/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace KV3D;
using KVMISC::CMatrix;
using KVMISC::CVector;
using KVTEST::expectNear;

TEST(PSUtilTables, WrapEvery256StepsAndHoldSinglePrecisionAngles)
{
    // The lookups below read these tables, so they are built first.
    CPSUtil::buildCosSinTables();
    EXPECT_EQ(CPSUtil::getCos(0), 1.0f);
    EXPECT_EQ(CPSUtil::getCos(256), CPSUtil::getCos(0));
    // Indices wrap modulo 256 for negative values too: -192 + 256 = 64.
    EXPECT_EQ(CPSUtil::getSin(-192), CPSUtil::getSin(64));
    // 64 / 256 of a turn, with the angle rounded to a float before the sine is taken.
    const float quarter = 64.0f / 256.0f * 2.0f * 3.1415927f;
    // Exact equality holds if the table takes the sine in double and narrows the result; a sine
    // taken in single precision could differ in the last bit.
    EXPECT_EQ(CPSUtil::getSin(64), static_cast<float>(std::sin(static_cast<double>(quarter))));
    EXPECT_EQ(CPSUtil::getCos(128), -1.0f);
}

TEST(PSUtilBasis, PicksTheFirstAxisThatIsNotAlongTheVector)
{
    const struct
    {
        CVector Direction, I, J, K;
    } cases[] = {
        // Along X the auxiliary axis is Y: I = X x Y.
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        // Along Z it is X.
        {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        // Unnormalised input gives the same frame as its direction.
        {{0, 0, 5}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        // A null vector gives a null frame.
        {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const auto &[direction, i, j, k] : cases)
    {
        CMatrix basis;
        // A position set beforehand shows that building the basis replaces the axes and leaves the
        // translation alone.
        basis.setPos({1, 2, 3});
        CPSUtil::buildBasisFromVector(direction, basis);
        SCOPED_TRACE(direction.toString());
        expectNear(basis.getI(), i, 1e-6f);
        expectNear(basis.getJ(), j, 1e-6f);
        expectNear(basis.getK(), k, 1e-6f);
        EXPECT_EQ(basis.getPos(), CVector(1, 2, 3));
    }
}

TEST(PSUtilBasis, IsOrthonormalAndRightHandedForAnyDirection)
{
    // A general direction, one exactly along Y, and one almost but not exactly along -X, where an
    // axis choice by comparison is most delicate.
    for (const CVector &direction : {CVector(0.3f, -2, 0.7f), CVector(0, 1, 0), CVector(-1, 1e-4f, 0)})
    {
        CMatrix basis;
        CPSUtil::buildBasisFromVector(direction, basis);
        const CVector i = basis.getI(), j = basis.getJ(), k = basis.getK();
        EXPECT_NEAR(i.norm(), 1, 1e-6f);
        EXPECT_NEAR(j.norm(), 1, 1e-6f);
        EXPECT_NEAR(i.dot(k), 0, 1e-6f);
        EXPECT_NEAR(j.dot(k), 0, 1e-6f);
        expectNear(i.cross(j), k, 1e-6f);
        expectNear(k, direction.normalized(), 1e-6f);
    }
}

// Only the direction counts, also where its length is beyond what a float squares: a zone, an emitter's speed or a
// drawn direction of such a length still has its frame.
TEST(PSUtilBasis, IsTheFrameOfTheDirectionAtAnyFiniteLength)
{
    // The components are small whole numbers, so scaling by one rounded factor keeps their ratios
    // even at the subnormal length 1e-40f.
    for (const CVector direction : {CVector(1, 0, 0), CVector(0, 0, -1), CVector(1, 1, 0), CVector(-3, 4, 12)})
        for (const float length : {1e30f, 1e20f, 1e-20f, 1e-30f, 1e-40f, 3e38f / 13})
        {
            CMatrix expected, basis;
            CPSUtil::buildBasisFromVector(direction, expected);
            // Squaring 1e20f overflows a float and squaring 1e-30f gives zero, so a plain norm of
            // this vector would be infinite or null.
            CPSUtil::buildBasisFromVector(direction * (length / direction.norm()), basis);
            SCOPED_TRACE(direction.toString() + " at " + std::to_string(length));
            expectNear(basis.getI(), expected.getI(), 1e-6f);
            expectNear(basis.getJ(), expected.getJ(), 1e-6f);
            expectNear(basis.getK(), expected.getK(), 1e-6f);
        }
}

TEST(PSUtilDrawing, DrawsTheLineCountsOfEachShape)
{
    KVTEST::CRecordingDriver driver;
    const auto linesOf = [&](const auto &draw)
    {
        // Each shape is counted alone, so the lines of the previous call are dropped.
        driver.Draws.clear();
        draw();
        uint32 lines = 0;
        for (const auto &recorded : driver.Draws)
        {
            EXPECT_EQ(recorded.VerticesEach, 2u);
            lines += recorded.getPrimitiveCount();
        }
        return lines;
    };
    const KVMISC::CRGBA grey(127, 127, 127, 255);
    for (const uint32 n : {1u, 3u, 5u})
    {
        // The sphere's count grows with the square of n: n = 3 gives 108 lines, while the disc
        // gives 3 and the cylinder 9.
        EXPECT_EQ(linesOf([&] { CPSUtil::drawSphere(driver, 2, {1, 2, 3}, n, grey); }), 12 * n * n) << n;
        EXPECT_EQ(linesOf([&] { CPSUtil::drawDisc(driver, 2, {1, 2, 3}, CMatrix::Identity, n, grey); }), n) << n;
        EXPECT_EQ(linesOf([&] { CPSUtil::drawCylinder(driver, {}, CMatrix::Identity, {1, 2, 3}, n, grey); }), 3 * n);
    }
    EXPECT_EQ(linesOf([&] { CPSUtil::drawQuad(driver, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, grey); }), 4u);
}

TEST(PSUtilDrawing, PutsTheSphereOnItsRadius)
{
    KVTEST::CRecordingDriver driver;
    CPSUtil::drawSphere(driver, 2, {1, 2, 3}, 4, KVMISC::CRGBA::White);
    // Without this check an empty recording would pass the loop below unnoticed.
    ASSERT_FALSE(driver.Draws.empty());
    for (const auto &recorded : driver.Draws)
        for (const CVector &position : recorded.Positions)
            EXPECT_NEAR((position - CVector(1, 2, 3)).norm(), 2, 1e-5f);
}
