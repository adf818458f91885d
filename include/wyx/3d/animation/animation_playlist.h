#pragma once

#include "wyx/3d/animation/channel_mixer.h"

#include <array>

namespace KV3D
{

/// What each slot of a channel mixer plays, as a function of one global time in seconds. Slots go from 0 to 7.
class CAnimationPlaylist : public CRefCount
{
public:
    /// No animation, or no skeleton weight.
    static constexpr uint32 empty = 0xFFFFFFFF;

    /// What happens outside an animation's range.
    enum TWrapMode : sint32
    {
        Clamp,
        Repeat,
        Disable,
        WrapModeCount
    };

    void setAnimation(uint8 slot, uint32 animationId) { _Slots.at(slot).Animation = animationId; }
    uint32 getAnimation(uint8 slot) const { return _Slots.at(slot).Animation; }

    void setSkeletonWeight(uint8 slot, uint32 skeletonId, bool inverted = false);
    uint32 getSkeletonWeight(uint8 slot, bool &inverted) const;

    /// The global time at which the animation is at its beginning.
    void setTimeOrigin(uint8 slot, double time) { _Slots.at(slot).TimeOrigin = time; }
    double getTimeOrigin(uint8 slot) const { return _Slots.at(slot).TimeOrigin; }

    void setSpeed(uint8 slot, float speed) { _Slots.at(slot).Speed = speed; }
    float getSpeed(uint8 slot) const { return _Slots.at(slot).Speed; }

    /// The two ends of the ramp that the slot's weight follows.
    void setStartWeight(uint8 slot, float weight, double time) { _Slots.at(slot).Start = {weight, time}; }
    void setEndWeight(uint8 slot, float weight, double time) { _Slots.at(slot).End = {weight, time}; }
    float getStartWeight(uint8 slot, double &time) const;
    float getEndWeight(uint8 slot, double &time) const;

    /// 0 for a straight ramp, 1 for a cubic one that starts and ends flat.
    void setSmoothness(uint8 slot, float smoothness) { _Slots.at(slot).Smoothness = smoothness; }
    float getSmoothness(uint8 slot) const { return _Slots.at(slot).Smoothness; }

    void setWrapMode(uint8 slot, TWrapMode mode) { _Slots.at(slot).WrapMode = mode; }
    TWrapMode getWrapMode(uint8 slot) const { return _Slots.at(slot).WrapMode; }

    /// Resets all but the wrap modes.
    void emptyAll();

    /// The slot must hold an animation of `animationSet`. A time that is not a number, from a speed or an origin that
    /// is not one, is the animation's begin in Clamp and Repeat, and turns the slot off in Disable.
    float getLocalTime(uint8 slot, double globalTime, const CAnimationSet &animationSet) const;
    float getLocalWeight(uint8 slot, double globalTime) const;
    static float computeBlendWeight(double startTime, double endTime, double time, float startWeight, float endWeight,
                                    float smoothness);

    void setupMixer(CChannelMixer &mixer, double globalTime) const;

    void serial(IStream &stream);

private:
    struct CRampEnd
    {
        float Weight = 1;
        double Time = 0;
    };

    struct CSlot
    {
        uint32 Animation = empty;
        uint32 SkeletonWeight = empty;
        bool SkeletonWeightInverted = false;
        double TimeOrigin = 0;
        float Speed = 1;
        CRampEnd Start{};
        CRampEnd End{};
        float Smoothness = 0;
        TWrapMode WrapMode = Clamp;
    };

    /// False, with nothing set, when the slot is switched off at that time.
    bool setupSlotTime(CChannelMixer &mixer, uint8 slot, double globalTime) const;

    std::array<CSlot, CChannelMixer::NumAnimationSlot> _Slots;
};

} // namespace KV3D
