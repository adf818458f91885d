#pragma once

#include "wyx/3d/animation/animatable.h"
#include "wyx/3d/animation/animated_value.h"

#include <array>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace KV3D
{

class CAnimation;
class CAnimationSet;
class CSkelWeightTable;

/// Plays up to eight weighted animations of one set into the values of animatable objects.
///
/// It owns neither the set nor the objects. The set must outlive its use here; an object may go at any time.
/// Global channels are evaluated whenever the mixer is animated, detail channels only when their model is seen.
class CChannelMixer : public CRefCount
{
public:
    static constexpr uint32 NumAnimationSlot = 8;

    /// Drops every channel, and on a change of set empties the slots as well.
    void setAnimationSet(const CAnimationSet *animationSet);
    const CAnimationSet *getAnimationSet() const { return _AnimationSet; }

    /// Sets the value to its default and returns the channel id; -1 when the set has no channel of that name.
    /// A second value under one name replaces the first.
    sint32 addChannel(const std::string &name, IAnimatable *animatable, IAnimatedValue *value,
                      const ITrack *defaultValue, uint32 valueId, uint32 ownerValueId, bool detail);
    void resetChannels();

    /// `eval` skips a channel unless both the user and the level of detail enable it. Unknown ids are ignored.
    void enableChannel(uint32 channelId, bool enable);
    void lodEnableChannel(uint32 channelId, bool enable);
    bool isChannelEnabled(uint32 channelId) const;
    bool isChannelLodEnabled(uint32 channelId) const;

    void setSlotAnimation(uint32 slot, uint32 animationId);
    const CAnimation *getSlotAnimation(uint32 slot) const;
    void setSlotTime(uint32 slot, float time);
    /// Weights are relative to one another; a slot whose weight is not above 0 is silent.
    void setSlotWeight(uint32 slot, float weight);
    void emptySlot(uint32 slot);
    void emptyAllSlots();

    /// Scales the slot's weight in each channel that the table names, by 1 - weight when `invert`; the other channels
    /// play the slot in full. A channel whose weight comes to 0 or less, or to no number, is not played by the slot.
    void applySkeletonWeight(uint32 slot, uint32 skeletonId, bool invert = false);
    void resetSkeletonWeight(uint32 slot);

    /// Evaluates the global or the detail channels; the latter once for each `evalDetailDate`.
    void eval(bool detail, uint64 evalDetailDate = 0);
    void resetEvalDetailDate() { _LastEvalDetailDate = NoDate; }

    /// Evaluates those channels, enabled or not. Unknown ids, such as -1, are skipped.
    void evalChannels(std::span<const sint32> channelIds);

private:
    static constexpr uint64 NoDate = ~uint64{0};

    struct CMixerSlot
    {
        const CAnimation *Animation = nullptr;
        const CSkelWeightTable *SkeletonWeight = nullptr;
        bool SkeletonWeightInverted = false;
        float Time = 0;
        float Weight = 1;
        /// The channels have not been bound to this animation yet.
        bool Changed = false;

        bool isActive() const { return Animation && Weight > 0; }
    };

    struct CMixerChannel
    {
        std::string Name;
        CWeakRefPtr<IAnimatable> Object;
        IAnimatedValue *Value = nullptr;
        uint32 ValueId = 0;
        uint32 OwnerValueId = 0;
        const ITrack *DefaultTrack = nullptr;
        /// The build of the set whose channel ids the channel's id is one of.
        uint32 SetBuild = 0;
        bool Detail = false;
        bool IsQuaternion = false;
        bool UserEnabled = true;
        bool LodEnabled = true;
        /// Some slot has a track for it.
        bool Animated = false;
        std::array<const ITrack *, NumAnimationSlot> Tracks{};
        std::array<float, NumAnimationSlot> SlotFactors{};
    };

    static bool checkSlot(uint32 slot);
    bool checkAnimationSet() const;
    CMixerChannel *findChannel(uint32 channelId);
    void setEnableFlag(uint32 channelId, bool CMixerChannel::*flag, bool enable);
    /// The weight that the slot's skeleton weight gives the channel of that name.
    static float skeletonFactor(const CMixerSlot &slot, const std::string &channelName);
    void markSlotChanged(CMixerSlot &slot);
    void markAnimatedSlotsChanged();

    void refreshBindings();
    void rebuildChannelLists();
    void rebuildEvalArrays();
    const ITrack *findTrack(const CAnimation &animation, uint32 channelId, const CMixerChannel &channel);

    size_t countActiveSlots() const;
    void copyTrackValue(const CMixerChannel &channel, const ITrack &track, float time);
    void evalBlendedChannel(const CMixerChannel &channel);

    std::array<CMixerSlot, NumAnimationSlot> _Slots;
    const CAnimationSet *_AnimationSet = nullptr;
    std::map<uint32, CMixerChannel> _Channels;
    uint64 _LastEvalDetailDate = NoDate;
    bool _SlotsChanged = false;

    /// The animated and enabled channels of each kind; out of date while `_ListToEvalDirt`.
    std::vector<const CMixerChannel *> _GlobalChannels;
    std::vector<const CMixerChannel *> _DetailChannels;
    bool _ListToEvalDirt = false;

    CAnimValueSet _TrackValues;
};

} // namespace KV3D
