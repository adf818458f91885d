#pragma once

#include "wyx/3d/container/quad_grid.h"
#include "wyx/3d/light/light_contribution.h"
#include "wyx/misc/math/bound_sphere.h"

#include <array>
#include <vector>

namespace KV3D
{

/// Chooses the few lights that light each model. The weakest of them fade out, and those left over are merged into
/// the ambient colour, so that no light pops in or out.
class CLightingManager
{
public:
    /// Each level has cells four times as wide as the one before, for lights four times as large.
    static constexpr uint32 NumGridLevels = 4;

    /// Where a frozen model is filed; empty by default.
    using TStaticModelHandle = std::array<CQuadGrid<CTransform *>::CNodeIterator, NumGridLevels>;

    explicit CLightingManager(bool smallScene);

    /// At most KV3D_MAX_LIGHT_CONTRIBUTION.
    void setMaxLightContribution(uint32 count);
    uint32 getMaxLightContribution() const { return _MaxLightContribution; }
    /// The reach of a light that never fades.
    void setNoAttLightRadius(float noAttLightRadius);
    /// How influence goes on changing with distance where the attenuation is constant.
    void setOutOfRangeInfluenceSlope(float slope);
    /// The span of influence, from 0 to 1, over which a light that is about to lose its slot fades.
    void setFadeBand(float band);
    float getFadeBand() const { return _FadeBand; }

    void clearDynamicLights();
    /// For this frame. The frozen models in its reach choose their lights again.
    void addDynamicLight(CPointLight *light);
    /// All that were added since the last clearing.
    const std::vector<CPointLight *> &getDynamicLights() const { return _DynamicLights; }

    TStaticModelHandle insertStaticLightedModel(CTransform *model);
    /// Returns the empty handle.
    TStaticModelHandle eraseStaticLightedModel(const TStaticModelHandle &handle);

    /// The model must have left its former lights. `provider` may be null.
    void computeModelLightContributions(CRGBA sunAmbient, CTransform *model, CLightContribution &contribution,
                                        IStaticLightProvider *provider);

private:
    struct CPointLightInfo
    {
        CPointLight *Light;
        KVMISC::CBoundSphere Sphere;
    };

    void gatherDynamicLights(const CVector &center);
    float computeWeight(const CPointLight &light, const CVector &center, float distance, float radius) const;
    void rankCandidates(const CVector &center, float radius);
    uint32 fillSlots(CTransform *model, const CVector &center, CLightContribution &contribution);
    CRGBA mergeLeftovers(const CVector &center) const;

    std::array<CQuadGrid<CTransform *>, NumGridLevels> _StaticModelGrids;
    std::array<CQuadGrid<CPointLightInfo>, NumGridLevels> _DynamicLightGrids;
    std::vector<CPointLight *> _DynamicLights;
    uint32 _MaxLightContribution = 3;
    float _NoAttLightRadius = 1000;
    float _OutOfRangeInfluenceSlope = 0.1f;
    float _FadeBand = 0.1f;

    std::vector<CPointLightInfluence> _Candidates;
    /// For each candidate, the share of it that no slot shows.
    std::vector<float> _Transitions;
};

} // namespace KV3D
