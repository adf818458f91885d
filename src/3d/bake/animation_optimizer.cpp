#include "wyx/3d/bake/animation_optimizer.h"

#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/animation/track_keyframer.h"
#include "wyx/3d/animation/track_sampled.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/double_vector.h"
#include "wyx/misc/stream/mem_stream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <span>
#include <utility>

using KVMISC::CDoubleVector;
using KVMISC::CQuatDouble;

namespace KV3D
{
namespace
{

constexpr uint32 MaxSampleCount = 65534;
constexpr uint32 MaxFramesBetweenKeys = 255;

/// How rotations are compared and rebuilt.
struct CRotationRules
{
    using TValue = CQuat;
    using TSampledTrack = CTrackSampledQuat;

    double MinCosine;

    static void condition(CQuat &sample, const CQuat *previous)
    {
        sample.normalize();
        if (previous)
            sample.makeClosest(*previous);
    }

    static bool canBridge(const CQuatDouble &a, const CQuatDouble &b) { return a.dot(b) >= 0; }

    /// Not `slerp`, whose single-precision parameter is off by a few hundredths of the finer threshold.
    static CQuatDouble between(const CQuatDouble &a, const CQuatDouble &b, double u)
    {
        const double cosine = a.dot(b);
        if (cosine >= 1 - 1e-6)
            return a * (1 - u) + b * u;
        const double angle = std::acos(cosine);
        return a * (std::sin((1 - u) * angle) / std::sin(angle)) + b * (std::sin(u * angle) / std::sin(angle));
    }

    bool almostEqual(const CQuatDouble &a, const CQuatDouble &b) const
    {
        return b == a || b == -a || std::abs((b * a.conjugate()).w) >= MinCosine;
    }
};

struct CPositionRules
{
    using TValue = CVector;
    using TSampledTrack = CTrackSampledVector;

    double MaxDistance;

    static void condition(CVector &, const CVector *) {}
    static bool canBridge(const CVector &, const CVector &) { return true; }

    static CDoubleVector between(const CDoubleVector &a, const CDoubleVector &b, double u)
    {
        return b * u + a * (1 - u);
    }

    bool almostEqual(const CDoubleVector &a, const CDoubleVector &b) const
    {
        return b == a || (b - a).norm() <= MaxDistance;
    }
};

template <class... Tracks>
bool isOneOf(const ITrack &track)
{
    return (dynamic_cast<const Tracks *>(&track) || ...);
}

bool isKeyedRotation(const ITrack &track)
{
    return isOneOf<CTrackKeyFramerTCBQuat, CTrackKeyFramerBezierQuat, CTrackKeyFramerLinearQuat>(track);
}

bool isKeyedPosition(const ITrack &track)
{
    return isOneOf<CTrackKeyFramerTCBVector, CTrackKeyFramerBezierVector, CTrackKeyFramerLinearVector>(track);
}

std::unique_ptr<ITrack> copyTrack(ITrack *track)
{
    KVMISC::CMemStream memory;
    memory.serialPolymorphicPtr(track);
    memory.invert();
    memory.resetPtrTable();
    return memory.read<std::unique_ptr<ITrack>>();
}

uint32 countSamples(const std::string &name, const ITrack &track, float sampleRate)
{
    const float length = track.getEndTime() - track.getBeginTime();
    if (!(length >= 0))
        throw KVMISC::Exception("the track " + name + " ends before it begins");

    const float count = std::ceil(sampleRate * length);
    if (count > MaxSampleCount)
        throw KVMISC::Exception("the track " + name + " is too long for the sample rate");

    // One sample would lose the motion of a track that lasts a single step.
    return length > 0 ? std::max(static_cast<uint32>(count), 2u) : 1;
}

template <class Rules>
std::vector<typename Rules::TValue> sampleTrack(const ITrack &track, uint32 count)
{
    const float begin = track.getBeginTime();
    const float end = track.getEndTime();
    const double step = count > 1 ? (double(end) - begin) / (count - 1) : 0;
    // A loop is back at its start at its end time, and comes to that time only in the limit: the last sample is the
    // value just before it, so that the sampled loop jumps where the track does instead of sliding back over its last
    // frame.
    const float lastTime = track.getLoopMode() ? std::nextafter(end, begin) : end;

    std::vector<typename Rules::TValue> samples(count);
    for (uint32 i = 0; i < count; ++i)
    {
        // Each time from the frame's number: a sum of steps in single precision drifts by the same rounding at every
        // step, a fifth of a second over a track of a thousand seconds.
        const float time = i + 1 == count ? lastTime : static_cast<float>(begin + step * i);
        track.interpolate(time, samples[i]);
        Rules::condition(samples[i], i > 0 ? &samples[i - 1] : nullptr);
    }
    return samples;
}

/// Whether sample `frame` is given back by going straight from the kept sample `lastFrame` to the one after it.
template <class Rules>
bool isRedundant(const std::vector<typename Rules::TValue> &samples, uint32 lastFrame, uint32 frame, const Rules &rules)
{
    const auto &last = samples[lastFrame];
    const auto &current = samples[frame];
    const auto &next = samples[frame + 1];
    const uint32 gap = frame + 1 - lastFrame;

    if (gap > MaxFramesBetweenKeys || !rules.canBridge(current, last) || !rules.canBridge(next, last))
        return false;
    if (rules.almostEqual(last, current) && rules.almostEqual(last, next))
        return true;
    return rules.almostEqual(rules.between(last, next, double(frame - lastFrame) / gap), current);
}

template <class Rules>
std::unique_ptr<ITrack> makeSampledTrack(const ITrack &track, std::span<const uint16> frames,
                                         std::span<const typename Rules::TValue> keys)
{
    auto sampled = std::make_unique<typename Rules::TSampledTrack>();
    sampled->setLoopMode(track.getLoopMode());
    sampled->build(frames, keys, track.getBeginTime(), track.getEndTime());
    return sampled;
}

template <class Rules>
std::unique_ptr<ITrack> resampleTrack(const ITrack &track, uint32 sampleCount, const Rules &rules,
                                      bool constantsMayBeDefaults)
{
    using TValue = typename Rules::TValue;

    const std::vector<TValue> samples = sampleTrack<Rules>(track, sampleCount);
    const auto equalsFirst = [&](const TValue &sample) { return rules.almostEqual(samples[0], sample); };
    if (std::all_of(samples.begin() + 1, samples.end(), equalsFirst))
    {
        if (constantsMayBeDefaults)
            return std::make_unique<CTrackDefault<TValue>>(samples[0]);
        const uint16 firstFrame = 0;
        return makeSampledTrack<Rules>(track, {&firstFrame, 1}, {samples.data(), 1});
    }

    std::vector<uint16> frames;
    std::vector<TValue> keys;
    for (uint32 frame = 0; frame < sampleCount; ++frame)
    {
        if (frame != 0 && frame + 1 != sampleCount && isRedundant(samples, frames.back(), frame, rules))
            continue;
        frames.push_back(static_cast<uint16>(frame));
        keys.push_back(samples[frame]);
    }

    return makeSampledTrack<Rules>(track, frames, keys);
}

} // namespace

void CAnimationOptimizer::setQuaternionThreshold(double lowPrecThre, double highPrecThre)
{
    kvassertAs(lowPrecThre >= 0, "lowPrecThre>=0");
    kvassertAs(highPrecThre >= 0, "highPrecThre>=0");
    _Low.MinQuatCosine = 1 - lowPrecThre;
    _High.MinQuatCosine = 1 - highPrecThre;
}

void CAnimationOptimizer::setVectorThreshold(double lowPrecThre, double highPrecThre)
{
    kvassertAs(lowPrecThre >= 0, "lowPrecThre>=0");
    kvassertAs(highPrecThre >= 0, "highPrecThre>=0");
    _Low.MaxDistance = lowPrecThre;
    _High.MaxDistance = highPrecThre;
}

void CAnimationOptimizer::setSampleFrameRate(float frameRate)
{
    kvassertAs(frameRate > 0, "frameRate>0");
    if (frameRate > 0)
        _SampleRate = frameRate;
}

bool CAnimationOptimizer::isLowPrecisionName(const std::string &trackName) const
{
    return std::ranges::any_of(_LowPrecisionNames,
                               [&](const std::string &part) { return trackName.find(part) != std::string::npos; });
}

bool CAnimationOptimizer::isTrackOptimisable(const ITrack &track)
{
    // A track without keys animates nothing: its samples would be a value that no key gave, which a player would take
    // over the channel's default.
    std::vector<float> keyTimes;
    if (const auto *keyframer = dynamic_cast<const UTrackKeyframer *>(&track))
        keyframer->getKeysInRange(-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                  keyTimes);
    return (isKeyedRotation(track) || isKeyedPosition(track)) && !keyTimes.empty();
}

void CAnimationOptimizer::optimize(const CAnimation &animIn, CAnimation &animOut) const
{
    std::set<std::string> names;
    animIn.getTrackNames(names);

    std::vector<std::pair<std::string, std::unique_ptr<ITrack>>> tracks;
    for (const std::string &name : names)
    {
        ITrack *track = animIn.getTrack(animIn.getIdTrackByName(name));
        tracks.emplace_back(name, isTrackOptimisable(*track) ? nullptr : copyTrack(track));
    }

    // A default track has no time of its own and counts in the animation's times as lasting from 0 to 0, which would
    // move the begin of an animation that starts after 0, and so the time at which it is played from, or the end of
    // one that ends before 0. Such an animation keeps its constant tracks as single samples over their own range.
    // Asked once the copies are made: asking brings a key-framed track's range up to date, which its copy would store.
    // Nor may a constant become one when it is what holds an animation's begin before 0: the begin would move up to
    // the next track's or to 0. The end needs no such care, since the minimum end time below holds it.
    const float begin = animIn.getBeginTime();
    const bool constantsMayBeDefaults = !(begin > 0) && !(animIn.getEndTime() < 0);

    CAnimation optimized;
    for (auto &[name, track] : tracks)
    {
        if (!track)
        {
            const ITrack &source = *animIn.getTrack(animIn.getIdTrackByName(name));
            const bool holdsBegin = begin < 0 && source.getBeginTime() <= begin;
            track = optimizeTrack(name, source, constantsMayBeDefaults && !holdsBegin);
        }
        optimized.addTrack(name, std::move(track));
    }
    for (const std::string &shapeName : animIn.getSssShapeNames())
        optimized.addSssShapeName(shapeName);

    // The longest track may have become a constant, which has no duration.
    optimized.setMinimumEndTime(animIn.getEndTime());
    animOut = std::move(optimized);
}

std::unique_ptr<ITrack> CAnimationOptimizer::optimizeTrack(const std::string &name, const ITrack &track,
                                                           bool constantsMayBeDefaults) const
{
    const CPrecision &precision = isLowPrecisionName(name) ? _Low : _High;
    const uint32 sampleCount = countSamples(name, track, _SampleRate);
    if (isKeyedRotation(track))
        return resampleTrack(track, sampleCount, CRotationRules{precision.MinQuatCosine}, constantsMayBeDefaults);
    return resampleTrack(track, sampleCount, CPositionRules{precision.MaxDistance}, constantsMayBeDefaults);
}

} // namespace KV3D
