/*
 * Offers animation play lists to callers through the UPlayList and UPlayListManager interfaces.
 * Each play list object joins a CAnimationPlaylist, a CChannelMixer and the animation set it was
 * made for, and the manager object owns the play lists it hands out beside the CPlayListManager
 * that animates them.
 */
#pragma once

#include "wyx/3d/animation/animation_playlist.h"
#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/animation/channel_mixer.h"
#include "wyx/3d/animation/play_list_manager.h"
#include "wyx/3d/user/ptr_set.h"
#include "wyx/3d/user/u_play_list.h"

namespace KV3D
{

class CPlayListUser final : public UPlayList
{
public:
    explicit CPlayListUser(CAnimationSet *animationSet);

    // The pointer is followed without a null check, so the constructor must leave both it and
    // _ChannelMixer set.
    CAnimationPlaylist &getPlayList() { return *_PlayList; }
    CChannelMixer &getChannelMixer() { return *_ChannelMixer; }

    void registerTransform(const UTransformRef &transform, const char *prefix = "") override;
    void resetAllChannels() override;
    void emptyPlayList() override;
    void setAnimation(uint8 slot, uint32 animationId) override;
    uint32 getAnimation(uint8 slot) const override;
    void setTimeOrigin(uint8 slot, double time) override;
    double getTimeOrigin(uint8 slot) const override;
    void setSpeedFactor(uint8 slot, float speed) override;
    float getSpeedFactor(uint8 slot) const override;
    void setWrapMode(uint8 slot, TWrapMode mode) override;
    TWrapMode getWrapMode(uint8 slot) const override;
    void setStartWeight(uint8 slot, float weight, double time) override;
    // Two results come back together: the weight is returned and its time is written to `time`,
    // mirroring the pair given to setStartWeight.
    float getStartWeight(uint8 slot, double &time) const override;
    void setEndWeight(uint8 slot, float weight, double time) override;
    float getEndWeight(uint8 slot, double &time) const override;
    void setWeightSmoothness(uint8 slot, float smoothness) override;
    float getWeightSmoothness(uint8 slot) const override;
    void setWeight(uint8 slot, float weight) override;
    float getLocalTime(uint8 slot, double globalTime, const UAnimationSet &animationSet) const override;
    float getLocalWeight(uint8 slot, double globalTime) const override;
    void setSkeletonWeight(uint8 slot, uint32 skeletonId, bool inverted = false) override;
    uint32 getSkeletonWeight(uint8 slot, bool &inverted) const override;
    void enableChannel(uint32 channelId, bool enable) override;
    bool isChannelEnabled(uint32 channelId) const override;

private:
    // Counted, so that the manager's registry drops them with this object.
    CCountedPtr<CAnimationPlaylist> _PlayList;
    CCountedPtr<CChannelMixer> _ChannelMixer;
    // A counted share in the caller's set, which keeps it alive for as long as this play list
    // exists.
    CCountedPtr<CAnimationSet> _AnimationSet;
};

class CPlayListManagerUser final : public UPlayListManager
{
public:
    // Deletes the play lists while _Manager is still whole. The declaration order below gives the
    // same result, and the explicit call keeps it if the members are ever reordered.
    ~CPlayListManagerUser() override { _PlayLists.clear(); }

    // The result belongs to _PlayLists: give it back through deletePlayList or leave it to the
    // destructor. Deleting it directly would make the set delete it again.
    UPlayList *createPlayList(UAnimationSet *animationSet) override;
    void deletePlayList(UPlayList *playList) override;
    void animate(double time) override;
    void setup(double time) override;

private:
    CPlayListManager _Manager;
    CPtrSet<CPlayListUser> _PlayLists;
};

} // namespace KV3D
