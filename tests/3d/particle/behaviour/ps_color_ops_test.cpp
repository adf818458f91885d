/*
 * Checks the colour table builder and the channel-wise colour operations against values worked out
 * by hand. The gradient tests give key colours and a stage count to computeGradient and read back
 * the table and the two colours returned beside it. The operation tests run two source arrays
 * through the single, fourfold and N-fold writers and look at the destination, gaps included.
 */
#include "wyx/3d/particle/behaviour/ps_color_ops.h"

#include "support/expected_assertion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

using namespace KV3D;
using KVMISC::CRGBA;

namespace
{

std::vector<uint8> redChannel(const std::vector<CRGBA> &table)
{
    std::vector<uint8> red;
    for (const CRGBA &color : table)
        red.push_back(color.R);
    return red;
}

} // namespace

TEST(ColorGradient, SamplesEachIntervalWithTruncatedBlendFactors)
{
    const struct
    {
        uint8 From, To;
        uint32 Stages;
        std::vector<uint8> Red;
    } cases[] = {
        {0, 255, 1, {0, 255}},
        // f = trunc(0.5 x 255) = 127, and (255 x 127) >> 8 = 126.
        {0, 255, 2, {0, 126, 255}},
        {0, 255, 4, {0, 62, 126, 190, 255}},
        {200, 10, 4, {200, 153, 105, 58, 10}},
    };
    // A falling channel is rounded down too: from 200 to 10 the first quarter has f = trunc(0.25 x
    // 255) = 63, and -190 x 63 / 256 = -46.8 goes to -47, which gives 153. The last entry has to
    // be the key itself, as a blend stops short of it: (255 x 255) >> 8 is 254.
    for (const auto &[from, to, stages, red] : cases)
    {
        const std::array<CRGBA, 2> keys{CRGBA(from, 7, 0, 255), CRGBA(to, 7, 0, 255)};
        std::vector<CRGBA> table;
        CRGBA low, high;
        computeGradient(keys.data(), 2, stages, table, low, high);
        EXPECT_EQ(redChannel(table), red) << int(from) << " to " << int(to) << " in " << stages;
        EXPECT_EQ(table.back(), keys[1]);
        EXPECT_EQ(low, keys[0]);
        EXPECT_EQ(high, keys[0]);
    }
}

TEST(ColorGradient, PutsEachKeyAtTheStartOfItsInterval)
{
    const std::array<CRGBA, 3> keys{CRGBA(0, 0, 0, 0), CRGBA(255, 255, 255, 255), CRGBA(10, 20, 30, 40)};
    std::vector<CRGBA> table;
    CRGBA low, high;
    computeGradient(keys.data(), 3, 3, table, low, high);
    // Two intervals of three stages and the closing key make 2 x 3 + 1 entries, so key k stands at
    // index 3k.
    ASSERT_EQ(table.size(), 7u);
    EXPECT_EQ(table[0], keys[0]);
    EXPECT_EQ(table[3], keys[1]);
    EXPECT_EQ(table[6], keys[2]);
}

TEST(ColorGradient, HoldsASingleKeyAloneAndRefusesNoKeyOrNoStage)
{
    const std::array<CRGBA, 2> keys{CRGBA::Red, CRGBA::Blue};
    std::vector<CRGBA> table{CRGBA::Green, CRGBA::Green};
    CRGBA low = CRGBA::Green, high = CRGBA::Green;
    {
        // A single key trips the assertion but still sets the outputs: the table shrinks from two
        // entries to that key.
        const KVTEST::CExpectedAssertion expected("numValues > 1");
        computeGradient(keys.data(), 1, 4, table, low, high);
    }
    EXPECT_EQ(table, std::vector<CRGBA>{CRGBA::Red});
    EXPECT_EQ(low, CRGBA::Red);
    EXPECT_EQ(high, CRGBA::Red);

    {
        const KVTEST::CExpectedAssertion expected("numValues > 1");
        computeGradient(keys.data(), 0, 4, table, low, high);
    }
    {
        const KVTEST::CExpectedAssertion expected("nbStages > 0");
        computeGradient(keys.data(), 2, 0, table, low, high);
    }
    // Neither refused call may touch the table, so it still holds the red of the single-key call.
    EXPECT_EQ(table, std::vector<CRGBA>{CRGBA::Red});
}

TEST(ColorGradient, StopsTheFactorAt255WhereTheSummedAlphaPassesOne)
{
    // Over this many stages the float sum of the steps reaches 1.0078 at entry 2487027, a factor of 257, where the
    // blend would wrap back to the start colour.
    constexpr uint32 stages = 2488555;
    const std::array<CRGBA, 2> keys{CRGBA(255, 0, 0, 255), CRGBA(0, 255, 0, 255)};
    std::vector<CRGBA> table;
    CRGBA low, high;
    computeGradient(keys.data(), 2, stages, table, low, high);
    ASSERT_EQ(table.size(), stages + 1);
    // With the factor held at 255, red loses 255 x 255 / 256, rounded up to 255, and green gains
    // the same amount rounded down to 254.
    EXPECT_EQ(table[2487027], CRGBA(0, 254, 0, 255));
    // Red falls from 255 to 0 over the table, so a rise between two neighbours betrays a wrapped
    // factor wherever it happens.
    const auto rises =
        std::adjacent_find(table.begin(), table.end(), [](CRGBA before, CRGBA after) { return after.R > before.R; });
    EXPECT_TRUE(rises == table.end()) << "red rises after entry " << rises - table.begin();
}

TEST(ColorBinOp, CombinesChannelsWithSaturationAndRepeatsEachResult)
{
    const std::array<CRGBA, 2> first{CRGBA(255, 255, 255, 255), CRGBA(200, 10, 100, 50)};
    const std::array<CRGBA, 2> second{CRGBA(255, 255, 255, 255), CRGBA(100, 20, 100, 250)};
    const struct
    {
        uint32 Op;
        CRGBA Expected0, Expected1;
    } cases[] = {
        {PSColorModulate, {254, 254, 254, 254}, {78, 0, 39, 48}},
        {PSColorAdd, {255, 255, 255, 255}, {255, 30, 200, 255}},
        {PSColorSubtract, {0, 0, 0, 0}, {100, 0, 0, 0}},
    };
    const CRGBA untouched(1, 2, 3, 4);
    // The second pair shows the rounding and both limits: (200 x 100) >> 8 = 78 when modulating,
    // 200 + 100 held at 255, 10 - 20 held at 0.
    for (const auto &[op, expected0, expected1] : cases)
    {
        for (const uint32 copies : {1u, 4u, 3u})
        {
            // Every other slot is left for something else to write: a stride of 8 bytes.
            std::vector<CRGBA> dest(4 * copies, untouched);
            if (copies == 1)
                applyColorBinOp(dest.data(), first.data(), second.data(), 8, 2, op);
            else if (copies == 4)
                applyColorBinOp4(dest.data(), first.data(), second.data(), 8, 2, op);
            else
                applyColorBinOpN(dest.data(), first.data(), second.data(), 8, 2, op, copies);
            // With three copies, slots 0 to 2 hold the first result and slots 3 to 5 the second.
            for (uint32 slot = 0; slot < 2 * copies; ++slot)
            {
                EXPECT_EQ(dest[2 * slot], slot < copies ? expected0 : expected1) << op << " x" << copies;
                EXPECT_EQ(dest[2 * slot + 1], untouched);
            }
        }
    }
}

TEST(ColorBinOp, LeavesTheSelectionsToTheMaker)
{
    const std::array<CRGBA, 1> first{CRGBA::Red}, second{CRGBA::Blue};
    // For these values nothing is written, not even a copy of a source, so the green already there
    // must survive.
    for (const uint32 op : {uint32(PSColorSelectArg1), uint32(PSColorSelectArg2), 9u})
    {
        std::array<CRGBA, 1> dest{CRGBA::Green};
        applyColorBinOp(dest.data(), first.data(), second.data(), 4, 1, op);
        EXPECT_EQ(dest[0], CRGBA::Green) << op;
    }
}
