#include "wyx/misc/event/event_listener_async.h"

#include "wyx/misc/event/event_server.h"
#include "wyx/misc/log/debug.h"

namespace KVMISC
{

namespace
{

constexpr CClassId KeyboardEvents[] = {EventKeyDownId, EventActivateId, EventKeyUpId};

/// A modifier that the keyboard has twice.
struct CKeyPair
{
    TKey Left;
    TKey Right;
    TKey Shared;
};

constexpr CKeyPair KeyPairs[] = {{KeyLeftShift, KeyRightShift, KeyShift},
                                 {KeyLeftControl, KeyRightControl, KeyControl},
                                 {KeyLeftAlt, KeyRightAlt, KeyAlt}};

const CKeyPair *findPair(TKey key)
{
    for (const CKeyPair &pair : KeyPairs)
    {
        if (key == pair.Left || key == pair.Right)
            return &pair;
    }
    return nullptr;
}

bool checkKey(TKey key)
{
    kvassert(key < KeyCount);
    return key < KeyCount;
}

} // namespace

void CEventListenerAsync::addToServer(CEventServer &server)
{
    for (const CClassId type : KeyboardEvents)
        server.addListener(type, this);
}

void CEventListenerAsync::removeFromServer(CEventServer &server)
{
    for (const CClassId type : KeyboardEvents)
        server.removeListener(type, this);
}

bool CEventListenerAsync::isKeyDown(TKey key) const
{
    return checkKey(key) && _Held[key];
}

bool CEventListenerAsync::wasKeyPressed(TKey key, bool consume)
{
    if (!checkKey(key) || !_Pressed[key] || _Consumed[key])
        return false;
    _Consumed[key] = consume;
    return true;
}

void CEventListenerAsync::reset()
{
    _Held.reset();
    _Pressed.reset();
    _Consumed.reset();
}

void CEventListenerAsync::process(const CEvent &event)
{
    if (event.getType() == EventKeyDownId)
        onKeyDown(static_cast<const CEventKey &>(event).Key);
    else if (event.getType() == EventKeyUpId)
        onKeyUp(static_cast<const CEventKey &>(event).Key);
    else if (event.getType() == EventActivateId && !static_cast<const CEventActivate &>(event).Active)
        reset();
}

void CEventListenerAsync::onKeyDown(TKey key)
{
    if (!checkKey(key))
        return;
    press(key);
    if (const CKeyPair *pair = findPair(key))
        press(pair->Shared);
}

void CEventListenerAsync::onKeyUp(TKey key)
{
    if (!checkKey(key))
        return;
    release(key);
    if (const CKeyPair *pair = findPair(key); pair && !_Held[pair->Left] && !_Held[pair->Right])
        release(pair->Shared);
}

void CEventListenerAsync::press(TKey key)
{
    // The repeats of a key that is held are not new presses.
    if (!_Held[key])
        _Consumed[key] = false;
    _Held[key] = true;
    _Pressed[key] = true;
}

void CEventListenerAsync::release(TKey key)
{
    _Held[key] = false;
    if (_Consumed[key])
    {
        _Pressed[key] = false;
        _Consumed[key] = false;
    }
}

} // namespace KVMISC
