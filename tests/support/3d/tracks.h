#pragma once

#include "wyx/3d/animation/animation.h"
#include "wyx/3d/animation/track_keyframer.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace KVTEST
{

/// `keyedTrack<CTrackKeyFramerLinearFloat>({{0, {1}}, {2, {5}}})`: pairs of a time and a key.
template <class Track>
std::unique_ptr<Track> keyedTrack(std::initializer_list<std::pair<float, typename Track::TKey>> keys)
{
    auto track = std::make_unique<Track>();
    for (const auto &[time, key] : keys)
        track->insertKey(time, key);
    return track;
}

inline std::unique_ptr<KV3D::CAnimation> animationOf(const std::string &trackName, std::unique_ptr<KV3D::ITrack> track)
{
    auto animation = std::make_unique<KV3D::CAnimation>();
    animation->addTrack(trackName, std::move(track));
    return animation;
}

/// The track's value, or a default T when it holds another type.
template <class T>
T valueAt(const KV3D::UTrack &track, float time)
{
    T value{};
    track.interpolate(time, value);
    return value;
}

} // namespace KVTEST
