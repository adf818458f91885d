/*
 * Compares blocks reserved from the shared sequence with a twin that starts at the same point and
 * draws singly.
 */
#include "wyx/misc/math/random.h"

#include <gtest/gtest.h>

using namespace KVMISC;

TEST(SharedRandom, ReservedValuesAreThoseThatSingleDrawsWouldGive)
{
    CRandom twin = reserveRandom(0);
    CRandom reserved = reserveRandom(5);
    for (int draw = 0; draw < 5; ++draw)
        EXPECT_EQ(reserved.next(), twin.next()) << draw;
    EXPECT_EQ(nextRandom(), twin.next());
    EXPECT_EQ(reserveRandom(0).next(), twin.next());
}
