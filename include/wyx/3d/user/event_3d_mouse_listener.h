#pragma once

#include "wyx/3d/driver/frustum.h"
#include "wyx/3d/driver/view_rect.h"
#include "wyx/3d/types.h"
#include "wyx/misc/event/event_listener_async.h"
#include "wyx/misc/math/matrix.h"

#include <array>

namespace KVMISC
{
struct CEventMouse;
}

namespace KV3D
{

class CDriverUser;

/// Steers a camera with the mouse and the keyboard.
class U3dMouseListener
{
public:
    enum TSteeringMode : uint32
    {
        /// Control with the right button turns about the orbit centre. With the left button, control pans,
        /// control and shift lift, and alt moves in and out.
        OrbitMode,
        /// The same on other buttons: alt with the left or the middle one turns, and the middle one pans.
        OrbitAltMode,
        /// The left button turns the head; the arrows and page keys move it.
        FirstPersonMode
    };

    virtual ~U3dMouseListener() = default;

    /// The camera's place in the world.
    virtual void setViewMatrix(const CMatrix &matrix) = 0;
    virtual void setFrustum(const CFrustum &frustum) = 0;
    virtual void setViewRect(const CViewRect &viewRect) = 0;
    virtual void setOrbitCentre(const CVector &centre) = 0;
    virtual CVector getOrbitCentre() const = 0;
    virtual void setSteeringMode(TSteeringMode mode) = 0;
    /// In units a second.
    virtual void setKeySpeed(float speed) = 0;

    /// Moves by the keys that are held, for the time since the last call: call it once a frame.
    virtual const CMatrix &updateViewMatrix() = 0;

    virtual KVMISC::IEventListener &asEventListener() = 0;
};

/// Leaves its server, and the driver user that made it, as it is destroyed.
class CEvent3dMouseListener final : public KVMISC::IEventListener, public U3dMouseListener
{
public:
    /// The server a listener is on and the driver user that made it belong to that listener alone: a copy starts on
    /// no server and made by no one, and a listener given another's settings keeps its own, so that each one leaves,
    /// as it goes, the server and the maker that hold it.
    template <class T>
    class COwnRegistration
    {
    public:
        COwnRegistration() = default;
        COwnRegistration(const COwnRegistration &) {}
        COwnRegistration &operator=(const COwnRegistration &) { return *this; }
        COwnRegistration &operator=(T *pointer)
        {
            _Pointer = pointer;
            return *this;
        }
        operator T *() const { return _Pointer; }
        T *operator->() const { return _Pointer; }

    private:
        T *_Pointer = nullptr;
    };

    CEvent3dMouseListener();
    ~CEvent3dMouseListener() override;

    void addToServer(KVMISC::CEventServer &server);
    void removeFromServer(KVMISC::CEventServer &server);
    /// The server it was last added to and not removed from since, or null.
    KVMISC::CEventServer *getServer() const { return _Server; }

    /// The driver user that made it, while that one lives; null for a listener built directly.
    COwnRegistration<CDriverUser> Maker;

    void process(const KVMISC::CEvent &event) override;

    void setViewMatrix(const CMatrix &matrix) override { _View = matrix; }
    void setFrustum(const CFrustum &frustum) override { _Frustum = frustum; }
    void setViewRect(const CViewRect &viewRect) override { _ViewRect = viewRect; }
    void setOrbitCentre(const CVector &centre) override { _OrbitCentre = centre; }
    CVector getOrbitCentre() const override { return _OrbitCentre; }
    void setSteeringMode(TSteeringMode mode) override { _Mode = mode; }
    void setKeySpeed(float speed) override { _Speed = speed; }
    const CMatrix &updateViewMatrix() override;
    IEventListener &asEventListener() override { return *this; }

    /// Pans in the horizontal plane, in place of the plane that faces the camera.
    void setWorldPlaneTranslation(bool on) { _WorldPlaneTranslation = on; }

    /// While on, the mouse moves the model and leaves the view. Axes are numbered 0 to 2.
    void enableModelEdition(bool on) { _ModelEdition = on; }
    void setModelMatrix(const CMatrix &matrix) { _Model = matrix; }
    const CMatrix &getModelMatrix() const { return _Model; }
    void setRotationAxis(sint32 axis) { _RotationAxis = axis; }
    void setAxisTranslationEnabled(uint32 axis, bool on);
    bool isAxisTranslationEnabled(uint32 axis) const { return axis < _AxisEnabled.size() && _AxisEnabled[axis]; }
    void clearDisabledAxes(CVector &displacement) const;
    /// Applied to every displacement of the model.
    void setModelMoveTransform(const CMatrix &transform) { _ModelMoveTransform = transform; }
    void getModelMoveTransform(CMatrix &transform) const { transform = _ModelMoveTransform; }

private:
    void drag(const KVMISC::CEventMouse &event);
    void rotateView(const KVMISC::CEventMouse &event);
    void rotateModel(const KVMISC::CEventMouse &event);
    void dolly(float distance);
    void displace(const CVector &displacement);
    CVector getCentre() const;
    CVector measureDrag(const KVMISC::CEventMouse &event, const CVector &planeNormal) const;

    CMatrix _View;
    CFrustum _Frustum;
    CViewRect _ViewRect;
    CVector _OrbitCentre;
    TSteeringMode _Mode = OrbitMode;
    bool _WorldPlaneTranslation = false;
    float _LastX = 0;
    float _LastY = 0;

    KVMISC::CEventListenerAsync _Keys;
    COwnRegistration<KVMISC::CEventServer> _Server;
    float _Speed = 10;
    sint64 _LastTime;

    bool _ModelEdition = false;
    CMatrix _Model;
    CMatrix _ModelMoveTransform;
    sint32 _RotationAxis = 2;
    std::array<bool, 3> _AxisEnabled{true, true, true};
};

} // namespace KV3D
