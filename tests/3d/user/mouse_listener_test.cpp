/*
 * Feeds a mouse listener made-up events and checks the matrices it yields. The helper presses in
 * the middle of the window and drags a quarter of its width to the left; the tests then read how
 * far the view, or the edited model, has gone. The last test drags nothing and looks at the speed
 * set for the keys.
 */
#include "wyx/3d/user/event_3d_mouse_listener.h"
#include "wyx/misc/event/events.h"

#include <gtest/gtest.h>

#include <limits>

using namespace KV3D;
using namespace KVMISC;

namespace
{

/// The view starts ten metres from the origin, looking at it with a right angle of view.
CEvent3dMouseListener dragged(U3dMouseListener::TSteeringMode mode, uint32 buttons, bool editsModel = false)
{
    CMatrix view;
    view.setPos({0, -10, 0});
    CFrustum frustum;
    // Half the width, 1, over the near distance, 1, gives 45 degrees to either side, so ten metres
    // away the window spans 20 metres and a quarter of it is 5.
    frustum.initCentered(2, 2, 1, 100);

    CEvent3dMouseListener listener;
    listener.setViewMatrix(view);
    listener.setFrustum(frustum);
    listener.setSteeringMode(mode);
    listener.enableModelEdition(editsModel);
    listener.process(CEventMouse(EventMouseDownId, 0.5f, 0.5f, buttons));
    listener.process(CEventMouse(EventMouseMoveId, 0.25f, 0.5f, buttons));
    return listener;
}

TEST(MouseListener, AQuarterWindowDragDoesWhatItsButtonsSay)
{
    using enum U3dMouseListener::TSteeringMode;
    // The quarter window becomes 5 metres where the drag shifts the view, and a quarter turn where
    // it rotates it.
    const struct
    {
        U3dMouseListener::TSteeringMode Mode;
        uint32 Buttons;
        CVector Position;
        CVector Forward;
    } cases[] = {{OrbitMode, 1, {0, -10, 0}, CVector::J},    {OrbitMode, 12, {10, 0, 0}, -CVector::I},
                 {OrbitMode, 9, {5, -10, 0}, CVector::J},    {OrbitMode, 25, {0, -10, 5}, CVector::J},
                 {OrbitMode, 33, {0, -5, 0}, CVector::J},    {OrbitAltMode, 33, {10, 0, 0}, -CVector::I},
                 {OrbitAltMode, 2, {5, -10, 0}, CVector::J}, {FirstPersonMode, 9, {0, -10, 0}, -CVector::I}};
    for (const auto &[mode, buttons, position, forward] : cases)
    {
        const CMatrix view = dragged(mode, buttons).updateViewMatrix();
        EXPECT_LT((view.getPos() - position).norm() + (view.getJ() - forward).norm(), 1e-4) << mode << ' ' << buttons;
    }
}

TEST(MouseListener, AnEditedModelFollowsTheCursorAlongItsEnabledAxes)
{
    CEvent3dMouseListener listener = dragged(U3dMouseListener::OrbitMode, 9, true);
    EXPECT_NEAR(listener.getModelMatrix().getPos().x, -5, 1e-4);

    listener.setAxisTranslationEnabled(1, false);
    listener.process(CEventMouseWheel(0, 0, 0, true));
    EXPECT_NEAR(listener.getModelMatrix().getPos().y, 0, 1e-4);
    // With edition off, the same wheel event moves the view instead, from -10 to -9.
    listener.enableModelEdition(false);
    listener.process(CEventMouseWheel(0, 0, 0, true));
    EXPECT_FLOAT_EQ(listener.updateViewMatrix().getPos().y, -9);
}

TEST(MouseListener, AKeySpeedMovesNothingWhileNoKeyIsHeld)
{
    using enum U3dMouseListener::TSteeringMode;
    // Infinity times a zero movement is NaN, and NaN equals nothing, so a speed that reached the
    // position would fail the check.
    for (const float speed : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        for (const U3dMouseListener::TSteeringMode mode : {OrbitMode, FirstPersonMode})
        {
            CEvent3dMouseListener listener;
            listener.setSteeringMode(mode);
            listener.setKeySpeed(speed);
            EXPECT_EQ(listener.updateViewMatrix().getPos(), CVector::Null) << speed << ' ' << mode;
        }
}

} // namespace
