/*
 * Gives callers a slot-based play list over an engine playlist and a channel mixer, which the
 * constructor creates as a pair bound to one animation set. Slot calls check the index first: with
 * a bad slot a setter does nothing and a getter returns a fixed fallback. The manager keeps the
 * play lists it creates and registers each pair with its engine manager, which then animates and
 * sets them up for a given time. A list has to leave the engine manager before it is freed.
 */
#include "wyx/3d/user/play_list_user.h"

#include "wyx/3d/scene/transform.h"
#include "wyx/3d/user/animation_set_user.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/h_timer.h"

namespace KV3D
{

using KVMISC::CHTimer;
using KVMISC::CHTimerScope;

// Wrap modes and the empty id pass between the two classes untranslated, so both sides have to
// agree on them. The build stops here when the mode count or the empty value differs.
static_assert(uint32(UPlayList::TWrapMode::WrapModeCount) == uint32(CAnimationPlaylist::WrapModeCount));
static_assert(UPlayList::empty == CAnimationPlaylist::empty);

namespace
{

constinit CHTimer UIPlayListTimer("KV3D_UI_PlayList");
constinit CHTimer AnimateTimer("KV3D_Render_PlayListMgr_Animate");
constinit CHTimer SetupTimer("KV3D_Render_PlayListMgr_Setup");

// Valid slots run from 0 up to, but not including, NumAnimationSlot. The slot methods below rely
// on this test before they hand a slot to the engine playlist.
constexpr bool isSlot(uint8 slot)
{
    return slot < CChannelMixer::NumAnimationSlot;
}

} // namespace

CPlayListUser::CPlayListUser(CAnimationSet *animationSet)
    : _PlayList(new CAnimationPlaylist), _ChannelMixer(new CChannelMixer), _AnimationSet(animationSet)
{
    kvassertAs(animationSet, "animationSet!=NULL");
    // The mixer gets its animation set here, so the set is in place before registerTransform can
    // register a model with this mixer.
    _ChannelMixer->setAnimationSet(animationSet);
}

void CPlayListUser::registerTransform(const UTransformRef &transform, const char *prefix)
{
    const CHTimerScope timer(UIPlayListTimer);
    CTransform *model = transform.getObjectPtr();
    kvassertAs(model, "obj");
    // The assert reports an empty handle; this test keeps the null pointer from being used if
    // execution goes on after it.
    if (model)
        model->registerToChannelMixer(_ChannelMixer, prefix);
}

void CPlayListUser::resetAllChannels()
{
    const CHTimerScope timer(UIPlayListTimer);
    _ChannelMixer->resetChannels();
}

void CPlayListUser::emptyPlayList()
{
    const CHTimerScope timer(UIPlayListTimer);
    _PlayList->emptyAll();
}

void CPlayListUser::setAnimation(uint8 slot, uint32 animationId)
{
    const CHTimerScope timer(UIPlayListTimer);
    if (isSlot(slot))
        _PlayList->setAnimation(slot, animationId);
}

uint32 CPlayListUser::getAnimation(uint8 slot) const
{
    const CHTimerScope timer(UIPlayListTimer);
    // An invalid slot reads as empty rather than 0, because 0 is the id of the first animation in
    // a set.
    return isSlot(slot) ? _PlayList->getAnimation(slot) : empty;
}

void CPlayListUser::setTimeOrigin(uint8 slot, double time)
{
    const CHTimerScope timer(UIPlayListTimer);
    if (isSlot(slot))
        _PlayList->setTimeOrigin(slot, time);
}

double CPlayListUser::getTimeOrigin(uint8 slot) const
{
    const CHTimerScope timer(UIPlayListTimer);
    return isSlot(slot) ? _PlayList->getTimeOrigin(slot) : 0;
}

void CPlayListUser::setSpeedFactor(uint8 slot, float speed)
{
    const CHTimerScope timer(UIPlayListTimer);
    if (isSlot(slot))
        _PlayList->setSpeed(slot, speed);
}

float CPlayListUser::getSpeedFactor(uint8 slot) const
{
    const CHTimerScope timer(UIPlayListTimer);
    return isSlot(slot) ? _PlayList->getSpeed(slot) : 0;
}

void CPlayListUser::setWrapMode(uint8 slot, TWrapMode mode)
{
    const CHTimerScope timer(UIPlayListTimer);
    if (isSlot(slot))
        _PlayList->setWrapMode(slot, mode);
}

UPlayList::TWrapMode CPlayListUser::getWrapMode(uint8 slot) const
{
    const CHTimerScope timer(UIPlayListTimer);
    return isSlot(slot) ? _PlayList->getWrapMode(slot) : CAnimationPlaylist::Clamp;
}

void CPlayListUser::setStartWeight(uint8 slot, float weight, double time)
{
    const CHTimerScope timer(UIPlayListTimer);
    if (isSlot(slot))
        _PlayList->setStartWeight(slot, weight, time);
}

float CPlayListUser::getStartWeight(uint8 slot, double &time) const
{
    const CHTimerScope timer(UIPlayListTimer);
    // Cleared first because an invalid slot does not reach the engine getter, and the caller's
    // variable would otherwise keep its old value.
    time = 0;
    return isSlot(slot) ? _PlayList->getStartWeight(slot, time) : 0;
}

void CPlayListUser::setEndWeight(uint8 slot, float weight, double time)
{
    const CHTimerScope timer(UIPlayListTimer);
    if (isSlot(slot))
        _PlayList->setEndWeight(slot, weight, time);
}

float CPlayListUser::getEndWeight(uint8 slot, double &time) const
{
    const CHTimerScope timer(UIPlayListTimer);
    time = 0;
    return isSlot(slot) ? _PlayList->getEndWeight(slot, time) : 0;
}

void CPlayListUser::setWeightSmoothness(uint8 slot, float smoothness)
{
    const CHTimerScope timer(UIPlayListTimer);
    if (isSlot(slot))
        _PlayList->setSmoothness(slot, smoothness);
}

float CPlayListUser::getWeightSmoothness(uint8 slot) const
{
    const CHTimerScope timer(UIPlayListTimer);
    return isSlot(slot) ? _PlayList->getSmoothness(slot) : 0;
}

// Gives the slot a constant weight by writing the same value to both ends of its ramp. A weight of
// 0.5 sets start and end to 0.5, both at time 0, so there is nothing to blend between; times set
// earlier through setStartWeight or setEndWeight are overwritten.
void CPlayListUser::setWeight(uint8 slot, float weight)
{
    const CHTimerScope timer(UIPlayListTimer);
    if (!isSlot(slot))
        return;
    _PlayList->setStartWeight(slot, weight, 0);
    _PlayList->setEndWeight(slot, weight, 0);
}

// Converts the global time to the time inside the slot's animation. The id is checked against the
// set passed in, not the one given at construction, so the caller has to pass the set that the ids
// refer to. With a set of 3 animations, ids 0 to 2 go to the playlist, while id 3 returns the
// global time narrowed to float.
float CPlayListUser::getLocalTime(uint8 slot, double globalTime, const UAnimationSet &animationSet) const
{
    const CHTimerScope timer(UIPlayListTimer);
    // Casting a pointer instead of the reference gives null for a set of another class, where a
    // reference cast would throw std::bad_cast.
    const auto *user = dynamic_cast<const CAnimationSetUser *>(&animationSet);
    const CAnimationSet *set = user ? user->getEngineAnimationSet() : nullptr;
    kvassertAs(set, "cAnimSet");
    // A slot without an animation of the set plays the global time.
    if (!set || !isSlot(slot) || _PlayList->getAnimation(slot) >= set->getAnimationCount())
        return float(globalTime);
    return _PlayList->getLocalTime(slot, globalTime, *set);
}

float CPlayListUser::getLocalWeight(uint8 slot, double globalTime) const
{
    const CHTimerScope timer(UIPlayListTimer);
    return isSlot(slot) ? _PlayList->getLocalWeight(slot, globalTime) : 0;
}

void CPlayListUser::setSkeletonWeight(uint8 slot, uint32 skeletonId, bool inverted)
{
    const CHTimerScope timer(UIPlayListTimer);
    if (isSlot(slot))
        _PlayList->setSkeletonWeight(slot, skeletonId, inverted);
}

uint32 CPlayListUser::getSkeletonWeight(uint8 slot, bool &inverted) const
{
    const CHTimerScope timer(UIPlayListTimer);
    inverted = false;
    return isSlot(slot) ? _PlayList->getSkeletonWeight(slot, inverted) : empty;
}

void CPlayListUser::enableChannel(uint32 channelId, bool enable)
{
    const CHTimerScope timer(UIPlayListTimer);
    _ChannelMixer->enableChannel(channelId, enable);
}

bool CPlayListUser::isChannelEnabled(uint32 channelId) const
{
    const CHTimerScope timer(UIPlayListTimer);
    return _ChannelMixer->isChannelEnabled(channelId);
}

UPlayList *CPlayListManagerUser::createPlayList(UAnimationSet *animationSet)
{
    auto *user = dynamic_cast<CAnimationSetUser *>(animationSet);
    // The cast gives null for a null argument as well as for a set of another class, so both end
    // here.
    if (!user)
    {
        kverror("createPlayList(): animSet==NULL");
        return nullptr;
    }
    auto *playList = _PlayLists.insert(new CPlayListUser(user->getEngineAnimationSet()));
    // The engine manager receives the addresses of the playlist and mixer held by the new list, so
    // they have to stay valid until removePlaylist.
    _Manager.addPlaylist(&playList->getPlayList(), &playList->getChannelMixer());
    return playList;
}

// Unregisters before erasing, since the engine manager would otherwise be left with a pointer into
// a freed list. A pointer that is not in the set skips the removal and goes on to eraseByFace with
// the message for that case.
void CPlayListManagerUser::deletePlayList(UPlayList *playList)
{
    if (CPlayListUser *user = _PlayLists.findByFace(playList))
        _Manager.removePlaylist(&user->getPlayList());
    _PlayLists.eraseByFace(playList, "deletePlayList(): bad playList");
}

void CPlayListManagerUser::animate(double time)
{
    const CHTimerScope timer(AnimateTimer);
    _Manager.animate(time);
}

void CPlayListManagerUser::setup(double time)
{
    const CHTimerScope timer(SetupTimer);
    _Manager.setup(time);
}

} // namespace KV3D
