/*
 * Checks under AddressSanitizer that a slot given back to a pool is poisoned over its whole size
 * and usable again once handed out. Each pool is wrapped in a pair of take and give-back
 * functions, so one loop puts them all through the same steps. Without AddressSanitizer a single
 * test of the same name is skipped.
 */
#include "wyx/misc/container/block_memory.h"
#include "wyx/misc/container/object_arena_allocator.h"
#include "wyx/misc/container/poisoned_pool_resource.h"
#include "wyx/misc/container/slot_poisoning.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

using namespace KVMISC;

#ifdef WYX_ADDRESS_SANITIZER

namespace
{

enum class EBytes
{
    Usable,
    Poisoned,
    Mixed
};

// Looks at each byte, so a slot poisoned only in part shows as Mixed and matches neither expected
// state.
EBytes stateOf(const void *start, std::size_t size)
{
    std::size_t poisoned = 0;
    for (std::size_t offset = 0; offset < size; ++offset)
        poisoned += __asan_address_is_poisoned(static_cast<const char *>(start) + offset) ? 1 : 0;
    return poisoned == 0 ? EBytes::Usable : poisoned == size ? EBytes::Poisoned : EBytes::Mixed;
}

using TSlot = std::array<uint64, 5>;

/// One of the engine's pools, seen as slots of `Size` bytes.
struct CPool
{
    // Printed with each failure, since the loop below runs the same checks for every pool.
    const char *Name;
    std::function<void *()> Take;
    std::function<void(void *)> GiveBack;
};

} // namespace

TEST(SlotPoisoning, EveryPoolPoisonsASlotGivenBackUntilItHandsItOutAgain)
{
    CBlockMemory<TSlot> shared(4);
    CBlockMemory<TSlot> oneAtATime(4, ETakers::OneAtATime);
    CBlockMemory<TSlot> prepared(4);
    // Two prepared blocks hold eight slots, so thirteen also lead this pool past them to a new
    // one.
    prepared.prepareBlock();
    prepared.prepareBlock();
    CFixedSizeAllocator fixed(sizeof(TSlot), 4);
    CObjectArenaAllocator arena(256);
    CPoisonedPoolResource nodes;
    // The functions keep a reference to the pool and not a copy, so the pools must outlive the
    // table built from them.
    const auto blockMemory = [](CBlockMemory<TSlot> &memory)
    {
        return std::pair{
            std::function<void *()>([&memory] { return memory.allocate(); }),
            std::function<void(void *)>([&memory](void *slot) { memory.free(static_cast<TSlot *>(slot)); })};
    };
    const CPool pools[] = {
        {"block memory", blockMemory(shared).first, blockMemory(shared).second},
        {"block memory of one taker", blockMemory(oneAtATime).first, blockMemory(oneAtATime).second},
        {"block memory on prepared blocks", blockMemory(prepared).first, blockMemory(prepared).second},
        {"fixed size", [&] { return fixed.alloc(); }, [&](void *slot) { fixed.free(slot); }},
        {"object arena", [&] { return arena.alloc(sizeof(TSlot)); }, [&](void *slot) { arena.free(slot); }},
        {"standard containers' pool", [&] { return nodes.allocate(sizeof(TSlot)); },
         [&](void *slot) { nodes.deallocate(slot, sizeof(TSlot)); }},
    };
    for (const auto &[name, take, giveBack] : pools)
    {
        // Over several blocks, so that the free lists run across them.
        std::vector<void *> slots;
        // Thirteen slots need four blocks of four.
        for (int k = 0; k < 13; ++k)
            slots.push_back(take());
        for (void *slot : slots)
            ASSERT_EQ(stateOf(slot, sizeof(TSlot)), EBytes::Usable) << name;
        // The slots with even k go back, seven in all. Their neighbours must stay usable, which
        // shows that poisoning does not spill over.
        for (size_t k = 0; k < slots.size(); k += 2)
            giveBack(slots[k]);
        for (size_t k = 0; k < slots.size(); ++k)
            EXPECT_EQ(stateOf(slots[k], sizeof(TSlot)), k % 2 ? EBytes::Usable : EBytes::Poisoned) << name << " " << k;

        std::vector<void *> again;
        // Four takes are fewer than the seven free slots, so some stay poisoned and both states
        // can be checked.
        for (int k = 0; k < 4; ++k)
        {
            again.push_back(take());
            EXPECT_EQ(stateOf(again.back(), sizeof(TSlot)), EBytes::Usable) << name << " " << k;
        }
        for (size_t k = 0; k < slots.size(); k += 2)
        {
            // A pool may choose which slot it hands out, so the test looks up what came back
            // instead of expecting an order.
            const bool takenAgain = std::find(again.begin(), again.end(), slots[k]) != again.end();
            EXPECT_EQ(stateOf(slots[k], sizeof(TSlot)), takenAgain ? EBytes::Usable : EBytes::Poisoned)
                << name << " " << k;
        }
        // Slots taken again and the odd ones are all that is still out, so each is given back
        // exactly once.
        for (void *slot : again)
            giveBack(slot);
        for (size_t k = 1; k < slots.size(); k += 2)
            giveBack(slots[k]);
    }
}

TEST(SlotPoisoning, AReadOfAFreedSlotIsReported)
{
    CBlockMemory<TSlot> memory(4);
    TSlot *kept = memory.allocate();
    TSlot *freed = memory.allocate();
    memory.free(freed);
    // The read runs in a child process, which AddressSanitizer ends. Volatile keeps the compiler
    // from dropping a read whose value is unused.
    EXPECT_DEATH((void)*static_cast<volatile uint64 *>(&(*freed)[2]), "use-after-poison");
    memory.free(kept);
}

#else

TEST(SlotPoisoning, EveryPoolPoisonsASlotGivenBackUntilItHandsItOutAgain)
{
    // Skipping shows in the results that nothing was checked, where an empty test would count as
    // passed.
    GTEST_SKIP() << "only AddressSanitizer sees poisoned memory";
}

#endif
