#pragma once

#include "wyx/3d/animation/key.h"
#include "wyx/3d/animation/track.h"

#include <memory>
#include <string>
#include <vector>

namespace KV3D
{

struct ULinearFloatKey
{
    float Time = 0;
    float Value = 0;
};

struct UBezierFloatKey
{
    float Time = 0;
    float Value = 0;
    float InTangent = 0;
    float OutTangent = 0;
    bool Hold = false;
};

struct UTCBFloatKey
{
    float Time = 0;
    float Value = 0;
    float Tension = 0;
    float Continuity = 0;
    float Bias = 0;
    float EaseOut = 0;
    float EaseIn = 0;
};

/// What can be asked of a key-framed track without knowing its class.
class UTrackKeyframer
{
public:
    virtual ~UTrackKeyframer() = default;

    /// Replaces `times` by those of the keys from `t1` to `t2`, both included.
    virtual void getKeysInRange(float t1, float t2, std::vector<float> &times) const = 0;

    /// False unless the track is of that very kind and the time is a finite number. A key that is already at that time
    /// stays.
    virtual bool insertLinearFloatKey(const ULinearFloatKey &) { return false; }
    virtual bool insertBezierFloatKey(const UBezierFloatKey &) { return false; }
    virtual bool insertTCBFloatKey(const UTCBFloatKey &) { return false; }

    static std::unique_ptr<UTrackKeyframer> newLinearFloatKeyframer();
    static std::unique_ptr<UTrackKeyframer> newBezierFloatKeyframer();
    static std::unique_ptr<UTrackKeyframer> newTCBFloatKeyframer();
};

/// The stretch of a track around one date.
template <class Key>
struct CKeySegment
{
    const Key &Start;
    /// Null outside the keys, where the value is that of `Start`.
    const Key *End = nullptr;
    float Duration = 0;
    /// From 0 at `Start` to 1 at `End`.
    float U = 0;
};

/// Keys in time order, with the range and the loop over them.
template <class Key>
class ITrackKeyFramer : public ITrack, public UTrackKeyframer
{
public:
    using TKey = Key;

    /// A key that is already at `time` stays. False, and nothing changes, for a time that is not a finite number: a
    /// time that is not a number has no place in the order of the keys, and an infinite one leaves no loop to play.
    bool insertKey(float time, const Key &key);

    /// Replaces the range from the first key to the last. A loop takes its length but still starts at the first key.
    void setRange(float start, float stop);
    void setLoopMode(bool looping);

    /// Throws EInvalidDataStream for a key at a time that is not a finite number.
    void serial(IStream &stream) override;

    float getBeginTime() const override;
    float getEndTime() const override;
    bool getLoopMode() const override { return _Looping; }
    void getKeysInRange(float t1, float t2, std::vector<float> &times) const override;

protected:
    bool hasKeys() const { return !_Keys.empty(); }

    /// There must be keys.
    CKeySegment<Key> findSegment(float date) const;

private:
    void prepareKeys() const;
    /// Whether the values wrap back to the first key; valid once the keys are prepared.
    bool loopsBack() const;
    float wrapIntoLoop(float date) const;

    bool _Looping = false;
    bool _RangeFromKeys = true;

    // All that follows is brought up to date by the first query after a change.
    mutable bool _KeysChanged = false;
    mutable float _RangeStart = 0;
    mutable float _RangeStop = 0;
    mutable float _LoopStart = 0;
    mutable float _LoopEnd = 0;
    mutable float _LoopLength = 0;
    mutable float _InvLoopLength = 0;
    mutable std::vector<Key> _Keys;
};

/// Holds each key's value until the next key.
template <class T>
class CTrackKeyFramerConst : public ITrackKeyFramer<CKey<T>>
{
public:
    const IAnimatedValue &eval(float date, CAnimValueSet &block) const override;
};

/// Blends two keys as their kind says: a straight line for a plain CKey, else a TCB or a Bezier curve.
/// Integers ride on float curves, and colours on vector curves from 0 to 1.
template <class Key, class T>
class CTrackKeyFramerBlended : public ITrackKeyFramer<Key>
{
public:
    const IAnimatedValue &eval(float date, CAnimValueSet &block) const override;
};

class CTrackKeyFramerLinearFloat final : public CTrackKeyFramerBlended<CKey<float>, float>
{
public:
    KVMISC_CLASS_NAME(CTrackKeyFramerLinearFloat)
    bool insertLinearFloatKey(const ULinearFloatKey &key) override;
};

class CTrackKeyFramerTCBFloat final : public CTrackKeyFramerBlended<CKeyTCB<float>, float>
{
public:
    KVMISC_CLASS_NAME(CTrackKeyFramerTCBFloat)
    bool insertTCBFloatKey(const UTCBFloatKey &key) override;
};

class CTrackKeyFramerBezierFloat final : public CTrackKeyFramerBlended<CKeyBezier<float>, float>
{
public:
    KVMISC_CLASS_NAME(CTrackKeyFramerBezierFloat)
    bool insertBezierFloatKey(const UBezierFloatKey &key) override;
};

#define KV3D_KEYFRAMER(Class, ...)                                                                                     \
    class Class final : public __VA_ARGS__                                                                             \
    {                                                                                                                  \
    public:                                                                                                            \
        KVMISC_CLASS_NAME(Class)                                                                                       \
    }

KV3D_KEYFRAMER(CTrackKeyFramerConstFloat, CTrackKeyFramerConst<float>);
KV3D_KEYFRAMER(CTrackKeyFramerConstVector, CTrackKeyFramerConst<CVector>);
KV3D_KEYFRAMER(CTrackKeyFramerConstQuat, CTrackKeyFramerConst<CQuat>);
KV3D_KEYFRAMER(CTrackKeyFramerConstInt, CTrackKeyFramerConst<sint32>);
KV3D_KEYFRAMER(CTrackKeyFramerConstRGBA, CTrackKeyFramerConst<CRGBA>);
KV3D_KEYFRAMER(CTrackKeyFramerConstString, CTrackKeyFramerConst<std::string>);
KV3D_KEYFRAMER(CTrackKeyFramerConstBool, CTrackKeyFramerConst<bool>);
KV3D_KEYFRAMER(CTrackKeyFramerLinearVector, CTrackKeyFramerBlended<CKey<CVector>, CVector>);
KV3D_KEYFRAMER(CTrackKeyFramerLinearQuat, CTrackKeyFramerBlended<CKey<CQuat>, CQuat>);
KV3D_KEYFRAMER(CTrackKeyFramerLinearInt, CTrackKeyFramerBlended<CKey<sint32>, sint32>);
KV3D_KEYFRAMER(CTrackKeyFramerLinearRGBA, CTrackKeyFramerBlended<CKey<CRGBA>, CRGBA>);
KV3D_KEYFRAMER(CTrackKeyFramerTCBVector, CTrackKeyFramerBlended<CKeyTCB<CVector>, CVector>);
KV3D_KEYFRAMER(CTrackKeyFramerTCBQuat, CTrackKeyFramerBlended<CKeyTCB<KVMISC::CAngleAxis>, CQuat>);
KV3D_KEYFRAMER(CTrackKeyFramerTCBInt, CTrackKeyFramerBlended<CKeyTCB<float>, sint32>);
KV3D_KEYFRAMER(CTrackKeyFramerTCBRGBA, CTrackKeyFramerBlended<CKeyTCB<CVector>, CRGBA>);
KV3D_KEYFRAMER(CTrackKeyFramerBezierVector, CTrackKeyFramerBlended<CKeyBezier<CVector>, CVector>);
KV3D_KEYFRAMER(CTrackKeyFramerBezierQuat, CTrackKeyFramerBlended<CKeyBezier<CQuat>, CQuat>);
KV3D_KEYFRAMER(CTrackKeyFramerBezierInt, CTrackKeyFramerBlended<CKeyBezier<float>, sint32>);
KV3D_KEYFRAMER(CTrackKeyFramerBezierRGBA, CTrackKeyFramerBlended<CKeyBezier<CVector>, CRGBA>);

#undef KV3D_KEYFRAMER

} // namespace KV3D
