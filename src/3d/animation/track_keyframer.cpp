/*
 * Keeps a track's keys in time order and finds the pair of keys around a date. Changes to the
 * keys, range or loop mode only raise _KeysChanged; the next query calls prepareKeys, which
 * recomputes the range, the loop and the derived key fields. That work happens inside const
 * methods, so even a const query may write to the keys.
 */
#include "wyx/3d/animation/track_keyframer.h"

#include "key_preparation.h"
#include "time_wrap.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>

namespace KV3D
{

template <class Key>
bool ITrackKeyFramer<Key>::insertKey(float time, const Key &key)
{
    // A NaN has no place in the time order that the binary searches rely on, and infinite times
    // give no usable spans.
    if (!std::isfinite(time))
        return false;
    const auto place = std::ranges::lower_bound(_Keys, time, {}, &Key::Time);
    // If a key already has this time, it stays, the new one is dropped and the call still returns
    // true.
    if (place == _Keys.end() || place->Time != time)
        _Keys.insert(place, key)->Time = time;
    _KeysChanged = true;
    return true;
}

template <class Key>
void ITrackKeyFramer<Key>::setRange(float start, float stop)
{
    _RangeFromKeys = false;
    _RangeStart = start;
    _RangeStop = stop;
    _KeysChanged = true;
}

template <class Key>
void ITrackKeyFramer<Key>::setLoopMode(bool looping)
{
    _Looping = looping;
    _KeysChanged = true;
}

template <class Key>
void ITrackKeyFramer<Key>::serial(IStream &stream)
{
    std::map<float, Key> keyByTime;
    // The keys are stored as a map from time to key. They are already sorted, so the hint at the
    // end makes each insertion cheap.
    for (const Key &key : _Keys)
        keyByTime.emplace_hint(keyByTime.end(), key.Time, key);

    stream.serialClassVersion(0);
    stream.serial(keyByTime, _RangeFromKeys, _RangeStart, _RangeStop, _Looping);
    if (!stream.isReading())
        return;

    // Times are checked before _Keys is cleared.
    for (const auto &[time, key] : keyByTime)
        stream.checkData(std::isfinite(time), "a key of a track is at an infinite time");
    _Keys.clear();
    _Keys.reserve(keyByTime.size());
    // The map yields distinct, ascending times, which is the order _Keys must have. Time is set
    // from the map's key.
    for (const auto &[time, key] : keyByTime)
        _Keys.emplace_back(key).Time = time;
    _KeysChanged = true;
}

template <class Key>
float ITrackKeyFramer<Key>::getBeginTime() const
{
    // The range may be derived from the keys, so it has to be brought up to date before it is
    // read.
    prepareKeys();
    return _RangeStart;
}

template <class Key>
float ITrackKeyFramer<Key>::getEndTime() const
{
    prepareKeys();
    return _RangeStop;
}

template <class Key>
void ITrackKeyFramer<Key>::getKeysInRange(float t1, float t2, std::vector<float> &times) const
{
    kvassert(t1 <= t2);
    times.clear();
    // Both ends are included: with keys at 0, 5 and 10, asking for 5 to 10 gives 5 and 10. No
    // preparation is needed, as the order is kept on insertion.
    for (auto key = std::ranges::lower_bound(_Keys, t1, {}, &Key::Time); key != _Keys.end() && key->Time <= t2; ++key)
        times.push_back(key->Time);
}

template <class Key>
void ITrackKeyFramer<Key>::prepareKeys() const
{
    if (!_KeysChanged)
        return;
    _KeysChanged = false;

    const float first = _Keys.empty() ? 0 : _Keys.front().Time;
    const float last = _Keys.empty() ? 0 : _Keys.back().Time;
    if (_RangeFromKeys)
    {
        _RangeStart = first;
        _RangeStop = last;
    }
    _LoopLength = _RangeStop - _RangeStart;
    _InvLoopLength = _LoopLength > 0 ? 1 / _LoopLength : 0;
    // The loop has the length of the range but starts at the first key. With a range of 0 to 30
    // and keys from 10 to 25, it runs from 10 to 40.
    _LoopStart = first;
    _LoopEnd = first + _LoopLength;

    // loopsBack reads _LoopLength, so this has to follow its update. In the example above TailGap
    // is 30 - 15 = 15; a range taken from the keys leaves none.
    const CKeyLoop loop{loopsBack(), _RangeFromKeys ? 0 : _LoopLength - (last - first)};
    for (size_t i = 0; i < _Keys.size(); ++i)
    {
        const float span = i + 1 < _Keys.size() ? _Keys[i + 1].Time - _Keys[i].Time : loop.TailGap;
        // An inverse of 0 for an empty span keeps the fraction in findSegment at 0, which is the
        // start key.
        _Keys[i].InvSpan = span > 0 ? 1 / span : 0;
    }

    // Key types without a matching deriveKeyFields overload, such as CKey, skip this step at
    // compile time.
    if constexpr (requires { deriveKeyFields(std::span(_Keys), loop); })
        deriveKeyFields(std::span(_Keys), loop);
}

template <class Key>
bool ITrackKeyFramer<Key>::loopsBack() const
{
    // A loop of infinite length never comes back to its first key: it plays the keys once and holds the last.
    return _Looping && !std::isinf(_LoopLength);
}

template <class Key>
float ITrackKeyFramer<Key>::wrapIntoLoop(float date) const
{
    kvassert(_LoopEnd > _LoopStart);
    return wrapTime(date, _LoopStart, _LoopLength, _InvLoopLength);
}

// The track must hold at least one key. A date before the first key gives that key alone, and one
// after the last key of a track that does not loop gives the last.
template <class Key>
CKeySegment<Key> ITrackKeyFramer<Key>::findSegment(float date) const
{
    prepareKeys();
    const bool loops = loopsBack() && _Keys.size() > 1;
    if (loops)
        date = wrapIntoLoop(date);

    const auto following = std::ranges::upper_bound(_Keys, date, {}, &Key::Time);
    if (following == _Keys.begin())
        return {*following};

    const Key &start = following[-1];
    const float u = segmentFraction((date - start.Time) * start.InvSpan);
    if (following != _Keys.end())
        return {start, &*following, following->Time - start.Time, u};
    // The segment across the seam, from the last key back to the first. In the loop from 10 to 40
    // with its last key at 25, date 5 wraps to 35, the span is 15 and u is 10 / 15, about 0.67.
    if (loops)
        return {start, &_Keys.front(), _LoopEnd - start.Time, u};
    return {start};
}

// The member definitions live in this source file, so a new key type needs its own line here.
template class ITrackKeyFramer<CKey<float>>;
template class ITrackKeyFramer<CKey<CVector>>;
template class ITrackKeyFramer<CKey<CQuat>>;
template class ITrackKeyFramer<CKey<sint32>>;
template class ITrackKeyFramer<CKey<CRGBA>>;
template class ITrackKeyFramer<CKey<std::string>>;
template class ITrackKeyFramer<CKey<bool>>;
template class ITrackKeyFramer<CKeyTCB<float>>;
template class ITrackKeyFramer<CKeyTCB<CVector>>;
template class ITrackKeyFramer<CKeyTCB<KVMISC::CAngleAxis>>;
template class ITrackKeyFramer<CKeyBezier<float>>;
template class ITrackKeyFramer<CKeyBezier<CVector>>;
template class ITrackKeyFramer<CKeyBezier<CQuat>>;

bool CTrackKeyFramerLinearFloat::insertLinearFloatKey(const ULinearFloatKey &key)
{
    return insertKey(key.Time, {key.Value});
}

bool CTrackKeyFramerTCBFloat::insertTCBFloatKey(const UTCBFloatKey &key)
{
    // The inner braces fill the value part and then the TCB parameters. The time is passed
    // separately, and insertKey writes it into the stored key.
    return insertKey(key.Time, {{key.Value}, {key.Tension, key.Continuity, key.Bias, key.EaseIn, key.EaseOut}});
}

bool CTrackKeyFramerBezierFloat::insertBezierFloatKey(const UBezierFloatKey &key)
{
    return insertKey(key.Time, {{key.Value}, key.InTangent, key.OutTangent, key.Hold});
}

std::unique_ptr<UTrackKeyframer> UTrackKeyframer::newLinearFloatKeyframer()
{
    return std::make_unique<CTrackKeyFramerLinearFloat>();
}

std::unique_ptr<UTrackKeyframer> UTrackKeyframer::newBezierFloatKeyframer()
{
    return std::make_unique<CTrackKeyFramerBezierFloat>();
}

std::unique_ptr<UTrackKeyframer> UTrackKeyframer::newTCBFloatKeyframer()
{
    return std::make_unique<CTrackKeyFramerTCBFloat>();
}

} // namespace KV3D
