#pragma once

#include "wyx/3d/animation/animation_playlist.h"
#include "wyx/3d/user/u_transformable.h"

namespace KV3D
{

class UAnimationSet;

/// Up to 8 animations of one set, mixed into the models registered on it. Slots are 0 to 7: the others are ignored,
/// and read as zero.
class UPlayList
{
public:
    using TWrapMode = CAnimationPlaylist::TWrapMode;
    static constexpr uint32 empty = CAnimationPlaylist::empty;

    virtual ~UPlayList() = default;

    /// The model's animated values join this play list's mixer under the prefix.
    virtual void registerTransform(const UTransformRef &transform, const char *prefix = "") = 0;
    virtual void resetAllChannels() = 0;
    /// Every slot as new, but for its wrap mode.
    virtual void emptyPlayList() = 0;
    virtual void setAnimation(uint8 slot, uint32 animationId) = 0;
    virtual uint32 getAnimation(uint8 slot) const = 0;
    virtual void setTimeOrigin(uint8 slot, double time) = 0;
    virtual double getTimeOrigin(uint8 slot) const = 0;
    virtual void setSpeedFactor(uint8 slot, float speed) = 0;
    virtual float getSpeedFactor(uint8 slot) const = 0;
    virtual void setWrapMode(uint8 slot, TWrapMode mode) = 0;
    virtual TWrapMode getWrapMode(uint8 slot) const = 0;
    virtual void setStartWeight(uint8 slot, float weight, double time) = 0;
    virtual float getStartWeight(uint8 slot, double &time) const = 0;
    virtual void setEndWeight(uint8 slot, float weight, double time) = 0;
    virtual float getEndWeight(uint8 slot, double &time) const = 0;
    virtual void setWeightSmoothness(uint8 slot, float smoothness) = 0;
    virtual float getWeightSmoothness(uint8 slot) const = 0;
    /// Both weights, at time 0.
    virtual void setWeight(uint8 slot, float weight) = 0;
    /// The slot's animation time at a global time; the global time itself without an animation.
    virtual float getLocalTime(uint8 slot, double globalTime, const UAnimationSet &animationSet) const = 0;
    virtual float getLocalWeight(uint8 slot, double globalTime) const = 0;
    /// 0xFFFFFFFF removes it.
    virtual void setSkeletonWeight(uint8 slot, uint32 skeletonId, bool inverted = false) = 0;
    virtual uint32 getSkeletonWeight(uint8 slot, bool &inverted) const = 0;
    /// An unknown channel is ignored, and reads as disabled.
    virtual void enableChannel(uint32 channelId, bool enable) = 0;
    virtual bool isChannelEnabled(uint32 channelId) const = 0;
};

/// Makes play lists and drives them all at once. Made and deleted by the scene user.
class UPlayListManager
{
public:
    virtual ~UPlayListManager() = default;

    virtual UPlayList *createPlayList(UAnimationSet *animationSet) = 0;
    virtual void deletePlayList(UPlayList *playList) = 0;
    /// Sets every mixer up at the time, and evaluates it.
    virtual void animate(double time) = 0;
    virtual void setup(double time) = 0;
};

} // namespace KV3D
