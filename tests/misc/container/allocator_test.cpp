/*
 * Checks how the two allocators take and return chunks, which sizes the arena pools, and that
 * blocks of several threads stay aligned and apart.
 */
#include "support/expected_assertion.h"
#include "wyx/misc/container/object_arena_allocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <thread>
#include <vector>

using namespace KVMISC;

namespace
{

TEST(FixedSizeAllocator, GivesBackEveryEmptyChunkButTheLast)
{
    CFixedSizeAllocator allocator(2, 1);
    // One block per chunk was asked for, but three are made. Four blocks therefore fill one chunk
    // and begin a second.
    ASSERT_EQ(allocator.getNumBlockPerChunk(), 3U);
    void *blocks[] = {allocator.alloc(), allocator.alloc(), allocator.alloc(), allocator.alloc()};
    {
        const KVTEST::CExpectedAssertion foreign("Allocator == this");
        // An allocator must refuse a block of another one, and the block stays valid for its owner
        // below.
        CFixedSizeAllocator(2, 1).free(blocks[0]);
    }

    // The third free empties the first chunk, which is given back. The fourth empties the last,
    // which is kept and serves the next alloc.
    const uint32 chunksLeft[] = {2, 2, 1, 1};
    for (int index = 0; index < 4; ++index)
    {
        allocator.free(blocks[index]);
        EXPECT_EQ(allocator.getNumChunks(), chunksLeft[index]);
    }
    EXPECT_EQ(allocator.alloc(), blocks[3]);
    allocator.free(blocks[3]);
}

TEST(ObjectArena, PoolsOnlySizesBelowItsBound)
{
    CObjectArenaAllocator arena(30, 8);
    void *pooled = arena.alloc(31);
    void *large = arena.alloc(32);
    // Only the block of 31 bytes is counted, so 32 already lies outside the pools.
    EXPECT_EQ(arena.getNumAllocatedBlocks(), 1U);
    EXPECT_EQ(arena.alloc(SIZE_MAX - 1), nullptr);
    for (void *block : {pooled, large, static_cast<void *>(nullptr)})
        arena.free(block);
    EXPECT_EQ(arena.getNumAllocatedBlocks(), 0U);
}

/// Replaces blocks at random, each filled with its own size, and checks that nothing else wrote there.
void churn(CObjectArenaAllocator &arena, uint32 seed)
{
    std::minstd_rand random(seed);
    std::vector<std::span<uint8>> blocks(64);
    for (int step = 0; step < 3000; ++step)
    {
        std::span<uint8> &block = blocks[random() % blocks.size()];
        // An unused entry is an empty span and passes, and its null pointer is then freed
        // harmlessly.
        ASSERT_EQ(std::count(block.begin(), block.end(), block.size()), std::ssize(block));
        arena.free(block.data());

        const auto size = static_cast<uint8>(random() % 80);
        block = {static_cast<uint8 *>(arena.alloc(size)), size};
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(block.data()) % alignof(std::max_align_t), 0U);
        std::fill(block.begin(), block.end(), size);
    }
    for (const std::span<uint8> block : blocks)
        arena.free(block.data());
}

TEST(ObjectArena, KeepsTheBlocksOfSeveralThreadsAlignedAndApart)
{
    CObjectArenaAllocator arena(64);
    std::vector<std::jthread> threads;
    for (uint32 seed = 1; seed <= 4; ++seed)
        threads.emplace_back([&arena, seed] { churn(arena, seed); });
    // Clearing joins the threads, so the count is read after their last free.
    threads.clear();
    EXPECT_EQ(arena.getNumAllocatedBlocks(), 0U);
}

} // namespace
