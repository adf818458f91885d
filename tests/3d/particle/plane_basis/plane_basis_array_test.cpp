#include "support/records.h"
#include "wyx/3d/particle/makers/plane_basis.h"
#include "wyx/3d/particle/system/ps_attrib.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

const CPlaneBasis A({1, 2, 3}, {4, 5, 6});
const CPlaneBasis B({-1, 0, 0.5f}, {0, 0, 1});
const CPlaneBasis C({0, 1, 0}, {-1, 0, 0});

Bytes storedBasis(const CPlaneBasis &basis)
{
    return CBytes().f32(basis.X.x, basis.X.y, basis.X.z, basis.Y.x, basis.Y.y, basis.Y.z);
}

std::vector<CPlaneBasis> elementsOf(const CPSAttrib<CPlaneBasis> &array)
{
    return {array.begin(), array.end()};
}

TEST(PlaneBasisArray, IsStoredWithItsVersionMaximumAndCount)
{
    CPSAttrib<CPlaneBasis> array;
    array.resize(3);
    array.insert(A);
    array.insert(B);
    const Bytes stored = CBytes().u8(5).u32(3, 2).append(storedBasis(A)).append(storedBasis(B));
    EXPECT_EQ(storedBytes(array), stored);

    const auto read = readStored<CPSAttrib<CPlaneBasis>>(stored);
    EXPECT_EQ(elementsOf(read), (std::vector{A, B}));
    EXPECT_EQ(read.getMaxSize(), 3u);
}

TEST(PlaneBasisArray, OlderVersionsKeepWhatTheirWritersKept)
{
    const Bytes three = CBytes().append(storedBasis(A)).append(storedBasis(B)).append(storedBasis(C));
    // Version 4 stops at the maximum, version 3 at the writer's capacity; both read past the rest.
    EXPECT_EQ(elementsOf(readStored<CPSAttrib<CPlaneBasis>>(CBytes().u8(4).u32(2, 3).append(three))),
              (std::vector{A, B}));
    EXPECT_EQ(elementsOf(readStored<CPSAttrib<CPlaneBasis>>(CBytes().u8(3).u32(8, 3, 1).append(three))),
              (std::vector{A}));
    EXPECT_EQ(elementsOf(readStored<CPSAttrib<CPlaneBasis>>(CBytes().u8(5).u32(2, 3).append(three))),
              (std::vector{A, B, C}));
}

TEST(PlaneBasisArray, RefusesACountOf65536EvenWhenTheBasesFollow)
{
    const Bytes stored = CBytes().u8(5).u32(8, 65536).fill(65536 * 24);
    CMemStream stream{std::span(stored)};
    CPSAttrib<CPlaneBasis> array;
    EXPECT_THROW(stream.serial(array), EInvalidDataStream);
    EXPECT_EQ(array.getSize(), 0u);
}

// The room of an array is set aside before its elements arrive, and so only as far as a stream lets its records
// unfold: arrays of the largest room all read back, but the room of those past the budget is not claimed.
TEST(PlaneBasisArray, SetsAsideItsRoomOnlyAsFarAsTheStreamGrants)
{
    const Bytes largest = CBytes().u8(5).u32(PSMaxArraySize - 1, 0);
    const uint64 room = uint64(PSMaxArraySize - 1) * sizeof(CPlaneBasis);
    const uint64 fitting = IStream::UnstoredBytesGranted / room;
    Bytes records;
    for (uint64 record = 0; record <= fitting; ++record)
        records = CBytes().append(records).append(largest);
    CMemStream stream{std::span(records)};
    for (uint64 record = 0; record <= fitting; ++record)
    {
        CPSAttrib<CPlaneBasis> array;
        array.insert(A);
        stream.serial(array);
        EXPECT_EQ(array.getMaxSize(), PSMaxArraySize - 1) << record;
        EXPECT_TRUE(array.begin() == array.end()) << record;
        EXPECT_EQ(array.insert(B), 0) << record;
    }

    // The arrays claimed the room of those that fitted, and what is left of the grant is still there.
    const uint64 allowance = IStream::UnstoredBytesGranted + IStream::UnstoredExpansion * records.size();
    EXPECT_NO_THROW(stream.claimUnstoredBytes(allowance - fitting * room));
    EXPECT_THROW(stream.claimUnstoredBytes(1), EStreamOverflow);
}

} // namespace
