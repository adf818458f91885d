/*
 * Computes the fields that a track's keys derive from their neighbours, writing them into the keys
 * in place. The deriveKeyFields overloads are the way in, and the kind of key picks the path:
 * tangents for float and vector TCB keys, accumulated rotations and squad controls for TCB
 * rotations, one squad point for Bezier quaternions. Order matters inside each path, because later
 * steps read what earlier ones wrote into neighbouring keys. With fewer than two keys there is no
 * segment, so no tangents or controls are computed.
 */
#include "key_preparation.h"

#include "wyx/misc/math/matrix.h"

#include <cmath>
#include <numbers>

namespace KV3D
{
namespace
{

using CRotationKey = CKeyTCB<KVMISC::CAngleAxis>;

/// A key and the two beside it, the last key being followed by the first.
template <class Key>
struct CKeyNeighbours
{
    CKeyNeighbours(std::span<Key> keys, size_t index)
        : IsFirst(index == 0), IsLast(index + 1 == keys.size()), Previous(IsFirst ? keys.back() : keys[index - 1]),
          Current(keys[index]), Next(IsLast ? keys.front() : keys[index + 1])
    {
    }

    // These flags must stay declared before the references: members are initialised in declaration
    // order, and the flags choose what the references bind to. With a single key, all three
    // references name that key.
    bool IsFirst;
    bool IsLast;
    Key &Previous;
    Key &Current;
    Key &Next;
};

template <class Key>
void prepareEases(std::span<Key> keys, CKeyLoop loop)
{
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const CKeyNeighbours around(keys, i);
        // An ease is prepared towards the next key, so the last key has one only when the loop
        // leads back to the first. A lone key is both first and last, and takes the fixed slope
        // even when looping.
        if (!around.IsLast || (loop.Looping && !around.IsFirst))
            around.Current.prepareEase(around.Next);
        else
            around.Current.EaseSlope = 0.5f;
    }
}

/// Evens out the speed at a key between segments of different durations.
template <class Key>
CTCBWeights weightsAt(const CKeyNeighbours<Key> &around, CKeyLoop loop)
{
    const Key &key = around.Current;
    if (!loop.Looping && (around.IsFirst || around.IsLast))
        return key.tcbWeights(1, 1);

    // The time covered by the two segments around the key, with TailGap standing for the one
    // across the loop's seam. For keys at 0, 10 and 40, the middle key gets both = 40 and mean =
    // 20, hence before = 0.5 and after = 1.5.
    const float both = around.IsFirst  ? loop.TailGap + around.Next.Time - key.Time
                       : around.IsLast ? loop.TailGap + key.Time - around.Previous.Time
                                       : around.Next.Time - around.Previous.Time;
    const float mean = both * 0.5f;
    const float before = (around.IsFirst ? loop.TailGap : key.Time - around.Previous.Time) / mean;
    const float after = (around.IsLast ? loop.TailGap : around.Next.Time - key.Time) / mean;
    // A range that ends where the keys around a key leave no time between them, or that is no number long, gives no
    // mean span to even the speed over: the key is then shaped as an open end is.
    if (!std::isfinite(before) || !std::isfinite(after))
        return key.tcbWeights(1, 1);

    // Continuity fades the correction out: at 0 the ratio is used as it is, at 1 or -1 the result
    // is 1 whatever the ratio. A ratio of 0.5 with continuity 0.5 gives 0.5 + 0.5 - 0.25 = 0.75.
    const auto share = [continuity = std::abs(key.Continuity)](float ratio)
    { return ratio + continuity - continuity * ratio; };
    return key.tcbWeights(share(before), share(after));
}

template <class T>
void tcbTangents(std::span<CKeyTCB<T>> keys, CKeyLoop loop)
{
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const CKeyNeighbours around(keys, i);
        // Open ends are left for openEndTangents, which needs the tangents of the inner keys and
        // so must run after this loop.
        if (!loop.Looping && (around.IsFirst || around.IsLast))
            continue;

        const CTCBWeights weights = weightsAt(around, loop);
        const T before = around.Current.Value - around.Previous.Value;
        const T after = around.Next.Value - around.Current.Value;
        around.Current.TangentIn = before * weights.InM + after * weights.InP;
        around.Current.TangentOut = before * weights.OutM + after * weights.OutP;
    }
}

// Needs at least two keys. With two there is no inner tangent to lean on, so both ends take the
// straight difference, scaled down by their tension.
template <class T>
void openEndTangents(std::span<CKeyTCB<T>> keys)
{
    CKeyTCB<T> &first = keys.front();
    CKeyTCB<T> &last = keys.back();
    if (keys.size() == 2)
    {
        first.TangentOut = (last.Value - first.Value) * (1 - first.Tension);
        last.TangentIn = (last.Value - first.Value) * (1 - last.Tension);
        return;
    }

    const CKeyTCB<T> &second = keys[1];
    const CKeyTCB<T> &beforeLast = keys[keys.size() - 2];
    // At zero tension this is the tangent that gives a cubic Hermite segment no second derivative
    // at its open end. For values 0 and 10 with an inner tangent of 10, it is (30 - 10) * 0.5 =
    // 10.
    first.TangentOut = ((second.Value - first.Value) * 3 - second.TangentIn) * ((1 - first.Tension) * 0.5f);
    last.TangentIn = ((last.Value - beforeLast.Value) * 3 - beforeLast.TangentOut) * ((1 - last.Tension) * 0.5f);
}

// Each key's Value is a turn relative to the key before, so the absolute Rotation is a running
// product and the keys must be visited in order. Value itself is not changed, which lets the whole
// computation be repeated after an edit.
void accumulateRotations(std::span<CRotationKey> keys)
{
    const CRotationKey *previous = nullptr;
    for (CRotationKey &key : keys)
    {
        KVMISC::CAngleAxis &local = key.LocalRotation;
        local = key.Value;
        if (previous)
        {
            // The turn is multiplied on the right of the previous rotation, so its axis has to be
            // expressed in that rotation's frame first.
            CMatrix orientation;
            orientation.setRot(previous->Rotation);
            local.Axis = orientation.inverted().mulVector(local.Axis);
        }
        local.Axis.normalize();
        // The same rotation with a positive angle, which is what the whole-turn test in
        // logOfSegment compares against.
        if (local.Angle < 0)
            local = {-local.Axis, -local.Angle};

        const CQuat turn(local.Axis, local.Angle);
        key.Rotation = previous ? previous->Rotation * turn : turn;
        previous = &key;
    }
}

/// The logarithm of the rotation from `from` to `to`, over the segment that ends at `end`.
CQuat logOfSegment(const CRotationKey &end, CQuat from, const CQuat &to)
{
    // Two quaternions cannot tell a whole turn from none.
    if (const auto &[axis, angle] = end.LocalRotation; angle > 2 * std::numbers::pi - 0.000001)
        return CQuat(axis.x, axis.y, axis.z, 0).log();

    // Opposite quaternions are the same rotation, so the sign nearer to the target is chosen.
    // `from` is a copy, and the key it came from keeps its sign.
    from.makeClosest(to);
    return CQuat::logOfDifference(from, to);
}

void computeSquadControls(const CKeyNeighbours<CRotationKey> &around, CKeyLoop loop)
{
    CRotationKey &key = around.Current;
    CQuat before = logOfSegment(key, around.Previous.Rotation, key.Rotation);
    CQuat after = logOfSegment(around.Next, key.Rotation, around.Next.Rotation);
    // At an open end the neighbour across the seam is not a real segment, so the log of the only
    // real one serves for both sides.
    if (!loop.Looping && around.IsFirst)
        before = after;
    if (!loop.Looping && around.IsLast)
        after = before;

    const CTCBWeights weights = weightsAt(around, loop);
    // If both logs are equal and InM and InP add up to 1, the terms cancel and the control point
    // is the key's own rotation.
    key.SquadIn = key.Rotation * ((before * (1 - weights.InM) + after * -weights.InP) * 0.5f).exp();
    key.SquadOut = key.Rotation * ((before * weights.OutM + after * (weights.OutP - 1)) * 0.5f).exp();
}

} // namespace

template <class T>
void deriveKeyFields(std::span<CKeyTCB<T>> keys, CKeyLoop loop)
{
    prepareEases(keys, loop);
    if (keys.size() < 2)
        return;
    tcbTangents(keys, loop);
    if (!loop.Looping)
        openEndTangents(keys);
}

// The template's body is visible only in this source file, so each value type used elsewhere needs
// an instantiation here.
template void deriveKeyFields(std::span<CKeyTCB<float>> keys, CKeyLoop loop);
template void deriveKeyFields(std::span<CKeyTCB<CVector>> keys, CKeyLoop loop);

void deriveKeyFields(std::span<CRotationKey> keys, CKeyLoop loop)
{
    prepareEases(keys, loop);
    // Must come before the squad controls, which read the Rotation of both neighbours. It also
    // runs for a lone key, whose Rotation is still needed.
    accumulateRotations(keys);
    if (keys.size() < 2)
        return;
    for (size_t i = 0; i < keys.size(); ++i)
        computeSquadControls({keys, i}, loop);
}

void deriveKeyFields(std::span<CKeyBezier<CQuat>> keys, CKeyLoop)
{
    if (keys.size() < 2)
        return;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const CKeyNeighbours around(keys, i);
        CQuat &value = around.Current.Value;
        // Going forwards, each value is matched to a predecessor whose sign is already settled.
        if (!around.IsFirst)
            value.makeClosest(around.Previous.Value);

        // The loop is not taken into account here: an end key uses its one neighbour for both
        // sides.
        const CQuat &before = (around.IsFirst ? around.Next : around.Previous).Value;
        const CQuat &after = (around.IsLast ? around.Previous : around.Next).Value;
        // For evenly spaced turns about one axis the two logs cancel, and the squad point is the
        // key's value.
        const CQuat sum = CQuat::logOfDifference(value, before) + CQuat::logOfDifference(value, after);
        around.Current.SquadPoint = value * (sum * -0.25f).exp();
    }
}

} // namespace KV3D
