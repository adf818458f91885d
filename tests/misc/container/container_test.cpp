/*
 * Checks the containers at the points where memory handling goes wrong most easily: growth of
 * elements that point into themselves, false counts in stored data, reuse of slots, sharing
 * between threads, and unused bits. Some blocks install an expected assertion and then make a call
 * that breaks a precondition, checking that state stays usable afterwards.
 */
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/misc/container/bit_set.h"
#include "wyx/misc/container/block_memory.h"
#include "wyx/misc/container/object_vector.h"
#include "wyx/misc/container/smart_ptr.h"

#include <gmock/gmock.h>

#include <array>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace KVMISC;
using namespace KVTEST;

namespace
{

TEST(ObjectVector, KeepsElementsThatPointIntoThemselves)
{
    CObjectVector<std::string> texts;
    texts.resize(2);
    // With the usual small string buffer, a short text lies inside the string object itself.
    // Growing must therefore move each element properly, as copied bytes would point into the old
    // memory.
    texts[0] = "short";
    texts[1] = std::string(100, 'x');
    texts.resize(50);
    CObjectVector<std::string> copy = texts;
    texts.resize(0);
    copy.resize(1);
    EXPECT_EQ(texts.data(), nullptr);
    EXPECT_THAT(std::vector(copy.begin(), copy.end()), testing::ElementsAre("short"));

    const CExpectedAssertion assertion("dstLast<=_Size");
    // Only one element is left, so a range of two is refused before the null source is read.
    copy.copy(0, 2, nullptr);
    // So many strings cannot be allocated. The failure must leave the old element in place.
    EXPECT_THROW(copy.resize(size_t{1} << 40), EReallocationFailed);
    EXPECT_EQ(copy[0], "short");
}

TEST(ObjectVector, StoresACountAndRefusesAFalseOne)
{
    using TWords = CObjectVector<uint16, false>;
    const Bytes stored = CBytes().u32(2).u16(7, 9);
    EXPECT_EQ(storedBytes(readStored<TWords>(stored)), stored);
    // A count with no elements behind it must end in an exception, not in a huge allocation or
    // made-up elements.
    EXPECT_THROW(readStored<TWords>(CBytes().u32(-1)), EStream);
    EXPECT_THROW((readStored<CObjectVector<uint8, false>>(CBytes().u32(1 << 30))), EStream);
}

TEST(BlockMemory, HandsOutSlotsInOrderAndReusesTheLastFreed)
{
    using TOwner = std::shared_ptr<int>;
    const TOwner shared = std::make_shared<int>();
    CBlockMemory<TOwner> memory(2);
    TOwner *first = memory.allocate(shared);
    TOwner *second = memory.allocate();
    EXPECT_EQ(second, first + 1);
    TOwner *third = memory.allocate();
    memory.free(first);
    // Freeing destroys the element at once, so only the outer pointer still counts.
    EXPECT_EQ(shared.use_count(), 1);
    // The slot freed last goes out first, and only then does the second block continue after
    // third.
    EXPECT_EQ(memory.allocate(), first);
    EXPECT_EQ(memory.allocate(), third + 1);

    const CExpectedAssertion assertion("_NAllocatedElts==0");
    // Four elements are still out, which the assertion reports, but the pool is emptied all the
    // same.
    memory.purge();
    EXPECT_EQ(memory.getNumAllocated(), 0);
}

TEST(BlockMemory, ABlockOnHugePagesHandsOutAllTheirSlotsInOrder)
{
    using TSlot = std::array<std::byte, 136>;
    // 1,000 slots stay below a huge page; 16,000 take 2,176,000 bytes and so fill two of 2 MiB.
    EXPECT_EQ(CBlockMemory<TSlot>(1000).getSlotsPerBlock(), 1000u);
    CBlockMemory<TSlot> memory(16000);
    const uint32 slots = memory.getSlotsPerBlock();
    // Two huge pages hold 4194304 / 136 = 30840 slots, more than the 16,000 asked for, and the
    // rest is not wasted.
    EXPECT_EQ(slots, (4u << 20) / 136);

    TSlot *const first = memory.allocate();
    for (uint32 slot = 1; slot < slots; ++slot)
        ASSERT_EQ(memory.allocate(), first + slot);
    TSlot *const next = memory.allocate();
    EXPECT_TRUE(next < first || next >= first + slots);
    // Discarding drops all slots at once, without a free for each.
    memory.discard();
}

TEST(BlockMemory, TakesAPreparedBlockOnlyWhenNoSlotIsFree)
{
    CBlockMemory<uint64> memory(2);
    uint64 *const first = memory.allocate();
    // The first block still has a free slot, so the prepared one has to wait and does not count as
    // allocated.
    memory.prepareBlock();
    EXPECT_EQ(memory.getNumAllocated(), 1);
    EXPECT_EQ(memory.allocate(), first + 1);
    uint64 *const third = memory.allocate();
    EXPECT_EQ(memory.allocate(), third + 1);
    memory.discard();
}

TEST(BlockMemory, NeverGivesOneSlotToTwoThreads)
{
    // Blocks of three slots run out often, so the threads keep meeting where a new block is taken.
    CBlockMemory<uint8> memory(3);
    std::vector<std::jthread> threads;
    threads.emplace_back(
        [&memory]
        {
            for (int i = 0; i < 500; ++i)
                memory.prepareBlock();
        });
    for (uint8 mark = 1; mark <= 4; ++mark)
        threads.emplace_back(
            [&memory, mark]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    uint8 *slot = memory.allocate(mark);
                    // Taking and freeing a second slot while the first is held would disturb the
                    // mark if both were the same memory.
                    memory.free(memory.allocate());
                    ASSERT_EQ(*slot, mark);
                    memory.free(slot);
                }
            });
}

// The taking thread holds no lock, but the blocks that other threads prepare meanwhile reach it whole, and so does the
// pool when another thread takes over after it.
TEST(BlockMemory, OneTakerAtATimeUsesTheBlocksThatOtherThreadsPrepare)
{
    CBlockMemory<uint64> memory(3, ETakers::OneAtATime);
    std::vector<uint64 *> held;
    {
        const std::jthread preparer(
            [&memory]
            {
                for (int i = 0; i < 300; ++i)
                    memory.prepareBlock();
            });
        for (uint64 value = 0; value < 2000; ++value)
        {
            held.push_back(memory.allocate(value));
            // The inverted value goes into a slot that is freed at once. If that slot were also
            // held, the final comparison would find the wrong number.
            memory.free(memory.allocate(~value));
        }
    }
    // Joining at once lets the second thread take over only when it is alone, as one taker at a
    // time requires.
    std::jthread(
        [&memory, &held]
        {
            for (uint64 value = 2000; value < 3000; ++value)
                held.push_back(memory.allocate(value));
        })
        .join();
    EXPECT_EQ(memory.getNumAllocated(), 3000);
    for (uint64 value = 0; value < held.size(); ++value)
        ASSERT_EQ(*held[value], value);
    // A set keeps equal addresses once, so equal sizes mean that no slot was given out twice.
    EXPECT_EQ(std::set<uint64 *>(held.begin(), held.end()).size(), held.size());
    memory.discard();
}

TEST(SmartPtr, TheLastOwnerDeletesAndObserversSeeIt)
{
    CCountedPtr<CRefString> owner = new CRefString("text");
    CCountedPtr<CRefString> other = owner;
    const CWeakRefPtr<CRefString> observer = owner.get();
    const CRefString copy = *owner;
    // A copied object starts with no owners and no observers, whatever the original has.
    EXPECT_EQ(copy.StrongCount, 0);
    EXPECT_EQ(copy.WeakInfo, &NullWeakRefInfo);

    owner.release();
    // other is now the last owner. Assigning its own pointer must not drop the count to zero on
    // the way and delete the text.
    other = other.get();
    EXPECT_EQ(observer->Text, "text");
    other = nullptr;
    EXPECT_EQ(observer.get(), nullptr);
}

TEST(BitSet, KeepsSpareBitsClear)
{
    CBitSet bits(10);
    bits.set(2);
    bits.resizeKeepingBits(40, true);
    // Bits 10 to 31 are new and set, which gives 0xFFFFFC00, and bit 2 adds 4. The second word
    // holds bits 32 to 39 only, so its upper 24 stay clear.
    EXPECT_EQ(storedBytes(bits), CBytes().u8(0).u32(40, 2, 0xFFFFFC04, 0xFF).bytes());

    CBitSet shorter = bits;
    shorter.resizeKeepingBits(12);
    // Bit 0 is written first. Bits 2, 10 and 11 are set, so they are the zeros of the inverse.
    EXPECT_EQ((~shorter).toString(), "110111111100");
    EXPECT_TRUE(shorter.equalsOnCommonBits(bits));
    EXPECT_TRUE((~shorter | bits).allBitsSet());
    EXPECT_TRUE((shorter ^ bits).allBitsCleared());
    // The result has the length of the left operand, and bits that the shorter one lacks count as
    // zero.
    EXPECT_EQ((bits & shorter).toString(), "001000000011" + std::string(28, '0'));
    // A set without bits does not count as all cleared.
    EXPECT_FALSE(CBitSet().allBitsCleared());

    const CExpectedAssertion assertion("bitNumber>=0 && bitNumber<NumBits");
    EXPECT_FALSE(bits.get(40));
}

TEST(BitSet, IgnoresExtraStoredBitsAndRefusesMissingOnes)
{
    // Three bits need one word. The second is skipped, and the spare bits of the first are
    // cleared, or the sets would not be equal.
    EXPECT_EQ(readStored<CBitSet>(CBytes().u8(0).u32(3, 2, -1, -1)), ~CBitSet(3));
    EXPECT_THROW(readStored<CBitSet>(CBytes().u8(0).u32(-1, 1, 0)), EInvalidDataStream);
}

} // namespace
