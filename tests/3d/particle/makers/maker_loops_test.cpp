/*
 * Runs a maker's fill loops directly over input iterators, then checks its stored record and its
 * single-value reads. One table of settings, inputs and expected ratios goes through a helper that
 * picks the single, four-copy or N-copy loop, so the loops are held to the same arithmetic: scale
 * by the cycle count, then clamp, wrap or leave alone. Some record tests load into a maker that
 * already holds an input, so the order of their steps matters.
 */
#include "ratio_maker.h"

// The loops are called here directly, so their bodies must be seen here: an optimised build inlines them elsewhere.
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_iterators.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_template_inline.h"
#include "wyx/3d/particle/system/ps_located.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

TEST(AbsFractionalPart, IsTheDistanceToTheIntegerPartTowardZero)
{
    // Floats from 2^23 up have no fraction, so 2147483648 and 3e9 give 0 although neither fits a
    // signed 32-bit integer. Infinity has its own row because subtracting infinity from itself
    // would give a value that is not a number.
    const struct
    {
        float Value;
        float Expected;
    } cases[] = {{0, 0},
                 {1, 0},
                 {-1, 0},
                 {5.5f, 0.5f},
                 {2.25f, 0.25f},
                 {-0.25f, 0.25f},
                 {-1.75f, 0.75f},
                 {2147483648.f, 0},
                 {3e9f, 0},
                 {-3e9f, 0},
                 {std::numeric_limits<float>::infinity(), 0}};
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(absFractionalPart(value), expected) << value;
    EXPECT_TRUE(std::isnan(absFractionalPart(std::numeric_limits<float>::quiet_NaN())));
}

namespace
{

struct CMappingCase
{
    float CycleCount;
    bool Clamp;
    // Tells the loop that inputs may lie above 1, so they are looked at even when the cycle count
    // is 1: 1.25 then wraps to 0.25, where without the flag 1.4 passes through.
    bool MayExceedOne;
    // Limits the scaled value to 1 even where Clamp is false: 3 × 0.5 = 1.5 becomes 1, while 0.5 ×
    // 0.8 = 0.4 stays.
    bool ForceClamp;
    float Input;
    float Ratio;
};

// What the fill loops hand the value function. The comparisons with 1 are exact: a cycle count of 1 leaves the
// input alone unless it may exceed one, and the clamp has no lower bound.
const CMappingCase MappingCases[] = {
    {1, false, false, false, 0.3f, 0.3f},
    {1, false, false, false, 1.4f, 1.4f},
    {1, true, false, false, 1.5f, 1.5f},
    {0.5f, false, false, false, 0.8f, 0.4f},
    {0.5f, false, false, false, 1, 0.5f},
    {0.5f, false, true, false, 3, 0.5f},
    {0.5f, true, true, false, 3, 1},
    {1, false, true, false, 1, 0},
    {1, false, true, false, 1.25f, 0.25f},
    {1, false, true, false, 2.75f, 0.75f},
    {1, true, true, false, 1.25f, 1},
    {1, true, true, false, 0.75f, 0.75f},
    {1, true, true, false, 1, 1},
    {3, true, false, false, 0.5f, 1},
    {3, false, false, false, 0.5f, 0.5f},
    {2.5f, false, false, false, 0.5f, 0.25f},
    // 0.4 × 2.5 rounds to the float 1, which wraps.
    {2.5f, false, false, false, 0.4f, 0},
    {std::nextafter(1.f, 2.f), false, false, false, 1, 0x1p-23f},
    {1, false, true, false, -0.25f, 0.25f},
    {1, false, true, false, -1.25f, 0.25f},
    {1, true, true, false, -0.5f, -0.5f},
    {1, false, false, false, -0.25f, -0.25f},
    {1, false, false, true, 1.2f, 1},
    {3, false, false, true, 0.5f, 1},
    {0.5f, false, false, true, 0.8f, 0.4f},
    // A negative cycle count takes the input below 0, where it is wrapped, or left as it is by the clamp.
    {-1, false, false, false, 0.25f, 0.25f},
    {-2.5f, false, false, false, 0.5f, 0.25f},
    {-1, true, false, false, 0.25f, -0.25f},
};

// The form is the number of copies, with 0 for the plain loop; a form other than 0 and 4 makes
// three copies. One value is made, and its first copy is the result.
float makeOne(const CRatioMaker &maker, const CMappingCase &mapping, int form)
{
    // No expected ratio is -9, so a loop that writes nothing fails.
    float result[4] = {-9, -9, -9, -9};
    const CPSUserParamIterator input(mapping.Input);
    if (form == 0)
        maker.makeByIterator(input, result, 4, 1, mapping.MayExceedOne, mapping.ForceClamp);
    else if (form == 4)
        maker.make4ByIterator(input, result, 4, 1, mapping.MayExceedOne);
    else
        maker.makeNByIterator(input, result, 4, 1, 3, mapping.MayExceedOne);
    return result[0];
}

} // namespace

TEST(MakerLoops, ScaleClampOrWrapTheInputAsTheSettingsSay)
{
    for (const CMappingCase &mapping : MappingCases)
    {
        const CRatioMaker maker(mapping.CycleCount, mapping.Clamp);
        EXPECT_EQ(makeOne(maker, mapping, 0), mapping.Ratio) << mapping.CycleCount << " " << mapping.Input;
        // The replicating loops have no forced clamp.
        if (mapping.ForceClamp)
            continue;
        EXPECT_EQ(makeOne(maker, mapping, 4), mapping.Ratio) << mapping.CycleCount << " " << mapping.Input;
        EXPECT_EQ(makeOne(maker, mapping, 3), mapping.Ratio) << mapping.CycleCount << " " << mapping.Input;
    }
    const CRatioMaker maker;
    // The mapping asks for a forced clamp, but make4ByIterator has no argument for it, so 1.5
    // comes out whole. The 1 at the end of the mapping is not looked at here.
    EXPECT_EQ(makeOne(maker, {1, false, false, true, 1.5f, 1}, 4), 1.5f);
}

// Unlike the loops, getCycledValue needs no flag to wrap at a cycle count of 1 (1.25 gives 0.25),
// and a product of exactly 1 stays 1: 2 × 0.5 gives 1, where the loops turn 2.5 × 0.4 into 0.
// Larger whole products still wrap, so 3 × 1 gives 0.
TEST(MakerLoops, CycledValueKeepsAnExactOneAndAppliesAtAnyCycleCount)
{
    const struct
    {
        float CycleCount;
        bool Clamp;
        float Input;
        float Ratio;
    } cases[] = {{2, true, 0.5f, 1}, {2, false, 0.5f, 1},    {2, true, 0.75f, 1},    {2, false, 0.75f, 0.5f},
                 {3, false, 1, 0},   {1, false, 0.3f, 0.3f}, {1, true, 0.3f, 0.3f},  {1, false, 1.25f, 0.25f},
                 {1, false, 1, 1},   {2, false, 1, 0},       {1, true, -0.5f, -0.5f}};
    for (const auto &[cycleCount, clamp, input, ratio] : cases)
        EXPECT_EQ(CRatioMaker(cycleCount, clamp).getCycledValue(input), ratio) << cycleCount << " " << input;
}

TEST(MakerLoops, StoreEachValueOnceFourOrNTimesWithoutTouchingTheGaps)
{
    const std::vector<float> inputs = {0.25f, 0.5f, 0.75f};
    const CRatioMaker maker;
    const auto run = [&](int copies, uint32 stride)
    {
        // The stride counts bytes from one stored copy to the next, so two copies of three values
        // at stride 8 need 2 × 3 × 8 / 4 = 12 floats. The -1 filler shows a write into a gap.
        std::vector<float> out(copies * inputs.size() * stride / 4, -1.f);
        const CPSFloatAttribIterator it(inputs.data());
        if (copies == 1)
            maker.makeByIterator(it, out.data(), stride, 3, false, false);
        else if (copies == 4)
            maker.make4ByIterator(it, out.data(), stride, 3, false);
        else
            maker.makeNByIterator(it, out.data(), stride, 3, copies, false);
        return out;
    };
    using V = std::vector<float>;
    EXPECT_EQ(run(1, 4), (V{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(run(1, 8), (V{0.25f, -1, 0.5f, -1, 0.75f, -1}));
    EXPECT_EQ(run(4, 4), (V{0.25f, 0.25f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f, 0.75f, 0.75f, 0.75f}));
    EXPECT_EQ(run(3, 4), (V{0.25f, 0.25f, 0.25f, 0.5f, 0.5f, 0.5f, 0.75f, 0.75f, 0.75f}));
    EXPECT_EQ(run(2, 8), (V{0.25f, -1, 0.25f, -1, 0.5f, -1, 0.5f, -1, 0.75f, -1, 0.75f, -1}));
}

TEST(MakerLoops, ReportTooFewCopiesAndWriteNoMoreThanAsked)
{
    const float inputs[] = {0.25f, 0.5f};
    const CRatioMaker maker;
    std::vector<float> out(4, -1.f);
    CExpectedAssertion expected("nbReplicate > 1");
    maker.makeNByIterator(CPSFloatAttribIterator(inputs), out.data(), 4, 2, 1, false);
    EXPECT_EQ(out, (std::vector<float>{0.25f, 0.5f, -1, -1}));
    // Zero copies must write nothing. The target starts at the third float, where the -1 values
    // left by the call before would show a write.
    maker.makeNByIterator(CPSFloatAttribIterator(inputs), out.data() + 2, 4, 2, 0, false);
    EXPECT_EQ(out, (std::vector<float>{0.25f, 0.5f, -1, -1}));
    // With no values to make, the copy count is still checked, which brings the reports to three.
    maker.makeNByIterator(CPSFloatAttribIterator(inputs), out.data(), 4, 0, 1, false);
    EXPECT_EQ(expected.count(), 3);
}

TEST(MakerLoops, DrawOneRandomNumberForEachValueWhateverTheCopies)
{
    const CRatioMaker maker;
    std::vector<float> out(3 * 5);
    maker.makeNByIterator(CPSRandomIterator(5), out.data(), 4, 5, 3, false);
    for (size_t value = 0; value < 5; ++value)
    {
        EXPECT_EQ(out[3 * value], out[3 * value + 1]);
        EXPECT_EQ(out[3 * value], out[3 * value + 2]);
        EXPECT_GE(out[3 * value], 0.f);
        EXPECT_LE(out[3 * value], 1.f);
    }
    // A draw for each copy would break the equalities above, and a single draw for the whole run
    // would break this.
    EXPECT_NE(out[0], out[3]);
}

TEST(MakerRecord, HoldsTheInputKindAndTheIndexOnlyForAUserParameter)
{
    // The first byte is the record's version. The caller adds the index, if the kind has one, and
    // then the clamp byte.
    const auto record = [](sint32 kind) { return CBytes().u8(2).u8(1).f32(2.f).u8(0xF0).u32(kind); };
    CRatioMaker maker(2.f, true, inputLOD);
    EXPECT_EQ(storedBytes(maker), record(inputLOD).u8(1).bytes());
    maker.setInput({inputUserParam, 3});
    EXPECT_EQ(storedBytes(maker), record(inputUserParam).u32(3).u8(1).bytes());

    CRatioMaker read;
    loadFromBytes(read, record(inputUserParam).u32(2).u8(0));
    EXPECT_EQ(read.getInput(), (CPSMakerInput{inputUserParam, 2}));
    EXPECT_FALSE(read.getClamping());
    loadFromBytes(read, record(inputSpeed).u8(1));
    EXPECT_EQ(read.getInput().Kind, inputSpeed);
    EXPECT_TRUE(read.getClamping());
}

TEST(MakerRecord, ReadsTheKindAloneInVersionOneAndNoInputInOthers)
{
    CRatioMaker maker;
    maker.setInput({inputUserParam, 3});
    // Version 1 has no index after the kind, so the maker keeps the 3 it held before loading.
    loadFromBytes(maker, CBytes().u8(1).u8(1).f32(1.f).u8(0xF0).u32(inputUserParam).u8(1));
    EXPECT_EQ(maker.getInput(), (CPSMakerInput{inputUserParam, 3}));

    loadFromBytes(maker, CBytes().u8(1).u8(1).f32(1.f).u8(0xF0).u32(inputRandom).u8(0));
    EXPECT_EQ(maker.getInput().Kind, inputRandom);
    // Version 0 has no kind before the clamp byte, so the kind stays inputRandom from the load
    // before.
    loadFromBytes(maker, CBytes().u8(0).u8(1).f32(1.f).u8(0xF0).u8(1));
    EXPECT_EQ(maker.getInput().Kind, inputRandom);
    EXPECT_TRUE(maker.getClamping());

    // An index that only another kind took is no user parameter: the maker reads the first one, and is written and
    // read back.
    maker.setInput({inputAge, MaxPSUserParam + 3});
    loadFromBytes(maker, CBytes().u8(1).u8(1).f32(1.f).u8(0xF0).u32(inputUserParam).u8(0));
    EXPECT_EQ(maker.getInput(), (CPSMakerInput{inputUserParam, 0}));
    CRatioMaker read;
    EXPECT_NO_THROW(loadFromBytes(read, storedBytes(maker)));
    EXPECT_EQ(read.getInput(), (CPSMakerInput{inputUserParam, 0}));
}

TEST(MakerRecord, TakesAndStoresOnlyTheUserParametersThatASystemHas)
{
    for (uint32 index = 0; index < MaxPSUserParam; ++index)
    {
        CRatioMaker maker;
        maker.setInput({inputUserParam, index});
        CRatioMaker read;
        loadFromBytes(read, storedBytes(maker));
        EXPECT_EQ(read.getInput(), (CPSMakerInput{inputUserParam, index}));
    }

    CRatioMaker maker;
    maker.setInput({inputUserParam, 3});
    // MaxPSUserParam is the first index out of range. A refused setInput leaves both the kind and
    // the index of the earlier input.
    for (const uint32 index : {MaxPSUserParam, 0xFFFFFFFFu})
    {
        const CExpectedAssertion expected("UserParamIndex < MaxPSUserParam");
        maker.setInput({inputUserParam, index});
        EXPECT_EQ(maker.getInput(), (CPSMakerInput{inputUserParam, 3})) << index;
    }
}

TEST(MakerRecord, RefusesAUserParameterThatIsNot)
{
    CRatioMaker maker;
    // setInput reports a bad index and goes on, but loading one throws. Index 3 is taken by the
    // other tests and 4 is refused, so the limit falls exactly here.
    const Bytes record = CBytes().u8(2).u8(1).f32(1.f).u8(0xF0).u32(inputUserParam).u32(4).u8(0);
    EXPECT_THROW(loadFromBytes(maker, record), KVMISC::EInvalidDataStream);
    expectEveryCutThrows<CRatioMaker>(CBytes().u8(2).u8(1).f32(1.f).u8(0xF0).u32(inputUserParam).u32(1).u8(0));
}

TEST(MakerGet, ByEmitterReadsTheEmitterAndTakesTheRandomDrawWithoutCycles)
{
    CPSEmitterSnapshot emitter;
    emitter.Life = 0.75f;
    emitter.Pos = CVector(0.3f, 0.4f, 0);
    emitter.Speed = CVector(0, 0.6f, 0.8f);
    emitter.InvMass = 0.25f;
    // Two cycles without clamping: 0.75 × 2 = 1.5 wraps to 0.5, the position's length 0.5 × 2 = 1
    // stays 1, 0.25 × 2 = 0.5, and the speed's length 1 × 2 = 2 wraps to 0.
    const struct
    {
        TInputKind Kind;
        float Ratio;
    } cases[] = {{inputAge, 0.5f}, {inputPosition, 1}, {inputInvMass, 0.5f}, {inputSpeed, 0}};
    for (const auto &[kind, ratio] : cases)
        EXPECT_FLOAT_EQ(CRatioMaker(2.f, false, kind).get(emitter), ratio) << kind;

    // A draw of 0.9 with three cycles stays 0.9.
    const float draw = CRatioMaker(3.f, true, inputRandom).get(emitter);
    EXPECT_GE(draw, 0.f);
    EXPECT_LE(draw, 1.f);

    CRatioMaker unknown(1.f, false, TInputKind(12));
    EXPECT_EQ(unknown.get(emitter), 0.f);
}

TEST(MakerGet, ByInputIgnoresTheCyclesAndReportsARatioOutsideTheRange)
{
    const CRatioMaker maker(3.f, true);
    // Three cycles with clamping would turn 0.5 into 1, so the unchanged 0.5 shows that neither
    // setting is applied.
    EXPECT_EQ(maker.get(0.5f), 0.5f);
    CExpectedAssertion expected("input >= 0.f && input <= 1.f");
    EXPECT_EQ(maker.get(1.5f), 1.5f);
}
