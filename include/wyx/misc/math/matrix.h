#pragma once

#include "wyx/misc/math/quat.h"
#include "wyx/misc/math/vector.h"
#include "wyx/misc/math/vector4.h"
#include "wyx/misc/types.h"

#include <array>

namespace KVMISC
{

class CPlane;

/// A 4 x 4 transform of column vectors; m1 * m2 applies m2 first. The default is the identity.
///
/// A state word records which parts are present, so that products, inverses and the stored form skip the others.
/// All sixteen floats are valid at all times and no const operation writes: threads may share a matrix.
class CMatrix
{
public:
    enum TAxisOrder
    {
        XYZ,
        XZY,
        YXZ,
        YZX,
        ZXY,
        ZYX
    };

    static const CMatrix Identity;

    constexpr CMatrix() = default;
    constexpr CMatrix(const CMatrix &other) { assignParts(other); }
    constexpr CMatrix &operator=(const CMatrix &other)
    {
        assignParts(other);
        return *this;
    }

    // Queries.

    bool hasScalePart() const { return has(HasUniformScale | HasAnyScale); }
    bool hasProjectionPart() const { return has(HasProjection); }
    bool hasScaleUniform() const { return has(HasUniformScale) && !has(HasAnyScale); }
    bool hasAllParts() const { return has3x3() && has(HasTranslation) && has(HasProjection); }
    /// 1 unless hasScaleUniform.
    float getScaleUniform() const { return _UniformScale; }

    /// The sixteen floats in column order: 12 to 14 are the translation.
    const float *expandAll() const { return _M.data(); }
    void get(float m44[16]) const;

    CVector getI() const { return column(0); }
    CVector getJ() const { return column(1); }
    CVector getK() const { return column(2); }
    CVector getPos() const { return column(3); }
    void getRot(CVector &i, CVector &j, CVector &k) const;
    void getRot(float m33[9]) const;
    /// The rotation alone, freed of any scale.
    void getRot(CQuat &rotation) const;
    CQuat getRot() const;
    void getProj(float row[4]) const;

    // Setters. Each leaves alone the parts it does not name; setRot and setScale replace the whole 3 x 3 part.

    void identity() { *this = CMatrix(); }
    void set(const float m44[16]);
    /// `noScale` promises that the axes are orthonormal.
    void setRot(const CVector &i, const CVector &j, const CVector &k, bool noScale = false);
    void setRot(const float m33[9], bool noScale = false);
    void setRot(const CVector &angles, TAxisOrder order);
    void setRot(const CMatrix &source);
    /// `rotation` must be of unit length.
    void setRot(const CQuat &rotation);
    /// An orthonormal basis whose I, J or K axis has the direction of the unit vector `axis`.
    void setRotFromAxisI(const CVector &axis);
    void setRotFromAxisJ(const CVector &axis);
    void setRotFromAxis(const CVector &axis);
    void setScale(float factor);
    void setScale(const CVector &factors);
    void setPos(const CVector &position);
    void movePos(const CVector &offset) { setPos(getPos() + offset); }
    void setProj(const float row[4]);
    void resetProj();

    // Transformations. They post-multiply: the new one applies to a point before those already held.

    void translate(const CVector &offset);
    /// Angles are in radians, right-handed.
    void rotateX(float angle);
    void rotateY(float angle);
    void rotateZ(float angle);
    void rotate(const CVector &angles, TAxisOrder order);
    void rotate(const CQuat &rotation);
    void scale(float factor);
    void scale(const CVector &factors);

    // Products and inverses.

    /// Either operand may be this matrix.
    void setMulMatrix(const CMatrix &m1, const CMatrix &m2);
    /// Ignores the projection rows.
    void setMulMatrixAffine(const CMatrix &m1, const CMatrix &m2);
    CMatrix operator*(const CMatrix &other) const;
    CMatrix &operator*=(const CMatrix &other) { return *this = *this * other; }

    /// A singular matrix gives the identity.
    CMatrix inverted() const;
    void invert() { *this = inverted(); }
    void transpose3x3();
    void transpose();

    /// Makes the 3 x 3 part orthonormal. The first axis of `order` keeps its direction and the second stays in the
    /// plane of the two. Returns false, with nothing changed, when an axis degenerates.
    bool normalize(TAxisOrder order);

    // Transforms.

    CVector mulVector(const CVector &v) const { return has3x3() ? mul3x3(v) : v; }
    /// Ignores the projection row.
    CVector mulPoint(const CVector &p) const { return has(HasTranslation) ? mulVector(p) + getPos() : mulVector(p); }
    CVector4 mulVector4(const CVector4 &v) const;

    /// Takes a plane of the matrix's target space to its source space: a world plane times an object's world matrix
    /// is that plane in object space.
    friend CPlane operator*(const CPlane &plane, const CMatrix &matrix);

    void serial(IStream &stream);

private:
    // The state word is stored in files.
    static constexpr uint32 HasTranslation = 0x01;
    static constexpr uint32 HasRotation = 0x02; ///< Without it the 3 x 3 part is diagonal.
    static constexpr uint32 HasUniformScale = 0x04;
    static constexpr uint32 HasAnyScale = 0x08; ///< Overrides HasUniformScale.
    static constexpr uint32 HasProjection = 0x10;
    // These two note that an absent part was written out. Writers store them; readers and copies drop them.
    static constexpr uint32 RotExplicit = 0x40;
    static constexpr uint32 ProjExplicit = 0x80;

    static constexpr uint32 Parts3x3 = HasRotation | HasUniformScale | HasAnyScale;
    static constexpr uint32 ExplicitBits = RotExplicit | ProjExplicit;

    constexpr void assignParts(const CMatrix &other)
    {
        _M = other._M;
        _UniformScale = other._UniformScale;
        _State = other._State & ~ExplicitBits;
    }

    bool has(uint32 anyOf) const { return (_State & anyOf) != 0; }
    bool has3x3() const { return has(Parts3x3); }
    void changeState(uint32 cleared, uint32 raised) { _State = (_State & ~cleared) | raised; }
    void expandRot();

    float &at(int row, int col) { return _M[4 * col + row]; }
    float at(int row, int col) const { return _M[4 * col + row]; }
    CVector column(int col) const { return {_M[4 * col], _M[4 * col + 1], _M[4 * col + 2]}; }
    CVector4 fullColumn(int col) const { return {column(col), at(3, col)}; }
    CVector4 fullRow(int row) const { return {at(row, 0), at(row, 1), at(row, 2), at(row, 3)}; }
    CVector mul3x3(const CVector &v) const { return getI() * v.x + getJ() * v.y + getK() * v.z; }
    CVector mulDiagonal(const CVector &v) const { return {at(0, 0) * v.x, at(1, 1) * v.y, at(2, 2) * v.z}; }
    void setColumn(int col, const CVector &v);
    void setAxes(const CVector &i, const CVector &j, const CVector &k);

    void rotateInPlane(int from, int to, float angle);
    void scaleColumns(const CVector &factors);

    void setProduct3x3(const CMatrix &m1, const CMatrix &m2);
    void setProductTranslation(const CMatrix &m1, const CMatrix &m2);
    bool invert3x3Orthogonal(CMatrix &result) const;
    bool invert3x3General(CMatrix &result) const;
    bool invert4x4General(CMatrix &result) const;
    float cofactor(int row, int col) const;

    std::array<float, 16> _M{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float _UniformScale = 1; ///< 1 unless hasScaleUniform.
    uint32 _State = 0;
};

inline constexpr CMatrix CMatrix::Identity{};

} // namespace KVMISC
