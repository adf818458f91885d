#pragma once

#include "wyx/3d/animation/animatable.h"
#include "wyx/3d/animation/track_default.h"

#include <span>
#include <string>
#include <vector>

namespace KV3D
{

/// The animated colour of one light-map group.
///
/// Its value has no name of its own: the owner gives it to the mixer's addChannel under the group's name.
class CAnimatedLightmap final : public IAnimatable
{
public:
    enum TAnimValues : uint32
    {
        OwnerBit,
        FactorValue,
        AnimValueCount
    };

    explicit CAnimatedLightmap(uint32 lightGroupCount);

    void setName(const std::string &name) { _Name = name; }
    const std::string &getName() const { return _Name; }

    /// Modulates the colour that the scene gives to each light group by the animated one.
    void updateGroupColors(std::span<const CRGBA> sceneGroupColors);

    /// The result for that group; for a group beyond them, the animated colour alone.
    CRGBA getFactor(uint32 lightGroup) const;

    IAnimatedValue *getValue(uint32 valueId) override;
    const char *getValueName(uint32 valueId) const override;
    ITrack *getDefaultTrack(uint32 valueId) override;
    void registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix) override;

private:
    std::string _Name;
    CAnimatedValueBlendable<CRGBA> _Factor;
    CTrackDefaultRGBA _DefaultFactor{CRGBA::Magenta};
    std::vector<CRGBA> _GroupColors;
};

} // namespace KV3D
