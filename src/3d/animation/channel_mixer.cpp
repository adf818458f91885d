/*
 * Keeps what a mixer plays between evaluations: channels registered under the ids of an animation
 * set, and slots that each hold an animation, a time, a weight and an optional skeleton weight
 * table. Changes to animations and channels only raise flags, and the next evaluation looks tracks
 * up again and rebuilds its lists from them. The animation set must be given first, because
 * channels, animations and tables are all looked up in it.
 */
#include "wyx/3d/animation/channel_mixer.h"

#include "wyx/3d/animation/animation_set.h"
#include "wyx/misc/log/debug.h"

#include <typeinfo>

namespace KV3D
{

void CChannelMixer::setAnimationSet(const CAnimationSet *animationSet)
{
    // Slots survive when the same set is given again, but the channels are dropped in either case
    // and have to be registered anew.
    if (animationSet != _AnimationSet)
        for (uint32 slot = 0; slot < NumAnimationSlot; ++slot)
        {
            emptySlot(slot);
            // emptySlot returns early on a slot without an animation, which may still carry a
            // skeleton weight.
            resetSkeletonWeight(slot);
        }
    _AnimationSet = animationSet;
    resetChannels();
}

// Returns the channel's id, or -1 without a set, with a null argument or with a name that the set
// does not know. A channel already under that id is replaced, its enable flags included.
sint32 CChannelMixer::addChannel(const std::string &name, IAnimatable *animatable, IAnimatedValue *value,
                                 const ITrack *defaultValue, uint32 valueId, uint32 ownerValueId, bool detail)
{
    kvassert(animatable);
    kvassert(value);
    kvassert(defaultValue);
    if (!checkAnimationSet() || !animatable || !value || !defaultValue)
        return -1;

    const uint32 channelId = _AnimationSet->getChannelIdByName(name);
    if (channelId == CAnimationSet::NotFound)
        return -1;

    CMixerChannel &channel = _Channels[channelId];
    channel = {name, animatable, value, valueId, ownerValueId, defaultValue, _AnimationSet->getBuildCount(), detail};
    // typeid compares the exact type. The flag makes the blending bring rotations to the same side
    // before mixing them.
    channel.IsQuaternion = typeid(*value) == typeid(CAnimatedValueBlendable<CQuat>);
    channel.Tracks.fill(defaultValue);
    // A slot keeps its skeleton weight for the channels registered after it was applied.
    for (uint32 slot = 0; slot < NumAnimationSlot; ++slot)
        channel.SlotFactors[slot] = skeletonFactor(_Slots[slot], name);

    // Slots filled earlier have no track for this channel yet, so they are marked for a new
    // lookup. Until then the default track stands in.
    markAnimatedSlotsChanged();
    copyTrackValue(channel, *defaultValue, 0);
    return static_cast<sint32>(channelId);
}

void CChannelMixer::resetChannels()
{
    // The evaluation lists hold pointers to these channels; the flag raised next has them rebuilt
    // before they are walked again.
    _Channels.clear();
    markAnimatedSlotsChanged();
}

void CChannelMixer::enableChannel(uint32 channelId, bool enable)
{
    setEnableFlag(channelId, &CMixerChannel::UserEnabled, enable);
}

void CChannelMixer::lodEnableChannel(uint32 channelId, bool enable)
{
    setEnableFlag(channelId, &CMixerChannel::LodEnabled, enable);
}

bool CChannelMixer::isChannelEnabled(uint32 channelId) const
{
    const auto found = _Channels.find(channelId);
    return found != _Channels.end() && found->second.UserEnabled;
}

bool CChannelMixer::isChannelLodEnabled(uint32 channelId) const
{
    const auto found = _Channels.find(channelId);
    return found != _Channels.end() && found->second.LodEnabled;
}

void CChannelMixer::setSlotAnimation(uint32 slot, uint32 animationId)
{
    if (!checkSlot(slot) || !checkAnimationSet())
        return;
    const CAnimation *animation = _AnimationSet->getAnimation(animationId);
    // Setting the same animation again costs nothing, so a playlist may do it at every update
    // without a new track lookup.
    if (animation == _Slots[slot].Animation)
        return;
    _Slots[slot].Animation = animation;
    markSlotChanged(_Slots[slot]);
}

const CAnimation *CChannelMixer::getSlotAnimation(uint32 slot) const
{
    return checkSlot(slot) ? _Slots[slot].Animation : nullptr;
}

void CChannelMixer::setSlotTime(uint32 slot, float time)
{
    // Time and weight are read straight from the slot during evaluation, so they raise no flag.
    if (checkSlot(slot))
        _Slots[slot].Time = time;
}

void CChannelMixer::setSlotWeight(uint32 slot, float weight)
{
    if (checkSlot(slot))
        _Slots[slot].Weight = weight;
}

void CChannelMixer::emptySlot(uint32 slot)
{
    if (!getSlotAnimation(slot))
        return;
    _Slots[slot].Animation = nullptr;
    resetSkeletonWeight(slot);
    markSlotChanged(_Slots[slot]);
}

void CChannelMixer::emptyAllSlots()
{
    for (uint32 slot = 0; slot < NumAnimationSlot; ++slot)
        emptySlot(slot);
}

void CChannelMixer::applySkeletonWeight(uint32 slot, uint32 skeletonId, bool invert)
{
    if (!checkSlot(slot) || !checkAnimationSet())
        return;
    const CSkelWeightTable *table = _AnimationSet->getSkeletonWeight(skeletonId);
    if (!table || (table == _Slots[slot].SkeletonWeight && invert == _Slots[slot].SkeletonWeightInverted))
        return;

    _Slots[slot].SkeletonWeight = table;
    _Slots[slot].SkeletonWeightInverted = invert;
    // A channel that the former table named and this one does not is played in full, as on a slot without one.
    // One registered before the set was built anew has an id of the former build, and is found by its name.
    for (auto &[channelId, channel] : _Channels)
        channel.SlotFactors[slot] =
            channel.SetBuild == _AnimationSet->getBuildCount() ? 1 : skeletonFactor(_Slots[slot], channel.Name);
    for (uint32 index = 0; index < table->getNodeCount(); ++index)
    {
        // An inverted table turns a weight of 0.25 into 0.75.
        const auto &[name, weight] = table->getNode(index);
        CMixerChannel *channel = findChannel(_AnimationSet->getChannelIdByName(name));
        // The id may be held by a channel of a former build that has another name, so the name is
        // compared too.
        if (channel && channel->Name == name)
            channel->SlotFactors[slot] = invert ? 1 - weight : weight;
    }
}

// Finds the factor of a single channel by name, without channel ids. When a table names it twice
// the last node wins, as it does in applySkeletonWeight.
float CChannelMixer::skeletonFactor(const CMixerSlot &slot, const std::string &channelName)
{
    float factor = 1;
    if (const CSkelWeightTable *table = slot.SkeletonWeight)
        for (uint32 index = 0; index < table->getNodeCount(); ++index)
            if (const auto &[name, weight] = table->getNode(index); name == channelName)
                factor = slot.SkeletonWeightInverted ? 1 - weight : weight;
    return factor;
}

void CChannelMixer::resetSkeletonWeight(uint32 slot)
{
    if (!checkSlot(slot) || !_Slots[slot].SkeletonWeight)
        return;
    _Slots[slot].SkeletonWeight = nullptr;
    _Slots[slot].SkeletonWeightInverted = false;
    for (auto &[channelId, channel] : _Channels)
        channel.SlotFactors[slot] = 1;
}

bool CChannelMixer::checkSlot(uint32 slot)
{
    kvassertAs(slot < NumAnimationSlot, "slot<NumAnimationSlot");
    return slot < NumAnimationSlot;
}

bool CChannelMixer::checkAnimationSet() const
{
    kvassert(_AnimationSet);
    return _AnimationSet != nullptr;
}

CChannelMixer::CMixerChannel *CChannelMixer::findChannel(uint32 channelId)
{
    const auto found = _Channels.find(channelId);
    return found == _Channels.end() ? nullptr : &found->second;
}

// The flag does not affect which tracks are bound, so only the lists are rebuilt. An unknown
// channel is ignored.
void CChannelMixer::setEnableFlag(uint32 channelId, bool CMixerChannel::*flag, bool enable)
{
    if (CMixerChannel *channel = findChannel(channelId))
    {
        channel->*flag = enable;
        _ListToEvalDirt = true;
    }
}

void CChannelMixer::markSlotChanged(CMixerSlot &slot)
{
    // The slot's own flag limits the track lookup to that slot, and the shared one starts the pass
    // over all channels.
    slot.Changed = true;
    _SlotsChanged = true;
}

void CChannelMixer::markAnimatedSlotsChanged()
{
    // Raised even when no slot plays: the lists would otherwise keep pointers to channels that
    // were removed.
    _ListToEvalDirt = true;
    for (CMixerSlot &slot : _Slots)
        if (slot.Animation)
            markSlotChanged(slot);
}

} // namespace KV3D
