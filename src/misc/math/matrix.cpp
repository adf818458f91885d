// The parts of a matrix: reading, setting, transforming and storing them.

#include "wyx/misc/math/matrix.h"

#include "wyx/misc/stream/stream.h"

#include <algorithm>

namespace KVMISC
{
namespace
{

constexpr float NoProjection[4] = {0, 0, 0, 1};

} // namespace

void CMatrix::expandRot()
{
    // Only a flag changes. scale multiplies the stored elements straight afterwards, so they must
    // hold the identity even while the flag is unset.
    if (!has3x3())
        _State |= RotExplicit;
}

void CMatrix::setColumn(int col, const CVector &v)
{
    at(0, col) = v.x;
    at(1, col) = v.y;
    at(2, col) = v.z;
}

void CMatrix::setAxes(const CVector &i, const CVector &j, const CVector &k)
{
    setColumn(0, i);
    setColumn(1, j);
    setColumn(2, k);
}

void CMatrix::get(float m44[16]) const
{
    std::ranges::copy(_M, m44);
}

void CMatrix::getRot(CVector &i, CVector &j, CVector &k) const
{
    i = getI();
    j = getJ();
    k = getK();
}

void CMatrix::getRot(float m33[9]) const
{
    // Column after column: m33[1] is row 1 of column 0.
    for (int i = 0; i < 9; ++i)
        m33[i] = at(i % 3, i / 3);
}

void CMatrix::getProj(float row[4]) const
{
    for (int col = 0; col < 4; ++col)
        row[col] = at(3, col);
}

void CMatrix::set(const float m44[16])
{
    for (size_t i = 0; i < _M.size(); ++i)
        _M[i] = m44[i];
    _UniformScale = 1;
    // The 3x3 part is not examined but flagged as the most general kind, which sends inverted to
    // the general method.
    _State = HasRotation | HasAnyScale;
    // Writes back the same values, to derive HasTranslation from them.
    setPos(getPos());
    // In column order the bottom row is each fourth element.
    const float projection[4] = {m44[3], m44[7], m44[11], m44[15]};
    setProj(projection);
}

void CMatrix::setRot(const CVector &i, const CVector &j, const CVector &k, bool noScale)
{
    setAxes(i, j, k);
    _UniformScale = 1;
    // With noScale the caller vouches for perpendicular unit axes; inverted then merely transposes
    // them, which is wrong for others.
    if (noScale)
        changeState(Parts3x3, HasRotation);
    else
        _State |= HasRotation | HasAnyScale;
}

void CMatrix::setRot(const float m33[9], bool noScale)
{
    setRot({m33[0], m33[1], m33[2]}, {m33[3], m33[4], m33[5]}, {m33[6], m33[7], m33[8]}, noScale);
}

void CMatrix::setRot(const CMatrix &source)
{
    changeState(source.has3x3() ? Parts3x3 : Parts3x3 | RotExplicit, source._State & Parts3x3);
    setAxes(source.getI(), source.getJ(), source.getK());
    _UniformScale = source._UniformScale;
}

void CMatrix::setScale(float factor)
{
    setScale({factor, factor, factor});
}

void CMatrix::setScale(const CVector &factors)
{
    const bool uniform = factors.x == factors.y && factors.x == factors.z;
    // Factors (2, 2, 2) are flagged uniform and keep 2 in _UniformScale for the orthogonal
    // inverse; (2, 2, 3) are flagged HasAnyScale and leave it at 1.
    changeState(Parts3x3, RotExplicit | (uniform ? HasUniformScale : HasAnyScale));
    setAxes({factors.x, 0, 0}, {0, factors.y, 0}, {0, 0, factors.z});
    _UniformScale = uniform ? factors.x : 1;
}

void CMatrix::setPos(const CVector &position)
{
    setColumn(3, position);
    // The column is written even for a null position, since clearing the flag alone would leave
    // the old values in memory.
    changeState(HasTranslation, position != CVector::Null ? HasTranslation : 0);
}

void CMatrix::setProj(const float row[4])
{
    for (int col = 0; col < 4; ++col)
        at(3, col) = row[col];
    // A row of exactly 0, 0, 0, 1 has no effect on a product, so it is flagged as merely written
    // out.
    changeState(HasProjection, std::equal(row, row + 4, NoProjection) ? ProjExplicit : HasProjection);
}

void CMatrix::resetProj()
{
    setProj(NoProjection);
}

void CMatrix::translate(const CVector &offset)
{
    // The offset passes through the 3x3 part first, as in a product with a translation on the
    // right. With a projection, that product also adds the bottom row times the offset to the
    // corner element.
    movePos(mulVector(offset));
    if (has(HasProjection))
        at(3, 3) += fullRow(3).toVector().dot(offset);
}

void CMatrix::scale(float factor)
{
    scale({factor, factor, factor});
}

void CMatrix::scale(const CVector &factors)
{
    if (factors == CVector(1, 1, 1))
        return;
    // Must be read before the flags change. One number describes the scale only while no uneven
    // scale came earlier: 2 scaled by 3 gives 6, but after (1, 2, 1) an even factor does not
    // restore uniformity.
    const bool staysUniform = !has(HasAnyScale) && factors.x == factors.y && factors.x == factors.z;
    expandRot();
    _State |= staysUniform ? HasUniformScale : HasAnyScale;
    _UniformScale = staysUniform ? _UniformScale * factors.x : 1;
    scaleColumns(factors);
}

void CMatrix::scaleColumns(const CVector &factors)
{
    // Without a projection the first three elements of the bottom row are 0 and need no scaling.
    const int rows = has(HasProjection) ? 4 : 3;
    for (int row = 0; row < rows; ++row)
    {
        at(row, 0) *= factors.x;
        at(row, 1) *= factors.y;
        at(row, 2) *= factors.z;
    }
}

void CMatrix::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    // Only the parts named by the flags are stored, so the others must not keep values from before
    // the read.
    if (stream.isReading())
        identity();

    float uniformScale = _UniformScale;
    // The flags go first because they decide which of the parts below follow in the stream.
    stream.serial(_State, uniformScale);
    if (stream.isReading())
    {
        _State &= ~ExplicitBits;
        _UniformScale = hasScaleUniform() ? uniformScale : 1;
    }

    // Stored row by row, unlike in memory.
    if (has3x3())
    {
        for (int row = 0; row < 3; ++row)
            stream.serial(at(row, 0), at(row, 1), at(row, 2));
    }
    if (has(HasTranslation))
        stream.serial(at(0, 3), at(1, 3), at(2, 3));
    if (has(HasProjection))
        stream.serial(at(3, 0), at(3, 1), at(3, 2), at(3, 3));
}

} // namespace KVMISC
