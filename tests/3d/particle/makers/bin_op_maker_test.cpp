/*
 * Tests the maker that combines two argument makers by an operator: its runs, bounds, particle
 * notices and stored form. Probe makers serve as arguments; they return the index they are asked
 * for times a scale and record the runs asked of them, so results and calls can both be compared.
 * Arguments with memory hold a value for each particle, and the operator has to keep them at its
 * own count through births, deaths and resizing. The later tests give it refused runs, unknown
 * operator codes and damaged records, which must end in default values or an exception.
 */
#include "support/expected_assertion.h"
#include "support/records.h"
#include "test_makers.h"
#include "wyx/3d/particle/makers/makers_int.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

namespace
{

using V = std::vector<float>;

// First and Second only observe the probes. Op owns them, so the pointers are good as long as Op
// lives and keeps these arguments.
struct CProbedOp
{
    CProbeMaker<float> *First;
    CProbeMaker<float> *Second;
    std::unique_ptr<CTestBinOp<float>> Op;
};

CProbedOp probedOp(TBinOp op, float firstScale = 1, float secondScale = 1, std::vector<int> *order = nullptr)
{
    auto first = std::make_unique<CProbeMaker<float>>(firstScale, order, 1);
    auto second = std::make_unique<CProbeMaker<float>>(secondScale, order, 2);
    // The raw pointers are taken before the moves below empty first and second.
    CProbedOp probed{first.get(), second.get(), nullptr};
    probed.Op = std::make_unique<CTestBinOp<float>>(op, std::move(first), std::move(second));
    return probed;
}

} // namespace

TEST(BinOpMaker, MakesLongRunsInChunksThatReadWhatOneCallWould)
{
    // Steps of 1, 2, a half and 0 in 16.16 fixed point; the last reads the same entry throughout.
    for (const uint32 srcStep : {0x10000u, 0x20000u, 0x8000u, 0u})
    {
        const CProbedOp probed = probedOp(modulate, 1, 2);
        // The stride of 8 is two floats, so a float lies after each value and must keep its -9.
        V out(2 * 2500, -9);
        EXPECT_EQ(probed.Op->make(nullptr, 7, out.data(), 8, 2500, false, srcStep, true), out.data());
        // 2500 is split as 1024 + 1024 + 452. The start moves by the number of entries made and
        // not by the step, which the arguments apply themselves. They may answer with a pointer
        // into their own table (true), although the caller here wants its buffer filled (false).
        const std::vector<CProbeCall> expected = {
            {7, 1024, true, srcStep, true}, {1031, 1024, true, srcStep, true}, {2055, 452, true, srcStep, true}};
        EXPECT_EQ(*probed.First->Calls, expected);
        EXPECT_EQ(*probed.Second->Calls, expected);
        for (uint32 k = 0; k < 2500; ++k)
        {
            // With a step of a half, entry 0 reads index 7 * 0x8000 >> 16 = 3, so its value is 3 *
            // (2 * 3) = 18.
            const float read = float(uint32((7 + k) * srcStep) >> 16);
            ASSERT_EQ(out[2 * k], read * (2 * read)) << srcStep << " " << k;
            ASSERT_EQ(out[2 * k + 1], -9.f) << k;
        }
    }
}

TEST(BinOpMaker, ReplicatesEachCombinationAndPassesTheStepOn)
{
    const CProbedOp probed = probedOp(add);
    V out(4 * 1025);
    // 1025 entries are one more than a chunk, so the last one comes from a second call that starts
    // at 1024.
    probed.Op->make4(nullptr, 0, out.data(), 4, 1025, 0x8000);
    EXPECT_EQ(probed.First->Calls->back(), (CProbeCall{1024, 1, true, 0x8000, false}));
    // 1024 * 0x8000 >> 16 is 512 in both arguments, and add gives 1024 in all four copies.
    EXPECT_EQ(V(out.begin() + 4096, out.end()), V(4, 2 * 512.f));
    EXPECT_EQ(V(out.begin(), out.begin() + 8), (V{0, 0, 0, 0, 0, 0, 0, 0}));

    V three(3 * 3);
    probed.Op->makeN(nullptr, 2, three.data(), 4, 3, 3, 0x8000);
    // Indexes 2, 3 and 4 at half a step read 1, 1 and 2, which add up to 2, 2 and 4, each three
    // times.
    EXPECT_EQ(three, (V{2, 2, 2, 2, 2, 2, 4, 4, 4}));
}

TEST(BinOpMaker, HandsSelectionsToItsArgumentWhole)
{
    auto memory = std::make_unique<CTestMemory<float>>();
    memory->setScheme(std::make_unique<CProbeMaker<float>>());
    memory->resize(10, 0);
    memory->bear({5, 6, 7});
    const float *table = memory->table();
    auto unused = std::make_unique<CProbeMaker<float>>();
    const CProbeMaker<float> *second = unused.get();
    CTestBinOp<float> op(selectArg1, std::move(memory), std::move(unused));

    V out(3);
    // A selection needs no arithmetic, so the argument's own table is passed on without a copy,
    // from entry 1 on.
    EXPECT_EQ(op.make(nullptr, 1, out.data(), 4, 2, true, 0x10000, false), table + 1);
    op.makeN(nullptr, 1, out.data(), 4, 1, 3, 0x10000);
    EXPECT_EQ(out, V(3, 6.f));
    EXPECT_TRUE(second->Calls->empty());

    const CProbedOp probed = probedOp(subtract);
    // An empty run returns the buffer and asks neither argument.
    EXPECT_EQ(probed.Op->make(nullptr, 0, out.data(), 4, 0, true, 0x10000, false), out.data());
    EXPECT_TRUE(probed.First->Calls->empty());
}

TEST(BinOpMaker, CombinesEachValueTypeByItsOwnArithmetic)
{
    EXPECT_EQ(PSBinOpSubtract(1.f, 3.f), -2.f);
    EXPECT_EQ(PSBinOpSubtract(3, 5), -2);
    // Unsigned subtraction stops at 0, whereas the unsigned addition below wraps around.
    EXPECT_EQ(PSBinOpSubtract(3u, 5u), 0u);
    EXPECT_EQ(PSBinOpSubtract(5u, 3u), 2u);
    // Overflow wraps in two's complement: 2147483647 + 1 is the smallest value, and 65536 * 65536
    // = 2^32 leaves 0.
    EXPECT_EQ(PSBinOpAdd(2147483647, 1), std::numeric_limits<sint32>::min());
    EXPECT_EQ(PSBinOpAdd(4294967295u, 1u), 0u);
    EXPECT_EQ(PSBinOpModulate(65536, 65536), 0);
    EXPECT_EQ(PSBinOpModulate(65536u, 65536u), 0u);

    // Colours, in the batch and one at a time alike.
    const struct
    {
        TBinOp Op;
        // White modulated by white gives 255 * 255 / 256 = 254, one less than white. Addition
        // stops at 255 and subtraction at 0, channel by channel: 200 + 100 gives 255, and 50 - 100
        // gives 0.
        CRGBA First, Second, Result;
    } cases[] = {{modulate, CRGBA(255, 255, 255, 255), CRGBA(255, 255, 255, 255), CRGBA(254, 254, 254, 254)},
                 {add, CRGBA(200, 10, 0, 255), CRGBA(100, 10, 0, 255), CRGBA(255, 20, 0, 255)},
                 {subtract, CRGBA(50, 60, 70, 80), CRGBA(100, 10, 70, 90), CRGBA(0, 50, 0, 0)}};
    for (const auto &[op, firstColor, secondColor, result] : cases)
    {
        const auto memoryOf = [](CRGBA color)
        {
            auto memory = std::make_unique<CTestMemory<CRGBA>>();
            memory->setScheme(std::make_unique<CTestMemory<CRGBA>>());
            memory->setDefaultValue(color);
            memory->resize(4, 2);
            return memory;
        };
        CTestBinOp<CRGBA> colors(op, memoryOf(firstColor), memoryOf(secondColor));
        // Index 5 is past the two particles, where a memory answers with its default value.
        EXPECT_EQ(colors.get(nullptr, 5), result) << op;
        CRGBA out[2];
        colors.make(nullptr, 0, out, 4, 2, false, 0x10000, false);
        EXPECT_EQ(out[1], result) << op;
        // Four corners of two quads, 8 bytes apart; the colours between are another attribute's.
        std::vector<CRGBA> corners(16, CRGBA::Green);
        colors.make4(nullptr, 0, corners.data(), 8, 2, 0x10000);
        for (uint32 slot = 0; slot < 16; ++slot)
            EXPECT_EQ(corners[slot], slot % 2 ? CRGBA::Green : result) << op << " " << slot;
    }
}

TEST(BinOpMaker, EvaluatesTheSecondArgumentFirst)
{
    std::vector<int> order;
    const CProbedOp probed = probedOp(modulate, 2, 3, &order);
    EXPECT_EQ(probed.Op->get(CPSEmitterSnapshot{}), 6.f);
    // The second argument is asked first. The order shows wherever two makers draw on shared
    // state, so swapping the calls would change results.
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    order.clear();
    probedOp(selectArg2, 2, 3, &order).Op->get(nullptr, 0);
    EXPECT_EQ(order, (std::vector<int>{2}));
}

TEST(BinOpMaker, BoundsFollowFromTheArgumentsBounds)
{
    const struct
    {
        TBinOp Op;
        float Min, Max;
    } cases[] = {{modulate, -4, 8}, {add, 2, 6}, {subtract, -5, -1}, {selectArg2, 3, 4}};
    for (const auto &[op, min, max] : cases)
    {
        const CProbedOp probed = probedOp(op);
        // The arguments range over [-1, 2] and [3, 4]. The products of the ends are -3, -4, 6 and
        // 8, so modulate gives -4 to 8. Subtract pairs opposite ends: -1 - 4 = -5 and 2 - 3 = -1.
        probed.First->Min = -1;
        probed.First->Max = 2;
        probed.Second->Min = 3;
        probed.Second->Max = 4;
        EXPECT_EQ(probed.Op->getMinValue(), min) << op;
        EXPECT_EQ(probed.Op->getMaxValue(), max) << op;
    }
    auto first = std::make_unique<CProbeMaker<uint32>>();
    auto second = std::make_unique<CProbeMaker<uint32>>();
    first->Min = 5;
    first->Max = 10;
    second->Min = 3;
    second->Max = 7;
    const CTestBinOp<uint32> unsignedOp(subtract, std::move(first), std::move(second));
    // 5 - 7 would be below 0 and is held there; the highest difference is 10 - 3 = 7.
    EXPECT_EQ(unsignedOp.getMinValue(), 0u);
    EXPECT_EQ(unsignedOp.getMaxValue(), 7u);
}

TEST(BinOpMaker, PassesParticleNoticesToArgumentsWithMemory)
{
    auto memory = std::make_unique<CTestMemory<float>>();
    memory->setScheme(std::make_unique<CProbeMaker<float>>());
    CTestMemory<float> *inner = memory.get();
    CTestBinOp<float> op(add, std::make_unique<CProbeMaker<float>>(), std::move(memory));
    EXPECT_TRUE(op.hasMemory());
    // Room for two: the third birth is dropped by the operator and its argument alike, so their
    // counts stay equal.
    op.resize(2, 0);
    op.newElement({});
    op.newElement({});
    op.newElement({});
    EXPECT_EQ(op.size(), 2u) << "the count stops at the capacity";
    EXPECT_EQ(inner->size(), 2u);
    op.deleteElement(0);
    EXPECT_EQ(inner->size(), 1u);

    CTestBinOp<float> bare(add, std::make_unique<CProbeMaker<float>>(), std::make_unique<CProbeMaker<float>>());
    {
        CExpectedAssertion expected("_Size != 0");
        // Deleting from an empty operator is reported, and the count stays at 0 instead of
        // wrapping.
        bare.deleteElement(0);
        EXPECT_EQ(bare.size(), 0u);
    }
    CExpectedAssertion expected("capacity < (1 << 16)");
    bare.resize(65536, 0);
}

TEST(BinOpMaker, TakesAndGivesOnlyItsTwoArguments)
{
    CTestBinOp<float> op(add, std::make_unique<CProbeMaker<float>>(), std::make_unique<CProbeMaker<float>>());
    const CPSAttribMaker<float> *second = op.getArg(1);
    for (const uint32 index : {2u, 7u})
    {
        const CExpectedAssertion expected("index < 2");
        op.setArg(index, std::make_unique<CProbeMaker<float>>());
        EXPECT_EQ(op.getArg(index), nullptr);
        EXPECT_EQ(expected.count(), 2) << index;
    }
    EXPECT_EQ(op.getArg(1), second);
}

// A maker given to an owner follows its particles, and so must what it is given afterwards: readers refuse a scheme
// whose values are not one for each particle.
TEST(BinOpMaker, FitsAnArgumentOrSchemeWithMemoryGivenWhileItFollowsParticles)
{
    const auto memoryOf = [](const std::vector<float> &born)
    {
        auto memory = std::make_unique<CTestMemory<float>>();
        memory->setScheme(std::make_unique<CProbeMaker<float>>());
        memory->bear(born);
        return memory;
    };

    CTestBinOp<float> op(add, std::make_unique<CProbeMaker<float>>(), std::make_unique<CProbeMaker<float>>());
    op.resize(8, 3);
    // Five values for three particles: setArg() has to cut the argument to the operator's count.
    auto memory = memoryOf({1, 2, 3, 4, 5});
    const CTestMemory<float> *argument = memory.get();
    op.setArg(1, std::move(memory));
    EXPECT_EQ(argument->size(), 3u);
    EXPECT_TRUE(op.holdsValuesFor(3));
    op.deleteElement(2);
    // The deletion reaches the argument too, which would otherwise hold one value too many.
    EXPECT_TRUE(op.holdsValuesFor(2));

    CTestMemory<float> outer;
    outer.setScheme(std::make_unique<CProbeMaker<float>>());
    outer.resize(8, 2);
    auto inner = memoryOf({7});
    const CTestMemory<float> *scheme = inner.get();
    outer.setScheme(std::move(inner));
    EXPECT_EQ(scheme->size(), 2u);
    EXPECT_TRUE(outer.holdsValuesFor(2));
    outer.deleteElement(1);
    EXPECT_TRUE(outer.holdsValuesFor(1));

    // Also when the owner holds no particle and has room for one, or for none, as a new maker's table would.
    for (const uint32 capacity : {0u, 1u})
    {
        CTestBinOp<float> empty(add, std::make_unique<CProbeMaker<float>>(), std::make_unique<CProbeMaker<float>>());
        empty.resize(capacity, 0);
        auto emptyArgument = memoryOf({1, 2});
        const CTestMemory<float> *fittedArgument = emptyArgument.get();
        empty.setArg(0, std::move(emptyArgument));
        EXPECT_EQ(fittedArgument->size(), 0u) << capacity;
        EXPECT_TRUE(empty.holdsValuesFor(0)) << capacity;

        CTestMemory<float> emptyOuter;
        emptyOuter.setScheme(std::make_unique<CProbeMaker<float>>());
        emptyOuter.resize(capacity, 0);
        auto emptyScheme = memoryOf({1, 2});
        const CTestMemory<float> *fittedScheme = emptyScheme.get();
        emptyOuter.setScheme(std::move(emptyScheme));
        EXPECT_EQ(fittedScheme->size(), 0u) << capacity;
        EXPECT_TRUE(emptyOuter.holdsValuesFor(0)) << capacity;
    }

    // A new maker follows no particles yet: what it is given stays as it is until its owner fits it.
    CTestBinOp<float> fresh;
    auto kept = memoryOf({1, 2});
    const CTestMemory<float> *unfitted = kept.get();
    fresh.setArg(0, std::move(kept));
    EXPECT_EQ(unfitted->size(), 2u);
}

TEST(BinOpMaker, GivesDefaultsWhereAnArgumentRefusesItsRunAndNothingOfAnEarlierRun)
{
    CParticleSystem system;
    auto owned = std::make_unique<CPSLocated>();
    CPSLocated *located = owned.get();
    system.attach(owned.release());
    located->setInitialLife(1);
    located->resize(8);
    for (int particle = 0; particle < 4; ++particle)
        located->newElement(CVector::Null, CVector::Null, nullptr, 0, PSSystemBasis);
    // At half of a life of 1 the blenders give 500 and 5: 500 * 5 = 2500, 500 + 5 = 505 and 500 -
    // 5 = 495.
    for (int particle = 0; particle < 4; ++particle)
        located->getTime()[particle] = 0.5f;

    const struct
    {
        TBinOp Op;
        sint32 Combined;
    } cases[] = {{modulate, 2500}, {add, 505}, {subtract, 495}};
    for (const auto &[op, value] : cases)
    {
        SCOPED_TRACE(op);
        CTestBinOp<sint32> combined(op, std::make_unique<CPSIntBlender>(0, 1000),
                                    std::make_unique<CPSIntBlender>(0, 10));
        std::vector<sint32> out(4, -1);
        combined.make(located, 0, out.data(), 4, 4, false, 0x10000, false);
        EXPECT_EQ(out, std::vector<sint32>(4, value));

        // A run past the particles, and one without a located: each argument reports and writes nothing, and the
        // values of the run before must not come back.
        CExpectedAssertion expected;
        for (CPSLocated *runOf : {located, static_cast<CPSLocated *>(nullptr)})
        {
            std::vector<sint32> refused(4, -1);
            // Entries 2 to 5 reach past the four particles. The value of the run before, such as
            // 2500, would be left over from it, and -1 would mean that nothing was written. Both
            // arguments count as 0 instead, and so does their combination.
            combined.make(runOf, 2, refused.data(), 4, 4, false, 0x10000, false);
            EXPECT_EQ(refused, std::vector<sint32>(4, 0));
            combined.make4(runOf, 4, refused.data(), 4, 1, 0x10000);
            EXPECT_EQ(refused, std::vector<sint32>(4, 0));
        }
        EXPECT_GT(expected.count(), 0);
    }
}

TEST(BinOpMaker, WithoutArgumentsMakesDefaultValues)
{
    CTestBinOp<float> op;
    op.setOp(add);
    V out(3, -9);
    CExpectedAssertion expected("_Arg[0] && _Arg[1]");
    // Without arguments the run is still filled, with 0, so the -9 does not stay in the caller's
    // buffer.
    EXPECT_EQ(op.make(nullptr, 0, out.data(), 4, 3, true, 0x10000, false), out.data());
    EXPECT_EQ(out, V(3, 0.f));
    EXPECT_EQ(op.get(nullptr, 0), 0.f);
    op.newElement({});
    EXPECT_EQ(op.clone()->getMinValue(), 0.f);
}

TEST(BinOpMaker, StoresTheOperatorArgumentsAndCounts)
{
    registerTestMakers();
    CTestBinOp<float> op;
    op.setOp(subtract);
    op.resize(9, 4);
    // A version byte, the operator, a 0 for each missing argument, then the count 4 and the
    // capacity 9.
    const Bytes empty = CBytes().u8(1).u32(subtract).u64(0, 0).u32(4, 9);
    EXPECT_EQ(storedBytes(op), empty);

    // The 1 introduces a new object, followed by its class name and content, whose last float, 2,
    // is the default value checked below. The 0 after it is the missing second argument.
    const Bytes withArgument = CBytes()
                                   .u8(1)
                                   .u32(modulate)
                                   .u64(1)
                                   .str("CTestMemory")
                                   .u8(1, 1)
                                   .f32(1.f)
                                   .u64(0)
                                   .u8(5)
                                   .u32(1, 0)
                                   .f32(2.f)
                                   .u64(0)
                                   .u32(0, 0);
    // Starts with another operator and a first argument of its own, so the load has to replace
    // both.
    CTestBinOp<float> read(add, std::make_unique<CProbeMaker<float>>(), nullptr);
    loadFromBytes(read, withArgument);
    EXPECT_EQ(read.getOp(), modulate);
    ASSERT_NE(read.getArg(0), nullptr);
    EXPECT_EQ(read.getArg(1), nullptr);
    EXPECT_EQ(static_cast<CTestMemory<float> *>(read.getArg(0))->getDefaultValue(), 2.f);
}

/// Reads an operator record of code `op` without arguments, gives it two memories of `first` and `second`, and
/// checks that it keeps the code, stops when asked for one value and gives T's default in every entry of its runs,
/// which callers read as they read any run.
template <class T>
void expectStoredOperatorKept(sint32 op, T first, T second, T untouched)
{
    const Bytes stored = CBytes().u8(1).u32(uint32(op)).u64(0, 0).u32(2, 8);
    CTestBinOp<T> maker;
    loadFromBytes(maker, stored);
    EXPECT_EQ(sint32(maker.getOp()), op);
    EXPECT_EQ(storedBytes(maker), stored);

    const auto memoryOf = [](T value)
    {
        auto memory = std::make_unique<CTestMemory<T>>();
        memory->setDefaultValue(value);
        memory->resize(8, 3);
        return memory;
    };
    maker.setArg(0, memoryOf(first));
    maker.setArg(1, memoryOf(second));
    {
        const CExpectedAssertion stop("STOP");
        (void)maker.get(nullptr, 0);
        (void)maker.get(CPSEmitterSnapshot{});
    }
    // Each run covers its entries alone, and leaves the last one as it was.
    const auto defaults = [untouched](size_t count)
    {
        // Ten entries are more than a run here writes: 3, then 4 * 2 = 8, then 3 * 3 = 9. What
        // lies past the run must stay untouched.
        std::vector<T> expected(10, untouched);
        std::fill_n(expected.begin(), count, T{});
        return expected;
    };
    std::vector<T> out(10, untouched);
    EXPECT_EQ(maker.make(nullptr, 0, out.data(), sizeof(T), 3, true, 0x10000, false), out.data());
    EXPECT_EQ(out, defaults(3));
    out.assign(10, untouched);
    maker.make4(nullptr, 0, out.data(), sizeof(T), 2, 0x10000);
    EXPECT_EQ(out, defaults(8));
    out.assign(10, untouched);
    maker.makeN(nullptr, 0, out.data(), sizeof(T), 3, 3, 0x8000);
    EXPECT_EQ(out, defaults(9));
    if constexpr (CPSValueTraits<T>::IsNumber)
    {
        const CExpectedAssertion expected("0");
        EXPECT_EQ(maker.getMinValue(), T{});
        EXPECT_EQ(maker.getMaxValue(), T{});
    }
}

TEST(BinOpMaker, StopsInGetForAStoredOperatorOutsideTheFiveAndAsksNoArgument)
{
    std::vector<int> order;
    const CProbedOp probed = probedOp(TBinOp(7), 1, 2, &order);
    const CExpectedAssertion stop("STOP");
    // Collects the functions that reported, so the stop is known to come from get() and not from
    // an argument.
    const CAssertionSites sites;
    EXPECT_EQ(probed.Op->get(nullptr, 0), 0.f);
    EXPECT_EQ(probed.Op->get(CPSEmitterSnapshot{}), 0.f);
    EXPECT_TRUE(order.empty());
    ASSERT_EQ(sites.Functions.size(), 2u);
    for (const std::string &function : sites.Functions)
        EXPECT_EQ(function, "KV3D::CPSAttribMakerBinOp<float>::get");
}

TEST(BinOpMaker, KeepsAStoredOperatorOutsideTheFiveAndGivesTheDefaultWithIt)
{
    // 5 and 0x7FFFFFFF lie above the known operators and -1 below them. -1 is stored as a uint32
    // with all bits set and must come back as -1.
    for (const sint32 op : {5, -1, 0x7FFFFFFF})
    {
        SCOPED_TRACE(op);
        expectStoredOperatorKept<float>(op, 2.f, 3.f, -9.f);
        expectStoredOperatorKept<sint32>(op, 2, 3, -9);
        expectStoredOperatorKept<uint32>(op, 2u, 3u, 9u);
        expectStoredOperatorKept<CRGBA>(op, CRGBA(1, 2, 3, 4), CRGBA(5, 6, 7, 8), CRGBA(9, 9, 9, 9));
    }
}

TEST(BinOpMaker, RefusesAnArgumentOwnedTwice)
{
    registerTestMakers();
    CTestBinOp<float> op;
    const Bytes memory = CBytes().str("CTestMemory").u8(1, 1).f32(1.f).u64(0).u8(5).u32(1, 0).f32(2.f);
    // The second 1 refers back to the object already read. Two owning pointers to it would delete
    // it twice, so the read has to throw.
    const Bytes twice = CBytes().u8(1).u32(add).u64(1).append(memory).u64(1).u32(0, 0);
    EXPECT_THROW(loadFromBytes(op, twice), KVMISC::EInvalidDataStream);

    // An operator that is its own argument.
    const Bytes cycle = CBytes().u64(1).str("CTestBinOp").u8(1).u32(add).u64(1, 0).u32(0, 0);
    KVMISC::CMemStream stream{std::span(cycle)};
    std::unique_ptr<CPSAttribMaker<float>> maker;
    EXPECT_THROW(stream.serialPolymorphicPtr(maker), KVMISC::EInvalidDataStream);
}

TEST(BinOpMaker, NestsAsDeepAsAStreamAllows)
{
    registerTestMakers();
    const auto one = []
    {
        // It has no particles, so it gives its default of 1 at each index, and a product with it
        // changes nothing.
        auto memory = std::make_unique<CTestMemory<float>>();
        memory->setDefaultValue(1);
        return memory;
    };
    // 490 operators are wrapped around one probe, so the result is still the index that the probe
    // returns.
    std::unique_ptr<CPSAttribMaker<float>> chain = std::make_unique<CProbeMaker<float>>();
    for (int level = 0; level < 490; ++level)
        chain = std::make_unique<CTestBinOp<float>>(modulate, std::move(chain), one());

    KVMISC::CMemStream stream;
    stream.serialPolymorphicPtr(chain);
    stream.invert();
    std::unique_ptr<CPSAttribMaker<float>> read;
    stream.serialPolymorphicPtr(read);

    V out(3000);
    // 3000 entries take more than one chunk. The run starts at 1, so entry 2999 reads index 3000.
    read->make(nullptr, 1, out.data(), 4, 3000, false, 0x10000, false);
    EXPECT_EQ(out[0], 1.f);
    EXPECT_EQ(out[2999], 3000.f);
}

TEST(BinOpMaker, SurvivesEveryOneByteChangeOfANestedRecord)
{
    registerTestMakers();
    auto memory = std::make_unique<CTestMemory<float>>();
    memory->setScheme(std::make_unique<CProbeMaker<float>>(3.f));
    memory->resize(4, 0);
    memory->bear({1, 2, 3});
    // The tree has a filled memory, a nested operator and a missing argument, so that the damage
    // can reach different parts of a record.
    std::unique_ptr<CPSAttribMaker<float>> tree = std::make_unique<CTestBinOp<float>>(
        modulate, std::move(memory),
        std::make_unique<CTestBinOp<float>>(add, std::make_unique<CProbeMaker<float>>(2.f), nullptr));
    KVMISC::CMemStream written;
    written.serialPolymorphicPtr(tree);
    const Bytes record(written.bytes().begin(), written.bytes().end());

    int read = 0;
    for (size_t position = 0; position < record.size(); ++position)
    {
        // Clears the byte, sets all its bits, flips the lowest one, or adds 1, where 255 becomes
        // 0.
        for (const uint8 value : {uint8(0), uint8(0xFF), uint8(record[position] ^ 1), uint8(record[position] + 1)})
        {
            Bytes mutated = record;
            mutated[position] = value;
            KVMISC::CMemStream stream{std::span(mutated)};
            std::unique_ptr<CPSAttribMaker<float>> maker;
            try
            {
                stream.serialPolymorphicPtr(maker);
            }
            catch (const KVMISC::Exception &)
            {
                continue;
            }
            // A changed reference can read as no maker at all.
            if (!maker)
                continue;
            ++read;
            // Room for the largest run below: 8 for make(), 4 * 4 = 16 for make4() and 8 * 3 = 24
            // for makeN().
            V out(3 * 8);
            // A damaged tree may report; what matters is that nothing reads or writes outside. An operator has no
            // value by input, which always reports once.
            CExpectedAssertion reports;
            (void)maker->get(0.5f);
            maker->make(nullptr, 0, out.data(), 4, 8, true, 0x10000, false);
            maker->make4(nullptr, 1, out.data(), 4, 4, 0x8000);
            maker->makeN(nullptr, 2, out.data(), 4, 8, 3, 0x20000);
            (void)maker->getMinValue();
            maker->resize(8, 8);
            maker->deleteElement(0);
        }
    }
    // If the reader refused each changed record, the calls above would not run and the test would
    // show nothing.
    EXPECT_GT(read, 0);
}
