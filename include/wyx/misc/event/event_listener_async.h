#pragma once

#include "wyx/misc/event/event_listener.h"
#include "wyx/misc/event/key.h"

#include <bitset>

namespace KVMISC
{

class CEventServer;

/// Keeps the state of the keyboard for code that asks once a frame.
class CEventListenerAsync : public IEventListener
{
public:
    void addToServer(CEventServer &server);
    void removeFromServer(CEventServer &server);

    bool isKeyDown(TKey key) const;

    /// Whether the key has a press that is not consumed yet, even if it has been released since.
    bool wasKeyPressed(TKey key, bool consume = true);

    /// Forgets all keys, as does the loss of the input.
    void reset();

    void process(const CEvent &event) override;

private:
    void onKeyDown(TKey key);
    void onKeyUp(TKey key);
    void press(TKey key);
    void release(TKey key);

    std::bitset<KeyCount> _Held;
    std::bitset<KeyCount> _Pressed;
    std::bitset<KeyCount> _Consumed;
};

} // namespace KVMISC
