/*
 * Drives an event server with real posts and checks what its listeners are told and what the key
 * listener remembers afterwards. Each test gets a fresh server with the key listener already
 * registered. The helpers post one key event and pump at once, so an expectation after them sees
 * that event delivered.
 */
#include "support/expected_assertion.h"
#include "wyx/misc/event/event_listener_async.h"
#include "wyx/misc/event/event_server.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

using namespace KVMISC;

namespace
{

static_assert(EventKeyDownId.getValue() == 0x3c2643da43f802a1);
// The first part outranks the second and has to compare as unsigned: as a signed number 0xb5cb1333
// would be negative and sort below 0x7fffffff.
static_assert(CClassId(0xb5cb1333, 0) > CClassId(0x7fffffff, 0xffffffff));

struct CFunctionListener : IEventListener
{
    explicit CFunctionListener(std::function<void()> reaction) : Reaction(std::move(reaction)) {}
    void process(const CEvent &) override { Reaction(); }

    std::function<void()> Reaction;
};

class Events : public testing::Test
{
protected:
    Events() { Keys.addToServer(Server); }

    void send(CClassId type, TKey key)
    {
        Server.postEvent(std::make_unique<CEventKey>(type, key));
        Server.pump();
    }
    void down(TKey key) { send(EventKeyDownId, key); }
    void up(TKey key) { send(EventKeyUpId, key); }

    CEventServer Server;
    CEventListenerAsync Keys;
};

TEST_F(Events, ListenersMayPostAndRemoveWhileTheyAreCalled)
{
    std::string calls;
    CFunctionListener twice([&] { calls += 't'; });
    CFunctionListener removed([&] { calls += 'r'; });
    CFunctionListener first(
        [&]
        {
            calls += 'f';
            Server.removeListener(EventKeyDownId, &first);
            Server.removeListener(EventKeyDownId, &removed);
            Server.postEvent(std::make_unique<CEventKey>(EventKeyDownId, KeyZ));
        });
    for (IEventListener *listener : {&twice, &first, &removed, &twice})
        Server.addListener(EventKeyDownId, listener);

    // The first event calls t and f, skips r, which f has just removed, and calls the second t.
    // The event that f posted is then delivered in the same pump to both entries of t, so tft is
    // followed by tt.
    down(KeyA);
    EXPECT_EQ(calls, "tfttt");

    calls.clear();
    // One of the two entries is left, and the hook gets the event in place of the listener that
    // carries it, so r stands alone.
    Server.removeListener(EventKeyDownId, &twice);
    twice.setHook(&removed);
    down(KeyA);
    EXPECT_EQ(calls, "r");
}

TEST_F(Events, PumpingGoesOnAfterAListenerThrew)
{
    CFunctionListener failing([] { throw std::runtime_error("failed"); });
    Server.addListener(EventKeyUpId, &failing);
    EXPECT_THROW(up(KeyA), std::runtime_error);
    down(KeyA);
    EXPECT_TRUE(Keys.isKeyDown(KeyA));
}

TEST_F(Events, EachPressIsReportedOnceWhetherConsumedBeforeOrAfterItsRelease)
{
    for (const bool releaseFirst : {true, true, false, false, true})
    {
        down(KeyA);
        if (releaseFirst)
            up(KeyA);
        // Passing false only looks at the press; the next call consumes it.
        EXPECT_TRUE(Keys.wasKeyPressed(KeyA, false));
        EXPECT_TRUE(Keys.wasKeyPressed(KeyA));
        if (!releaseFirst)
        {
            down(KeyA);
            EXPECT_FALSE(Keys.wasKeyPressed(KeyA)) << "a repeat";
            up(KeyA);
        }
        EXPECT_FALSE(Keys.wasKeyPressed(KeyA));
    }
}

TEST_F(Events, AModifierIsHeldByEitherOfItsKeysUntilTheInputIsLost)
{
    down(KeyLeftShift);
    down(KeyRightShift);
    up(KeyLeftShift);
    EXPECT_TRUE(Keys.isKeyDown(KeyShift));
    up(KeyRightShift);
    EXPECT_FALSE(Keys.isKeyDown(KeyShift));

    down(KeyRightAlt);
    Server.postEvent(std::make_unique<CEventActivate>(false));
    Server.pump();
    EXPECT_FALSE(Keys.isKeyDown(KeyAlt));
    // The Shift presses above were never consumed, yet losing the input discards them too.
    EXPECT_FALSE(Keys.wasKeyPressed(KeyShift));

    const KVTEST::CExpectedAssertion outOfRange("key < KeyCount");
    down(KeyCount);
}

} // namespace
