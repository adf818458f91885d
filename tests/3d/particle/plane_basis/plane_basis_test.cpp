/*
 * Checks the pair of vectors that spans a plane: how it is stored, how it is built from a normal,
 * its order, and how two of them are blended or combined. Building from a normal is the base of
 * the rest, since a blend reduces both bases to their normals, X × Y, and builds a new basis from
 * the weighted sum. The modulate operation is different: it works on the vectors as they are,
 * without rebuilding or normalising them.
 */
#include "plane_basis_expect.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/plane_basis.h"
#include "wyx/misc/math/random.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

const float InvSqrt2 = 1 / std::sqrt(2.f);

TEST(PlaneBasis, IsStoredAsSixFloatsWithoutVersion)
{
    // The vectors are neither of unit length nor perpendicular, so a reader or writer that rebuilt
    // the basis would be noticed.
    const CPlaneBasis basis({1, 2, 3}, {-4, 0.5f, 6});
    const Bytes stored = CBytes().f32(1, 2, 3, -4, 0.5f, 6);
    EXPECT_EQ(storedBytes(basis), stored);
    EXPECT_EQ(readStored<CPlaneBasis>(stored), basis);
}

TEST(PlaneBasis, FromANormalTakesTheFirstAxisThatIsNotAlongIt)
{
    // The rows follow X = normal × (1, 0, 0) and Y = normal × X, brought to unit length. A normal
    // along x would give a null product, so (0, 1, 0) takes the place of the axis there: (1, 0, 0)
    // × (0, 1, 0) = (0, 0, 1). A null normal gives the null basis.
    const struct
    {
        CVector Normal;
        CPlaneBasis Expected;
    } cases[] = {
        {{1, 0, 0}, {{0, 0, 1}, {0, -1, 0}}},
        {{0, 1, 0}, {{0, 0, -1}, {-1, 0, 0}}},
        {{0, 0, 1}, {{0, 1, 0}, {-1, 0, 0}}},
        {{0, 0, -2}, {{0, -1, 0}, {-1, 0, 0}}},
        {{1, 1, 0}, {{0, 0, -1}, {-InvSqrt2, InvSqrt2, 0}}},
        {{0, 0, 0}, {{0, 0, 0}, {0, 0, 0}}},
    };
    for (const auto &[normal, expected] : cases)
        expectNear(CPlaneBasis(normal), expected, 1e-6f);
}

// Only the direction of a normal counts, also where its length is beyond what a float squares: a blend of long or
// short vectors, or a particle almost at rest, still has its plane.
TEST(PlaneBasis, FromANormalOfAnyFiniteLengthIsTheBasisOfItsDirection)
{
    // The square of 1e20 exceeds the largest float, about 3.4e38, and that of 1e-30 vanishes;
    // 1e-40 is itself below the normal range. The directions have whole coordinates, so scaling
    // them by so small a factor stays exact and the tolerance still holds.
    for (const CVector direction : {CVector(1, 0, 0), CVector(0, 0, -1), CVector(1, 1, 0), CVector(-3, 4, 12)})
        for (const float length : {1e30f, 1e20f, 1e-20f, 1e-30f, 1e-40f, 3e38f / 13})
            expectNear(CPlaneBasis(direction * (length / direction.norm())), CPlaneBasis(direction), 1e-6f);
}

TEST(PlaneBasis, FromANormalIsOrthonormalAndRightHanded)
{
    // The fixed seed gives the same thousand normals at each run, with coordinates from -10 to 10.
    CRandom random(7);
    const auto coordinate = [&random] { return float(random.next()) / CRandom::Max * 20 - 10; };
    for (int k = 0; k < 1000; ++k)
    {
        const CVector normal(coordinate(), coordinate(), coordinate());
        const CPlaneBasis basis(normal);
        expectNear(basis.X.cross(basis.Y), normal.normalized(), 1e-6f);
        EXPECT_NEAR(basis.X.norm(), 1, 1e-6f);
        EXPECT_NEAR(basis.Y.norm(), 1, 1e-6f);
        EXPECT_NEAR(basis.X.dot(basis.Y), 0, 1e-6f);
        // The tolerance is wider here because the normal is not of unit length: it can be about 17
        // long, which scales the rounding error.
        EXPECT_NEAR(basis.X.dot(normal), 0, 1e-5f);
    }
}

TEST(PlaneBasis, OrdersByXThenByY)
{
    // The first two differ in X, where y decides, 0 against 1. The third shares the X of the
    // second, so Y decides, -1 against 0.
    const CPlaneBasis low({0, 0, 1}, {0, -1, 0});
    const CPlaneBasis high({0, 1, 0}, {-1, 0, 0});
    const CPlaneBasis highBySecond({0, 1, 0}, {0, 0, 0});
    EXPECT_TRUE(low < high);
    EXPECT_FALSE(high < low);
    EXPECT_TRUE(high < highBySecond);
    EXPECT_FALSE(high < high);
}

TEST(PlaneBasisBlend, BlendsTheNormalsAndRebuildsTheBasis)
{
    const CPlaneBasis stretched({2, 0, 0}, {0, 3, 0});
    const CPlaneBasis turnedInPlane({0, 1, 0}, {-1, 0, 0});
    const CPlaneBasis acrossX(CVector(1, 0, 0));

    // Only the plane survives: lengths and the direction within the plane are rebuilt.
    expectNear(blendPlaneBasis(stretched, acrossX, 0), CPlaneBasis(CVector(0, 0, 1)), 0);
    for (const float alpha : {0.f, 0.3f, 0.7f, 1.f})
        expectNear(blendPlaneBasis(stretched, turnedInPlane, alpha), CPlaneBasis(CVector(0, 0, 1)), 1e-6f);

    // The normals weigh by their lengths: 6 × 0.5 along z and 1 × 0.5 along x.
    expectNear(blendPlaneBasis(stretched, acrossX, 0.5f), CPlaneBasis(CVector(0.5f, 0, 3)), 1e-6f);

    // Beyond 1 the normal is extrapolated: −0.5 (0, 0, 1) + 1.5 (1, 0, 0).
    expectNear(blendPlaneBasis(turnedInPlane, acrossX, 1.5f), CPlaneBasis(CVector(1.5f, 0, -0.5f)), 1e-6f);

    // Opposite normals cancel half way.
    const CPlaneBasis flipped(turnedInPlane.Y, turnedInPlane.X);
    EXPECT_EQ(blendPlaneBasis(turnedInPlane, flipped, 0.5f), CPlaneBasis());
}

TEST(PlaneBasisBinOp, ModulateReadsTheSecondBasisInTheFrameOfTheFirst)
{
    const CPlaneBasis identity({1, 0, 0}, {0, 1, 0});
    const CPlaneBasis some({0.5f, -2, 3}, {4, 0.25f, -1});
    // Each vector v of the second basis becomes v.x X + v.y Y + v.z (X × Y) of the first. In the
    // last row X × Y is (0, 0, 2), so (0, 0, 1) becomes (0, 0, 2).
    const struct
    {
        CPlaneBasis A;
        CPlaneBasis B;
        CPlaneBasis Expected;
    } cases[] = {
        {identity, some, some},
        {some, identity, some},
        {{{0, 1, 0}, {-1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}}, {{0, 1, 0}, {0, 0, 1}}},
        // Nothing is normalised.
        {{{2, 0, 0}, {0, 1, 0}}, {{0, 0, 1}, {0, 1, 0}}, {{0, 0, 2}, {0, 1, 0}}},
    };
    for (const auto &[a, b, expected] : cases)
        EXPECT_EQ(PSBinOpModulate(a, b), expected);
}

TEST(PlaneBasisBinOp, AddAndSubtractReportAndGiveTheNullBasis)
{
    const CPlaneBasis a(CVector(1, 0, 0));
    const CPlaneBasis b(CVector(0, 1, 0));
    {
        // Each call has an expectation of its own, so that both operations have to report.
        CExpectedAssertion expected("0");
        EXPECT_EQ(PSBinOpAdd(a, b), CPlaneBasis());
    }
    {
        CExpectedAssertion expected("0");
        EXPECT_EQ(PSBinOpSubtract(a, b), CPlaneBasis());
    }
}

} // namespace
