// Products, inverses and transposes, each skipping the parts that its operands lack.

#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/plane.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

namespace KVMISC
{
namespace
{

/// The power of two that brings the largest of `elements` near 1, or 0 when that one is 0 or not finite. A matrix
/// scaled by it is inverted with the same roundings, while products of its elements that would overflow or vanish,
/// for a scale beyond about 1e12 or below about 1e-12, stay within the range of a float.
int balancingExponent(std::span<const float> elements)
{
    float largest = 0;
    for (const float element : elements)
        largest = std::max(largest, std::abs(element));
    int exponent = 0;
    // The mantissa lies from 0.5 up to but not including 1: 12 is 0.75 times 2 to the power 4, so
    // the exponent is 4 and callers scale by its negative.
    if (std::isfinite(largest) && largest != 0)
        std::frexp(largest, &exponent);
    return exponent;
}

} // namespace

CMatrix CMatrix::operator*(const CMatrix &other) const
{
    CMatrix product;
    // A part can be present in the product when either factor has it. The union may claim too
    // much, as for a rotation times its inverse, but that costs only speed.
    product._State = ((_State | other._State) & ~ExplicitBits) | RotExplicit;
    // Comes before the test for a uniform scale, because it may add HasAnyScale to the flags.
    product.setProduct3x3(*this, other);
    if (product.hasScaleUniform())
        product._UniformScale = _UniformScale * other._UniformScale;
    if (product.has(HasTranslation))
        product.setProductTranslation(*this, other);
    if (product.has(HasProjection))
    {
        for (int col = 0; col < 4; ++col)
            product.at(3, col) = fullRow(3).dot(other.fullColumn(col));
        product._State |= ProjExplicit;
    }
    return product;
}

void CMatrix::setProduct3x3(const CMatrix &m1, const CMatrix &m2)
{
    // The cheap cases come first. A factor without a 3x3 part leaves the other's axes as they are,
    // and one without HasRotation is diagonal, so it scales rows when on the left and columns when
    // on the right.
    if (!m1.has3x3())
        setAxes(m2.getI(), m2.getJ(), m2.getK());
    else if (!m2.has3x3())
        setAxes(m1.getI(), m1.getJ(), m1.getK());
    else if (m1.has(HasRotation) && m2.has(HasRotation))
        setAxes(m1.mul3x3(m2.getI()), m1.mul3x3(m2.getJ()), m1.mul3x3(m2.getK()));
    else if (m2.has(HasRotation))
        setAxes(m1.mulDiagonal(m2.getI()), m1.mulDiagonal(m2.getJ()), m1.mulDiagonal(m2.getK()));
    else if (m1.has(HasRotation))
        setAxes(m1.getI() * m2.at(0, 0), m1.getJ() * m2.at(1, 1), m1.getK() * m2.at(2, 2));
    else
    {
        // Writes the diagonal only and relies on the zeros that a fresh matrix has elsewhere.
        for (int i = 0; i < 3; ++i)
            at(i, i) = m1.at(i, i) * m2.at(i, i);
    }

    // In block form the 3x3 part of the product is A1 * A2 plus the position of m1 times the
    // bottom row of m2. That sum can be any matrix, even from two factors without a 3x3 part,
    // hence the general flags.
    if (m1.has(HasTranslation) && m2.has(HasProjection))
    {
        _State |= HasRotation | HasAnyScale;
        for (int col = 0; col < 3; ++col)
            setColumn(col, column(col) + m1.getPos() * m2.at(3, col));
    }
}

void CMatrix::setProductTranslation(const CMatrix &m1, const CMatrix &m2)
{
    // The result is A1 * t2 + t1 * w2, where w2 is the corner element of m2 and is 1 unless m2 has
    // a projection.
    CVector position = m2.getPos();
    if (m1.has3x3())
        position = m1.has(HasRotation) ? m1.mul3x3(position) : m1.mulDiagonal(position);
    if (m1.has(HasTranslation))
        position += m1.getPos() * m2.at(3, 3);
    setColumn(3, position);
}

void CMatrix::setMulMatrix(const CMatrix &m1, const CMatrix &m2)
{
    // Computed apart from this matrix, so m1 or m2 may be this matrix itself.
    const CMatrix product = m1 * m2;
    *this = product;
    _State = product._State;
}

void CMatrix::setMulMatrixAffine(const CMatrix &m1, const CMatrix &m2)
{
    CMatrix product;
    product.setAxes(m1.mul3x3(m2.getI()), m1.mul3x3(m2.getJ()), m1.mul3x3(m2.getK()));
    product.setColumn(3, m1.mul3x3(m2.getPos()) + m1.getPos());
    // The bottom rows of both factors are ignored, so a projection in either is dropped rather
    // than multiplied in.
    product._State = (m1._State | m2._State) & ~HasProjection;
    if (product.hasScaleUniform())
        product._UniformScale = m1._UniformScale * m2._UniformScale;
    *this = product;
    _State |= RotExplicit;
}

CVector4 CMatrix::mulVector4(const CVector4 &v) const
{
    return {fullRow(0).dot(v), fullRow(1).dot(v), fullRow(2).dot(v), fullRow(3).dot(v)};
}

CPlane operator*(const CPlane &plane, const CMatrix &matrix)
{
    // The plane is a row vector, and each new coefficient is its product with one column.
    const CVector4 row(plane.getNormal(), plane.d);
    const auto times = [&](int col) { return row.dot(matrix.fullColumn(col)); };
    if (matrix.has(CMatrix::Parts3x3 | CMatrix::HasProjection))
        return {times(0), times(1), times(2), times(3)};
    // The first three columns are those of the identity here, so the normal stays. The plane (0,
    // 0, 1, -5) times a translation by (0, 0, 2) gets d = -5 + 2 = -3.
    return {plane.a, plane.b, plane.c, matrix.has(CMatrix::HasTranslation) ? times(3) : plane.d};
}

CMatrix CMatrix::inverted() const
{
    CMatrix result;
    // A matrix that cannot be inverted yields the identity, which callers cannot tell from a true
    // inverse.
    if (has(HasProjection))
        return invert4x4General(result) ? result : Identity;

    if (!(has(HasAnyScale) ? invert3x3General(result) : invert3x3Orthogonal(result)))
        return Identity;
    // Undoing A * x + t takes -(inverse of A) * t, so the 3x3 part of the result has to be
    // complete by now.
    if (has(HasTranslation))
        result.setColumn(3, -result.mul3x3(getPos()));
    // An inverse has the same kinds of parts as its source: a rotation stays a rotation and an
    // even scale stays even.
    result._State = _State & ~ExplicitBits;
    return result;
}

bool CMatrix::invert3x3Orthogonal(CMatrix &result) const
{
    // The matrix is s * R with R a pure rotation, so its inverse is the transpose divided by the
    // square of s. With s = 2, an element 2 becomes 2 * 0.5 * 0.5 = 0.5.
    if (_UniformScale == 0)
        return false;
    const float factor = 1.0f / _UniformScale;
    result._UniformScale = factor;
    // Scaled twice rather than by the square of the factor, which overflows or loses its precision for a scale
    // below about 1e-19 or above about 1e19.
    for (int i = 0; i < 3; ++i)
        result.setColumn(i, fullRow(i).toVector() * factor * factor);
    return true;
}

bool CMatrix::invert3x3General(CMatrix &result) const
{
    const float axes3x3[] = {at(0, 0), at(1, 0), at(2, 0), at(0, 1), at(1, 1), at(2, 1), at(0, 2), at(1, 2), at(2, 2)};
    const int exponent = balancingExponent(axes3x3);
    const auto balanced = [&](const CVector &axis)
    { return CVector(std::ldexp(axis.x, -exponent), std::ldexp(axis.y, -exponent), std::ldexp(axis.z, -exponent)); };
    const CVector i = balanced(getI());
    const CVector j = balanced(getJ());
    const CVector k = balanced(getK());

    // Divided by the determinant, these three cross products are the rows of the inverse.
    const CVector jk = j.cross(k);
    const CVector ki = k.cross(i);
    const CVector ij = i.cross(j);
    const float determinant = i.x * jk.x + j.x * ki.x + k.x * ij.x;
    // Only an exact zero is refused; a nearly singular matrix goes through with large elements.
    if (determinant == 0)
        return false;
    // The inverse of the balanced matrix is the inverse scaled up by the same power of two.
    const auto inverseAxis = [&](float x, float y, float z) { return balanced(CVector(x, y, z) / determinant); };
    // setAxes takes columns, so the x components of the three rows form the first one. For a
    // diagonal of 8 the exponent is 4, the balanced elements are 0.5, their inverses 2, and
    // scaling by 1/16 again gives 0.125.
    result.setAxes(inverseAxis(jk.x, ki.x, ij.x), inverseAxis(jk.y, ki.y, ij.y), inverseAxis(jk.z, ki.z, ij.z));
    return true;
}

float CMatrix::cofactor(int row, int col) const
{
    // Skips the given row and column: with row 1 left out, r = 0, 1, 2 reads rows 0, 2, 3.
    const auto m = [&](int r, int c) { return at(r < row ? r : r + 1, c < col ? c : c + 1); };
    const float determinant = m(0, 0) * m(1, 1) * m(2, 2) + m(0, 1) * m(1, 2) * m(2, 0) + m(0, 2) * m(1, 0) * m(2, 1) -
                              m(0, 2) * m(1, 1) * m(2, 0) - m(0, 0) * m(1, 2) * m(2, 1) - m(0, 1) * m(1, 0) * m(2, 2);
    return (row + col) % 2 == 0 ? determinant : -determinant;
}

bool CMatrix::invert4x4General(CMatrix &result) const
{
    const int exponent = balancingExponent(_M);
    CMatrix balanced = *this;
    for (float &element : balanced._M)
        element = std::ldexp(element, -exponent);

    // Cofactors taken row by row are the transposed ones in column order.
    float inverse[16];
    for (int i = 0; i < 16; ++i)
        inverse[i] = balanced.cofactor(i / 4, i % 4);
    // The first four entries are the cofactors of row 0, so expanding along that row gives the
    // determinant without further products.
    const float determinant = balanced.fullRow(0).dot({inverse[0], inverse[1], inverse[2], inverse[3]});
    if (determinant == 0)
        return false;
    const float factor = 1.0f / determinant;
    for (float &element : inverse)
        element = std::ldexp(element * factor, -exponent);
    // set works out the translation and projection flags from the values, as the inverse may lack
    // a part that the source had.
    result.set(inverse);
    return true;
}

void CMatrix::transpose3x3()
{
    std::swap(at(0, 1), at(1, 0));
    std::swap(at(0, 2), at(2, 0));
    std::swap(at(1, 2), at(2, 1));
}

void CMatrix::transpose()
{
    transpose3x3();
    // Without these parts the last column and the bottom row are both 0, 0, 0, 1 and swapping them
    // changes nothing.
    if (!has(HasTranslation | HasProjection))
        return;
    // Saved first, because setPos overwrites the column. The translation turns into the projection
    // row and the other way round.
    const float projection[4] = {at(0, 3), at(1, 3), at(2, 3), at(3, 3)};
    setPos(fullRow(3).toVector());
    setProj(projection);
    _State &= ~ProjExplicit;
}

} // namespace KVMISC
