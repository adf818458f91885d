/*
 * Checks gradients that blend a list of keys into a table, with a fixed number of stages between
 * neighbouring keys, and answer a ratio with the table entry at or below it. For n keys and s
 * stages the table has (n - 1) * s + 1 entries, and key k sits at entry k * s; many expected
 * numbers follow from that. Tables are blended from keys or installed ready-made, colour tables
 * also carry a byte order, and records keep the stages and keys while the table is rebuilt on
 * reading. Refused counts and damaged records must leave the gradient as it was.
 */
#include "colors.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/functors_gradient.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// The largest float below 1, the ratio most likely to be rounded up onto the last entry.
constexpr float BelowOne = 0.99999994f;

template <class T>
CPSValueGradientFunc<T> gradientOf(std::vector<T> keys, uint32 nbStages)
{
    CPSValueGradientFunc<T> gradient;
    gradient.setValues(keys.data(), uint32(keys.size()), nbStages);
    return gradient;
}

/// The table, read back through lookups at the ratios that pick each entry.
template <class T>
std::vector<T> tableOf(const CPSValueGradientFunc<T> &gradient, uint32 size)
{
    std::vector<T> table;
    // The size must be the table's true one, or the ratios fall between entries: two keys over 10
    // stages need 11. A table of one entry is read at 0, since 0 / 0 is NaN.
    for (uint32 entry = 0; entry < size; ++entry)
        table.push_back(gradient(size == 1 ? 0.f : float(entry) / float(size - 1)));
    return table;
}

} // namespace

TEST(GradientFunctors, SampleIntegersByTruncatedDoubleBlends)
{
    // Blends are cut towards zero: a quarter of the way from 0 to 10 is 2.5, stored as 2. In the
    // falling row 0.1f is slightly more than a tenth, so a value just under 9 becomes 8, while
    // five steps sum to exactly 0.5 and give 5.
    const struct
    {
        std::vector<sint32> Keys;
        uint32 Stages;
        std::vector<sint32> Table;
    } cases[] = {
        {{0, 10}, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        // The ratios, summed in float, lie just above j / 10.
        {{10, 0}, 10, {10, 8, 7, 6, 5, 5, 3, 2, 1, 0, 0}},
        {{0, 10, 0}, 4, {0, 2, 5, 7, 10, 7, 5, 2, 0}},
        {{-7, 7}, 1, {-7, 7}},
    };
    for (const auto &[keys, stages, table] : cases)
    {
        const auto gradient = gradientOf(keys, stages);
        EXPECT_EQ(tableOf(gradient, uint32(table.size())), table);
        EXPECT_EQ(gradient.getNumValues(), keys.size());
    }

    const auto unsignedGradient = gradientOf<uint32>({4000000000u, 0}, 2);
    EXPECT_EQ(tableOf(unsignedGradient, 3), (std::vector<uint32>{4000000000u, 2000000000u, 0}));
}

TEST(GradientFunctors, LookUpTheEntryAtOrBelowTheRoundedProduct)
{
    // Tables that hold their own indices.
    std::vector<uint32> indices(101);
    for (uint32 index = 0; index <= 100; ++index)
        indices[index] = index;
    // One array serves both: 11 keys at one stage take its first 11 entries, 2 keys at 100 stages
    // take 101.
    CPSValueGradientFunc<uint32> ten, hundred;
    ten.setSampledValues(indices.data(), 11, 1);
    hundred.setSampledValues(indices.data(), 2, 100);
    const struct
    {
        float Ratio;
        uint32 Index;
    } cases[] = {
        {0, 0},
        {0.3f, 3},
        {0.55f, 5},
        {0.7f, 7}, // 6.99999988 rounds to 7 before the floor
        {0.9f, 9},
        {0.95f, 9},
        {BelowOne, 9},
        {1, 10},
        // Outside the table: clamped into it.
        {-0.5f, 0},
        {NaN, 0},
        {1.5f, 10},
        {1e30f, 10},
    };
    for (const auto &[ratio, index] : cases)
        EXPECT_EQ(ten(ratio), index) << ratio;
    // 0.01f * 100 is 0.99999998, which rounds to 1 as a float, but 0.99999994f * 100 stays below
    // 100 and reads entry 99.
    EXPECT_EQ(hundred(0.01f), 1u);
    EXPECT_EQ(hundred(BelowOne), 99u);

    const auto floats = gradientOf<float>({0, 10, 20}, 4);
    EXPECT_EQ(tableOf(floats, 9), (std::vector<float>{0, 2.5f, 5, 7.5f, 10, 12.5f, 15, 17.5f, 20}));
    // Two segments of 4 stages make 8 steps: 0.3 * 8 = 2.4 reads entry 2, which is 5, and 0.99 * 8
    // = 7.92 reads entry 7, which is 17.5.
    EXPECT_EQ(floats(0.3f), 5);
    EXPECT_EQ(floats(0.99f), 17.5f);
    EXPECT_EQ(gradientOf<sint32>({0, 10}, 10)(0.55f), 5);
    EXPECT_EQ(gradientOf<float>({0, 1}, 4)(0.75f), 0.75f);
}

TEST(GradientFunctors, BoundNumbersByEveryKeyAndColoursByTheFirst)
{
    const struct
    {
        std::vector<sint32> Keys;
        sint32 Min, Max;
    } cases[] = {{{0, 5, 2}, 0, 5}, {{3, 7}, 3, 7}, {{9, -4, 1}, -4, 9}, {{10, 0}, 0, 10}};
    for (const auto &[keys, min, max] : cases)
    {
        const auto gradient = gradientOf(keys, 3);
        EXPECT_EQ(gradient.getMinValue(), min);
        EXPECT_EQ(gradient.getMaxValue(), max);
    }
    // Compared as signed numbers, 4000000000 would be negative and come out as the minimum.
    const auto unsignedGradient = gradientOf<uint32>({5, 4000000000u, 7}, 2);
    EXPECT_EQ(unsignedGradient.getMinValue(), 5u);
    EXPECT_EQ(unsignedGradient.getMaxValue(), 4000000000u);
    const auto floats = gradientOf<float>({0.5f, -2, 3}, 2);
    EXPECT_EQ(floats.getMinValue(), -2);
    EXPECT_EQ(floats.getMaxValue(), 3);

    const auto colors = gradientOf<CRGBA>({CRGBA::Red, CRGBA::White, CRGBA::Black}, 2);
    EXPECT_EQ(colors.getMinValue(), CRGBA::Red);
    EXPECT_EQ(colors.getMaxValue(), CRGBA::Red);
}

TEST(GradientFunctors, BlendColourKeysByFactor)
{
    const auto rising = gradientOf<CRGBA>({{0, 0, 0, 0}, {255, 255, 255, 255}}, 4);
    const auto falling = gradientOf<CRGBA>({{200, 200, 200, 200}, {10, 10, 10, 10}}, 4);
    // The channels agree with a factor of the ratio times 255, cut to an integer, over 256. At 0.5
    // the factor is 127: 255 * 127 / 256 = 126.5 gives 126, and (200 * 129 + 10 * 127) / 256 =
    // 105.7 gives 105. The last entry is the key itself, so 255 is reached.
    const uint8 risingChannels[] = {0, 62, 126, 190, 255};
    const uint8 fallingChannels[] = {200, 153, 105, 58, 10};
    for (int entry = 0; entry < 5; ++entry)
    {
        const uint8 up = risingChannels[entry];
        const uint8 down = fallingChannels[entry];
        EXPECT_EQ(rising(entry / 4.f), CRGBA(up, up, up, up)) << entry;
        EXPECT_EQ(falling(entry / 4.f), CRGBA(down, down, down, down)) << entry;
    }

    CPSValueGradientFuncRGBA colors;
    const CRGBA keys[] = {CRGBA::Red, CRGBA::Green, CRGBA::Blue};
    colors.setValues(keys, 3, 4);
    EXPECT_EQ(colors(0), CRGBA::Red);
    EXPECT_EQ(colors(0.5f), CRGBA::Green);
    EXPECT_EQ(colors(1), CRGBA::Blue);
    // Over 8 steps, 0.3 reads entry 2, half way from red to green, and 0.7 reads entry 5, one
    // stage of four past green.
    EXPECT_EQ(colors(0.3f), blendValues(CRGBA::Red, CRGBA::Green, 0.5f));
    EXPECT_EQ(colors(0.7f), blendValues(CRGBA::Green, CRGBA::Blue, 0.25f));
}

TEST(GradientFunctors, ReadKeysBackAtEveryStage)
{
    const auto gradient = gradientOf<sint32>({4, -3, 12}, 5);
    EXPECT_EQ(gradient.getValue(1), -3);
    EXPECT_EQ(gradient.getValue(2), 12);
    sint32 keys[3] = {};
    gradient.getValues(keys);
    EXPECT_EQ(std::vector(keys, keys + 3), (std::vector<sint32>{4, -3, 12}));

    // Each key's entry is the key itself, also beside an infinite key, where the blend at 0 would not give it.
    constexpr float Infinite = std::numeric_limits<float>::infinity();
    const std::vector<float> floatKeys = {-0.f, 1, Infinite, -Infinite, 2};
    const auto floats = gradientOf<float>(floatKeys, 3);
    std::vector<float> floatsRead(floatKeys.size());
    floats.getValues(floatsRead.data());
    // Bytes are compared because -0.f == 0.f, so an ordinary comparison would miss a lost sign.
    EXPECT_EQ(std::memcmp(floatsRead.data(), floatKeys.data(), floatKeys.size() * sizeof(float)), 0);

    CExpectedAssertion pastTheEnd("index < getNumValues()");
    // An index one past the end is reported and answered with the last key.
    EXPECT_EQ(gradient.getValue(3), 12);
}

TEST(GradientFunctors, RefuseCountsThatGiveNoTable)
{
    const std::vector<sint32> keys = {1, 2, 3};
    const struct
    {
        uint32 NumValues, Stages;
        const char *Report;
    } refused[] = {
        {0, 4, "numValues >"},
        {2, 0, "nbStages > 0"},
        {3, (1u << 23) + 1, "maxTableIndex"},
    };
    for (const auto &[numValues, stages, report] : refused)
    {
        auto gradient = gradientOf<sint32>({5, 6}, 1);
        {
            CExpectedAssertion expected(report);
            gradient.setValues(keys.data(), numValues, stages);
        }
        {
            CExpectedAssertion expected(report);
            // The array has three entries while the last case asks for 2 * (2^23 + 1) + 1 =
            // 16777219, so the counts must be judged before the table is read.
            gradient.setSampledValues(keys.data(), numValues, stages);
        }
        EXPECT_EQ(tableOf(gradient, 2), (std::vector<sint32>{5, 6})) << numValues << " keys, " << stages << " stages";
        EXPECT_EQ(gradient.getNumValues(), 2u);
    }

    CPSValueGradientFunc<sint32> single;
    {
        CExpectedAssertion expected("numValues > 1");
        single.setValues(keys.data(), 1, 8);
    }
    // One key is reported yet accepted: (1 - 1) * 8 + 1 leaves a table of one entry, which answers
    // ratios 0 and 1 alike.
    EXPECT_EQ(single.getNumValues(), 1u);
    EXPECT_EQ(single(0), 1);
    EXPECT_EQ(single(1), 1);

    // A single colour is reported once and gives a constant gradient, as a single number does.
    auto singleColor = gradientOf<CRGBA>({CRGBA::Red, CRGBA::Blue}, 2);
    {
        CExpectedAssertion expected("numValues > 1");
        const CRGBA color = CRGBA::Green;
        singleColor.setValues(&color, 1, 8);
        // The count guards against the same misuse being reported twice on its way through the
        // colour gradient.
        EXPECT_EQ(expected.count(), 1);
    }
    EXPECT_EQ(singleColor.getNumValues(), 1u);
    EXPECT_EQ(singleColor(0), CRGBA::Green);
    EXPECT_EQ(singleColor(1), CRGBA::Green);
    for (const auto &[numValues, stages, report] : refused)
    {
        CExpectedAssertion expected(report);
        // The null pointer shows that the counts are refused before a key is read.
        singleColor.setValues(nullptr, numValues, stages);
        EXPECT_EQ(expected.count(), 1) << numValues << " keys, " << stages << " stages";
    }
    EXPECT_EQ(singleColor(1), CRGBA::Green);

    // A table in the driver's order is refused before it is converted.
    CPSValueGradientFuncRGBA driverOrder;
    const CRGBA redToBlue[] = {CRGBA::Red, CRGBA::Blue};
    driverOrder.setValues(redToBlue, 2, 2);
    driverOrder.setColorFormat(CVertexBuffer::BGRA);
    const CRGBA table[] = {CRGBA::Red, CRGBA::Blue, CRGBA::White};
    for (const auto &[numValues, stages, report] : refused)
    {
        CExpectedAssertion expected(report);
        driverOrder.setSampledValues(table, numValues, stages);
        EXPECT_EQ(expected.count(), 1) << numValues << " keys, " << stages << " stages";
    }
    EXPECT_EQ(driverOrder.getNumValues(), 2u);
}

TEST(GradientFunctors, StopTheSummedRatioAtOne)
{
    // Over 8283 stages the float sum of the steps passes 1 at the last stage; past 1 a falling unsigned blend would
    // wrap to nearly 2^32.
    constexpr uint32 stages = 8283;
    const auto falling = gradientOf<uint32>({4000000000u, 0}, stages);
    const auto rising = gradientOf<sint32>({0, 2147483647}, stages);
    for (uint32 entry = 0; entry <= stages; ++entry)
    {
        const float ratio = float(entry) / float(stages);
        ASSERT_LE(falling(ratio), 4000000000u) << entry;
        ASSERT_GE(rising(ratio), 0) << entry;
    }
    // The sum is held at 1 one step before the end, so the entry before the last already equals
    // the last key.
    EXPECT_EQ(falling(float(stages - 1) / float(stages)), 0u);
}

TEST(GradientFunctors, EmptyGradientsGiveZero)
{
    const CPSValueGradientFunc<float> floats;
    const CPSValueGradientFunc<uint32> unsignedValues;
    const CPSValueGradientFuncRGBA colors;
    EXPECT_EQ(floats.getNumValues(), 0u);
    for (const float ratio : {0.f, 0.5f, 1.f, -1.f, NaN})
    {
        EXPECT_EQ(floats(ratio), 0);
        EXPECT_EQ(unsignedValues(ratio), 0u);
        EXPECT_EQ(colors(ratio), CRGBA());
    }
}

TEST(GradientFunctors, InstallSampledTablesAndBoundThemByEveryEntry)
{
    const sint32 table[] = {5, 1, 9, 3, 7, 99};
    CPSValueGradientFunc<sint32> gradient;
    // Three keys at two stages read 5 entries, so the 99 stays out of the table and of the
    // maximum. Entries between keys are free here, which is why the minimum of 1 comes from entry
    // 1 and not from a key.
    gradient.setSampledValues(table, 3, 2);
    EXPECT_EQ(tableOf(gradient, 5), (std::vector<sint32>{5, 1, 9, 3, 7}));
    EXPECT_EQ(gradient.getNumValues(), 3u);
    EXPECT_EQ(gradient.getMinValue(), 1);
    EXPECT_EQ(gradient.getMaxValue(), 9);
    // Only the keys are stored.
    EXPECT_EQ(storedBytes(gradient), CBytes().u8(1).u32(2, 3).u32(5, 9, 7).bytes());
}

TEST(GradientFunctors, ColourFormatSwapsTheWholeTable)
{
    const CRGBA keys[] = {{10, 20, 30, 40}, {200, 100, 0, 255}};
    CPSValueGradientFuncRGBA gradient;
    // The order is set before there are keys, so the setter must convert what it installs; keys
    // are passed in and read back in RGBA whatever the table holds.
    gradient.setColorFormat(CVertexBuffer::BGRA);
    gradient.setValues(keys, 2, 4);
    EXPECT_EQ(gradient(0), CRGBA(30, 20, 10, 40));
    EXPECT_EQ(gradient(0.5f), inColorFormat(blendValues(keys[0], keys[1], 0.5f), CVertexBuffer::BGRA));
    CRGBA readBack[2];
    gradient.getValues(readBack);
    EXPECT_EQ(readBack[0], keys[0]);
    EXPECT_EQ(gradient.getValue(1), keys[1]);
    gradient.getValues(nullptr);

    CPSValueGradientFuncRGBA copy = gradient;
    EXPECT_EQ(copy.getColorFormat(), CVertexBuffer::BGRA);
    EXPECT_EQ(copy(0), CRGBA(30, 20, 10, 40));

    gradient.setColorFormat(CVertexBuffer::RGBA);
    EXPECT_EQ(gradient(0), keys[0]);
    EXPECT_EQ(gradient(0.5f), blendValues(keys[0], keys[1], 0.5f));

    CPSValueGradientFuncRGBA sampled;
    sampled.setColorFormat(CVertexBuffer::BGRA);
    // Ready-made tables are given in RGBA as well: (200, 100, 0, 255) is looked up as (0, 100,
    // 200, 255).
    sampled.setSampledValues(keys, 2, 1);
    EXPECT_EQ(sampled(1), CRGBA(0, 100, 200, 255));

    // Written in RGBA order, and RGBA afterwards.
    EXPECT_EQ(storedBytes(copy), CBytes().u8(1).u32(4, 2).u8(10, 20, 30, 40, 200, 100, 0, 255).bytes());
    EXPECT_EQ(copy.getColorFormat(), CVertexBuffer::RGBA);
}

TEST(GradientFunctors, RecordsStoreStagesAndKeys)
{
    // Version, stages, number of keys, keys. The 9 entries, 2 * 4 + 1, are blended anew on
    // reading.
    const Bytes record = CBytes().u8(1).u32(4, 3).u32(0, 10, 0);
    EXPECT_EQ(storedBytes(gradientOf<sint32>({0, 10, 0}, 4)), record);
    const auto gradient = readStored<CPSValueGradientFunc<sint32>>(record);
    EXPECT_EQ(tableOf(gradient, 9), (std::vector<sint32>{0, 2, 5, 7, 10, 7, 5, 2, 0}));
    EXPECT_EQ(gradient.getMaxValue(), 10);
    expectEveryCutThrows<CPSValueGradientFunc<sint32>>(record);

    // A gradient that never had keys is stored without any, and reads back empty.
    const Bytes empty = CBytes().u8(1).u32(0, 0);
    EXPECT_EQ(storedBytes(CPSValueGradientFunc<float>()), empty);
    // The target starts with keys, so an empty record is seen to discard them.
    auto emptied = gradientOf<float>({1, 2}, 3);
    loadFromBytes(emptied, empty);
    EXPECT_EQ(emptied.getNumValues(), 0u);
    EXPECT_EQ(emptied(0.5f), 0);

    // Many keys are read through the heap.
    std::vector<float> keys(300);
    for (size_t key = 0; key < keys.size(); ++key)
        keys[key] = float(key);
    const auto many = readStored<CPSValueGradientFunc<float>>(storedBytes(gradientOf(keys, 2)));
    EXPECT_EQ(many.getNumValues(), 300u);
    EXPECT_EQ(many(1), 299);
    EXPECT_EQ(many.getMaxValue(), 299);
}

TEST(GradientFunctors, DamagedRecordsThrowAndChangeNothing)
{
    // With 2^32 - 1 stages and keys, a 32-bit (n - 1) * s + 1 wraps to 3, which would pass for a
    // tiny table. In the second row the last index would be 3 * 2^23 = 25165824.
    const Bytes damaged[] = {
        CBytes().u8(1).u32(0, 2).u32(1, 2),                // no stage
        CBytes().u8(1).u32(1u << 23, 4).u32(1, 2, 3, 4),   // too many samples
        CBytes().u8(1).u32(0xFFFFFFFF, 0xFFFFFFFF).u32(1), // counts that wrap
        CBytes().u8(1).u32(1, 1000).u32(1, 2, 3, 4),       // more keys than the stream holds
        CBytes().u8(1).u32(4, 0),                          // stages without keys
    };
    for (const Bytes &bytes : damaged)
    {
        auto gradient = gradientOf<sint32>({5, 6}, 1);
        CMemStream stream{std::span(bytes)};
        EXPECT_THROW(stream.serial(gradient), EStream);
        EXPECT_EQ(tableOf(gradient, 2), (std::vector<sint32>{5, 6}));
    }
}

// A gradient of each value type takes as many stages as its record, of a few bytes, reads back; beyond, the setters
// refuse them as the reader does, and a stream's records together unfold to no more than the stream grants.
TEST(GradientFunctors, TakeAsManySamplesAsAnyRecordReadsBack)
{
    const auto check = []<class T>(const T &first, const T &last)
    {
        constexpr uint32 most = MaxTableIndexOf<T>;
        ASSERT_LE((uint64(most) + 1) * sizeof(T), MaxTableBytes);
        const T keys[] = {first, last};
        CPSValueGradientFunc<T> gradient;
        // A small gradient goes in first, to show that the refused setters keep it.
        gradient.setValues(keys, 2, 2);
        {
            CExpectedAssertion expected("nbStages <= maxTableIndex");
            // With two keys the last table index equals the stage count, so this is one step past
            // the limit. The second setter gets an array of two entries and has to refuse before
            // reading it.
            gradient.setValues(keys, 2, most + 1);
            gradient.setSampledValues(keys, 2, most + 1);
        }
        EXPECT_EQ(gradient.getNumValues(), 2u);
        EXPECT_EQ(gradient(0.5f), blendValues(first, last, 0.5f));

        gradient.setValues(keys, 2, most);
        const Bytes stored = storedBytes(gradient);
        const auto read = readStored<CPSValueGradientFunc<T>>(stored);
        EXPECT_EQ(read.getNumValues(), 2u);
        EXPECT_EQ(read(1), last);
        EXPECT_EQ(read(0.5f), gradient(0.5f));

        // Sixteen such records read in one stream, and the next is refused before its table is built.
        constexpr uint64 fitting = IStream::UnstoredBytesGranted / MaxTableBytes;
        CBytes records;
        for (uint64 k = 0; k <= fitting; ++k)
            records.append(stored);
        const Bytes all = records.bytes();
        CMemStream stream{std::span(all)};
        CPSValueGradientFunc<T> once, refused;
        refused.setValues(keys, 2, 2);
        // Reading over the same gradient replaces its table but does not give back the stream's
        // grant, so the charge adds up from record to record.
        for (uint64 k = 0; k < fitting; ++k)
            stream.serial(once);
        EXPECT_THROW(stream.serial(refused), EStreamOverflow);
        EXPECT_EQ(refused(0.5f), blendValues(first, last, 0.5f));
    };
    check(0.f, 1.f);
    check(sint32(-10), sint32(10));
    check(0u, 10u);
    check(CRGBA::Red, CRGBA::Blue);
}
