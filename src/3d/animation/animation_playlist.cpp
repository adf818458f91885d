/*
 * Turns a global time into what a channel mixer plays. A slot holds an animation id, a time
 * origin, a speed, a wrap mode and a blend between a start and an end weight, and setupMixer
 * pushes these into the mixer. Local times and weights are computed afresh from the global time,
 * so dates may be asked for in any order. The mixer needs its animation set beforehand, as time
 * ranges come from the animations in it.
 */
#include "wyx/3d/animation/animation_playlist.h"

#include "wyx/3d/animation/animation_set.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>

namespace KV3D
{
namespace
{

float repeatTime(float time, float begin, float end)
{
    // The test below is negated so that a length that is not a number fails it, as a zero or
    // negative one does.
    const float length = end - begin;
    // An infinite time has no place in the loop: it is held at the begin, as one that is not a number is.
    if (!(length > 0) || !std::isfinite(time - begin))
        return begin;
    // fmod keeps the sign of the time, so a time before the begin lands below it and needs one
    // length more. In a loop from 2 to 5, time 9 gives 2 + 1 = 3, and time 1 gives 2 - 1 = 1, then
    // 4.
    const float wrapped = begin + std::fmod(time - begin, length);
    return time >= begin ? wrapped : wrapped + length;
}

} // namespace

void CAnimationPlaylist::setSkeletonWeight(uint8 slot, uint32 skeletonId, bool inverted)
{
    _Slots.at(slot).SkeletonWeight = skeletonId;
    _Slots.at(slot).SkeletonWeightInverted = inverted;
}

uint32 CAnimationPlaylist::getSkeletonWeight(uint8 slot, bool &inverted) const
{
    inverted = _Slots.at(slot).SkeletonWeightInverted;
    return _Slots.at(slot).SkeletonWeight;
}

float CAnimationPlaylist::getStartWeight(uint8 slot, double &time) const
{
    time = _Slots.at(slot).Start.Time;
    return _Slots.at(slot).Start.Weight;
}

float CAnimationPlaylist::getEndWeight(uint8 slot, double &time) const
{
    time = _Slots.at(slot).End.Time;
    return _Slots.at(slot).End.Weight;
}

void CAnimationPlaylist::emptyAll()
{
    // The wrap mode outlives the emptying; the other fields return to their defaults.
    for (CSlot &slot : _Slots)
        slot = {.WrapMode = slot.WrapMode};
}

float CAnimationPlaylist::getLocalTime(uint8 slot, double globalTime, const CAnimationSet &animationSet) const
{
    const CSlot &played = _Slots.at(slot);
    const CAnimation *animation = animationSet.getAnimation(played.Animation);
    if (!animation)
        return static_cast<float>(globalTime);

    const float begin = animation->getBeginTime();
    const float end = animation->getEndTime();
    // The origin is subtracted in double, before the cast, so a large global time keeps its
    // fraction. With begin 0, origin 10 and speed 2, global time 13 is local time 6.
    const float time = begin + static_cast<float>((globalTime - played.TimeOrigin) * played.Speed);
    // A time that is not a number, from a damaged speed or origin, lies in no range: the wrapping modes hold it
    // at the begin, and Disable turns the slot off.
    if (std::isnan(time) && played.WrapMode != Disable)
        return begin;
    if (played.WrapMode == Clamp)
        return std::min(std::max(time, begin), end);
    return played.WrapMode == Repeat ? repeatTime(time, begin, end) : time;
}

float CAnimationPlaylist::getLocalWeight(uint8 slot, double globalTime) const
{
    const CSlot &played = _Slots.at(slot);
    return computeBlendWeight(played.Start.Time, played.End.Time, globalTime, played.Start.Weight, played.End.Weight,
                              played.Smoothness);
}

float CAnimationPlaylist::computeBlendWeight(double startTime, double endTime, double time, float startWeight,
                                             float endWeight, float smoothness)
{
    // These two tests also cover an end that is not after the start, so the division below has a
    // divisor above 0.
    if (time <= startTime)
        return startWeight;
    if (time >= endTime)
        return endWeight;

    const double x = (time - startTime) / (endTime - startTime);
    const double rise = double(endWeight) - startWeight;
    const double linear = startWeight + rise * x;
    if (smoothness < 0.0001f)
        return static_cast<float>(linear);

    // This cubic is flat at both ends. From weight 0 to 1 at x = 0.25 it gives 0.15625 where the
    // line gives 0.25, and a smoothness of 0.5 lands halfway, at 0.203125.
    const double smooth = -2 * rise * x * x * x + 3 * rise * x * x + startWeight;
    return static_cast<float>(smoothness * smooth + (1.0 - smoothness) * linear);
}

// False means that the slot must be silent, which happens in Disable mode only. With nothing to
// play it returns true and leaves the slot's time alone.
bool CAnimationPlaylist::setupSlotTime(CChannelMixer &mixer, uint8 slot, double globalTime) const
{
    const CAnimationSet *animationSet = mixer.getAnimationSet();
    if (!animationSet || getAnimation(slot) == empty)
        return true;

    const float time = getLocalTime(slot, globalTime, *animationSet);
    if (getWrapMode(slot) == Disable)
    {
        const CAnimation *animation = animationSet->getAnimation(getAnimation(slot));
        if (!animation || !(time >= animation->getBeginTime() && time <= animation->getEndTime()))
            return false;
    }
    mixer.setSlotTime(slot, time);
    return true;
}

void CAnimationPlaylist::setupMixer(CChannelMixer &mixer, double globalTime) const
{
    for (uint8 slot = 0; slot < _Slots.size(); ++slot)
    {
        const CSlot &played = _Slots[slot];
        if (!setupSlotTime(mixer, slot, globalTime))
        {
            mixer.emptySlot(slot);
            continue;
        }

        // Emptying a slot that was playing also drops its skeleton weight in the mixer, so the
        // skeleton weight is applied after this step.
        if (played.Animation == empty)
            mixer.emptySlot(slot);
        else
            mixer.setSlotAnimation(slot, played.Animation);

        if (played.SkeletonWeight == empty)
            mixer.resetSkeletonWeight(slot);
        else
            mixer.applySkeletonWeight(slot, played.SkeletonWeight, played.SkeletonWeightInverted);

        mixer.setSlotWeight(slot, getLocalWeight(slot, globalTime));
    }
}

void CAnimationPlaylist::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    // The order of the fields is the stored layout: changing it makes existing streams unreadable.
    for (CSlot &slot : _Slots)
        stream.serial(slot.Animation, slot.SkeletonWeight, slot.SkeletonWeightInverted, slot.TimeOrigin, slot.Speed,
                      slot.Start.Weight, slot.Start.Time, slot.End.Weight, slot.End.Time, slot.Smoothness,
                      slot.WrapMode);
}

} // namespace KV3D
