/*
 * Wraps engine models in small reference types that forward to them. UTransformRef stores the
 * model pointer, and the camera, instance, skeleton and point light types pass theirs up to it and
 * cast it back in getObjectPtr. Rotation can be given as a direction with an up vector, and a
 * camera's frustum as a field of view.
 */
#include "wyx/3d/light/point_light_model.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/3d/user/u_transformable.h"

#include <cmath>

namespace KV3D
{

void UTransformableRef::setRotQuat(const CVector &direction, const CVector &up)
{
    // No direction at all leaves the model looking along y, as a target at the eye does for lookAt.
    const CVector forward = direction.normalized() == CVector::Null ? CVector::J : direction.normalized();
    CMatrix matrix;
    matrix.setRot(CVector::I, forward, up);
    // J keeps its direction; I is rebuilt from J and K, then K from I and J. An up along the direction gives no I, and
    // another up is taken.
    if (!matrix.normalize(CMatrix::YZX))
        matrix.setRotFromAxisJ(forward);
    CQuat rotation;
    matrix.getRot(rotation);
    setRotQuat(rotation);
}

// The base and _Model receive the same pointer and must go on naming the same object.
UTransformRef::UTransformRef(CTransform *model) : UTransformableRef(model), _Model(model) {}

void UTransformRef::show()
{
    _Model->show();
}

void UTransformRef::hide()
{
    _Model->hide();
}

UCameraRef::UCameraRef(CCamera *camera) : UTransformRef(camera) {}

CCamera *UCameraRef::getObjectPtr() const
{
    // The cast has no runtime check; it holds because the constructor takes nothing but a CCamera.
    return static_cast<CCamera *>(UTransformRef::getObjectPtr());
}

void UCameraRef::setFrustum(const CFrustum &frustum)
{
    getObjectPtr()->Frustum = frustum;
}

const CFrustum &UCameraRef::getFrustum() const
{
    // Refers into the camera itself, so it's valid as long as the camera lives and shows later
    // changes.
    return getObjectPtr()->Frustum;
}

void UCameraRef::setFrustum(float left, float right, float bottom, float top, float znear, float zfar, bool perspective)
{
    getObjectPtr()->setFrustum(left, right, bottom, top, znear, zfar, perspective);
}

void UCameraRef::setFrustum(float width, float height, float znear, float zfar, bool perspective)
{
    getObjectPtr()->setFrustum(width, height, znear, zfar, perspective);
}

void UCameraRef::getFrustum(float &left, float &right, float &bottom, float &top, float &znear, float &zfar) const
{
    getObjectPtr()->getFrustum(left, right, bottom, top, znear, zfar);
}

bool UCameraRef::isOrthographic() const
{
    return !getObjectPtr()->isPerspective();
}

bool UCameraRef::isPerspective() const
{
    return getObjectPtr()->isPerspective();
}

void UCameraRef::setPerspectiveFov(float fov, float aspectRatio, float znear, float zfar)
{
    // The angle is horizontal and in radians, and the sizes are those at the near plane. An angle
    // of π/2 with znear 1 gives width 2, and an aspect ratio of 4/3 then gives height 1.5.
    const float width = 2 * znear * std::tan(fov / 2);
    // An aspect ratio of 0 gives height 0 instead of a division by zero.
    const float height = aspectRatio == 0 ? 0 : width / aspectRatio;
    setFrustum(width, height, znear, zfar, true);
}

void UCameraRef::buildViewPlanes(std::vector<CPlane> &planes, bool useWorldMatrix) const
{
    getObjectPtr()->buildCameraPyramid(planes, useWorldMatrix);
}

void UCameraRef::buildViewCorners(std::vector<CVector> &corners, bool useWorldMatrix) const
{
    getObjectPtr()->buildCameraPyramidCorners(corners, useWorldMatrix);
}

UInstanceRef::UInstanceRef(CTransformShape *instance) : UTransformRef(instance) {}

CTransformShape *UInstanceRef::getObjectPtr() const
{
    return static_cast<CTransformShape *>(UTransformRef::getObjectPtr());
}

USkeletonRef::USkeletonRef(CSkeletonModel *skeleton) : UTransformRef(skeleton) {}

CSkeletonModel *USkeletonRef::getObjectPtr() const
{
    return static_cast<CSkeletonModel *>(UTransformRef::getObjectPtr());
}

UPointLightRef::UPointLightRef(CPointLightModel *light) : UTransformRef(light) {}

CPointLightModel *UPointLightRef::getObjectPtr() const
{
    // A static_cast down to CPointLightModel needs its full definition, so a forward declaration
    // can't replace the include.
    return static_cast<CPointLightModel *>(UTransformRef::getObjectPtr());
}

} // namespace KV3D
