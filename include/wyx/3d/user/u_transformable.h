#pragma once

#include "wyx/3d/driver/frustum.h"
#include "wyx/3d/scene/transformable.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/plane.h"
#include "wyx/misc/math/quat.h"

#include <vector>

namespace KV3D
{

class CCamera;
class CPointLightModel;
class CSkeletonModel;
class CTransform;
class CTransformShape;
class IShape;

/// A handle on the transform of a scene model: copies steer the same model and none owns it. Every operation but
/// `empty` needs a model, and the mode that the transformable asserts.
class UTransformableRef
{
public:
    using TTransformMode = ITransformable::TTransformMode;
    using TRotOrder = CMatrix::TAxisOrder;

    UTransformableRef() = default;
    explicit UTransformableRef(ITransformable *object) : _Transformable(object) {}

    bool empty() const { return _Transformable == nullptr; }
    ITransformable *getTransformable() const { return _Transformable; }

    /// In DirectMatrix mode.
    void setMatrix(const CMatrix &matrix) { _Transformable->setMatrix(matrix); }
    /// Rebuilt first from the position, rotation, scale and pivot when they changed.
    const CMatrix &getLocalMatrix() const { return _Transformable->getMatrix(); }
    void setMode(TTransformMode mode, TRotOrder order = CMatrix::ZXY) { _Transformable->setTransformMode(mode, order); }
    TTransformMode getMode() const { return _Transformable->getTransformMode(); }
    TRotOrder getRotationOrder() const { return _Transformable->getRotOrder(); }

    void setPos(const CVector &position) { _Transformable->setPos(position); }
    void setRotEuler(const CVector &angles) { _Transformable->setRotEuler(angles); }
    void setRotQuat(const CQuat &rotation) { _Transformable->setRotQuat(rotation); }
    /// Turns the model's J axis, its forward axis, along `direction`, its K axis as near `up` as that allows. Along
    /// `up` itself, the K axis is the nearest to +y, or to +z when the direction is nearer to level. The direction's
    /// length does not matter; a null one looks along y.
    void setRotQuat(const CVector &direction, const CVector &up = CVector::K);
    void setScale(const CVector &scale) { _Transformable->setScale(scale); }
    void setPivot(const CVector &pivot) { _Transformable->setPivot(pivot); }

    void getPos(CVector &position) const { position = getPos(); }
    CVector getPos() const { return _Transformable->getPos(); }
    void getRotEuler(CVector &angles) const { angles = getRotEuler(); }
    CVector getRotEuler() const { return _Transformable->getRotEuler(); }
    void getRotQuat(CQuat &rotation) const { rotation = getRotQuat(); }
    CQuat getRotQuat() const { return _Transformable->getRotQuat(); }
    void getScale(CVector &scale) const { scale = getScale(); }
    CVector getScale() const { return _Transformable->getScale(); }
    void getPivot(CVector &pivot) const { pivot = getPivot(); }
    CVector getPivot() const { return _Transformable->getPivot(); }

    void lookAt(const CVector &eye, const CVector &target, float roll = 0)
    {
        _Transformable->lookAt(eye, target, roll);
    }

    static const char *valueNamePos() { return ITransformable::getPosValueName(); }
    static const char *valueNameRotEuler() { return ITransformable::getRotEulerValueName(); }
    static const char *valueNameRotQuat() { return ITransformable::getRotQuatValueName(); }
    static const char *valueNameScale() { return ITransformable::getScaleValueName(); }
    static const char *valueNamePivot() { return ITransformable::getPivotValueName(); }

    bool operator==(const UTransformableRef &) const = default;

private:
    ITransformable *_Transformable = nullptr;
};

/// A handle on a scene model.
class UTransformRef : public UTransformableRef
{
public:
    UTransformRef() = default;
    explicit UTransformRef(CTransform *model);

    CTransform *getObjectPtr() const { return _Model; }
    void show();
    void hide();

private:
    CTransform *_Model = nullptr;
};

/// A handle on a camera model.
class UCameraRef : public UTransformRef
{
public:
    UCameraRef() = default;
    explicit UCameraRef(CCamera *camera);

    CCamera *getObjectPtr() const;

    void setFrustum(const CFrustum &frustum);
    const CFrustum &getFrustum() const;
    void setFrustum(float left, float right, float bottom, float top, float znear, float zfar, bool perspective = true);
    /// Centred on the view axis.
    void setFrustum(float width, float height, float znear, float zfar, bool perspective = true);
    void getFrustum(float &left, float &right, float &bottom, float &top, float &znear, float &zfar) const;
    bool isOrthographic() const;
    bool isPerspective() const;
    /// Centred, `fov` in radians across; an aspect ratio of 0 gives a frustum of height 0.
    void setPerspectiveFov(float fov, float aspectRatio, float znear, float zfar);
    /// Near and far, then left, top, right and bottom, each facing out; in the world, or else in the camera's parent.
    void buildViewPlanes(std::vector<CPlane> &planes, bool useWorldMatrix = true) const;
    /// The near rectangle, then the far one.
    void buildViewCorners(std::vector<CVector> &corners, bool useWorldMatrix = true) const;
};

/// A handle on a shape instance.
class UInstanceRef : public UTransformRef
{
public:
    UInstanceRef() = default;
    explicit UInstanceRef(CTransformShape *instance);

    CTransformShape *getObjectPtr() const;
};

/// A handle on a skeleton model.
class USkeletonRef : public UTransformRef
{
public:
    USkeletonRef() = default;
    explicit USkeletonRef(CSkeletonModel *skeleton);

    CSkeletonModel *getObjectPtr() const;
};

/// A handle on a point light model.
class UPointLightRef : public UTransformRef
{
public:
    UPointLightRef() = default;
    explicit UPointLightRef(CPointLightModel *light);

    CPointLightModel *getObjectPtr() const;
};

/// A handle on a shape of the shape bank.
class UShapeRef
{
public:
    UShapeRef() = default;
    explicit UShapeRef(IShape *shape) : _Shape(shape) {}

    bool empty() const { return _Shape == nullptr; }
    IShape *getObjectPtr() const { return _Shape; }

private:
    IShape *_Shape = nullptr;
};

} // namespace KV3D
