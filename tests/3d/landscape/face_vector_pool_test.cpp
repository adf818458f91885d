/*
 * Checks, in builds with AddressSanitizer only, that the pool poisons the whole memory of a vector
 * given back, leaves its neighbour readable, and lifts the poison when it hands the vector out
 * again.
 */
#include "wyx/3d/tessellation/tess_block.h"
#include "wyx/misc/container/slot_poisoning.h"

#include <gtest/gtest.h>

#ifdef WYX_ADDRESS_SANITIZER

TEST(FaceVectorPool, PoisonsAVectorGivenBackUntilItHandsItOutAgain)
{
    KV3D::CFaceVectorPool pool;
    // Room for 8 triangles: the count, then three indices each.
    uint32 *kept = pool.allocateVector(5);
    uint32 *freed = pool.allocateVector(7);
    constexpr std::size_t Bytes = (1 + 3 * 8) * sizeof(uint32);
    EXPECT_EQ(__asan_region_is_poisoned(freed, Bytes), nullptr);
    pool.releaseVector(freed);
    for (std::size_t offset = 0; offset < Bytes; offset += sizeof(uint32))
        EXPECT_TRUE(__asan_address_is_poisoned(reinterpret_cast<char *>(freed) + offset)) << offset;
    EXPECT_EQ(__asan_region_is_poisoned(kept, Bytes), nullptr);
    // Requests for 6 and 7 triangles share the room for 8, so the vector given back fits.
    EXPECT_EQ(pool.allocateVector(6), freed);
    EXPECT_EQ(__asan_region_is_poisoned(freed, Bytes), nullptr);
    EXPECT_EQ(freed[0], 6u);
    pool.releaseVector(freed);
    pool.releaseVector(kept);
}

#endif
