/*
 * Evaluates keyframe tracks at a date. findSegment gives the keys around the date and the position
 * u between them, the blendKeys overload for the key type computes the curve, and fromCurveValue
 * converts the result to the track's type. The result is written into a value block that tracks
 * share, so a caller has to use it before the block is written again.
 */
#include "wyx/3d/animation/track_keyframer.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace KV3D
{
namespace
{

// A curve passes through its keys: at either end of a segment it is that key's value, where an infinite value at the
// other end times a weight of 0 would give NaN.
template <class Segment>
const auto *keyAtEndOf(const Segment &segment)
{
    const auto &[start, end, duration, u] = segment;
    return u == 0 ? &start.Value : u == 1 ? &end->Value : nullptr;
}

template <class T>
T blendKeys(const CKeySegment<CKey<T>> &segment)
{
    const auto &[start, end, duration, u] = segment;
    if (!end)
        return start.Value;

    // Adding 0.5 before the floor rounds to the nearest integer: from 2 to 5 at u = 0.25 the blend
    // is 2.75, which gives 3.
    if constexpr (std::is_same_v<T, sint32>)
        return KVMISC::floorToInt(float(start.Value) * (1 - u) + float(end->Value) * u + 0.5f);
    else if constexpr (std::is_same_v<T, CRGBA>)
    {
        CRGBA color;
        // The blend factor runs to 256, not 255: u = 0.5 gives 128.
        color.blendByFactor(start.Value, end->Value, KVMISC::truncateToInt(u * 256));
        return color;
    }
    else if constexpr (std::is_same_v<T, CQuat>)
    {
        // Opposite quaternions are one rotation, and no arc joins them.
        const bool opposite = start.Value.dot(end->Value) <= -1 + 1e-6;
        // Such a pair holds the start rotation for the whole segment. The small tolerance catches
        // dot products that rounding leaves just above -1.
        return opposite ? start.Value : CQuat::slerp(start.Value, end->Value, u);
    }
    else if (const T *value = keyAtEndOf(segment))
        return *value;
    else
        return start.Value * (1 - u) + end->Value * u;
}

std::array<float, 4> hermiteWeights(float u)
{
    const float u2 = u * u;
    const float u3 = u * u2;
    const float rise = 3 * u2 - 2 * u3;
    // The order is start value, end value, leaving tangent, arriving tangent. At u = 0.5 the
    // weights are 0.5, 0.5, 0.125 and -0.125.
    return {1 - rise, rise, u + (u3 - 2 * u2), u3 - u2};
}

template <class T>
T blendKeys(const CKeySegment<CKeyTCB<T>> &segment)
{
    const auto &[start, end, duration, u] = segment;
    if (!end)
        return start.Value;
    if (const T *value = keyAtEndOf(segment))
        return *value;
    // easeTime leaves 0 and 1 as they are, so testing the raw u for the ends above is enough.
    const auto weights = hermiteWeights(start.easeTime(u));
    // The tangents are not multiplied by the duration, unlike those of Bezier keys, so they must
    // already be scaled to their segment.
    return start.Value * weights[0] + end->Value * weights[1] + start.TangentOut * weights[2] +
           end->TangentIn * weights[3];
}

CQuat blendKeys(const CKeySegment<CKeyTCB<KVMISC::CAngleAxis>> &segment)
{
    const auto &[start, end, duration, u] = segment;
    if (!end)
        return start.Rotation;
    // The rotations and squad points are taken from the keys as they stand, so they must be filled
    // in before a track is evaluated.
    return CQuat::squadWithTurns(end->LocalRotation, start.Rotation, start.SquadOut, end->SquadIn, end->Rotation,
                                 start.easeTime(u));
}

// The two overloads let one Bezier template serve both numbers and vectors.
float thirdOf(float value)
{
    return value / 3;
}

CVector thirdOf(const CVector &value)
{
    return value * (1.0f / 3);
}

template <class T>
T blendKeys(const CKeySegment<CKeyBezier<T>> &segment)
{
    const auto &[start, end, duration, u] = segment;
    // A held key keeps its value over the whole segment. This is tested before the ends, so it
    // holds at u = 1 too.
    if (!end || start.Hold)
        return start.Value;
    if (const T *value = keyAtEndOf(segment))
        return *value;

    // The inner control points lie a third of the segment away from their keys. Both offsets are
    // added, so InTangent points from the end key back into the segment. For keys 0 and 3,
    // duration 2, OutTangent 3 and InTangent 0, the points are 2 and 3, and u = 0.5 gives 2.25.
    const T leaving = start.Value + thirdOf(duration * start.OutTangent);
    const T arriving = end->Value + thirdOf(duration * end->InTangent);
    const float s = 1 - u;
    return start.Value * (s * s * s) + leaving * 3 * (s * s) * u + arriving * 3 * s * (u * u) +
           end->Value * (u * u * u);
}

CQuat blendKeys(const CKeySegment<CKeyBezier<CQuat>> &segment)
{
    const auto &[start, end, duration, u] = segment;
    return end ? CQuat::squad(start.Value, start.SquadPoint, end->SquadPoint, end->Value, u) : start.Value;
}

CRGBA vectorToRGBA(const CVector &color)
{
    // A curve can overshoot its keys, so the clamp comes before the narrowing: 1.2 gives 306, held
    // at 255, where a bare cast would wrap to 50.
    const auto toByte = [](float channel) { return uint8(std::clamp(KVMISC::truncateToInt(channel * 255), 0, 255)); };
    return {toByte(color.x), toByte(color.y), toByte(color.z)};
}

// Only integer and colour tracks whose keys hold floats or vectors are converted; other values
// pass through unchanged.
template <class T, class Curve>
T fromCurveValue(const Curve &value)
{
    if constexpr (std::is_same_v<T, Curve>)
        return value;
    else if constexpr (std::is_same_v<T, sint32>)
        return KVMISC::floorToInt(value + 0.5f);
    else
        return vectorToRGBA(value);
}

} // namespace

template <class T>
const IAnimatedValue &CTrackKeyFramerConst<T>::eval(float date, CAnimValueSet &block) const
{
    auto &target = block.pickValue<T>();
    // The start key's value holds until the next key. Without keys the block keeps what an earlier
    // track left in it, which is why the mixer evaluates the default track first.
    if (this->hasKeys())
        target.Value = this->findSegment(date).Start.Value;
    return target;
}

template <class Key, class T>
const IAnimatedValue &CTrackKeyFramerBlended<Key, T>::eval(float date, CAnimValueSet &block) const
{
    auto &target = block.pickValue<T>();
    if (this->hasKeys())
        target.Value = fromCurveValue<T>(blendKeys(this->findSegment(date)));
    return target;
}

// The member templates are defined in this source file, so a new pairing of key and value type
// needs its own line here to link.
template class CTrackKeyFramerConst<float>;
template class CTrackKeyFramerConst<CVector>;
template class CTrackKeyFramerConst<CQuat>;
template class CTrackKeyFramerConst<sint32>;
template class CTrackKeyFramerConst<CRGBA>;
template class CTrackKeyFramerConst<std::string>;
template class CTrackKeyFramerConst<bool>;
template class CTrackKeyFramerBlended<CKey<float>, float>;
template class CTrackKeyFramerBlended<CKey<CVector>, CVector>;
template class CTrackKeyFramerBlended<CKey<CQuat>, CQuat>;
template class CTrackKeyFramerBlended<CKey<sint32>, sint32>;
template class CTrackKeyFramerBlended<CKey<CRGBA>, CRGBA>;
template class CTrackKeyFramerBlended<CKeyTCB<float>, float>;
template class CTrackKeyFramerBlended<CKeyTCB<CVector>, CVector>;
template class CTrackKeyFramerBlended<CKeyTCB<KVMISC::CAngleAxis>, CQuat>;
template class CTrackKeyFramerBlended<CKeyTCB<float>, sint32>;
template class CTrackKeyFramerBlended<CKeyTCB<CVector>, CRGBA>;
template class CTrackKeyFramerBlended<CKeyBezier<float>, float>;
template class CTrackKeyFramerBlended<CKeyBezier<CVector>, CVector>;
template class CTrackKeyFramerBlended<CKeyBezier<CQuat>, CQuat>;
template class CTrackKeyFramerBlended<CKeyBezier<float>, sint32>;
template class CTrackKeyFramerBlended<CKeyBezier<CVector>, CRGBA>;

} // namespace KV3D
