/*
 * Pins down the exact values that the particle blend functors give for a ratio between two set
 * ends. Number blenders compute in double and convert once, so integer results truncate instead of
 * rounding. Colours blend channel by channel in 256ths, either directly from the ratio or at 64
 * steps plus the end. Comparisons have no tolerance, so a change in rounding or in the order of
 * arithmetic shows up here. The last tests cover channel order and stored records, where ends go
 * in and out as RGBA whatever order the blender holds.
 */
#include "colors.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/functors_blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();
// The largest float under 1, 1 - 2^-24. It shows whether a ratio just short of the end is
// truncated to the last step or rounded up to the end.
constexpr float BelowOne = 0.99999994f;

template <class T>
CPSValueBlendFunc<T> blendOf(T start, T end)
{
    CPSValueBlendFunc<T> blend;
    blend.setValues(start, end);
    return blend;
}

} // namespace

TEST(BlendFunctors, BlendFloatsInDoubleAndRoundOnce)
{
    const struct
    {
        float Start, End, Ratio, Value;
    } cases[] = {
        {1, 3, 0, 1},
        {1, 3, 0.25f, 1.5f},
        {1, 3, 0.5f, 2},
        {1, 3, 1, 3},
        {1e20f, 3, 1, 3}, // start + (end - start) × ratio would give 0
        {3, 3, 0.1f, 3},  // float arithmetic would give 2.9999998
        {2, 4, -0.5f, 1},
        {2, 4, 1.5f, 5},
        {1, Infinity, 0, 1},
        {-Infinity, 1, 1, 1}, // the other end times 0 would give NaN
        {1, Infinity, 0.5f, Infinity},
    };
    // EXPECT_EQ compares exactly, and NaN equals nothing, so a blend that multiplied an infinite
    // end by 0 would fail here.
    for (const auto &[start, end, ratio, value] : cases)
        EXPECT_EQ(blendOf(start, end)(ratio), value) << start << " to " << end << " at " << ratio;
}

TEST(BlendFunctors, TruncateSignedBlendsAndGiveTheLowestOutOfRange)
{
    // The lowest value doubles as the result for whatever doesn't fit: 0 to highest at 2 gives
    // 4294967294, which no sint32 holds, and NaN ends up there too.
    constexpr sint32 lowest = std::numeric_limits<sint32>::min();
    constexpr sint32 highest = std::numeric_limits<sint32>::max();
    // The ratios are floats widened to double: 0.7f is about 0.69999999, so 0 to 10 gives
    // 6.9999999 and truncates to 6. Equal ends aren't exempt: with 3e-10f the two weighted parts
    // of 1000000000 add up to just under it, and truncation drops a whole unit.
    const struct
    {
        sint32 Start, End;
        float Ratio;
        sint32 Value;
    } cases[] = {
        {0, 10, 0, 0},
        {0, 10, 0.5f, 5},
        {0, 10, 1, 10},
        {0, 10, 0.55f, 5},
        {0, 10, 0.7f, 6},
        {0, 10, 0.95f, 9},
        {-10, 10, 0.25f, -5},
        {-10, 10, 0.3f, -3}, // −3.99999976 toward zero
        {10, 0, 0.3f, 6},
        {1000000000, 1000000000, 3e-10f, 999999999},
        {-1000000000, -1000000000, 3e-10f, -999999999},
        {0, highest, 2, lowest},
        {lowest, highest, 0.5f, 0},
        {0, 10, NaN, lowest},
    };
    for (const auto &[start, end, ratio, value] : cases)
        EXPECT_EQ(blendOf(start, end)(ratio), value) << start << " to " << end << " at " << ratio;
}

TEST(BlendFunctors, TruncateUnsignedBlendsThrough64Bits)
{
    // The blend is truncated to a signed 64-bit integer and its low 32 bits are kept, so results
    // wrap instead of clamping. 0 to 10 at -0.5 is -5, which wraps to 4294967291; 0 to 4294967295
    // at 2 is 8589934590, which wraps to 4294967294. Beyond 64 bits, and for NaN, the low bits are
    // 0.
    const struct
    {
        uint32 Start, End;
        float Ratio;
        uint32 Value;
    } cases[] = {
        {0, 4294967295u, 1, 4294967295u},
        {0, 4294967295u, 0.5f, 2147483647u},
        {0, 4000000000u, 0.5f, 2000000000u},
        {0, 3000000000u, 0.5f, 1500000000u},
        {4294967295u, 0, 0.25f, 3u * (1u << 30) - 1},
        {0, 10, -0.5f, 4294967291u},
        {0, 10, -0.05f, 0},
        {0, 10, 1e30f, 0},
        {0, 4294967295u, 2, 4294967294u},
        {0, 10, NaN, 0},
    };
    for (const auto &[start, end, ratio, value] : cases)
        EXPECT_EQ(blendOf(start, end)(ratio), value) << start << " to " << end << " at " << ratio;
}

TEST(BlendFunctors, NumberBlendersReportTheirStoredEnds)
{
    // Both start at a value that differs from what is expected, so a getter that leaves an
    // argument unwritten fails. The end, 4000000000, is above the sint32 range.
    uint32 start = 1;
    uint32 end = 1;
    blendOf(7u, 4000000000u).getValues(start, end);
    EXPECT_EQ(start, 7u);
    EXPECT_EQ(end, 4000000000u);

    // A float blender towards an infinite end still starts where it was set.
    float first = 0;
    float last = 0;
    blendOf(0.5f, Infinity).getValues(first, last);
    EXPECT_EQ(first, 0.5f);
    EXPECT_EQ(last, Infinity);
}

TEST(BlendFunctors, BlendColoursExactlyByFactorsUpTo255)
{
    const CRGBA clear(0, 0, 0, 0);
    const CRGBA white(255, 255, 255, 255);
    // The ratio becomes a factor of 0 to 255, but the weights are 256ths, so ratio 1 stops just
    // short of the end: 10 to 200 gives (10 × 1 + 200 × 255) / 256 = 199.26, kept as 199. The
    // weights add up to 256, which is why equal ends come back unchanged.
    const struct
    {
        CRGBA Start, End;
        float Ratio;
        CRGBA Value;
    } cases[] = {
        {{10, 20, 30, 40}, {200, 100, 0, 255}, 0, {10, 20, 30, 40}},
        {{10, 20, 30, 40}, {200, 100, 0, 255}, 1, {199, 99, 0, 254}},
        {clear, white, 1, {254, 254, 254, 254}},
        {clear, white, 0.5f, {126, 126, 126, 126}},
        {white, clear, 0.5f, {128, 128, 128, 128}},
        {clear, white, 0.26f, {65, 65, 65, 65}},
        {clear, white, BelowOne, {253, 253, 253, 253}},
        {{9, 9, 9, 9}, {9, 9, 9, 9}, 0.37f, {9, 9, 9, 9}},
        // Outside [0, 1] the nearer end's factor.
        {clear, white, -3, clear},
        {clear, white, 7, {254, 254, 254, 254}},
        {clear, white, NaN, clear},
    };
    for (const auto &[start, end, ratio, value] : cases)
    {
        CPSValueBlendFuncRGBA blend;
        blend.setValues(start, end);
        EXPECT_EQ(blend(ratio), value) << "at " << ratio;
    }

    // The factor is ratio × 255 truncated: 0.999 gives 254.7 and so 254, and 255 needs a ratio of
    // 1.
    const struct
    {
        float Ratio;
        uint32 Factor;
    } factors[] = {{0, 0}, {0.25f, 63}, {0.5f, 127}, {0.75f, 191}, {0.999f, 254}, {1, 255}};
    for (const auto &[ratio, factor] : factors)
        EXPECT_EQ(colorBlendFactor(ratio), factor) << ratio;
}

// The reported end is the blend at ratio 1, so 255 reads back as 254 where the ends differ. Alpha
// is 255 at both ends and stays 255.
TEST(BlendFunctors, ExactColourBlenderReportsTheEndItReaches)
{
    CPSValueBlendFuncRGBA blend;
    blend.setValues({0, 0, 0, 255}, {255, 255, 255, 255});
    CRGBA start, end;
    blend.getValues(start, end);
    EXPECT_EQ(start, CRGBA(0, 0, 0, 255));
    EXPECT_EQ(end, CRGBA(254, 254, 254, 255));
}

TEST(BlendFunctors, SampleColoursAt64StepsAndEndExactly)
{
    CPSValueBlendSampleFuncRGBA blend;
    blend.setValues(CRGBA::White, CRGBA::Black);
    // The ratio is cut down to a 64th before blending: 0.515624 × 64 is 32.99, so step 32 answers,
    // the same as for 0.5. Step 1 has factor 3 (255 / 64 truncated) and gives 255 × 253 / 256 =
    // 252. Ratio 1 returns the set end itself, unlike the direct blender.
    const struct
    {
        float Ratio;
        uint8 Channel;
    } entries[] = {
        {0, 255},
        {0.015624999f, 255},
        {1.f / 64, 252},
        {16.f / 64, 192},
        {0.5f, 128},
        {0.515624f, 128},
        {48.f / 64, 64},
        {63.f / 64, 4},
        {BelowOne, 4},
        {1, 0},
        // Outside [0, 1] and NaN: the nearer end of the table.
        {-1, 255},
        {NaN, 255},
        {2, 0},
        {1e30f, 0},
    };
    for (const auto &[ratio, channel] : entries)
        EXPECT_EQ(blend(ratio), CRGBA(channel, channel, channel, 255)) << "at " << ratio;

    CPSValueBlendSampleFuncRGBA rising;
    rising.setValues({0, 0, 0, 0}, {255, 255, 255, 255});
    EXPECT_EQ(rising(1), CRGBA(255, 255, 255, 255));
    // 0.26 falls to step 16, factor 63, giving 62; the direct blender uses factor 66 and gives 65.
    EXPECT_EQ(rising(0.26f), CRGBA(62, 62, 62, 62));
    EXPECT_EQ(rising(BelowOne), CRGBA(250, 250, 250, 250));
    CRGBA start, end;
    rising.getValues(start, end);
    EXPECT_EQ(end, CRGBA(255, 255, 255, 255));
}

TEST(BlendFunctors, ColourFormatSwapsRedAndBlueOfWhatIsHeld)
{
    const CRGBA start(10, 20, 30, 40);
    const CRGBA end(200, 100, 0, 255);
    CPSValueBlendFuncRGBA exact;
    CPSValueBlendSampleFuncRGBA sampled;
    exact.setValues(start, end);
    sampled.setValues(start, end);
    // Results are captured in RGBA first, then compared with the same ratios after the switch.
    // Channels blend independently, so swapping the ends and swapping the result must agree.
    const float ratios[] = {0, 0.3f, 0.5f, BelowOne, 1};
    CRGBA exactRGBA[5], sampledRGBA[5];
    for (int at = 0; at < 5; ++at)
    {
        exactRGBA[at] = exact(ratios[at]);
        sampledRGBA[at] = sampled(ratios[at]);
    }

    exact.setColorFormat(CVertexBuffer::BGRA);
    sampled.setColorFormat(CVertexBuffer::BGRA);
    for (int at = 0; at < 5; ++at)
    {
        EXPECT_EQ(exact(ratios[at]), inColorFormat(exactRGBA[at], CVertexBuffer::BGRA)) << ratios[at];
        EXPECT_EQ(sampled(ratios[at]), inColorFormat(sampledRGBA[at], CVertexBuffer::BGRA)) << ratios[at];
    }
    EXPECT_EQ(sampled(0), CRGBA(30, 20, 10, 40));

    // Values pass in and out in RGBA order whatever is held.
    CRGBA first, last;
    sampled.getValues(first, last);
    EXPECT_EQ(first, start);
    EXPECT_EQ(last, end);
    // Setting ends while BGRA is held must convert them on the way in; stored as they come, ratio
    // 0 would give 10, 20, 30.
    sampled.setValues(start, end);
    EXPECT_EQ(sampled(0), CRGBA(30, 20, 10, 40));

    // The direct blender already holds BGRA here. Asking for the same format again must not swap a
    // second time, or the return to RGBA would leave red and blue exchanged.
    exact.setColorFormat(CVertexBuffer::BGRA);
    exact.setColorFormat(CVertexBuffer::RGBA);
    sampled.setColorFormat(CVertexBuffer::RGBA);
    for (int at = 0; at < 5; ++at)
    {
        EXPECT_EQ(exact(ratios[at]), exactRGBA[at]) << ratios[at];
        EXPECT_EQ(sampled(ratios[at]), sampledRGBA[at]) << ratios[at];
    }
}

TEST(BlendFunctors, RecordsHoldVersionAndEnds)
{
    EXPECT_EQ(storedBytes(blendOf<sint32>(-2, 10)), CBytes().u8(1).u32(0xFFFFFFFE, 10).bytes());
    EXPECT_EQ(storedBytes(blendOf<float>(0.1f, 1)), CBytes().u8(1).f32(0.1f, 1).bytes());

    // One version byte, then the start and end as R, G, B, A. The direct blender stores the end it
    // was given, 200, 100, 0, 255, and not the 199, 99, 0, 254 it reaches.
    const Bytes colours = CBytes().u8(1).u8(10, 20, 30, 40, 200, 100, 0, 255);
    for (const auto format : {CVertexBuffer::RGBA, CVertexBuffer::BGRA})
    {
        CPSValueBlendFuncRGBA exact;
        CPSValueBlendSampleFuncRGBA sampled;
        exact.setValues({10, 20, 30, 40}, {200, 100, 0, 255});
        sampled.setValues({10, 20, 30, 40}, {200, 100, 0, 255});
        exact.setColorFormat(format);
        sampled.setColorFormat(format);
        EXPECT_EQ(storedBytes(exact), colours);
        EXPECT_EQ(storedBytes(sampled), colours);
        // Storing leaves the blender itself in RGBA, so one that was set to BGRA needs
        // setColorFormat again before its colours are used in that order.
        EXPECT_EQ(exact.getColorFormat(), CVertexBuffer::RGBA);
        EXPECT_EQ(sampled.getColorFormat(), CVertexBuffer::RGBA);
    }

    // The record carries only the two ends, so reading has to make the 64 steps usable again. 0.5
    // lies exactly on step 32, which is why it can be compared with a direct blendValues at the
    // same ratio.
    const auto sampled = readStored<CPSValueBlendSampleFuncRGBA>(colours);
    EXPECT_EQ(sampled(0), CRGBA(10, 20, 30, 40));
    EXPECT_EQ(sampled(0.5f), blendValues(CRGBA(10, 20, 30, 40), CRGBA(200, 100, 0, 255), 0.5f));
    EXPECT_EQ(sampled(1), CRGBA(200, 100, 0, 255));
    expectEveryCutThrows<CPSValueBlendSampleFuncRGBA>(colours);
}
