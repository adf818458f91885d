#pragma once

#include "wyx/3d/animation/track.h"

#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace KV3D
{

class CAnimationSet;

class UAnimation
{
public:
    virtual ~UAnimation() = default;

    /// Null for an unknown name. The animation keeps the track.
    virtual UTrack *getTrackByName(const std::string &name) = 0;

    /// The earliest begin and the latest end of the tracks, the end raised to a larger minimum end time; 0 without
    /// tracks. A track's time that is not a number takes no part.
    virtual float getBeginTime() const = 0;
    virtual float getEndTime() const = 0;
    virtual bool allTracksLoop() const = 0;

    /// Looks the file up on the search paths, which throws when it is missing. Null when it does not open.
    static std::unique_ptr<UAnimation> openAnimationFile(const std::string &fileName);
};

/// Named tracks that play together: the content of an ".anim" file.
class CAnimation final : public UAnimation
{
public:
    static constexpr uint32 NotFound = 0xFFFFFFFF;

    CAnimation();
    CAnimation(CAnimation &&) noexcept;
    CAnimation &operator=(CAnimation &&) noexcept;
    ~CAnimation() override;

    /// A name that is taken keeps its first track; the new one still counts in the times.
    void addTrack(const std::string &name, std::unique_ptr<ITrack> track);

    uint32 getTrackCount() const { return static_cast<uint32>(_Tracks.size()); }
    ITrack *getTrack(uint32 trackId) const { return _Tracks[trackId].get(); }
    uint32 getIdTrackByName(const std::string &name) const;

    /// Finds nothing before applyAnimHeaderCompression.
    uint32 getTrackIdByChannelId(uint32 channelId) const;
    /// The build of the set whose channel ids getTrackIdByChannelId takes.
    uint32 getChannelIdsBuild() const { return _ChannelIdsBuild; }

    /// Adds to `names`.
    void getTrackNames(std::set<std::string> &names) const;

    void setMinimumEndTime(float time);

    /// The shapes that playing this animation spawns.
    void addSssShapeName(const std::string &name) { _SssShapeNames.push_back(name); }
    const std::vector<std::string> &getSssShapeNames() const { return _SssShapeNames; }

    UTrack *getTrackByName(const std::string &name) override;
    float getBeginTime() const override;
    float getEndTime() const override;
    bool allTracksLoop() const override;

    void serial(IStream &stream);

    void applySampleDivisor(uint32 sampleDivisor);

    // After either compression the animation can be played but no longer stored.

    /// Moves the small sampled rotation tracks into one shared pack.
    void applyTrackQuatHeaderCompression();

    /// Drops the track names for the channel ids of the set, which must outlive the animation.
    void applyAnimHeaderCompression(const CAnimationSet &animationSetOwner);

private:
    struct CSummary
    {
        float BeginTime = 0;
        float EndTime = 0;
        bool AllTracksLoop = true;
    };

    const CSummary &getSummary() const;
    void checkTracks(const IStream &stream) const;

    std::string _Name;
    std::map<std::string, uint32> _TrackIdByName;
    std::unique_ptr<CTrackSamplePack> _TrackSamplePack;
    std::vector<std::unique_ptr<ITrack>> _Tracks;
    float _MinimumEndTime = std::numeric_limits<float>::lowest();
    std::vector<std::string> _SssShapeNames;

    /// After header compression: the channel of each named track, ascending.
    std::vector<uint32> _IdByChannelId;
    const CAnimationSet *_AnimationSetOwner = nullptr;
    uint32 _ChannelIdsBuild = 0;

    mutable std::optional<CSummary> _Summary;
};

} // namespace KV3D
