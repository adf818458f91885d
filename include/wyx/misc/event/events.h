#pragma once

#include "wyx/misc/event/key.h"
#include "wyx/misc/runtime/class_id.h"

namespace KVMISC
{

constexpr CClassId EventKeyDownId(0x3c2643da, 0x43f802a1);
constexpr CClassId EventKeyUpId(0x01e62e85, 0x68a35d46);
constexpr CClassId EventActivateId(0x17650fac, 0x19f85dde);
constexpr CClassId EventMouseMoveId(0x3dd12fdb, 0x472f548b);
constexpr CClassId EventMouseDownId(0x035b7878, 0x5d4a0f86);
constexpr CClassId EventMouseUpId(0x0cce1f7e, 0x7ed344d7);
constexpr CClassId EventMouseWheelId(0x73ac4321, 0x4c273150);

/// Set aside for drivers, which give them their meaning. Nothing in the engine listens to them.
constexpr CClassId DriverEventIds[] = {{0x552255fe, 0x75a2373f}, {0x49b5af8f, 0x7f52cd26}, {0x7da66b0a, 0x1ef74519},
                                       {0x69be73fe, 0x4b07603b}, {0xb5cb1333, 0xd092e63a}, {0x55a94cb3, 0x3e641517},
                                       {0x01751559, 0x25b52b3c}, {0x261f1ede, 0x1b0a6c3a}};

/// Something that happened to a window. Its type tells a listener which class to cast it to.
class CEvent
{
public:
    explicit CEvent(CClassId type) : _Type(type) {}
    virtual ~CEvent() = default;

    CClassId getType() const { return _Type; }

private:
    CClassId _Type;
};

/// EventKeyDownId or EventKeyUpId.
struct CEventKey : CEvent
{
    CEventKey(CClassId type, TKey key) : CEvent(type), Key(key) {}

    TKey Key;
};

struct CEventActivate : CEvent
{
    explicit CEventActivate(bool active) : CEvent(EventActivateId), Active(active) {}

    /// False when the window lost the input.
    bool Active;
};

/// The bits of CEventMouse::Buttons.
enum TMouseButton : uint32
{
    LeftButton = 1,
    MiddleButton = 2,
    RightButton = 4,
    ControlButton = 8,
    ShiftButton = 16,
    AltButton = 32
};

/// EventMouseMoveId, EventMouseDownId or EventMouseUpId.
struct CEventMouse : CEvent
{
    CEventMouse(CClassId type, float x, float y, uint32 buttons) : CEvent(type), X(x), Y(y), Buttons(buttons) {}

    /// The cursor, from 0 to 1 across the window, starting at the bottom left.
    float X;
    float Y;
    /// The mouse buttons and modifier keys that are held.
    uint32 Buttons;
};

/// One notch of the wheel.
struct CEventMouseWheel : CEventMouse
{
    CEventMouseWheel(float x, float y, uint32 buttons, bool forward)
        : CEventMouse(EventMouseWheelId, x, y, buttons), Forward(forward)
    {
    }

    /// Turned away from the user.
    bool Forward;
};

} // namespace KVMISC
