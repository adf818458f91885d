#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/quat.h"
#include "wyx/misc/stream/stream.h"

namespace KV3D
{

/// A key of a constant or linear track, and the base of the other keys.
template <class T>
struct CKey
{
    T Value{};

    /// Set by the track, which stores it apart from the key's record.
    float Time = 0;
    /// Derived: 1 / the time to the following key.
    float InvSpan = 0;

    void serial(IStream &stream)
    {
        stream.serialClassVersion(0);
        stream.serial(Value);
    }
};

/// The shares of the segments before (M) and after (P) a key in its two tangents.
struct CTCBWeights
{
    float InM;
    float InP;
    float OutM;
    float OutP;
};

/// What shapes a Kochanek-Bartels curve at one key.
struct CTCBParameters
{
    float Tension = 0;
    float Continuity = 0;
    float Bias = 0;
    /// The fractions of a segment over which the curve slows down to arrive here, and speeds up to leave.
    float EaseIn = 0;
    float EaseOut = 0;

    // Derived, for the segment that starts at this key.
    float EaseStart = 0;
    float EaseEnd = 0;
    float EaseSlope = 0.5f;
    float EaseSlopeOverStart = 0;
    float EaseSlopeOverEnd = 0;

    void serialParameters(IStream &stream);

    void prepareEase(const CTCBParameters &following);

    /// Maps the segment parameter, 0 to 1, through the ease curve.
    float easeTime(float u) const;

    /// `before` and `after` are the durations of the two segments over their mean.
    CTCBWeights tcbWeights(float before, float after) const;
};

template <class T>
struct CKeyTCB : CKey<T>, CTCBParameters
{
    // Derived.
    T TangentIn{};
    T TangentOut{};

    void serial(IStream &stream)
    {
        CKey<T>::serial(stream);
        serialParameters(stream);
    }
};

/// The value is the turn since the previous key, about an axis given in the track's frame.
template <>
struct CKeyTCB<KVMISC::CAngleAxis> : CKey<KVMISC::CAngleAxis>, CTCBParameters
{
    // Derived.
    KVMISC::CAngleAxis LocalRotation;
    CQuat Rotation;
    CQuat SquadOut;
    CQuat SquadIn;

    void serial(IStream &stream);
};

template <class T>
struct CKeyBezier : CKey<T>
{
    /// Per second, and pointing backwards in time.
    T InTangent{};
    T OutTangent{};
    /// The value stays until the following key.
    bool Hold = false;

    void serial(IStream &stream)
    {
        CKey<T>::serial(stream);
        stream.serial(InTangent, OutTangent, Hold);
    }
};

template <>
struct CKeyBezier<CQuat> : CKey<CQuat>
{
    /// Derived.
    CQuat SquadPoint;
};

} // namespace KV3D
