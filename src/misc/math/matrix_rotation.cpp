// Rotations of a matrix: angles, quaternions and orthonormal bases.

#include "wyx/misc/math/matrix.h"

#include <array>
#include <cmath>

namespace KVMISC
{
namespace
{

/// The axes that each TAxisOrder names, 0 being x.
constexpr std::array<int, 3> AxesOfOrder[] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

/// A unit vector with a component this large is too close to that axis to span a plane with it.
constexpr float NearlyAligned = 0.9f;

constexpr int nextAxis(int axis)
{
    return (axis + 1) % 3;
}

constexpr int previousAxis(int axis)
{
    // Adding 2 instead of subtracting 1 keeps the remainder from going negative: axis 0 gives 2.
    return (axis + 2) % 3;
}

} // namespace

/// Turns the axis `from` toward the axis `to`.
void CMatrix::rotateInPlane(int from, int to, float angle)
{
    // Leaves HasRotation unset, so later products can still take their shorter paths.
    if (angle == 0)
        return;
    const auto cosine = static_cast<float>(std::cos(double{angle}));
    const auto sine = static_cast<float>(std::sin(double{angle}));
    // Multiplies by the rotation from the right, which mixes two columns within each row. Both old
    // values are read before either is written. For a quarter turn the from column takes the old
    // to column, and the to column takes the negated old from column.
    const auto turnRow = [&](int row)
    {
        const float a = at(row, from);
        const float b = at(row, to);
        at(row, from) = cosine * a + sine * b;
        at(row, to) = cosine * b - sine * a;
    };

    if (has3x3())
    {
        for (int row = 0; row < 3; ++row)
            turnRow(row);
    }
    else
    {
        expandRot();
        // The rotated plane is still the identity here, so its four elements can be written
        // directly.
        at(from, from) = at(to, to) = cosine;
        at(to, from) = sine;
        at(from, to) = -sine;
    }
    if (has(HasProjection))
        turnRow(3);
    _State |= HasRotation;
}

void CMatrix::rotateX(float angle)
{
    rotateInPlane(1, 2, angle);
}

void CMatrix::rotateY(float angle)
{
    // From z to x and not from x to z, which keeps the cyclic order of the other two turns and so
    // the same sense of rotation.
    rotateInPlane(2, 0, angle);
}

void CMatrix::rotateZ(float angle)
{
    rotateInPlane(0, 1, angle);
}

void CMatrix::rotate(const CVector &angles, TAxisOrder order)
{
    const float angleAbout[] = {angles.x, angles.y, angles.z};
    CMatrix rotation;
    // Each turn is multiplied on the right, so the axis named last acts first on a vector. The
    // order indexes the table directly and must be one of its six entries.
    for (const int axis : AxesOfOrder[order])
        rotation.rotateInPlane(nextAxis(axis), previousAxis(axis), angleAbout[axis]);
    *this *= rotation;
}

void CMatrix::rotate(const CQuat &rotation)
{
    CMatrix matrix;
    matrix.setRot(rotation);
    *this *= matrix;
}

void CMatrix::setRot(const CVector &angles, TAxisOrder order)
{
    CMatrix rotation;
    rotation.rotate(angles, order);
    setRot(rotation.getI(), rotation.getJ(), rotation.getK(), true);
}

void CMatrix::setRot(const CQuat &rotation)
{
    _UniformScale = 1;
    // Clearing the flags for the identity lets products skip the 3x3 part.
    if (rotation.isIdentity())
    {
        changeState(Parts3x3, 0);
        return setAxes(CVector::I, CVector::J, CVector::K);
    }

    const float x = rotation.x;
    const float y = rotation.y;
    const float z = rotation.z;
    const float w = rotation.w;
    changeState(Parts3x3, HasRotation);
    // Needs a unit quaternion, since the result is flagged as free of scale. With z = 1 and the
    // rest 0, a half turn, the axes are (-1, 0, 0), (0, -1, 0) and (0, 0, 1).
    setAxes({1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)},
            {2 * (x * y - z * w), 1 - 2 * (z * z + x * x), 2 * (y * z + x * w)},
            {2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (y * y + x * x)});
}

void CMatrix::getRot(CQuat &rotation) const
{
    rotation = getRot();
}

CQuat CMatrix::getRot() const
{
    if (!has(HasRotation))
        return CQuat::Identity;
    // The scale is taken out of a copy, as the formulas below hold only for perpendicular unit
    // axes.
    CMatrix m = *this;
    if (hasScalePart())
        m.normalize(ZYX);

    if (const float trace = m.at(0, 0) + m.at(1, 1) + m.at(2, 2); trace > 0)
    {
        // For a pure rotation trace + 1 is four times the square of w, so root is 2 * w. The
        // identity has trace 3, root 2 and w = 1.
        const float root = std::sqrt(trace + 1);
        const float factor = 0.5f / root;
        return {(m.at(2, 1) - m.at(1, 2)) * factor, (m.at(0, 2) - m.at(2, 0)) * factor,
                (m.at(1, 0) - m.at(0, 1)) * factor, root * 0.5f};
    }

    // w is small: divide by the largest of the other components instead.
    int i = m.at(0, 0) < m.at(1, 1) ? 1 : 0;
    if (m.at(i, i) < m.at(2, 2))
        i = 2;
    // The other two follow in cyclic order, which gives the differences for w the right sign.
    const int j = nextAxis(i);
    const int k = nextAxis(j);
    // This is twice the chosen component. A half turn about z has the diagonal -1, -1, 1, so i is
    // 2, root is the square root of 4 and v[2] is 1.
    const float root = std::sqrt(m.at(i, i) - (m.at(j, j) + m.at(k, k)) + 1);
    const float factor = root != 0 ? 0.5f / root : 0;
    float v[3];
    v[i] = root * 0.5f;
    v[j] = (m.at(j, i) + m.at(i, j)) * factor;
    v[k] = (m.at(k, i) + m.at(i, k)) * factor;
    return {v[0], v[1], v[2], (m.at(k, j) - m.at(j, k)) * factor};
}

bool CMatrix::normalize(TAxisOrder order)
{
    expandRot();
    CVector axes[] = {getI(), getJ(), getK()};
    // Taking the neighbours in cyclic order makes the resulting axes right-handed.
    const auto perpendicularFor = [&axes](int axis) { return axes[nextAxis(axis)].cross(axes[previousAxis(axis)]); };

    const auto [first, second, third] = AxesOfOrder[order];
    // The first axis of the order keeps its direction, the third is built perpendicular to it and
    // the second, and the second is then replaced. It needs no normalizing, being the product of
    // two perpendicular unit vectors.
    axes[first].normalize();
    axes[third] = perpendicularFor(third).normalized();
    axes[second] = perpendicularFor(second);
    // On failure the axes stored in the matrix are left as they were, so the caller may still hold
    // a skewed or scaled matrix.
    if (axes[0] == CVector::Null || axes[1] == CVector::Null || axes[2] == CVector::Null)
        return false;
    setRot(axes[0], axes[1], axes[2], true);
    return true;
}

void CMatrix::setRotFromAxisI(const CVector &axis)
{
    // J only fills the slot, since normalize rebuilds y from z and x before reading it. The helper
    // for z must not be nearly parallel to the axis, or their cross product would vanish; an axis
    // along z therefore takes I.
    setRot(axis, CVector::J, std::abs(axis.z) < NearlyAligned ? CVector::K : CVector::I);
    normalize(XZY);
}

void CMatrix::setRotFromAxisJ(const CVector &axis)
{
    setRot(CVector::I, axis, std::abs(axis.z) < NearlyAligned ? CVector::K : CVector::J);
    normalize(YZX);
}

void CMatrix::setRotFromAxis(const CVector &axis)
{
    // Here z is kept and the helper sits in the y slot, so the test is on the y component of the
    // axis.
    setRot(CVector::I, std::abs(axis.y) < NearlyAligned ? CVector::J : CVector::K, axis);
    normalize(ZYX);
}

} // namespace KVMISC
