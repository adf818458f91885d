#pragma once

#include "wyx/3d/animation/animation.h"
#include "wyx/3d/animation/skeleton_weight.h"
#include "wyx/misc/container/smart_ptr.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace KV3D
{

/// All that one kind of object can play: the content of an ".animset" file. Call build before use, also after reading.
class CAnimationSet : public CRefCount
{
public:
    static constexpr uint32 NotFound = 0xFFFFFFFF;

    /// With `headerOptimisation` the set takes less memory, is built once, and cannot be stored.
    explicit CAnimationSet(bool headerOptimisation = false) : _AnimHeaderOptimisation(headerOptimisation) {}
    CAnimationSet(const CAnimationSet &) = delete;
    CAnimationSet &operator=(const CAnimationSet &) = delete;

    /// Each returns the new id. A name that is taken keeps its first id.
    uint32 addAnimation(const std::string &name, std::unique_ptr<CAnimation> animation);
    uint32 addSkeletonWeight(const std::string &name, std::unique_ptr<CSkelWeightTable> table);

    /// Numbers the track names of all animations, in byte order, as channels.
    void build();

    /// Adds each file of `path` whose extension, without its dot, is `extension`, then builds.
    /// False when a file could not be read and was skipped, or when `path` is no folder or could not be fully listed.
    bool loadFromFiles(const std::string &path, bool recurse = true, const std::string &extension = "anim",
                       bool wantWarningMessage = true);

    /// Empties the set, which can then be filled and built anew. What it held lives on with the set, since a mixer
    /// may still be playing it.
    void clear();

    uint32 getAnimationCount() const { return static_cast<uint32>(_Animation.size()); }
    uint32 getSkeletonWeightCount() const { return static_cast<uint32>(_SkeletonWeight.size()); }
    uint32 getChannelCount() const { return static_cast<uint32>(_ChannelIdByName.size()); }

    // An id out of range fails an assertion and gives null or an empty name.
    CAnimation *getAnimation(uint32 animationId) const;
    CSkelWeightTable *getSkeletonWeight(uint32 skeletonId) const;
    const std::string &getChannelName(uint32 channelId) const;
    const std::string &getAnimationName(uint32 animationId) const;
    const std::string &getSkeletonWeightName(uint32 skeletonId) const;

    uint32 getChannelIdByName(const std::string &name) const;
    uint32 getAnimationIdByName(const std::string &name) const;
    uint32 getSkeletonWeightIdByName(const std::string &name) const;

    /// Thins the sampled tracks of the animations that are added afterwards.
    void setSampleDivisor(uint32 divisor) { _SampleDivisor = divisor == 0 ? 1 : divisor; }
    uint32 getSampleDivisor() const { return _SampleDivisor; }

    bool isAnimHeaderOptimized() const { return _AnimHeaderOptimisation; }

    /// Counts the builds; the channel ids are those of the last one.
    uint32 getBuildCount() const { return _BuildCount; }

    /// The shapes that the animations spawn, as of the last build.
    const std::set<std::string> &getSssShapeNames() const { return _SssShapeNames; }

    void serial(IStream &stream);

private:
    using TIdByName = std::map<std::string, uint32>;

    void rebuildChannelNames();
    void checkIds(const IStream &stream) const;

    std::vector<std::unique_ptr<CAnimation>> _Animation;
    std::vector<std::unique_ptr<CSkelWeightTable>> _SkeletonWeight;
    std::vector<std::string> _ChannelName;
    std::vector<std::string> _AnimationName;
    std::vector<std::string> _SkeletonWeightName;
    TIdByName _ChannelIdByName;
    TIdByName _AnimationIdByName;
    TIdByName _SkeletonWeightIdByName;
    uint32 _SampleDivisor = 1;
    bool _AnimHeaderOptimisation;
    bool _Built = false;
    uint32 _BuildCount = 0;
    std::set<std::string> _SssShapeNames;
    std::vector<std::unique_ptr<CAnimation>> _ClearedAnimations;
    std::vector<std::unique_ptr<CSkelWeightTable>> _ClearedSkeletonWeights;
};

} // namespace KV3D
