#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/animation/channel_mixer.h"

#include <algorithm>
#include <limits>
#include <typeinfo>
#include <utility>

namespace KV3D
{
namespace
{

// Eight of them still add up to a finite sum.
constexpr double HeaviestWeight = std::numeric_limits<float>::max();

/// The value of `track` at `time`, in `values`. A track without keys writes nothing: the channel's default then shows
/// through it, where the shared values would still hold the channel evaluated before.
const IAnimatedValue &evalOverDefault(const ITrack &track, const ITrack &defaultTrack, float time,
                                      CAnimValueSet &values)
{
    if (&track != &defaultTrack)
        defaultTrack.eval(0, values);
    return track.eval(time, values);
}

} // namespace

void CChannelMixer::eval(bool detail, uint64 evalDetailDate)
{
    if (detail && std::exchange(_LastEvalDetailDate, evalDetailDate) == evalDetailDate)
        return;
    refreshBindings();

    const auto &channels = detail ? _DetailChannels : _GlobalChannels;
    const size_t activeSlots = countActiveSlots();
    if (activeSlots == 1)
    {
        const size_t slot = std::ranges::find_if(_Slots, &CMixerSlot::isActive) - _Slots.begin();
        for (const CMixerChannel *channel : channels)
            if (channel->SlotFactors[slot] > 0)
                copyTrackValue(*channel, *channel->Tracks[slot], _Slots[slot].Time);
    }
    else if (activeSlots > 1)
        for (const CMixerChannel *channel : channels)
            evalBlendedChannel(*channel);
}

void CChannelMixer::evalChannels(std::span<const sint32> channelIds)
{
    if (channelIds.empty())
        return;
    refreshBindings();
    if (countActiveSlots() == 0)
        return;

    for (const sint32 channelId : channelIds)
        if (const CMixerChannel *channel = findChannel(channelId))
            evalBlendedChannel(*channel);
}

void CChannelMixer::refreshBindings()
{
    if (std::exchange(_SlotsChanged, false))
        rebuildChannelLists();
    if (std::exchange(_ListToEvalDirt, false))
        rebuildEvalArrays();
}

void CChannelMixer::rebuildChannelLists()
{
    for (auto &[channelId, channel] : _Channels)
    {
        bool animated = false;
        for (uint32 slot = 0; slot < NumAnimationSlot; ++slot)
        {
            if (!_Slots[slot].Animation)
                continue;
            if (_Slots[slot].Changed)
                channel.Tracks[slot] = findTrack(*_Slots[slot].Animation, channelId, channel);
            animated |= channel.Tracks[slot] != channel.DefaultTrack;
        }

        if (channel.Animated && !animated)
            copyTrackValue(channel, *channel.DefaultTrack, 0);
        channel.Animated = animated;
    }

    for (CMixerSlot &slot : _Slots)
        slot.Changed = false;
    _ListToEvalDirt = true;
}

const ITrack *CChannelMixer::findTrack(const CAnimation &animation, uint32 channelId, const CMixerChannel &channel)
{
    // A set cleared and built anew numbers its channels afresh: the channel's id holds for the animations of the
    // build it was registered in, and the others are searched by its name.
    const bool sameBuild = animation.getChannelIdsBuild() == channel.SetBuild;
    const uint32 trackId = _AnimationSet->isAnimHeaderOptimized() && sameBuild
                               ? animation.getTrackIdByChannelId(channelId)
                               : animation.getIdTrackByName(channel.Name);
    if (trackId == CAnimation::NotFound || !channel.Object)
        return channel.DefaultTrack;

    // A file may hold a track of any type under the channel's name.
    const ITrack *track = animation.getTrack(trackId);
    const IAnimatedValue &sample = track->eval(0, _TrackValues);
    return typeid(sample) == typeid(*channel.Value) ? track : channel.DefaultTrack;
}

void CChannelMixer::rebuildEvalArrays()
{
    _GlobalChannels.clear();
    _DetailChannels.clear();
    for (const auto &[channelId, channel] : _Channels)
        if (channel.Animated && channel.UserEnabled && channel.LodEnabled)
            (channel.Detail ? _DetailChannels : _GlobalChannels).push_back(&channel);
}

size_t CChannelMixer::countActiveSlots() const
{
    return std::ranges::count_if(_Slots, &CMixerSlot::isActive);
}

void CChannelMixer::copyTrackValue(const CMixerChannel &channel, const ITrack &track, float time)
{
    if (!channel.Object)
        return;
    channel.Value->copy(evalOverDefault(track, *channel.DefaultTrack, time, _TrackValues));
    channel.Object->touch(channel.ValueId, channel.OwnerValueId);
}

void CChannelMixer::evalBlendedChannel(const CMixerChannel &channel)
{
    if (!channel.Object)
        return;

    CQuat &rotation = _TrackValues.QuatValue.Value;
    CQuat firstRotation;
    double accumulated = 0;
    bool first = true;
    for (uint32 slot = 0; slot < NumAnimationSlot; ++slot)
    {
        // A weight that is not above 0, or not a number, would leave no number in the blend. An infinite weight
        // outweighs every finite one and ties with another.
        const double weight = std::min(double(channel.SlotFactors[slot]) * _Slots[slot].Weight, HeaviestWeight);
        if (!_Slots[slot].isActive() || !(weight > 0))
            continue;

        const IAnimatedValue &value =
            evalOverDefault(*channel.Tracks[slot], *channel.DefaultTrack, _Slots[slot].Time, _TrackValues);
        if (std::exchange(first, false))
        {
            firstRotation = rotation;
            channel.Value->copy(value);
        }
        else
        {
            if (channel.IsQuaternion)
                rotation.makeClosest(firstRotation);
            channel.Value->blend(value, static_cast<float>(accumulated / (accumulated + weight)));
        }
        accumulated += weight;
    }
    channel.Object->touch(channel.ValueId, channel.OwnerValueId);
}

} // namespace KV3D
