/*
 * Checks a texture animation record in two ways: the matrix it yields at a date, and the bytes it
 * stores. The first test sends points through that matrix and compares them with positions worked
 * out by hand; the second compares a written record byte for byte, then reads an older layout into
 * the same object. The dates are passed in directly, so no clock is involved.
 */
#include "support/bytes.h"
#include "wyx/3d/particle/kinds/ps_stage_tex_anim.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace KV3D;
using KVMISC::CVec2;
using KVMISC::CVector;

namespace
{

CVector moved(const CStageTexAnim &anim, float date, const CVector &uv)
{
    CMatrix matrix;
    anim.computeTexMatrix(date, matrix);
    return matrix.mulPoint(uv);
}

} // namespace

TEST(StageTexAnim, MatricesFollowTheirClosedForms)
{
    CStageTexAnim still;
    CStageTexAnim accelerated;
    accelerated.TranslationAccel = CVec2(1, 0);
    CStageTexAnim turning;
    turning.RotationSpeed = std::numbers::pi_v<float> / 2;
    CStageTexAnim turningFaster;
    turningFaster.RotationAccel = 1;
    CStageTexAnim scaled;
    // Scaling works about the centre (0.5, 0.5): the point (1, 1) lies 0.5 from it on both axes,
    // doubled to 1, which gives (1.5, 1.5).
    scaled.ScaleStart = CVec2(2, 2);
    const struct
    {
        const CStageTexAnim &Anim;
        float Date;
        CVector From;
        CVector To;
        const char *Why;
    } cases[] = {
        {still, 7, {0.3f, 0.9f, 0}, {0.3f, 0.9f, 0}, "the default record stays still"},
        {accelerated, 2, {0, 0, 0}, {4, 0, 0}, "the offset accelerates with t cubed over 2"},
        {turning, 1, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, "turning keeps the centre"},
        {turning, 1, {1.5f, 0.5f, 0}, {0.5f, -0.5f, 0}, "a quarter turn clockwise"},
        {turningFaster,
         2,
         {1.5f, 0.5f, 0},
         {0.5f + std::cos(-2.f), 0.5f + std::sin(-2.f), 0},
         "the angle accelerates with t squared over 2"},
        {scaled, 3, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, "scaling keeps the centre"},
        {scaled, 3, {1, 1, 0}, {1.5f, 1.5f, 0}, "and doubles the distance to it"},
    };
    for (const auto &[anim, date, from, to, why] : cases)
    {
        const CVector result = moved(anim, date, from);
        EXPECT_NEAR(result.x, to.x, 1e-5) << why;
        EXPECT_NEAR(result.y, to.y, 1e-5) << why;
    }
}

TEST(StageTexAnim, RecordSpelledOut)
{
    CStageTexAnim anim;
    anim.Translation = CVec2(1, 2);
    anim.RotationAccel = 3;
    // Version byte, then the offset first, the starting scale as the seventh and eighth floats,
    // and the rotation acceleration last.
    const KVTEST::Bytes stored = KVTEST::CBytes().u8(1).f32(1, 2, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 3);
    KVMISC::CMemStream out;
    anim.serial(out);
    EXPECT_EQ(KVTEST::Bytes(out.bytes().begin(), out.bytes().end()), stored);

    // A version 0 record has no offset and keeps the one it had.
    const KVTEST::Bytes old = KVTEST::CBytes().u8(0).f32(0, 0, 0, 0, 5, 6, 0, 0, 0, 0, 0, 0);
    KVMISC::CMemStream in{std::span(old)};
    // Reading into the object used above makes the kept offset visible, while its rotation
    // acceleration of 3 has to become 0.
    anim.serial(in);
    EXPECT_EQ(anim.Translation, CVec2(1, 2));
    EXPECT_EQ(anim.ScaleStart, CVec2(5, 6));
    EXPECT_EQ(anim.RotationAccel, 0);
}
