/*
 * Gradients of plane bases are checked from their keys to their table of samples, and back through
 * their stored record. The helpers build a gradient from keys and a count of stages, read its keys
 * back, and spell out a stored key. The tests then follow a lookup: which sample a ratio falls on,
 * how two neighbouring keys blend there, and which keys bound the result. The later tests feed
 * hand-written records to a stream, and expect a refused record or a refused setValues to leave
 * the gradient with the keys it had.
 */
#include "plane_basis_expect.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/plane_basis_functors.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

const CPlaneBasis AcrossX(CVector(1, 0, 0)); // X (0, 0, 1), Y (0, −1, 0)
const CPlaneBasis AcrossY(CVector(0, 1, 0)); // X (0, 0, −1), Y (−1, 0, 0)

// The stages lie between neighbouring keys: n keys of s stages make (n − 1) × s steps, so three
// keys of 4 stages are sampled at eighths of the ratio.
CPSValueGradientFunc<CPlaneBasis> gradientOf(const std::vector<CPlaneBasis> &keys, uint32 nbStages)
{
    CPSValueGradientFunc<CPlaneBasis> gradient;
    gradient.setValues(keys.data(), uint32(keys.size()), nbStages);
    return gradient;
}

std::vector<CPlaneBasis> keysOf(const CPSValueGradientFunc<CPlaneBasis> &gradient)
{
    // getValues writes getNumValues() bases through the pointer, so the vector is sized first. The
    // bases returned may differ from those that setValues was given: a key before the last comes
    // back rebuilt from its normal.
    std::vector<CPlaneBasis> keys(gradient.getNumValues());
    gradient.getValues(keys.data());
    return keys;
}

Bytes storedKey(const CPlaneBasis &basis)
{
    return CBytes().f32(basis.X.x, basis.X.y, basis.X.z, basis.Y.x, basis.Y.y, basis.Y.z);
}

TEST(PlaneBasisGradient, StepsThroughBlendsOfTheKeyNormals)
{
    const auto gradient = gradientOf({AcrossX, AcrossY}, 16);
    EXPECT_EQ(gradient.getNumValues(), 2u);
    EXPECT_EQ(gradient(0), AcrossX);
    // 1/16 is exact, so sample 8 is the basis across (0.5, 0.5, 0).
    const float invSqrt2 = 1 / std::sqrt(2.f);
    expectNear(gradient(0.5f), {{0, 0, -1}, {-invSqrt2, invSqrt2, 0}}, 1e-6f);
    EXPECT_EQ(gradient(0.5f), CPlaneBasis(CVector(0.5f, 0.5f, 0)));
    EXPECT_EQ(gradient(1), AcrossY);
    for (uint32 sample = 0; sample < 16; ++sample)
        EXPECT_EQ(gradient(float(sample) / 16), blendPlaneBasis(AcrossX, AcrossY, float(sample) / 16)) << sample;

    // The second key is below the first, but only the first bounds the gradient.
    ASSERT_TRUE(AcrossY < AcrossX);
    EXPECT_EQ(gradient.getMinValue(), AcrossX);
    EXPECT_EQ(gradient.getMaxValue(), AcrossX);
}

TEST(PlaneBasisGradient, KeepsOnlyTheLastKeyAsGiven)
{
    // X × Y is (0, 0, 6), so this key comes back as the basis across K. The last key has the
    // normal (5, 0, 0) and axes that are not at right angles, yet it is returned untouched.
    const CPlaneBasis skewed({2, 0, 0}, {1, 3, 0});
    const CPlaneBasis last({0, 5, 0}, {0, 1, 1});
    const auto gradient = gradientOf({skewed, AcrossX, last}, 4);

    // Two intervals of 4 stages make 8 steps, and a ratio is rounded down to its step: 0.1249 × 8
    // = 0.9992 is sample 0, 0.125 × 8 = 1 is a quarter of the way to AcrossX, and 0.999 × 8 =
    // 7.992 is sample 7, three quarters of the way from AcrossX to the last key.
    const struct
    {
        float Ratio;
        CPlaneBasis Expected;
    } lookups[] = {
        {0, CPlaneBasis(CVector::K)},
        {0.1249f, CPlaneBasis(CVector::K)},
        {0.125f, blendPlaneBasis(skewed, AcrossX, 0.25f)},
        {0.5f, AcrossX},
        {0.999f, blendPlaneBasis(AcrossX, last, 0.75f)},
        {1, last},
    };
    for (const auto &[ratio, expected] : lookups)
        EXPECT_EQ(gradient(ratio), expected) << ratio;

    EXPECT_EQ(keysOf(gradient), (std::vector{CPlaneBasis(CVector::K), AcrossX, last}));
    EXPECT_EQ(gradient.getValue(0), CPlaneBasis(CVector::K));
    EXPECT_EQ(gradient.getValue(2), last);
}

TEST(PlaneBasisGradient, IsBoundedByAllKeysButTheLast)
{
    const CPlaneBasis low(CVector(0, 1, 0));
    const CPlaneBasis high(CVector(0, 0, 1));
    const CPlaneBasis lowest({-9, 0, 0}, {0, 1, 0});
    ASSERT_TRUE(low < high);
    for (const auto &keys : {std::vector{low, high, lowest}, std::vector{high, low, lowest}})
    {
        const auto gradient = gradientOf(keys, 3);
        EXPECT_EQ(gradient.getMinValue(), low);
        EXPECT_EQ(gradient.getMaxValue(), high);
    }

    // A table given ready is bounded by its first entry alone, whatever the entries after it.
    for (const auto &table : {std::vector{AcrossX, low, high}, std::vector{low, lowest, high}})
    {
        CPSValueGradientFunc<CPlaneBasis> sampled;
        // Two keys of 2 stages need (2 − 1) × 2 + 1 = 3 entries, the size of both tables.
        sampled.setSampledValues(table.data(), 2, 2);
        EXPECT_EQ(sampled.getMinValue(), table[0]);
        EXPECT_EQ(sampled.getMaxValue(), table[0]);
    }
}

TEST(PlaneBasisGradient, OppositeNormalsMeetInTheNullBasis)
{
    // Swapping X and Y turns the normal from (1, 0, 0) to (−1, 0, 0). Halfway, the blend is 0.5 −
    // 0.5 = 0, a normal without direction.
    const CPlaneBasis flipped(AcrossX.Y, AcrossX.X);
    EXPECT_EQ(gradientOf({AcrossX, flipped}, 2)(0.5f), CPlaneBasis());
}

TEST(PlaneBasisGradient, StoresItsStagesAndTheKeysItWasGiven)
{
    const CPlaneBasis skewed({2, 0, 0}, {1, 3, 0});
    const auto gradient = gradientOf({skewed, AcrossY}, 16);
    // After its leading byte the record has the stages, the number of keys, then six floats a key:
    // 1 + 4 + 4 + 2 × 24 = 57 bytes. The first key is the skewed one itself, not the rebuilt basis
    // that getValues gives.
    const Bytes stored = CBytes().u8(1).u32(16, 2).append(storedKey(skewed)).append(storedKey(AcrossY));
    EXPECT_EQ(stored.size(), 57u);
    EXPECT_EQ(storedBytes(gradient), stored);

    // The first key's normal is of length 6, and weighs as much in the blends of the gradient read back. A record of
    // the key rebuilt, of a normal of length 1, reads as the gradient of that key.
    const auto read = readStored<CPSValueGradientFunc<CPlaneBasis>>(stored);
    const Bytes rebuiltStored =
        CBytes().u8(1).u32(16, 2).append(storedKey(CPlaneBasis(CVector::K))).append(storedKey(AcrossY));
    const auto readRebuilt = readStored<CPSValueGradientFunc<CPlaneBasis>>(rebuiltStored);
    const auto rebuilt = gradientOf({CPlaneBasis(CVector::K), AcrossY}, 16);
    for (uint32 sample = 0; sample <= 16; ++sample)
    {
        EXPECT_EQ(read(float(sample) / 16), gradient(float(sample) / 16)) << sample;
        EXPECT_EQ(readRebuilt(float(sample) / 16), rebuilt(float(sample) / 16)) << sample;
    }
    // Halfway, the given key blends to the normal (0, 0.5, 3) and the rebuilt one to (0, 0.5,
    // 0.5), so storing the rebuilt key would change the gradient.
    EXPECT_NE(rebuilt(0.5f), gradient(0.5f));
}

TEST(PlaneBasisGradient, ReadsOneKeyAsAConstantGradient)
{
    CPSValueGradientFunc<CPlaneBasis> gradient;
    {
        CExpectedAssertion expected("numValues > 1");
        // The single key is reported and still taken: with no second key to blend towards, a ratio
        // such as 0.3 gives that key.
        loadFromBytes(gradient, CBytes().u8(1).u32(4, 1).append(storedKey(AcrossY)));
    }
    EXPECT_EQ(gradient.getNumValues(), 1u);
    EXPECT_EQ(gradient(0.3f), AcrossY);
}

TEST(PlaneBasisGradient, RefusesDamagedCountsAndLeavesItsKeys)
{
    // These keys are in the reverse order of the gradient's own, so a read that replaced them
    // before failing would show.
    const Bytes twoKeys = CBytes().append(storedKey(AcrossY)).append(storedKey(AcrossX));
    // The arithmetic behind the counts: 0x01000001 stages between two keys are 2^24 + 1 steps;
    // 0x10000 stages over 0x10000 intervals are 2^32, which is 0 in 32 bits; three keys take 72
    // bytes where 48 follow.
    const struct
    {
        const char *Name;
        Bytes Stored;
    } cases[] = {
        {"no stage", CBytes().u8(1).u32(0, 2).append(twoKeys)},
        {"more than 2^24 samples", CBytes().u8(1).u32(0x01000001, 2).append(twoKeys)},
        {"a product that wraps", CBytes().u8(1).u32(0x10000, 0x10001).append(twoKeys)},
        {"keys missing", CBytes().u8(1).u32(4, 3).append(twoKeys)},
    };
    for (const auto &[name, stored] : cases)
    {
        auto gradient = gradientOf({AcrossX, AcrossY}, 16);
        CMemStream stream{std::span(stored)};
        EXPECT_THROW(stream.serial(gradient), EStream) << name;
        EXPECT_EQ(keysOf(gradient), (std::vector{AcrossX, AcrossY})) << name;
    }
}

// A record of 57 bytes reads back the most stages a gradient takes, and no more; seventeen such tables are more than
// a stream grants its records, and the seventeenth is refused before it is built.
TEST(PlaneBasisGradient, TakesAsManyStagesAsAnyRecordReadsBack)
{
    // Two keys have one interval between them, so the number of stages is also the index of the
    // last table entry, and the table has one entry more.
    constexpr uint32 most = MaxTableIndexOf<CPlaneBasis>;
    ASSERT_LE((uint64(most) + 1) * sizeof(CPlaneBasis), MaxTableBytes);
    auto gradient = gradientOf({AcrossX, AcrossY}, 4);
    {
        CExpectedAssertion expected("nbStages <= maxTableIndex");
        const CPlaneBasis keys[] = {AcrossY, AcrossX};
        gradient.setValues(keys, 2, most + 1);
    }
    EXPECT_EQ(keysOf(gradient), (std::vector{AcrossX, AcrossY}));

    const Bytes stored = CBytes().u8(1).u32(most, 2).append(storedKey(AcrossX)).append(storedKey(AcrossY));
    EXPECT_EQ(stored.size(), 57u);
    const auto read = readStored<CPSValueGradientFunc<CPlaneBasis>>(stored);
    EXPECT_EQ(keysOf(read), (std::vector{AcrossX, AcrossY}));
    EXPECT_EQ(read(1), AcrossY);

    const Bytes beyond = CBytes().u8(1).u32(most + 1, 2).append(storedKey(AcrossX)).append(storedKey(AcrossY));
    CMemStream refused{std::span(beyond)};
    EXPECT_THROW(refused.serial(gradient), EInvalidDataStream);

    constexpr uint64 fitting = IStream::UnstoredBytesGranted / MaxTableBytes;
    CBytes records;
    for (uint64 k = 0; k <= fitting; ++k)
        records.append(stored);
    const Bytes all = records.bytes();
    CMemStream stream{std::span(all)};
    CPSValueGradientFunc<CPlaneBasis> first;
    // The stream counts the grant over what it has read so far, so reading again and again into
    // one gradient still uses it up.
    for (uint64 k = 0; k < fitting; ++k)
        stream.serial(first);
    EXPECT_THROW(stream.serial(gradient), EStreamOverflow);
    EXPECT_EQ(keysOf(gradient), (std::vector{AcrossX, AcrossY}));
}

} // namespace
