#pragma once

#include "wyx/3d/types.h"

#include <string>

namespace KV3D
{

class UAnimation;

/// Animations and skeleton weights by name, for play lists.
class UAnimationSet
{
public:
    static constexpr uint32 NotFound = 0xFFFFFFFF;

    virtual ~UAnimationSet() = default;

    /// 0 is taken as 1; it applies to animations added afterwards.
    virtual void setSampleDivisor(uint32 divisor) = 0;
    virtual uint32 getSampleDivisor() const = 0;
    /// NotFound for a file that does not open; stream errors throw, and the set is left as it was.
    virtual uint32 addAnimation(const char *fileName, const char *animationName, bool warnWhenMissing = true) = 0;
    /// Once every animation is in; then preloads the skeleton shapes that the set names.
    virtual void build() = 0;
    /// EPathNotFound for an unknown file; NotFound for one that does not open.
    virtual uint32 addSkeletonWeight(const char *fileName, const char *skeletonWeightName) = 0;
    virtual uint32 getAnimationCount() const = 0;
    virtual uint32 getAnimationId(const std::string &animationName) const = 0;
    /// A bad id is reported, and gives an empty name.
    virtual const std::string &getAnimationName(uint32 animationId) const = 0;
    virtual UAnimation *getAnimation(uint32 animationId) = 0;
    virtual uint32 getSkeletonWeightCount() const = 0;
    virtual uint32 getSkeletonWeightId(const std::string &name) const = 0;
    virtual const std::string &getSkeletonWeightName(uint32 skeletonWeightId) const = 0;
    virtual uint32 getChannelId(const std::string &channelName) const = 0;
};

} // namespace KV3D
