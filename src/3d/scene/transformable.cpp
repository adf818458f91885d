/*
 * Keeps position, rotation, scale and pivot as separate animated values and builds one matrix from
 * them on demand. A setter stores its value and touches it together with OwnerBit; getMatrix goes
 * through updateMatrix, which composes the values again only when the matrix is outdated. The mode
 * decides which calls are allowed: the composed setters and getters assert that it is not
 * DirectMatrix, each rotation form demands its own mode, and setMatrix demands DirectMatrix.
 */
#include "wyx/3d/scene/transformable.h"

#include "wyx/misc/log/debug.h"

namespace KV3D
{

ITransformable::ITransformable()
{
    resize(AnimValueCount);
    // The scale multiplies the axes in updateMatrix, so one is its neutral value.
    _Scale.Value = {1, 1, 1};
}

void ITransformable::setTransformMode(TTransformMode mode, CMatrix::TAxisOrder rotOrder)
{
    _Mode = mode;
    _RotOrder = rotOrder;
    // No value changes here, but the same values give another matrix under a new mode or rotation
    // order, so one is touched as if it had been set.
    touch(PosValue, OwnerBit);
}

void ITransformable::checkComposedMode() const
{
    kvassertAs(_Mode != DirectMatrix, "_Mode==RotEuler || _Mode==RotQuat");
}

void ITransformable::setPos(const CVector &position)
{
    checkComposedMode();
    _Pos.Value = position;
    touch(PosValue, OwnerBit);
}

void ITransformable::setRotEuler(const CVector &angles)
{
    kvassertAs(_Mode == RotEuler, "_Mode==RotEuler");
    _RotEuler.Value = angles;
    touch(RotEulerValue, OwnerBit);
}

void ITransformable::setRotQuat(const CQuat &rotation)
{
    kvassertAs(_Mode == RotQuat, "_Mode==RotQuat");
    _RotQuat.Value = rotation;
    touch(RotQuatValue, OwnerBit);
}

void ITransformable::setScale(const CVector &factors)
{
    checkComposedMode();
    _Scale.Value = factors;
    touch(ScaleValue, OwnerBit);
}

void ITransformable::setPivot(const CVector &pivot)
{
    checkComposedMode();
    _Pivot.Value = pivot;
    touch(PivotValue, OwnerBit);
}

const CVector &ITransformable::getPos() const
{
    checkComposedMode();
    return _Pos.Value;
}

const CVector &ITransformable::getRotEuler() const
{
    kvassertAs(_Mode == RotEuler, "_Mode==RotEuler");
    return _RotEuler.Value;
}

const CQuat &ITransformable::getRotQuat() const
{
    kvassertAs(_Mode == RotQuat, "_Mode==RotQuat");
    return _RotQuat.Value;
}

const CVector &ITransformable::getScale() const
{
    checkComposedMode();
    return _Scale.Value;
}

const CVector &ITransformable::getPivot() const
{
    checkComposedMode();
    return _Pivot.Value;
}

void ITransformable::setMatrix(const CMatrix &matrix)
{
    kvassertAs(_Mode == DirectMatrix, "_Mode==DirectMatrix");
    _Matrix = matrix;
    ++_MatrixDate;
}

const CMatrix &ITransformable::getMatrix()
{
    updateMatrix();
    return _Matrix;
}

void ITransformable::updateMatrix()
{
    if (!isMatrixOutdated())
        return;

    for (uint32 bit = OwnerBit; bit < AnimValueCount; ++bit)
        clearTouch(bit);
    // Moves on here and in setMatrix, so a date kept from earlier that differs tells that the
    // matrix has changed.
    ++_MatrixDate;

    _Matrix.identity();
    // The pivot is the fixed point of rotation and scale. With position (10,0,0), pivot (1,0,0),
    // scale 2 and no rotation, the point (1,0,0) goes to 0, stays there when scaled and lands at
    // 11; the point (2,0,0) lands at 13.
    _Matrix.translate(_Pos.Value + _Pivot.Value);
    if (_Mode == RotEuler)
        _Matrix.rotate(_RotEuler.Value, _RotOrder);
    else
        _Matrix.rotate(_RotQuat.Value);
    _Matrix.scale(_Scale.Value);
    _Matrix.translate(-_Pivot.Value);
}

void ITransformable::lookAt(const CVector &eye, const CVector &target, float roll)
{
    kvassertAs(_Mode != RotEuler, "_Mode==RotQuat || _Mode==DirectMatrix");

    // Straight up or down there is no horizontal side, and the world's x axis serves; a target at the eye gives no
    // direction, and the frame looks along y.
    CVector forward = (target - eye).normalized();
    if (forward == CVector::Null)
        forward = CVector::J;
    // For a forward of y this gives x, and the cross product below then gives z as up.
    CVector side = forward.cross(CVector::K);
    if (side == CVector::Null)
        side = CVector::I;
    const CVector up = side.cross(forward).normalized();
    CMatrix frame;
    frame.setRot(forward.cross(up).normalized(), forward, up, true);
    frame.setPos(eye);
    if (roll != 0)
        frame.rotateY(roll);

    if (_Mode == DirectMatrix)
    {
        setMatrix(frame);
        return;
    }
    // In RotQuat mode the matrix is composed from all the values, so an old scale or pivot would
    // distort the frame or shift it.
    setScale({1, 1, 1});
    setPivot(CVector::Null);
    setPos(frame.getPos());
    setRotQuat(frame.getRot());
}

IAnimatedValue *ITransformable::getValue(uint32 valueId)
{
    // The order has to follow the ids from PosValue to PivotValue, since the distance from
    // PosValue is the index. The names below rely on the same order.
    IAnimatedValue *const values[] = {&_Pos, &_RotEuler, &_RotQuat, &_Scale, &_Pivot};
    if (valueId >= PosValue && valueId <= PivotValue)
        return values[valueId - PosValue];
    kvstop();
    return nullptr;
}

const char *ITransformable::getValueName(uint32 valueId) const
{
    const char *const names[] = {getPosValueName(), getRotEulerValueName(), getRotQuatValueName(), getScaleValueName(),
                                 getPivotValueName()};
    if (valueId >= PosValue && valueId <= PivotValue)
        return names[valueId - PosValue];
    kvstop();
    return "";
}

} // namespace KV3D
