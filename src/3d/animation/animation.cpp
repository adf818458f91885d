/*
 * Holds the tracks of an animation, finds them by name and sums up their times. Tracks are first
 * added or read from a file under their names. Quaternion compression may then repack them into a
 * shared sample pack, and header compression swaps the names for the channel ids of an animation
 * set. After that swap, lookups go through the set, and the animation can no longer be stored or
 * extended.
 */
#include "wyx/3d/animation/animation.h"

#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/animation/track_sample_pack.h"
#include "wyx/misc/file/file.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/h_timer.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

using KVMISC::CHTimerScope;

namespace KV3D
{
namespace
{

constinit KVMISC::CHTimer AnimationTimer("KV3D_UI_Animation");

/// The one of the two that comes first in `order`. A time that is not a number, which only a damaged file holds,
/// takes no part, so that one track cannot make the whole animation's times meaningless.
template <class Order>
std::optional<float> numberBeyond(std::optional<float> best, float time, Order order)
{
    // The order is strict, so equal times keep the earlier one.
    if (std::isnan(time) || (best && !order(time, *best)))
        return best;
    return time;
}

} // namespace

std::unique_ptr<UAnimation> UAnimation::openAnimationFile(const std::string &fileName)
{
    const CHTimerScope timed(AnimationTimer);
    KVMISC::CIFile file;
    if (!file.open(KVMISC::CPath::lookup(fileName)))
        return nullptr;

    auto animation = std::make_unique<CAnimation>();
    animation->serial(file);
    return animation;
}

// Defaulted here because destroying the owned CTrackSamplePack needs its complete type.
CAnimation::CAnimation() = default;
CAnimation::CAnimation(CAnimation &&) noexcept = default;
CAnimation &CAnimation::operator=(CAnimation &&) noexcept = default;
CAnimation::~CAnimation() = default;

void CAnimation::addTrack(const std::string &name, std::unique_ptr<ITrack> track)
{
    kvassert(_IdByChannelId.empty());
    // The id is the count before the push, so this line must come first. For a name already
    // present, emplace keeps the old id and the new track is stored nameless.
    _TrackIdByName.emplace(name, getTrackCount());
    _Tracks.push_back(std::move(track));
    _Summary.reset();
}

uint32 CAnimation::getIdTrackByName(const std::string &name) const
{
    // Once the set has been built anew, its ids for the names are not those that this animation knows.
    if (_AnimationSetOwner)
        return _ChannelIdsBuild == _AnimationSetOwner->getBuildCount()
                   ? getTrackIdByChannelId(_AnimationSetOwner->getChannelIdByName(name))
                   : NotFound;
    const auto found = _TrackIdByName.find(name);
    return found == _TrackIdByName.end() ? NotFound : found->second;
}

uint32 CAnimation::getTrackIdByChannelId(uint32 channelId) const
{
    // The ids are in ascending order and each stands at the index of its track. With ids 2, 5 and
    // 9, channel 5 is track 1, while channel 4 stops at 5 and is not found.
    const auto found = std::ranges::lower_bound(_IdByChannelId, channelId);
    return found != _IdByChannelId.end() && *found == channelId ? uint32(found - _IdByChannelId.begin()) : NotFound;
}

void CAnimation::getTrackNames(std::set<std::string> &names) const
{
    // Header compression empties the first table and fills the second, so only one of the loops
    // yields names.
    for (const auto &[name, trackId] : _TrackIdByName)
        names.insert(name);
    for (const uint32 channelId : _IdByChannelId)
        names.insert(_AnimationSetOwner->getChannelName(channelId));
}

void CAnimation::setMinimumEndTime(float time)
{
    _MinimumEndTime = time;
    _Summary.reset();
}

UTrack *CAnimation::getTrackByName(const std::string &name)
{
    const CHTimerScope timed(AnimationTimer);
    const uint32 trackId = getIdTrackByName(name);
    return trackId == NotFound ? nullptr : getTrack(trackId);
}

float CAnimation::getBeginTime() const
{
    return getSummary().BeginTime;
}

float CAnimation::getEndTime() const
{
    return getSummary().EndTime;
}

bool CAnimation::allTracksLoop() const
{
    return getSummary().AllTracksLoop;
}

const CAnimation::CSummary &CAnimation::getSummary() const
{
    const CHTimerScope timed(AnimationTimer);
    // Computed on first use and kept until something resets it; code that changes the tracks or
    // the minimum end time must do so.
    if (_Summary)
        return *_Summary;

    _Summary = CSummary{};
    CSummary &summary = *_Summary;
    std::optional<float> begin;
    std::optional<float> end;
    for (const auto &track : _Tracks)
    {
        begin = numberBeyond(begin, track->getBeginTime(), std::less{});
        end = numberBeyond(end, track->getEndTime(), std::greater{});
        summary.AllTracksLoop &= track->getLoopMode();
    }
    // With no tracks, or no time that is a number, both ends are 0.
    summary.BeginTime = begin.value_or(0);
    summary.EndTime = end.value_or(0);
    // The minimum only lengthens: tracks ending at 2 with a minimum of 3 end at 3, and with a
    // minimum of 1 still at 2. An animation without tracks stays at 0.
    if (!_Tracks.empty() && _MinimumEndTime > summary.EndTime)
        summary.EndTime = _MinimumEndTime;
    return summary;
}

void CAnimation::serial(IStream &stream)
{
    // Header compression has cleared the names that the file format is built on.
    if (_AnimationSetOwner)
        throw KVMISC::EStream(stream, "an animation with a compressed header has no stored form");

    stream.serialMagicCheck(KVMISC::fourLetters("WYX_"));
    stream.serialMagicCheck(KVMISC::fourLetters("ANIM"));
    const uint32 version = stream.serialClassVersion(2);
    stream.serial(_Name, _TrackIdByName, _Tracks);
    // Older files lack the later fields, which then keep the values they had.
    if (version >= 1)
        stream.serial(_MinimumEndTime);
    if (version >= 2)
        stream.serial(_SssShapeNames);

    if (stream.isReading())
    {
        _Summary.reset();
        checkTracks(stream);
    }
}

void CAnimation::checkTracks(const IStream &stream) const
{
    for (const auto &track : _Tracks)
        stream.checkData(track != nullptr, "an animation holds a null track");

    std::vector<bool> named(_Tracks.size());
    // Each name needs a track that exists and that no other name uses. applyAnimHeaderCompression
    // moves tracks out by name, and a shared one would be null the second time. Tracks without a
    // name are accepted.
    for (const auto &[name, trackId] : _TrackIdByName)
    {
        stream.checkData(trackId < named.size() && !named[trackId], "a track name has no track of its own");
        named[trackId] = true;
    }
}

void CAnimation::applySampleDivisor(uint32 sampleDivisor)
{
    const CHTimerScope timed(AnimationTimer);
    for (const auto &track : _Tracks)
        track->applySampleDivisor(sampleDivisor);
}

void CAnimation::applyTrackQuatHeaderCompression()
{
    const CHTimerScope timed(AnimationTimer);
    if (_TrackSamplePack)
        return;

    CQuatHeaderCounter counter;
    bool anyFits = false;
    // The |= runs pass 0 on every track; a short-circuiting || would stop counting at the first
    // that fits.
    for (const auto &track : _Tracks)
        anyFits |= track->applyTrackQuatHeaderCompressionPass0(counter);
    if (!anyFits)
        return;

    _TrackSamplePack = std::make_unique<CTrackSamplePack>();
    _TrackSamplePack->TrackHeaders = counter.TrackHeaders;
    // Pass 1 fills these arrays, so they get their full size from the count of pass 0 first.
    _TrackSamplePack->KeyFrames.resize(counter.KeyCount);
    _TrackSamplePack->Keys.resize(counter.KeyCount);

    uint32 globalKeyOffset = 0;
    // The offset runs on from track to track and must end at the total key count. A null result
    // means that the track stays as it is.
    for (auto &track : _Tracks)
        if (auto packed = track->applyTrackQuatHeaderCompressionPass1(globalKeyOffset, *_TrackSamplePack))
            track = std::move(packed);
    kvassert(globalKeyOffset == _TrackSamplePack->Keys.size());
}

void CAnimation::applyAnimHeaderCompression(const CAnimationSet &animationSetOwner)
{
    kvassert(_IdByChannelId.empty());

    // The map sorts by channel id, which the binary search in getTrackIdByChannelId relies on. If
    // track 0 has channel 7 and track 1 has channel 3, the ids become 3, 7 and the tracks swap
    // places.
    std::map<uint32, uint32> trackIdByChannel;
    for (const auto &[name, trackId] : _TrackIdByName)
    {
        const uint32 channelId = animationSetOwner.getChannelIdByName(name);
        kvassertAs(channelId != CAnimationSet::NotFound, "itChan!=channelMap.end()");
        if (channelId != CAnimationSet::NotFound)
            trackIdByChannel[channelId] = trackId;
    }

    std::vector<std::unique_ptr<ITrack>> sorted;
    for (const auto &[channelId, trackId] : trackIdByChannel)
    {
        _IdByChannelId.push_back(channelId);
        sorted.push_back(std::move(_Tracks[trackId]));
    }
    // Tracks without a name have no channel, but still count in the times.
    for (auto &track : _Tracks)
        if (track)
            sorted.push_back(std::move(track));

    _Tracks = std::move(sorted);
    _TrackIdByName.clear();
    // Only a pointer is kept, so the set must outlive this animation's lookups. The build count
    // lets getIdTrackByName notice that the set was rebuilt and its ids no longer match.
    _AnimationSetOwner = &animationSetOwner;
    _ChannelIdsBuild = animationSetOwner.getBuildCount();
}

} // namespace KV3D
