/*
 * Offers typed interpolation on top of ITrack::eval, plus the default answers for tracks that take
 * no part in sample reduction or header compression. Every interpolate overload goes through
 * interpolateAs.
 */
#include "wyx/3d/animation/track.h"

#include "wyx/misc/runtime/h_timer.h"

namespace KV3D
{
namespace
{

constinit KVMISC::CHTimer InterpolateTimer("KV3D_UTrack_interpolate");

template <class T>
bool interpolateAs(const ITrack &track, float time, T &result)
{
    const KVMISC::CHTimerScope timed(InterpolateTimer);

    CAnimValueSet values;
    auto &wanted = values.pickValue<T>();
    // eval may leave the slot unwritten, as a sampled track without keys does. Starting from the
    // caller's value means that such a call returns true with the result unchanged.
    wanted.Value = result;
    // eval returns the slot that it used, so a different address means that the track has another
    // value type; result is then left alone.
    if (&track.eval(time, values) != &wanted)
        return false;
    result = wanted.Value;
    return true;
}

} // namespace

bool ITrack::interpolate(float time, bool &result) const
{
    return interpolateAs(*this, time, result);
}

bool ITrack::interpolate(float time, std::string &result) const
{
    return interpolateAs(*this, time, result);
}

bool ITrack::interpolate(float time, CQuat &result) const
{
    return interpolateAs(*this, time, result);
}

bool ITrack::interpolate(float time, CVector &result) const
{
    return interpolateAs(*this, time, result);
}

bool ITrack::interpolate(float time, CRGBA &result) const
{
    return interpolateAs(*this, time, result);
}

bool ITrack::interpolate(float time, sint32 &result) const
{
    return interpolateAs(*this, time, result);
}

bool ITrack::interpolate(float time, float &result) const
{
    return interpolateAs(*this, time, result);
}

void ITrack::applySampleDivisor(uint32) {}

bool ITrack::applyTrackQuatHeaderCompressionPass0(CQuatHeaderCounter &) const
{
    return false;
}

// Null tells the caller that there is no replacement track.
std::unique_ptr<ITrack> ITrack::applyTrackQuatHeaderCompressionPass1(uint32 &, CTrackSamplePack &) const
{
    return nullptr;
}

} // namespace KV3D
