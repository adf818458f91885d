/*
 * Converts rotations between axis and angle, quaternion and logarithm, and interpolates between
 * keys. `squadWithTurns` hands short intervals to `squad`, which blends three `slerp` calls, and
 * cuts longer ones into half turns that a single arc between the keys could not show. Angles are
 * in radians and are halved on their way into a quaternion.
 */
#include "wyx/misc/math/quat.h"

#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace KVMISC
{

void CAngleAxis::serial(IStream &stream)
{
    stream.serial(Axis, Angle);
}

void CQuat::setAngleAxis(const CVector &axis, float angle)
{
    const double half = angle / 2;
    const CVector v = axis.normalized() * static_cast<float>(std::sin(half));
    *this = {v.x, v.y, v.z, static_cast<float>(std::cos(half))};
}

CQuat CQuat::log() const
{
    const float length = CVector(x, y, z).norm();
    // Close to a zero vector part there is no axis to scale, and the division below would blow up.
    if (length < Epsilon)
        return {0, 0, 0, 0};
    // Rounding can leave `w` slightly outside -1 to 1, where `acos` gives NaN.
    const float factor = static_cast<float>(std::acos(std::clamp<double>(w, -1, 1))) / length;
    return {x * factor, y * factor, z * factor, 0};
}

CQuat CQuat::exp() const
{
    const double length = CVector(x, y, z).norm();
    if (length < Epsilon)
        return Identity;
    const auto factor = static_cast<float>(std::sin(length) / length);
    return {x * factor, y * factor, z * factor, static_cast<float>(std::cos(length))};
}

CQuat CQuat::logOfDifference(const CQuat &q0, const CQuat &q1)
{
    CQuat difference = q0;
    difference.invert();
    difference = difference * q1;
    difference.normalize();
    return difference.log();
}

CQuat CQuat::squad(const CQuat &q0, const CQuat &tangent0, const CQuat &tangent1, const CQuat &q1, float t)
{
    // The weight is 0 at both ends, so the tangents do not move the keys, and peaks at 0.5 for t =
    // 0.5.
    return slerp(slerp(q0, q1, t), slerp(tangent0, tangent1, t), (1 - t) * 2 * t);
}

CQuat CQuat::squadWithTurns(const CAngleAxis &rotation, const CQuat &q0, const CQuat &tangent0, const CQuat &tangent1,
                            const CQuat &q1, float t)
{
    const float omega = rotation.Angle * 0.5f;
    if (omega < std::numbers::pi - Epsilon)
        return squad(q0, tangent0, tangent1, q1, t);

    // The interval is cut into half turns. The first and the last bend to the tangents; the others spin evenly.
    const CQuat halfTurn(rotation.Axis.x, rotation.Axis.y, rotation.Axis.z, 0);
    // For an angle of 6 pi, `turns` is 3 and `halfTurnsDone` runs from 0 to 6: the first piece
    // ends at t = 1/6, the last begins at t = 5/6.
    const float turns = omega / std::numbers::pi_v<float>;
    const float halfTurnsDone = 2 * t * turns;
    const CQuat afterFirst = q0 * halfTurn;
    if (halfTurnsDone < 1)
        return squad(q0, tangent0, afterFirst, afterFirst, halfTurnsDone);

    const float intoLast = halfTurnsDone - (2 * turns - 1);
    if (intoLast <= 0)
        return slerp(q0, afterFirst, std::fmod(halfTurnsDone, 2.0f));

    const CQuat beforeLast = -q1 * halfTurn;
    return squad(beforeLast, beforeLast, tangent1, q1, intoLast);
}

void CQuat::serial(IStream &stream)
{
    stream.serial(x, y, z, w);
}

} // namespace KVMISC
