/*
 * Checks matrices and quaternions against reference values worked out separately in the tests. For
 * matrices, random chains of translations, scales, rotations and projections are applied to a
 * CMatrix and, in parallel, to a plain array of 16 doubles, and the two are compared. The chains
 * then feed products, inverses, the stored form and the transpose. Fixed cases cover the record
 * layout, extreme scales and axis normalising. The quaternion tests mostly compare interpolation
 * with rotations built directly from an axis and an angle.
 */
#include "math_support.h"
#include "support/records.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/plane.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

constexpr float Pi = std::numbers::pi_v<float>;

/// In column order.
using TPlain = std::array<double, 16>;
constexpr TPlain PlainIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TPlain toPlain(const CMatrix &matrix)
{
    TPlain plain;
    std::copy_n(matrix.expandAll(), 16, plain.begin());
    return plain;
}

// Element i lies in column i / 4 and row i % 4. For i = 6, row 2 of column 1, the sum takes a[2],
// a[6], a[10] and a[14] times b[4] to b[7].
TPlain multiply(const TPlain &a, const TPlain &b)
{
    TPlain product{};
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 4; ++k)
            product[i] += a[4 * k + i % 4] * b[i / 4 * 4 + k];
    return product;
}

// The tolerance is absolute, so the tests of huge and tiny scales multiply by the inverse first
// and compare with the identity.
auto equals(const TPlain &expected)
{
    return testing::Pointwise(testing::DoubleNear(1e-3), expected);
}

/// Post-multiplies `matrix` by a random step, and returns that step written out by hand.
TPlain applyRandomStep(CMatrix &matrix, CRandom &random)
{
    // Components between 0.5 and 1.5 keep the scales and the last element of the projection away
    // from zero, so each step can be inverted.
    const CVector v = drawVector(random, 0.5f, 1.5f);
    const double c = std::cos(3 * v.x);
    const double s = std::sin(3 * v.x);
    switch (random.next() % 7)
    {
    case 0:
        matrix.translate(v);
        return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, v.x, v.y, v.z, 1};
    case 1:
        matrix.scale(v.x);
        return {v.x, 0, 0, 0, 0, v.x, 0, 0, 0, 0, v.x, 0, 0, 0, 0, 1};
    case 2:
        matrix.scale(v);
        return {v.x, 0, 0, 0, 0, v.y, 0, 0, 0, 0, v.z, 0, 0, 0, 0, 1};
    case 3:
        matrix.rotateX(3 * v.x);
        return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
    case 4:
        matrix.rotateY(3 * v.x);
        return {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    case 5:
        matrix.rotateZ(3 * v.x);
        return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }
    // A remainder of 6 matches no case and comes here. The determinant of this projection is its
    // last element, v.z.
    const float row[4] = {v.x / 8, v.y / 8, 0, v.z};
    CMatrix projection;
    projection.setProj(row);
    matrix *= projection;
    return {1, 0, 0, row[0], 0, 1, 0, row[1], 0, 0, 1, 0, 0, 0, 0, row[3]};
}

CMatrix drawChain(CRandom &random)
{
    CMatrix matrix;
    TPlain expected = PlainIdentity;
    // The count runs from 0 to 4, and 0 leaves the identity. The step goes on the right, as the
    // matrix post-multiplies.
    for (int steps = random.next() % 5; steps > 0; --steps)
        expected = multiply(expected, applyRandomStep(matrix, random));
    EXPECT_THAT(toPlain(matrix), equals(expected));
    return matrix;
}

TEST(Matrix, EveryFastPathAgreesWithThePlainProduct)
{
    CRandom random;
    // A failed check inside drawChain counts for HasFailure too, so the loop stops after the first
    // bad trial.
    for (int trial = 0; trial < 1000 && !HasFailure(); ++trial)
    {
        const CMatrix a = drawChain(random);
        const CMatrix b = drawChain(random);
        CMatrix product = a * b;
        EXPECT_THAT(toPlain(product), equals(multiply(toPlain(a), toPlain(b))));
        EXPECT_THAT(toPlain(product * product.inverted()), equals(PlainIdentity));
        EXPECT_EQ(toPlain(readStored<CMatrix>(storedBytes(product))), toPlain(product));
        if (!product.hasProjectionPart())
        {
            const CPlane plane(1, 2, 3, 4);
            const CVector point = drawVector(random);
            // A plane times a matrix is that plane seen from the space before the transform, so
            // measuring the unmoved point there equals moving the point first.
            EXPECT_NEAR((plane * product).distance(point), plane.distance(product.mulPoint(point)), 1e-3);
            CMatrix affine = a;
            // The destination is also the left operand, so this covers a product computed in
            // place.
            affine.setMulMatrixAffine(affine, b);
            EXPECT_THAT(toPlain(affine.inverted()), equals(toPlain(product.inverted())));
        }

        // transpose() works in place, so the old elements are kept. Element 1 must then hold what
        // element 4 held.
        const TPlain before = toPlain(product);
        product.transpose();
        const TPlain after = toPlain(readStored<CMatrix>(storedBytes(product)));
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(after[i], before[i % 4 * 4 + i / 4]);
    }
}

TEST(Matrix, StoresPresentPartsRowByRow)
{
    EXPECT_EQ(storedBytes(CMatrix()), CBytes().u8(0).u32(0).f32(1).bytes());

    CMatrix scaled;
    scaled.setScale({2, 2, 2});
    const Bytes diagonal = CBytes().f32(2, 2, 0, 0, 0, 2, 0, 0, 0, 2);
    EXPECT_EQ(storedBytes(scaled), CBytes().u8(0).u32(0x44).append(diagonal).bytes());
    // The 32-bit word is 0x44 at first but 4 after a round trip, while the floats stay equal, so
    // the two records differ.
    EXPECT_EQ(storedBytes(readStored<CMatrix>(storedBytes(scaled))), CBytes().u8(0).u32(4).append(diagonal).bytes());

    const float columns[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    CMatrix full;
    full.set(columns);
    // After a leading 1 come the rows of the upper 3x3 block (1 5 9, 2 6 10, 3 7 11), then the
    // position 13 14 15, then the bottom row 4 8 12 16.
    EXPECT_EQ(storedBytes(full),
              CBytes().u8(0).u32(0x1B).f32(1, 1, 5, 9, 2, 6, 10, 3, 7, 11, 13, 14, 15, 4, 8, 12, 16).bytes());
    EXPECT_EQ(toPlain(full.inverted()), PlainIdentity) << "it is singular";
}

TEST(Matrix, TakingARotationForgetsTheOldScale)
{
    CMatrix rotation;
    rotation.rotateZ(1);
    CMatrix matrix;
    matrix.setScale(5);
    matrix.setRot(rotation);
    matrix.scale(2);
    EXPECT_THAT(toPlain(matrix * matrix.inverted()), equals(PlainIdentity));
}

TEST(Matrix, InvertsScalesOfEveryMagnitude)
{
    // In single precision 1e20 squared (1e40) and 1e13 cubed (1e39) overflow, and 1e-30 squared
    // (1e-60) vanishes, so an inverse built on plain squared norms or determinants would fail
    // here.
    for (const float scale : {1e-30f, 1e-20f, 1e-15f, 0.5f, 1e13f, 1e20f, 1e30f})
    {
        CMatrix uniform;
        uniform.rotateZ(1);
        uniform.scale(scale);
        EXPECT_FLOAT_EQ(uniform.inverted().getScaleUniform(), 1 / scale);
        EXPECT_THAT(toPlain(uniform * uniform.inverted()), equals(PlainIdentity)) << scale;

        CMatrix perAxis = uniform;
        perAxis.scale({1, 2, 3});
        CMatrix projected = perAxis;
        const float projection[] = {0, 0, 0, scale};
        projected.setProj(projection);
        EXPECT_THAT(toPlain(perAxis * perAxis.inverted()), equals(PlainIdentity)) << scale;
        EXPECT_THAT(toPlain(projected * projected.inverted()), equals(PlainIdentity)) << scale;
    }
}

TEST(Matrix, NormalisingKeepsTheFirstAxisOfTheOrder)
{
    const CVector axes[] = {{2, 0.5f, 0}, {0.3f, 3, 1}, {0.2f, -1, 4}};
    for (int order = CMatrix::XYZ; order <= CMatrix::ZYX; ++order)
    {
        CMatrix m;
        m.setRot(axes[0], axes[1], axes[2]);
        ASSERT_TRUE(m.normalize(CMatrix::TAxisOrder(order)));
        // The index relies on the orders being numbered from 0 in pairs that share their first
        // axis: 0 and 1 give I, 2 and 3 give J, 4 and 5 give K.
        EXPECT_THAT((std::array{m.getI(), m.getJ(), m.getK()})[order / 2], IsNear(axes[order / 2].normalized()));
        EXPECT_THAT(m.getI().cross(m.getJ()), IsNear(m.getK()));
        EXPECT_THAT(toPlain(m * m.inverted()), equals(PlainIdentity));
    }

    CMatrix m;
    m.setRotFromAxis(CVector::J);
    EXPECT_EQ(m.getK(), CVector::J);
    EXPECT_EQ(m.getJ(), CVector::K);
    // Two equal axes span no basis, so normalize reports failure, and J still reads as it was set.
    m.setRot(CVector::I, CVector::I, CVector::K);
    EXPECT_FALSE(m.normalize(CMatrix::XYZ));
    EXPECT_EQ(m.getJ(), CVector::I);
}

TEST(Quat, SurvivesAScaledMatrixAndComposesLikeOne)
{
    CRandom random;
    for (int trial = 0; trial < 200; ++trial)
    {
        const CVector angles = drawVector(random, -Pi, Pi);
        const CQuat q = CQuat(CVector::K, angles.z) * CQuat(CVector::I, angles.x) * CQuat(CVector::J, angles.y);
        CMatrix fromQuat;
        fromQuat.setRot(q);
        CMatrix fromAngles;
        fromAngles.setRot(angles, CMatrix::ZXY);
        ASSERT_THAT(toPlain(fromQuat), equals(toPlain(fromAngles)));

        fromQuat.scale({1, 2, 3});
        // The scale stretches the axes by 1, 2 and 3, which getRot has to leave out. As q and -q
        // are the same rotation, the sign is aligned before subtracting.
        CQuat back = fromQuat.getRot();
        back.makeClosest(q);
        ASSERT_LT((back - q).squaredNorm(), 1e-9);
        ASSERT_LT((q.log().exp() - q).squaredNorm(), 1e-5);
    }
}

TEST(Quat, InterpolatesAtConstantSpeed)
{
    const CVector axis = CVector(1, 2, 3).normalized();
    const CQuat start(axis, 0.5f);
    const CAngleAxis twoTurns{axis, 4 * Pi};
    for (const float t : {0.f, 0.3f, 0.5f, 0.7f, 1.f})
    {
        // The ends are 4 radians apart, so their dot product is cos(2), which is negative. Slerp
        // still goes the long way: at t = 0.5 the angle is 2.5.
        EXPECT_NEAR(CQuat::slerp(start, CQuat(axis, 4.5f), t).dot(CQuat(axis, 0.5f + 4 * t)), 1, 1e-5);
        const CQuat spun = CQuat::squadWithTurns(twoTurns, start, start, start, start, t);
        // At t = 0.5 one whole turn is done and the quaternion has changed sign, hence the
        // absolute value.
        EXPECT_NEAR(std::abs(spun.dot(CQuat(axis, 0.5f + 4 * Pi * t))), 1, 1e-5) << t;
    }
}

TEST(Quat, CountsTheHalfTurnsOfALongIntervalInSinglePrecision)
{
    // Counted in double precision, the turns of this interval come out one step of a float larger.
    const CVector axis = CVector(1, 2, 3).normalized();
    const CAngleAxis rotation{axis, 0x1.aae154p+2f};
    const CQuat start(axis, 0.5f);
    const float turns = rotation.Angle * 0.5f / std::numbers::pi_v<float>;
    // Guards the constant above: if both precisions gave the same turns, the exact comparison
    // below would prove nothing.
    ASSERT_NE(turns, static_cast<float>(rotation.Angle * 0.5f / std::numbers::pi));

    // A quaternion with w = 0 is a half turn. Half of the angle 6.67 is about 1.06 half turns, so
    // this slerp runs slightly past its end.
    const CQuat expected = CQuat::slerp(start, start * CQuat(axis.x, axis.y, axis.z, 0), turns);
    const CQuat spun = CQuat::squadWithTurns(rotation, start, start, start, start, 0.5f);
    EXPECT_EQ(spun, expected);
}

TEST(Quat, InterpolatesTheLongWayBetweenNearlyOppositeQuaternions)
{
    // Nearly a whole turn apart: the dot product is about -1 + 5e-7, yet the arc between them is well defined. Its
    // angle comes from a single-precision cosine, which sets the length and the place of the result to a few percent
    // only.
    const CVector axis = CVector(1, 2, 3).normalized();
    const float gap = 2 * Pi - 0.002f;
    const CQuat start(axis, 0.5f);
    const CQuat end(axis, 0.5f + gap);
    ASSERT_LT(start.dot(end), -1 + 1e-6);
    for (const float t : {0.25f, 0.5f, 0.75f})
    {
        CQuat between = CQuat::slerp(start, end, t);
        EXPECT_NEAR(between.squaredNorm(), 1, 0.1) << t;
        between.normalize();
        EXPECT_NEAR(between.dot(CQuat(axis, 0.5f + gap * t)), 1, 1e-3) << t;
    }
}

TEST(Quat, StaysFiniteAtTheEdgesOfItsDomain)
{
    // The squared norm of q is slightly above 1, which puts its dot product with -q below -1,
    // outside the domain of an arc cosine. EXPECT_LE also fails on a NaN.
    const CQuat q(0, 0, 0.6f, 0.8000001f);
    EXPECT_LE(CQuat::slerp(q, -q, 0.25f).squaredNorm(), 1);
    EXPECT_EQ(CQuat(0.001f, 0, 0, 1.0000002f).log(), CQuat(0, 0, 0, 0));
}

} // namespace
