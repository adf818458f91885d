/*
 * Presents a reference-counted engine animation set through the UAnimationSet interface. Counts
 * and the sample divisor pass straight to the engine set, so this object keeps no copy of them
 * that could fall out of step.
 */
#pragma once

#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/user/u_animation_set.h"
#include "wyx/misc/container/smart_ptr.h"

namespace KV3D
{

// Declared only, because driver_user.h includes this header and including it back would make a
// circle.
class CDriverUser;

class CAnimationSetUser final : public UAnimationSet
{
public:
    /// An empty set.
    CAnimationSetUser(CDriverUser *owner, bool headerOptimisation);
    /// A set read from an animation-set file; its errors throw.
    CAnimationSetUser(CDriverUser *owner, IStream &stream);

    // Lends the pointer without adding a reference; whoever keeps it past this object needs a
    // CCountedPtr of its own.
    CAnimationSet *getEngineAnimationSet() const { return _AnimationSet; }

    void setSampleDivisor(uint32 divisor) override { _AnimationSet->setSampleDivisor(divisor); }
    uint32 getSampleDivisor() const override { return _AnimationSet->getSampleDivisor(); }
    uint32 addAnimation(const char *fileName, const char *animationName, bool warnWhenMissing = true) override;
    void build() override;
    uint32 addSkeletonWeight(const char *fileName, const char *skeletonWeightName) override;
    uint32 getAnimationCount() const override { return _AnimationSet->getAnimationCount(); }
    uint32 getAnimationId(const std::string &animationName) const override;
    const std::string &getAnimationName(uint32 animationId) const override;
    UAnimation *getAnimation(uint32 animationId) override;
    uint32 getSkeletonWeightCount() const override { return _AnimationSet->getSkeletonWeightCount(); }
    uint32 getSkeletonWeightId(const std::string &name) const override;
    const std::string &getSkeletonWeightName(uint32 skeletonWeightId) const override;
    uint32 getChannelId(const std::string &channelName) const override;

private:
    CCountedPtr<CAnimationSet> _AnimationSet;
    // Borrowed, so it must outlive any use made of it here.
    CDriverUser *_Owner;
};

} // namespace KV3D
