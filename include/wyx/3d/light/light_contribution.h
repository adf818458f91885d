#pragma once

#include "wyx/3d/light/point_light.h"

#include <array>
#include <vector>

namespace KV3D
{

inline constexpr uint32 KV3D_MAX_LIGHT_CONTRIBUTION = 6;

/// The lights chosen for one model. In factors 255 stands for 1.
class CLightContribution
{
public:
    /// Ends at the first null.
    std::array<CPointLight *, KV3D_MAX_LIGHT_CONTRIBUTION> PointLights{};
    /// The model's entry in each light that is not frozen.
    std::array<CPointLight::TLightedPosition, KV3D_MAX_LIGHT_CONTRIBUTION> LightListPositions{};
    /// For a driver that attenuates the lights itself.
    std::array<uint8, KV3D_MAX_LIGHT_CONTRIBUTION> FadeFactors{};
    /// The same with the attenuation at the model's centre folded in.
    std::array<uint8, KV3D_MAX_LIGHT_CONTRIBUTION> Factors{};

    CRGBA AmbientColor = CRGBA::Black;
    /// The first `FrozenLightCount` lights, the sun contribution and the ambient light are given, not chosen.
    bool Frozen = false;
    uint8 FrozenLightCount = 0;
    uint8 SunContribution = 255;
    bool UseMergedLight = false;
    CPointLight *FrozenAmbientLight = nullptr;
    /// What the lights that got no slot add to the ambient colour.
    CRGBA MergedLight = CRGBA::Black;

    uint32 getNumPointLights() const;
    uint32 getFirstDynamicSlot() const { return Frozen ? FrozenLightCount : 0; }
    /// Ends the list of lights before `slot`.
    void endLightsAt(uint32 slot);

    /// The ambient colour of the model's place, without the merged light.
    CRGBA computeLocalAmbient(CRGBA sunAmbient) const;
};

/// What an application attaches to a model that moves among static lights.
class IStaticLightProvider
{
public:
    virtual ~IStaticLightProvider() = default;

    /// Appends the lights of the model's place, with their influences, and sets the two results.
    virtual void getStaticLightSetup(CRGBA sunAmbient, std::vector<CPointLightInfluence> &lights,
                                     uint8 &sunContribution, CRGBA &ambient) = 0;
};

} // namespace KV3D
