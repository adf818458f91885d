/*
 * Pins down how CPSAttrib grows, removes, and loads or stores itself, using small arrays whose
 * expected contents are written out in full. Most tests build an array with arrayOf, change it or
 * load it from hand-made bytes, then compare elementsOf and the maximum size. The maximum and the
 * element count are checked separately, because an array may hold more elements than its maximum.
 */
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/system/ps_attrib.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

using namespace KV3D;
using KVTEST::Bytes;
using KVTEST::CBytes;

namespace
{

template <class T>
std::vector<T> elementsOf(const CPSAttrib<T> &array)
{
    return {array.begin(), array.end()};
}

// The type_identity_t parameter takes no part in deduction, so arrayOf({1, 2}, 2) builds floats by
// default and another type must be named.
template <class T = float>
CPSAttrib<T> arrayOf(std::initializer_list<std::type_identity_t<T>> values, uint32 maxSize)
{
    CPSAttrib<T> array;
    // Must come before the inserts: a fresh array has a maximum of 1, and the result of insert is
    // not checked here.
    array.resize(maxSize);
    for (const T &value : values)
        array.insert(value);
    return array;
}

} // namespace

TEST(PSAttrib, RefusesAnInsertOnlyWhenFullBeyondOneElement)
{
    CPSAttrib<float> fresh;
    EXPECT_EQ(fresh.getMaxSize(), 1u);
    EXPECT_EQ(fresh.insert(1), 0);
    // The maximum is still 1, yet a second element goes in at index 1; the array of maximum 2
    // below refuses its third.
    EXPECT_EQ(fresh.insert(2), 1);

    CPSAttrib<float> two = arrayOf({1, 2}, 2);
    EXPECT_EQ(two.insert(3), -1);
    EXPECT_EQ(two.getSize(), 2u);

    // A smaller maximum keeps the elements.
    two.resize(1);
    EXPECT_EQ(elementsOf(two), (std::vector<float>{1, 2}));
}

TEST(PSAttrib, RemovesByMovingTheLastElement)
{
    CPSAttrib<float> array = arrayOf({1, 2, 3}, 3);
    // The last element, 3, fills the hole at index 0, so order is not kept and an index held for
    // the last element goes stale.
    array.remove(0);
    EXPECT_EQ(elementsOf(array), (std::vector<float>{3, 2}));
    array.remove(1);
    EXPECT_EQ(elementsOf(array), (std::vector<float>{3}));
}

TEST(PSAttrib, AssertsOnAMaximumOf65536)
{
    CPSAttrib<float> array;
    array.resize(65535);
    EXPECT_EQ(array.getMaxSize(), 65535u);
    const KVTEST::CExpectedAssertion expected("nbInstances < (1 << 16)");
    array.resize(65536);
}

TEST(PSAttrib, WritesVersionFiveWithItsMaximumAndCount)
{
    CPSAttrib<float> array = arrayOf({1.5f, -2}, 4);
    // 17 bytes: the version, the maximum 4, the count 2, then two floats.
    EXPECT_EQ(KVTEST::storedBytes(array), CBytes().u8(5).u32(4, 2).f32(1.5f, -2).bytes());
}

TEST(PSAttrib, ReadsEachVersionWithItsOwnRule)
{
    const struct
    {
        const char *Name;
        Bytes Stored;
        std::vector<float> Before;
        std::vector<float> After;
        uint32 MaxSize;
    } cases[] = {
        {"version 5 keeps all", CBytes().u8(5).u32(2, 3).f32(1, 2, 3), {9}, {1, 2, 3}, 2},
        {"version 4 drops beyond the maximum", CBytes().u8(4).u32(2, 3).f32(1, 2, 3), {9}, {1, 2}, 2},
        {"version 3 drops beyond its capacity", CBytes().u8(3).u32(4, 3, 1).f32(1, 2, 3), {}, {1}, 4},
        {"version 1 fills an empty array", CBytes().u8(1).u32(77, 4, 2).f32(1, 2), {}, {1, 2}, 4},
        {"version 0 holds nothing more", CBytes().u8(0), {9}, {9}, 8},
    };
    for (const auto &[name, stored, before, after, maxSize] : cases)
    {
        // Starting from a maximum of 8 shows whether loading replaced it; only the version 0 case
        // leaves it at 8.
        CPSAttrib<float> array = arrayOf({}, 8);
        for (float value : before)
            array.insert(value);
        KVTEST::loadFromBytes(array, stored);
        EXPECT_EQ(elementsOf(array), after) << name;
        EXPECT_EQ(array.getMaxSize(), maxSize) << name;
    }
}

TEST(PSAttrib, VersionOneAppendsAndReportsASizeOtherThanItsCount)
{
    CPSAttrib<float> array = arrayOf({9}, 8);
    {
        // The 9 already there makes three elements against a stored count of 2, which trips the
        // assertion, yet all three are kept.
        const KVTEST::CExpectedAssertion expected("_Tab.size() == size");
        KVTEST::loadFromBytes(array, CBytes().u8(1).u32(77, 4, 2).f32(1, 2));
    }
    EXPECT_EQ(elementsOf(array), (std::vector<float>{9, 1, 2}));
    EXPECT_EQ(array.getMaxSize(), 4u);
}

TEST(PSAttrib, VersionTwoReportsAndReadsNothingMore)
{
    CPSAttrib<sint32> integers = arrayOf<sint32>({-1, 7}, 4);
    CPSAttrib<uint32> unsignedIntegers = arrayOf<uint32>({4294967295u}, 2);
    {
        const KVTEST::CExpectedAssertion expected("0");
        KVTEST::loadFromBytes(integers, CBytes().u8(2));
        KVTEST::loadFromBytes(unsignedIntegers, CBytes().u8(2));
        EXPECT_EQ(expected.count(), 2);
    }
    EXPECT_EQ(elementsOf(integers), (std::vector<sint32>{-1, 7}));
    EXPECT_EQ(integers.getMaxSize(), 4u);
    EXPECT_EQ(elementsOf(unsignedIntegers), (std::vector<uint32>{4294967295u}));
    EXPECT_EQ(unsignedIntegers.getMaxSize(), 2u);
}

TEST(PSAttrib, RefusesWhatWouldAllocateWithoutBound)
{
    const struct
    {
        const char *Name;
        Bytes Stored;
    } cases[] = {
        {"a maximum of 65536", CBytes().u8(5).u32(65536, 0)},
        {"a count that the stream cannot hold", CBytes().u8(5).u32(4, 0x10000000).f32(1)},
    };
    for (const auto &[name, stored] : cases)
    {
        CPSAttrib<float> array;
        EXPECT_THROW(KVTEST::loadFromBytes(array, stored), KVMISC::EStream) << name;
    }
}

TEST(PSAttrib, DummyCollisionsAreReadAndDropped)
{
    // After its version byte an element holds seven floats, the 28 bytes that are filler when
    // written back.
    const Bytes one = CBytes().u8(1).f32(0.5f).f32(1, 2, 3).f32(4, 5, 6);
    const Bytes stored = CBytes().u8(5).u32(2, 2).append(one).append(one);
    CPSAttrib<CDummyCollision> collisions;
    KVTEST::loadFromBytes(collisions, stored);
    EXPECT_EQ(collisions.getSize(), 2u);
    EXPECT_EQ(KVTEST::storedBytes(collisions),
              CBytes().u8(5).u32(2, 2).append(CBytes().u8(1).fill(28)).append(CBytes().u8(1).fill(28)).bytes());
}
