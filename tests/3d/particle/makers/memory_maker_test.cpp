/*
 * Checks a maker that keeps a table with one value for each particle: births, deaths and resizes,
 * the bounds that follow them, reads by index or in runs, copying and storage. One helper fills a
 * memory and sets its default value to -1, which reads past the table then give; another reads a
 * run through the single, four-copy or N-copy call. The last tests go through the stored bytes,
 * down to the arrays that hold integer values.
 */
#include "support/expected_assertion.h"
#include "support/records.h"
#include "test_makers.h"
#include "wyx/3d/particle/system/ps_located.h"

#include <gtest/gtest.h>

using namespace KV3D;
using namespace KVTEST;

namespace
{

using V = std::vector<float>;

std::unique_ptr<CTestMemory<float>> memoryOf(const V &values, uint32 capacity = 100)
{
    auto memory = std::make_unique<CTestMemory<float>>();
    memory->setScheme(std::make_unique<CProbeMaker<float>>());
    memory->resize(capacity, 0);
    memory->bear(values);
    memory->setDefaultValue(-1);
    return memory;
}

// Reads a run at stride 4 into a fresh buffer. make is told not to hand out its table, so the
// values land in out, and -9 marks a float that was not written.
V made(const CPSAttribMaker<float> &maker, uint32 startIndex, uint32 numAttrib, uint32 srcStep, int copies = 1)
{
    V out(numAttrib * copies, -9);
    if (copies == 1)
        maker.make(nullptr, startIndex, out.data(), 4, numAttrib, false, srcStep, false);
    else if (copies == 4)
        maker.make4(nullptr, startIndex, out.data(), 4, numAttrib, srcStep);
    else
        maker.makeN(nullptr, startIndex, out.data(), 4, numAttrib, copies, srcStep);
    return out;
}

} // namespace

TEST(MemoryMaker, KeepsOneValueForEachParticleAndWidensItsBounds)
{
    const auto memory = memoryOf({3, -1, 2});
    EXPECT_TRUE(memory->hasMemory());
    EXPECT_EQ(memory->get(nullptr, 1), -1.f);
    EXPECT_EQ(memory->get(nullptr, 3), -1.f) << "past the table: the default value";
    EXPECT_EQ(memory->get(CPSEmitterSnapshot{}), -1.f);
    EXPECT_EQ(memory->getMinValue(), -1.f);
    EXPECT_EQ(memory->getMaxValue(), 3.f);

    memory->deleteElement(1);
    EXPECT_EQ(V(memory->table(), memory->table() + memory->size()), (V{3, 2}));
    EXPECT_EQ(memory->getMinValue(), -1.f) << "deaths do not narrow the bounds";
    memory->deleteElement(0);
    EXPECT_EQ(memory->get(nullptr, 0), 2.f);
}

TEST(MemoryMaker, ResizesItsTableToTheOwnersCountWithDefaultValues)
{
    CTestMemory<float> memory;
    auto scheme = std::make_unique<CTestMemory<float>>();
    // Taken before the scheme is moved away; it stays good as long as the outer memory keeps that
    // scheme.
    CTestMemory<float> *inner = scheme.get();
    inner->setScheme(std::make_unique<CProbeMaker<float>>());
    memory.setScheme(std::move(scheme));
    memory.setDefaultValue(7);

    memory.resize(10, 5);
    EXPECT_EQ(V(memory.table(), memory.table() + memory.size()), V(5, 7.f));
    EXPECT_EQ(inner->size(), 5u) << "a scheme with memory follows";
    memory.resize(10, 2);
    EXPECT_EQ(memory.size(), 2u);
    // A count above the capacity is reached all the same, rather than filling for ever.
    memory.resize(3, 8);
    EXPECT_EQ(memory.size(), 8u);
}

TEST(MemoryMaker, BoundsTakeInTheDefaultValuesThatResizingStores)
{
    // As when a memory is given to an owner that already has particles: each gets the default value.
    CTestMemory<float> memory;
    memory.setScheme(std::make_unique<CProbeMaker<float>>());
    memory.setDefaultValue(100);
    memory.resize(10, 3);
    EXPECT_EQ(memory.getMinValue(), 100.f);
    EXPECT_EQ(memory.getMaxValue(), 100.f);

    memory.bear({-2});
    // Four values, 100 three times and -2, are cut to two, so the pending default 300 is not
    // stored and does not count. The growth to five then stores it three times. The -2 is gone by
    // then, but still holds the lower bound.
    memory.setDefaultValue(300);
    memory.resize(10, 2);
    EXPECT_EQ(memory.getMaxValue(), 100.f) << "a resize that only cuts stores nothing";
    memory.resize(10, 5);
    EXPECT_EQ(memory.getMinValue(), -2.f);
    EXPECT_EQ(memory.getMaxValue(), 300.f);
    for (uint32 index = 0; index < memory.size(); ++index)
    {
        EXPECT_LE(memory.getMinValue(), memory.get(nullptr, index)) << index;
        EXPECT_GE(memory.getMaxValue(), memory.get(nullptr, index)) << index;
    }
}

TEST(MemoryMaker, HandsOutItsTableOnlyWhenTheCallerTakesItsLayout)
{
    const auto memory = memoryOf({0, 1, 2, 3, 4, 5});
    V out(8, -9);
    // At stride 4, with a step of one element and 2 + 3 within the six values, the caller gets a
    // pointer into the table and its own buffer is left untouched.
    EXPECT_EQ(memory->make(nullptr, 2, out.data(), 4, 3, true, 0x10000, false), memory->table() + 2);
    EXPECT_EQ(out, V(8, -9));
    // A run of no values gives back the caller's buffer, even with the table allowed.
    EXPECT_EQ(memory->make(nullptr, 0, out.data(), 4, 0, true, 0x10000, false), out.data());
    // Stride 8, or a run that leaves the table: copies.
    EXPECT_EQ(memory->make(nullptr, 1, out.data(), 8, 3, true, 0x10000, false), out.data());
    EXPECT_EQ(out, (V{1, -9, 2, -9, 3, -9, -9, -9}));
    // 4 + 4 goes past the six values, so the run is copied: 4 and 5 from the table, then the
    // default twice.
    EXPECT_EQ(memory->make(nullptr, 4, out.data(), 4, 4, true, 0x10000, false), out.data());
    EXPECT_EQ(V(out.begin(), out.begin() + 4), (V{4, 5, -1, -1}));
}

TEST(MemoryMaker, StepsThroughItsTableAsEveryMakerDoes)
{
    const auto memory = memoryOf({0, 1, 2, 3, 4, 5, 6, 7, 8});
    // The step is in 1/65536 of an element and scales the start index too: 3 × 0.5 = 1.5, then 2,
    // 2.5, 3 and 3.5, rounded down to 1, 2, 2, 3, 3.
    EXPECT_EQ(made(*memory, 3, 5, 0x8000), (V{1, 2, 2, 3, 3}));
    // 3 × 2 = 6, then 8, then 10, which is past the nine values.
    EXPECT_EQ(made(*memory, 3, 3, 0x20000), (V{6, 8, -1}));
    // A step of 0 also cancels the start index, so the first value is read each time.
    EXPECT_EQ(made(*memory, 5, 3, 0), (V{0, 0, 0}));
    EXPECT_EQ(made(*memory, 5, 3, 0x10000), (V{5, 6, 7}));
    EXPECT_EQ(made(*memory, 10, 2, 0x10000), (V{-1, -1})) << "a run that starts past the table";
    EXPECT_EQ(made(*memory, 8, 2, 0x10000, 4), (V{8, 8, 8, 8, -1, -1, -1, -1}));
    EXPECT_EQ(made(*memory, 1, 2, 0x10000, 4), (V{1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(made(*memory, 1, 2, 0x8000, 3), (V{0, 0, 0, 1, 1, 1}));
}

TEST(MemoryMaker, CopiesItsSchemeAndValues)
{
    const auto memory = memoryOf({4, 5, 6});
    const auto copy = memory->clone();
    auto &copied = static_cast<CTestMemory<float> &>(*copy);
    EXPECT_NE(copied.getScheme(), memory->getScheme());
    EXPECT_EQ(copied.getMinValue(), 4.f);
    // The last value moves into the freed place, so 6 and not 5 is then first. The original keeps
    // its three values, as the copy has its own table.
    copied.deleteElement(0);
    EXPECT_EQ(memory->size(), 3u);
    EXPECT_EQ(copied.get(nullptr, 0), 6.f);
    EXPECT_EQ(copied.getDefaultValue(), -1.f);
}

TEST(MemoryMaker, WithoutSchemeReportsAndStaysInStep)
{
    CTestMemory<sint32> memory;
    memory.resize(4, 0);
    CExpectedAssertion expected("_Scheme");
    // Without a scheme a birth is reported but still adds an element, and the death below still
    // removes one. A table that skipped them would fall out of line with its owner's particles.
    memory.newElement({});
    EXPECT_EQ(memory.size(), 1u);
    const auto copy = memory.clone();
    EXPECT_EQ(static_cast<CTestMemory<sint32> &>(*copy).getScheme(), nullptr);
    memory.deleteElement(0);
    EXPECT_EQ(memory.size(), 0u);
    EXPECT_EQ(expected.count(), 3);
}

TEST(MemoryMaker, StoresItsSchemeTableAndDefaultAfterTheBaseRecord)
{
    registerTestMakers();
    CTestMemory<uint32> memory;
    memory.setScheme(std::make_unique<CProbeMaker<uint32>>());
    memory.resize(6, 0);
    memory.bear({9, 4294967295u});
    memory.setDefaultValue(3);

    // After the base record come the scheme, as a class name and its own record, then the array
    // with its capacity 6, its count 2 and its values, and last the default 3.
    const Bytes record = CBytes()
                             .u8(1, 1)
                             .f32(1.f)
                             .u64(1)
                             .str("CProbeMaker_int32")
                             .u8(1)
                             .f32(1.f)
                             .u8(5)
                             .u32(6, 2, 9, 4294967295u)
                             .u32(3);
    EXPECT_EQ(storedBytes(memory), record);

    CTestMemory<uint32> read;
    read.setScheme(std::make_unique<CProbeMaker<uint32>>());
    loadFromBytes(read, record);
    EXPECT_EQ(read.size(), 2u);
    // The record holds no bounds, so these are found again from the values in the table.
    EXPECT_EQ(read.getMinValue(), 9u);
    EXPECT_EQ(read.getMaxValue(), 4294967295u);
    EXPECT_EQ(read.getDefaultValue(), 3u);
    ASSERT_NE(read.getScheme(), nullptr);
    expectEveryCutThrows<CTestMemory<uint32>>(record);
}

TEST(IntegerParticleArrays, StoreTheirElementsBitForBitAndReadOlderLayouts)
{
    CPSAttrib<sint32> signedValues;
    signedValues.resize(7);
    signedValues.insert(-1);
    signedValues.insert(2147483647);
    const Bytes record = CBytes().u8(5).u32(7, 2, 0xFFFFFFFF, 0x7FFFFFFF);
    EXPECT_EQ(storedBytes(signedValues), record);
    const auto read = readStored<CPSAttrib<sint32>>(record);
    EXPECT_EQ(std::vector<sint32>(read.begin(), read.end()), (std::vector<sint32>{-1, 2147483647}));
    EXPECT_EQ(read.getMaxSize(), 7u);

    // The capacity is 2 but three values are stored, so the last one, 4294967295, is dropped.
    const auto dropped = readStored<CPSAttrib<uint32>>(CBytes().u8(4).u32(2, 3, 7, 8, 4294967295u));
    EXPECT_EQ(std::vector<uint32>(dropped.begin(), dropped.end()), (std::vector<uint32>{7, 8}));
    const auto capped = readStored<CPSAttrib<uint32>>(CBytes().u8(3).u32(9, 3, 1, 7, 8, 9));
    EXPECT_EQ(std::vector<uint32>(capped.begin(), capped.end()), (std::vector<uint32>{7}));

    CPSAttrib<uint32> values;
    EXPECT_THROW(loadFromBytes(values, CBytes().u8(5).u32(65536, 0)), KVMISC::EInvalidDataStream);
}

TEST(MemoryMaker, RefusesASchemeOfAnotherValueTypeAndCountsTheStreamCannotHold)
{
    registerTestMakers();
    // Two floats, 1 and 2, and the default 0 follow whatever count is given, so a count of 60000
    // runs out of stream.
    const auto recordWith = [](const Bytes &scheme, uint32 count)
    { return CBytes().u8(1, 1).f32(1.f).append(scheme).u8(5).u32(100, count).f32(1, 2).f32(0).bytes(); };
    CTestMemory<float> memory;
    EXPECT_NO_THROW(loadFromBytes(memory, recordWith(CBytes().u64(0), 2)));
    // This scheme is well formed and its class is registered; what refuses it is a value type
    // other than the memory's float.
    const Bytes otherType = CBytes().u64(1).str("CProbeMaker_int32").u8(1).f32(1.f);
    EXPECT_THROW(loadFromBytes(memory, recordWith(otherType, 2)), KVMISC::EInvalidDataStream);
    EXPECT_THROW(loadFromBytes(memory, recordWith(CBytes().u64(1).str("CNoSuchMaker"), 2)), KVMISC::Exception);
    EXPECT_THROW(loadFromBytes(memory, recordWith(CBytes().u64(0), 60000)), KVMISC::EStream);
}
