/*
 * Steers a camera matrix, or a model matrix while model edition is on, from mouse events and held
 * keys. The event server calls process, which looks up what a mouse move means under the current
 * mode and buttons and measures it from the last stored cursor position. Keys are polled instead:
 * updateViewMatrix reads them and scales the step by the time since its previous call. Both paths
 * write the same view matrix.
 */
#include "wyx/3d/user/event_3d_mouse_listener.h"

#include "wyx/3d/user/driver_user.h"

#include "wyx/misc/event/event_server.h"
#include "wyx/misc/math/plane.h"
#include "wyx/misc/runtime/time.h"

#include <numbers>
#include <utility>

using namespace KVMISC;

namespace KV3D
{
namespace
{

// Angle for a cursor move of 1: a move of 0.25 turns by a quarter turn.
constexpr float FullTurn = 2 * std::numbers::pi_v<float>;
constexpr CClassId MouseEventIds[] = {EventMouseMoveId, EventMouseDownId, EventMouseUpId, EventMouseWheelId};

// Steps in the view's own axes, summed over the held keys: Up with Right gives (1, 1, 0), Up with
// Down gives zero.
constexpr std::pair<TKey, CVector> KeyDirections[] = {{KeyUp, CVector::J},        {KeyDown, -CVector::J},
                                                      {KeyRight, CVector::I},     {KeyLeft, -CVector::I},
                                                      {KeyPageDown, -CVector::K}, {KeyPageUp, CVector::K}};

enum class TDrag
{
    None,
    Rotate,
    Translate,
    Lift,
    Dolly
};

struct CBinding
{
    U3dMouseListener::TSteeringMode Mode;
    uint32 Buttons;
    TDrag Drag;
};

constexpr CBinding OrbitBindings[] = {
    {U3dMouseListener::OrbitMode, ControlButton | RightButton, TDrag::Rotate},
    {U3dMouseListener::OrbitMode, ControlButton | LeftButton, TDrag::Translate},
    {U3dMouseListener::OrbitMode, ControlButton | ShiftButton | LeftButton, TDrag::Lift},
    {U3dMouseListener::OrbitMode, AltButton | LeftButton, TDrag::Dolly},
    {U3dMouseListener::OrbitAltMode, AltButton | MiddleButton, TDrag::Rotate},
    {U3dMouseListener::OrbitAltMode, AltButton | LeftButton, TDrag::Rotate},
    {U3dMouseListener::OrbitAltMode, ControlButton | LeftButton, TDrag::Translate},
    {U3dMouseListener::OrbitAltMode, MiddleButton, TDrag::Translate},
    {U3dMouseListener::OrbitAltMode, ControlButton | ShiftButton | LeftButton, TDrag::Lift},
    {U3dMouseListener::OrbitAltMode, ControlButton | MiddleButton, TDrag::Lift},
    {U3dMouseListener::OrbitAltMode, ShiftButton | LeftButton, TDrag::Dolly},
    {U3dMouseListener::OrbitAltMode, ControlButton | AltButton | MiddleButton, TDrag::Dolly}};

bool orbits(U3dMouseListener::TSteeringMode mode)
{
    return mode == U3dMouseListener::OrbitMode || mode == U3dMouseListener::OrbitAltMode;
}

// Orbit modes compare the whole mask, so Control+Shift+Left finds Lift rather than the Translate
// of Control+Left, and an unlisted combination finds nothing. The other modes test just the Left
// bit.
TDrag findDrag(U3dMouseListener::TSteeringMode mode, uint32 buttons)
{
    for (const CBinding &binding : OrbitBindings)
        if (binding.Mode == mode && binding.Buttons == buttons)
            return binding.Drag;
    return !orbits(mode) && (buttons & LeftButton) != 0 ? TDrag::Rotate : TDrag::None;
}

float sumOfComponents(const CVector &vector)
{
    return vector.x + vector.y + vector.z;
}

CMatrix movedTo(CMatrix matrix, const CVector &position)
{
    matrix.setPos(position);
    return matrix;
}

} // namespace

CEvent3dMouseListener::CEvent3dMouseListener() : _LastTime(CTime::getLocalTime())
{
    _Frustum.initCentered(2, 2, -1, 1);
}

CEvent3dMouseListener::~CEvent3dMouseListener()
{
    // However it is deleted, the server would go on calling it and its maker would still list it.
    if (Maker)
        Maker->forget3dMouseListener(*this);
    if (_Server)
        removeFromServer(*_Server);
}

void CEvent3dMouseListener::addToServer(CEventServer &server)
{
    for (const CClassId &id : MouseEventIds)
        server.addListener(id, this);
    _Keys.addToServer(server);
    _Server = &server;
}

void CEvent3dMouseListener::removeFromServer(CEventServer &server)
{
    for (const CClassId &id : MouseEventIds)
        server.removeListener(id, this);
    _Keys.removeFromServer(server);
    // Leaving another server keeps the remembered one, which the destructor still has to leave.
    if (_Server == &server)
        _Server = nullptr;
}

void CEvent3dMouseListener::process(const CEvent &event)
{
    // Each wheel step covers a tenth of the way to the orbit centre: from 10 away, forward moves
    // the eye by 1 and then by 0.9, so it nears the centre without passing it.
    if (const auto *wheel = dynamic_cast<const CEventMouseWheel *>(&event))
        displace((_OrbitCentre - _View.getPos()) * (wheel->Forward ? 0.1f : -0.1f));
    else if (const auto *mouse = dynamic_cast<const CEventMouse *>(&event))
    {
        // Must run before the position is stored, since it measures from the old one. Button
        // presses store theirs too, so a drag starts where the button went down.
        if (event.getType() == EventMouseMoveId)
            drag(*mouse);
        _LastX = mouse->X;
        _LastY = mouse->Y;
    }
}

const CMatrix &CEvent3dMouseListener::updateViewMatrix()
{
    const sint64 now = CTime::getLocalTime();
    // The time is stored even with no key down, so that an idle spell does not become a jump at
    // the next press. At speed 5, 20 ms give a step of 0.1.
    const auto milliseconds = static_cast<uint32>(now - std::exchange(_LastTime, now));

    CVector direction;
    for (const auto &[key, step] : KeyDirections)
        if (_Mode == FirstPersonMode && _Keys.isKeyDown(key))
            direction += step;
    // Without a key, or with opposite ones, the eye stays: a speed out of range would make it NaN.
    if (direction != CVector::Null)
        _View.movePos(_View.mulVector(direction.normalized() * (float(milliseconds) * _Speed / 1000)));
    return _View;
}

void CEvent3dMouseListener::setAxisTranslationEnabled(uint32 axis, bool on)
{
    if (axis < _AxisEnabled.size())
        _AxisEnabled[axis] = on;
}

void CEvent3dMouseListener::clearDisabledAxes(CVector &displacement) const
{
    displacement.set(_AxisEnabled[0] ? displacement.x : 0, _AxisEnabled[1] ? displacement.y : 0,
                     _AxisEnabled[2] ? displacement.z : 0);
}

void CEvent3dMouseListener::drag(const CEventMouse &event)
{
    switch (findDrag(_Mode, event.Buttons))
    {
    case TDrag::Rotate:
        _ModelEdition ? rotateModel(event) : rotateView(event);
        break;
    case TDrag::Translate:
    {
        // What is under the cursor follows it, so the view goes the opposite way to a model.
        const CVector dragged = measureDrag(event, _WorldPlaneTranslation ? CVector::K : _View.getJ());
        displace(_ModelEdition ? -dragged : dragged);
        break;
    }
    case TDrag::Lift:
        displace(_View.getK() * sumOfComponents(measureDrag(event, _View.getJ())));
        break;
    case TDrag::Dolly:
        dolly(sumOfComponents(measureDrag(event, _View.getJ())));
        break;
    case TDrag::None:
        break;
    }
}

void CEvent3dMouseListener::rotateView(const CEventMouse &event)
{
    const CVector centre = getCentre();
    const CMatrix pivot = movedTo(_View, centre);
    CMatrix yaw;
    yaw.rotateZ(FullTurn * (_LastX - event.X));
    CMatrix pitch;
    pitch.rotateX(FullTurn * (event.Y - _LastY));

    // Read from the right: into the view's axes at the centre, pitch about their X, back to the
    // world, then yaw about the world's vertical through the centre. Yawing about the view's own Z
    // instead would tilt the horizon.
    _View = movedTo({}, centre) * yaw * movedTo({}, -centre) * pivot * pitch * pivot.inverted() * _View;
    _View.normalize(CMatrix::XYZ);
}

void CEvent3dMouseListener::rotateModel(const CEventMouse &event)
{
    const std::array axes{_Model.getI(), _Model.getJ(), _Model.getK()};
    CMatrix turn;
    // An axis outside 0 to 2 leaves the turn at identity; the cast makes a negative one large.
    if (uint32(_RotationAxis) < axes.size())
        turn.rotate(CQuat(axes[_RotationAxis], FullTurn * (_LastX - event.X)));

    // The turn is about the world origin and would carry the model around it, so the old position
    // is put back.
    _Model = movedTo(turn * _Model, _Model.getPos());
    _Model.normalize(CMatrix::XYZ);
}

void CEvent3dMouseListener::dolly(float distance)
{
    const CVector direction = (getCentre() - _View.getPos()).normalized();
    if (_ModelEdition)
        _Model.movePos(_ModelMoveTransform.mulPoint(direction).normalized() * distance);
    else
        _View.movePos(direction * distance);
}

void CEvent3dMouseListener::displace(const CVector &displacement)
{
    if (!_ModelEdition)
        return _View.movePos(displacement);
    // Axes are cleared after the transform, so a disabled axis is one of the transformed space.
    CVector transformed = _ModelMoveTransform.mulPoint(displacement);
    clearDisabledAxes(transformed);
    _Model.movePos(transformed);
}

// Outside the orbit modes this is the eye, so rotateView turns the view in place.
CVector CEvent3dMouseListener::getCentre() const
{
    return orbits(_Mode) ? _OrbitCentre : _View.getPos();
}

/// From the point under the cursor to the one that was, on a plane through the centre of interest.
CVector CEvent3dMouseListener::measureDrag(const CEventMouse &event, const CVector &planeNormal) const
{
    CPlane plane;
    plane.make(planeNormal, CVector::Null);
    // Shifts the eye so that the centre, or the edited model, falls on the origin the plane passes
    // through. The shift cancels out in the difference returned.
    const CMatrix view = movedTo(_View, _View.getPos() - (_ModelEdition ? _Model.getPos() : getCentre()));

    const auto pointUnder = [&](float x, float y)
    {
        CVector start;
        CVector direction;
        _ViewRect.getRayWithPoint(x, y, view, _Frustum, start, direction);
        return plane.intersect(start, start + direction);
    };
    // Old point minus new: going from x = 2 to x = 3 gives -1, and a view moved by -1 keeps the
    // same point under the cursor.
    return pointUnder(_LastX, _LastY) - pointUnder(event.X, event.Y);
}

} // namespace KV3D
