#pragma once

#include "wyx/3d/animation/animatable.h"
#include "wyx/3d/animation/track_default.h"

#include <string>

namespace KV3D
{

/// What a shape knows of one of its blend shapes' weight.
class CMorphDesc : public CRefCount
{
public:
    std::string Name;
    /// Not stored.
    CTrackDefaultFloat DefaultFactor;

    void serial(IStream &stream);
};

/// The weight of one blend shape in one instance, in percent.
class CAnimatedMorph final : public IAnimatable
{
public:
    enum TAnimValues : uint32
    {
        OwnerBit,
        FactorValue,
        AnimValueCount
    };

    /// `mb` must outlive this object.
    explicit CAnimatedMorph(CMorphDesc *mb);

    const std::string &getName() const { return _MorphBase->Name; }
    float getFactor() const { return _Factor.Value; }
    void setFactor(float factor) { _Factor.Value = factor; }

    IAnimatedValue *getValue(uint32 valueId) override;
    const char *getValueName(uint32 valueId) const override;
    ITrack *getDefaultTrack(uint32 valueId) override;
    void registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix) override;

private:
    CMorphDesc *_MorphBase;
    CAnimatedValueBlendable<float> _Factor;
};

} // namespace KV3D
