/*
 * Checks that a pointer set owns its objects, using objects that add to a counter as they die.
 */
#include "wyx/3d/user/ptr_set.h"
#include "wyx/misc/log/debug.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>

using namespace KV3D;

namespace
{

/// Counts its deaths.
struct CCounted
{
    explicit CCounted(int &deaths) : Deaths(deaths) {}
    virtual ~CCounted() { ++Deaths; }
    int &Deaths;
};

} // namespace

TEST(PtrSet, DeletesWhatItHoldsOnceAndReportsAnyOtherPointer)
{
    int deaths = 0;
    KVTEST::CLogCapture errors(*KVMISC::ErrorLog);
    CPtrSet<CCounted> set;
    CCounted *first = set.insert(new CCounted(deaths));
    set.insert(new CCounted(deaths));

    set.erase(nullptr, "unheard");
    set.erase(first, "deleteThing: Bad thing");
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(errors.count("deleteThing: Bad thing"), 0);

    // The pointer dangles by now, so the set can only look it up by value; it does not find it,
    // logs the given message and deletes nothing.
    set.erase(first, "deleteThing: Bad thing");
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(errors.count("deleteThing: Bad thing"), 1);
    EXPECT_FALSE(errors.contains("unheard"));

    set.clear();
    EXPECT_EQ(deaths, 2);
    EXPECT_TRUE(set.empty());
    set.clear();
    EXPECT_EQ(deaths, 2);
}

TEST(PtrSet, DestructionDeletesEveryObjectLeft)
{
    int deaths = 0;
    {
        // The inner scope ends the set before the counter is read.
        CPtrSet<CCounted> set;
        for (int i = 0; i < 3; ++i)
            set.insert(new CCounted(deaths));
    }
    EXPECT_EQ(deaths, 3);
}
