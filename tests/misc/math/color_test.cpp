/*
 * Checks colour conversions, colour batches and the noise functions against values worked out by
 * hand. The two constants are drawn before main, in the order they are written, so that the noise
 * tests can tell whether the lattice is ready that early and how many numbers the noise takes from
 * the shared generator.
 */
#include "math_support.h"
#include "support/records.h"
#include "wyx/misc/math/noise.h"
#include "wyx/misc/math/rgba.h"

#include <array>
#include <utility>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

const float NoiseBeforeMain = CNoiseGrid::cell({1, 0, 0});
// Nothing but the noise set-up may draw from the shared generator before this, or the count in the
// lattice test no longer fits.
const sint32 FirstSharedDraw = nextRandom();

TEST(Color, SurvivesHueLightnessAndSaturation)
{
    float h = 0;
    float l = 0;
    float s = 0;
    EXPECT_FALSE(CRGBA::Magenta.toHLS(h, l, s));
    EXPECT_EQ(CVector(h, l, s), CVector(300, 0.5f, 1));
    // 6 * 6 * 6 colours with channels in steps of 51: i = 8 gives (102, 51, 0). A channel may come
    // back one lower, but not higher.
    for (int i = 0; i < 216; ++i)
    {
        const CRGBA color(uint8(i % 6 * 51), uint8(i / 6 % 6 * 51), uint8(i / 36 * 51));
        EXPECT_EQ(color.toHLS(h, l, s), color.R == color.G && color.G == color.B);
        CRGBA back(0, 0, 0, 7);
        back.setFromHLS(h, l, s);
        EXPECT_THAT((std::array{color.R - back.R, color.G - back.G, color.B - back.B}),
                    testing::Each(testing::AnyOf(0, 1)));
        EXPECT_EQ(back.A, 7);
    }
}

TEST(Color, TextFormIsForgiving)
{
    // Missing channels are 255, values are held to 0..255, reading stops at a comma and a fifth
    // number is dropped.
    const std::pair<const char *, const char *> cases[] = {{"10 20", "10 20 255 255"},
                                                           {" 300\t-5 +7 99999999999", "255 0 7 255"},
                                                           {"1,2,3", "1 255 255 255"},
                                                           {"1 2 3 4 5", "1 2 3 4"},
                                                           {nullptr, "255 255 255 255"}};
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(CRGBA::fromString(text).toString(), expected);
}

TEST(Color, BatchesHonourStridesAndDuplication)
{
    const CRGBA gap(9, 9, 9, 9);
    const CRGBA first[] = {{200, 200, 200, 200}, gap, {1, 2, 3, 4}};
    const CRGBA second[] = {{100, 10, 0, 55}, gap, {1, 1, 1, 1}};
    std::array<CRGBA, 8> dest;
    dest.fill(gap);
    CRGBA::addColors(dest.data(), first, second, 2, 8, 8, 2);
    // 200 + 100 is held at 255. Strides of 8 bytes skip the gaps, and the final 2 writes each sum
    // twice.
    const CRGBA a(255, 210, 200, 255);
    const CRGBA b(2, 3, 4, 5);
    EXPECT_EQ(dest, (std::array{a, gap, a, gap, b, gap, b, gap}));
}

TEST(Noise, LatticeIsTheStartOfTheSharedSequence)
{
    // Seed 0 gives 38, 7719, 21238...
    EXPECT_EQ(CNoiseGrid::cell({0.5f, 0, 0}), (38 >> 5) / 255.f);
    EXPECT_EQ(NoiseBeforeMain, (7719 >> 5) / 255.f);
    // -30 wraps to 2, and 32 and 64 wrap to 0, so this is the third value: 21238 >> 5 = 663, whose
    // low 8 bits are 151.
    EXPECT_EQ(CNoiseGrid::smooth({-30, 32, 64}), (21238 >> 5 & 255) / 255.f);
    // Between the cell values 1 and 241 the weight at t = 0.25 is 3 * t * t - 2 * t * t * t =
    // 0.15625.
    EXPECT_FLOAT_EQ(CNoiseGrid::smooth({0.25f, 0, 0}), (1 + 240 * 0.15625f) / 255);

    CRandom random;
    for (int i = 0; i < 32771; ++i)
        random.next();
    const CVector offset1 = drawVector(random, 0, 32);
    const CVector offset2 = drawVector(random, 0, 32);
    EXPECT_EQ(FirstSharedDraw, random.next());

    const CVector p(1.3f, -2.6f, 7.1f);
    // The weights sum to 7, the second argument below, so they need no division; the third
    // argument, 2, undoes p / 2.
    const float sevenths =
        4 * CNoiseGrid::smooth(p) + 2 * CNoiseGrid::smooth(p * 2 + offset1) + CNoiseGrid::smooth(p * 4 + offset2);
    EXPECT_NEAR(CScalarNoise(1, 7, 2).eval(p / 2), 1 + sevenths, 1e-4);
}

TEST(Noise, RampClampsToItsEnds)
{
    const Bytes stored = CBytes().u8(0, 0).f32(0, 0, 1).u32(3).f32(0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1);
    auto ramp = readStored<CNoiseColorRamp>(stored);
    EXPECT_EQ(storedBytes(ramp), stored);
    // With three keys, 0.75 lies at 0.75 * 2 = 1.5, halfway from the second to the third.
    const std::pair<float, CColorF> cases[] = {{-1, {0, 0, 0}}, {0.75f, {1, 0.5f, 0}}, {2, {1, 1, 0}}};
    for (const auto &[noise, expected] : cases)
    {
        ramp.Noise.Base = noise;
        CColorF color;
        ramp.eval(CVector::Null, color);
        EXPECT_EQ(color, expected);
    }

    // One key colour is the colour everywhere; without any, the colour is left as it was.
    CColorF color(0.5f, 0.5f, 0.5f, 0.5f);
    ramp.Colors = {CColorF(0, 1, 0, 1)};
    ramp.eval(CVector::Null, color);
    EXPECT_EQ(color, CColorF(0, 1, 0, 1));
    ramp.Colors.clear();
    ramp.eval(CVector::Null, color);
    EXPECT_EQ(color, CColorF(0, 1, 0, 1));
}

} // namespace
