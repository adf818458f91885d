#pragma once

#include "wyx/3d/animation/animatable.h"
#include "wyx/3d/animation/animated_value.h"
#include "wyx/misc/math/matrix.h"

namespace KV3D
{

/// An animatable object with a local matrix, which is set directly or composed on demand as
/// T(position + pivot) * rotation * scale * T(-pivot). Using a value that the mode lacks fails an assertion.
class ITransformable : public IAnimatable
{
public:
    enum TTransformMode : uint32
    {
        DirectMatrix,
        RotEuler,
        RotQuat
    };

    enum TAnimValues : uint32
    {
        OwnerBit,
        PosValue,
        RotEulerValue,
        RotQuatValue,
        ScaleValue,
        PivotValue,
        /// The first id that a derived class may use.
        AnimValueCount
    };

    ITransformable();

    void setTransformMode(TTransformMode mode, CMatrix::TAxisOrder rotOrder = CMatrix::ZXY);
    TTransformMode getTransformMode() const { return _Mode; }
    CMatrix::TAxisOrder getRotOrder() const { return _RotOrder; }

    void setPos(const CVector &position);
    /// In radians.
    void setRotEuler(const CVector &angles);
    void setRotQuat(const CQuat &rotation);
    void setScale(const CVector &factors);
    void setPivot(const CVector &pivot);
    const CVector &getPos() const;
    const CVector &getRotEuler() const;
    const CQuat &getRotQuat() const;
    const CVector &getScale() const;
    const CVector &getPivot() const;

    void setMatrix(const CMatrix &matrix);
    const CMatrix &getMatrix();
    /// Composes the matrix again if a value was touched.
    void updateMatrix();
    /// Grows whenever the matrix is composed or set.
    uint64 getMatrixDate() const { return _MatrixDate; }
    /// Whether `getMatrix` would give another matrix than it did at that date.
    bool hasMatrixChangedSince(uint64 date) const { return date < _MatrixDate || isMatrixOutdated(); }

    /// Points the y axis at `target`, z being up, and resets scale and pivot. Not for the Euler mode.
    void lookAt(const CVector &eye, const CVector &target, float roll = 0);

    static const char *getPosValueName() { return "pos"; }
    static const char *getRotEulerValueName() { return "roteuler"; }
    static const char *getRotQuatValueName() { return "rotquat"; }
    static const char *getScaleValueName() { return "scale"; }
    static const char *getPivotValueName() { return "pivot"; }

    IAnimatedValue *getValue(uint32 valueId) override;
    const char *getValueName(uint32 valueId) const override;

private:
    bool isMatrixOutdated() const { return _Mode != DirectMatrix && isTouched(OwnerBit); }
    void checkComposedMode() const;

    CMatrix _Matrix;
    TTransformMode _Mode = RotQuat;
    CMatrix::TAxisOrder _RotOrder = CMatrix::ZXY;
    uint64 _MatrixDate = 0;
    CAnimatedValueBlendable<CVector> _Pos;
    CAnimatedValueBlendable<CVector> _RotEuler;
    CAnimatedValueBlendable<CQuat> _RotQuat;
    CAnimatedValueBlendable<CVector> _Scale;
    CAnimatedValueBlendable<CVector> _Pivot;
};

} // namespace KV3D
