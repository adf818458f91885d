/*
 * Checks that handles over a camera act on the camera itself: a direction becomes a rotation,
 * copied handles share one model, and a field of view becomes a frustum. Each test keeps a CCamera
 * on the stack and wraps its address, so the camera has to outlive its handles. Results are read
 * back through a handle or from the camera.
 */
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/user/u_transformable.h"

#include <gtest/gtest.h>

using namespace KV3D;

namespace
{

bool near(const CVector &a, const CVector &b)
{
    return (a - b).norm() < 1e-5f;
}

} // namespace

TEST(TransformHandles, TurnTheForwardAxisAlongADirection)
{
    const struct
    {
        CVector Direction;
        CVector I;
        CVector J;
    } cases[] = {{CVector::J, CVector::I, CVector::J},
                 {CVector::I, -CVector::J, CVector::I},
                 {{0, 2, 2}, CVector::I, CVector(0, 1, 1).normalized()},
                 {{0, 0, -1}, CVector::I, -CVector::K},
                 {{0, 0, 3}, -CVector::I, CVector::K},
                 // Straight up or down, a direction of any length; none at all looks along y.
                 {{0, 0, 0.5f}, -CVector::I, CVector::K},
                 {{0, 0, -0.25f}, CVector::I, -CVector::K},
                 {CVector::Null, CVector::I, CVector::J}};
    for (const auto &[direction, i, j] : cases)
    {
        CCamera camera;
        UCameraRef handle(&camera);
        handle.setRotQuat(direction);
        const CMatrix &matrix = handle.getLocalMatrix();
        EXPECT_TRUE(near(matrix.getI(), i)) << direction.x << direction.y << direction.z;
        EXPECT_TRUE(near(matrix.getJ(), j)) << direction.x << direction.y << direction.z;
        const CQuat rotation = camera.getRotQuat();
        EXPECT_NEAR(rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z +
                        rotation.w * rotation.w,
                    1, 1e-5f)
            << direction.x << direction.y << direction.z;
    }
    CCamera camera;
    UCameraRef(&camera).setRotQuat(CVector::J);
    const CQuat rotation = camera.getRotQuat();
    EXPECT_NEAR(rotation.w, 1, 1e-6f);
}

TEST(TransformHandles, CopiesSteerOneModelAndANewModeRebuildsTheMatrix)
{
    CCamera camera;
    UCameraRef first(&camera);
    camera.setTransformMode(ITransformable::DirectMatrix);
    CMatrix moved;
    moved.setPos({1, 2, 3});
    first.setMatrix(moved);

    // The copy refers to the same camera, so a position set through second must show in the matrix
    // that first returns.
    UCameraRef second = first;
    second.setMode(ITransformable::RotEuler);
    second.setPos({4, 5, 6});
    EXPECT_TRUE(near(first.getLocalMatrix().getPos(), {4, 5, 6}));
}

TEST(CameraHandle, BuildsItsFrustumFromAFieldOfView)
{
    CCamera camera;
    UCameraRef handle(&camera);
    // The angle spans the width: 2 * 1 * tan(45 degrees) = 2 at the near plane, and the ratio of 2
    // makes the height 1.
    handle.setPerspectiveFov(1.5707964f, 2, 1, 100);
    float left, right, bottom, top, znear, zfar;
    handle.getFrustum(left, right, bottom, top, znear, zfar);
    EXPECT_NEAR(right - left, 2, 1e-5f);
    EXPECT_NEAR(top - bottom, 1, 1e-5f);
    EXPECT_TRUE(handle.isPerspective());

    // A ratio of zero yields a flat frustum, not an infinite height.
    handle.setPerspectiveFov(1, 0, 1, 100);
    EXPECT_EQ(handle.getFrustum().Top - handle.getFrustum().Bottom, 0);

    handle.setFrustum(2, 2, 1, 10, false);
    EXPECT_TRUE(handle.isOrthographic());
    EXPECT_EQ(handle.getFrustum().Left, -1);
}
