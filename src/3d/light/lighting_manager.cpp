/*
 * Picks the point lights that matter most to a model, writes them into its contribution slots and
 * merges the others into one colour. Dynamic lights and static models are kept in grids of several
 * levels, each with cells four times as wide as the one before. Adding a dynamic light also resets
 * the lighting of the static models within its reach. For one model,
 * computeModelLightContributions() gathers candidates, ranks them, fills slots and merges the
 * leftovers. These steps share _Candidates and _Transitions, so their order matters and only one
 * model can be in progress at a time.
 */
#include "wyx/3d/light/lighting_manager.h"

#include "wyx/3d/scene/transform.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

namespace
{

// The multiplication binds tighter than the shift, so levels 0, 1 and 2 give 10, 40 and 160.
constexpr float getCellSize(uint32 level)
{
    return static_cast<float>(10 << 2 * level);
}

/// The finest level on which the light covers only a few cells.
uint32 chooseLevel(float radius)
{
    uint32 level = 0;
    // A level fits when the radius is under two of its cells: 15 stays on level 0, 20 goes to
    // level 1. The negated test sends a NaN radius to the coarsest level.
    while (level + 1 < CLightingManager::NumGridLevels && !(radius < 2 * getCellSize(level)))
        ++level;
    return level;
}

CVector toVector(CRGBA color)
{
    return {static_cast<float>(color.R), static_cast<float>(color.G), static_cast<float>(color.B)};
}

} // namespace

CLightingManager::CLightingManager(bool smallScene)
{
    const uint32 finestSize = smallScene ? 4 : 128;
    for (uint32 level = 0; level < NumGridLevels; ++level)
    {
        // Cells grow by the factor by which their number shrinks, so the levels span the same
        // width, as 128 * 10 and 32 * 40 are both 1280, until the size is held at 1.
        const uint32 size = std::max(finestSize >> 2 * level, 1u);
        _StaticModelGrids[level].create(size, getCellSize(level));
        _DynamicLightGrids[level].create(size, getCellSize(level));
    }
}

void CLightingManager::setMaxLightContribution(uint32 count)
{
    // The cap bounds the slots that fillSlots() may write, whatever count is asked for.
    _MaxLightContribution = std::min(count, KV3D_MAX_LIGHT_CONTRIBUTION);
}

void CLightingManager::setNoAttLightRadius(float noAttLightRadius)
{
    kvassertAs(noAttLightRadius > 0, "noAttLightRadius>0");
    _NoAttLightRadius = noAttLightRadius;
}

void CLightingManager::setOutOfRangeInfluenceSlope(float slope)
{
    // Written so that NaN gives 0 too.
    _OutOfRangeInfluenceSlope = slope > 0 ? slope : 0;
}

void CLightingManager::setFadeBand(float band)
{
    // Written so that NaN gives 0 too.
    _FadeBand = band > 0 ? std::min(band, 1.f) : 0;
}

void CLightingManager::clearDynamicLights()
{
    _DynamicLights.clear();
    for (auto &grid : _DynamicLightGrids)
        grid.clear();
}

void CLightingManager::addDynamicLight(CPointLight *light)
{
    _DynamicLights.push_back(light);
    // An attenuation end of 0 means that the light never fades, so a set radius bounds it in the
    // grid. Changing that radius affects only lights added afterwards.
    const float radius = light->getAttenuationEnd() != 0 ? light->getAttenuationEnd() : _NoAttLightRadius;
    const CBoundSphere sphere(light->getPosition(), radius);
    const CVector reach(radius, radius, radius);
    const uint32 level = chooseLevel(radius);

    _DynamicLightGrids[level].insert(sphere.Center - reach, sphere.Center + reach, {light, sphere});

    _StaticModelGrids[level].select(sphere.Center - reach, sphere.Center + reach);
    // The grid was asked for the box around the sphere, so the sphere test drops models in its
    // corners.
    for (CTransform *model : _StaticModelGrids[level])
        if (sphere.include(model->getWorldPos()))
            model->resetLighting();
}

CLightingManager::TStaticModelHandle CLightingManager::insertStaticLightedModel(CTransform *model)
{
    const CVector position = model->getWorldPos();
    TStaticModelHandle handle;
    // A model is stored as a point on every level because a light searches only the one level that
    // suits its radius. The handle keeps an entry for each level, which the erase needs.
    for (uint32 level = 0; level < NumGridLevels; ++level)
        handle[level] = _StaticModelGrids[level].insert(position, position, model);
    return handle;
}

CLightingManager::TStaticModelHandle CLightingManager::eraseStaticLightedModel(const TStaticModelHandle &handle)
{
    for (uint32 level = 0; level < NumGridLevels; ++level)
        _StaticModelGrids[level].erase(handle[level]);
    // The empty handle lets the caller overwrite the one whose entries have just been erased.
    return {};
}

void CLightingManager::gatherDynamicLights(const CVector &center)
{
    for (auto &grid : _DynamicLightGrids)
    {
        grid.select(center, center);
        // Dynamic lights start with full influence, while a static light provider adds candidates
        // to the same list later.
        for (const CPointLightInfo &info : grid)
            if (info.Sphere.include(center))
                _Candidates.push_back({info.Light, 1});
    }
}

float CLightingManager::computeWeight(const CPointLight &light, const CVector &center, float distance,
                                      float radius) const
{
    const float attenuation = light.computeAttenuation(center, distance, radius);
    if (light.getAttenuationEnd() == 0)
        return attenuation;

    // Where the attenuation is flat, the nearer light must still win.
    const float gap = distance - radius;
    // The gap runs from the light to the near side of the model's sphere. With begin 10, slope 0.1
    // and a gap of 4, the weight is 1.6 times the attenuation. Past an end of 20, a gap of 25
    // gives -0.5, so lights out of range still rank by nearness, below those in range.
    if (gap < light.getAttenuationBegin())
        return (1 + (light.getAttenuationBegin() - gap) * _OutOfRangeInfluenceSlope) * attenuation;
    if (gap >= light.getAttenuationEnd())
        return (light.getAttenuationEnd() - gap) * _OutOfRangeInfluenceSlope;
    return attenuation;
}

void CLightingManager::rankCandidates(const CVector &center, float radius)
{
    for (CPointLightInfluence &candidate : _Candidates)
    {
        // The plain influence is saved before the weight is multiplied in, since the weight is for
        // ranking and can exceed 1 or be negative. Brightness is computed from SourceInfluence.
        candidate.Distance = (candidate.PointLight->getPosition() - center).norm();
        candidate.SourceInfluence = candidate.Influence;
        candidate.Influence *= computeWeight(*candidate.PointLight, center, candidate.Distance, radius);
    }
    std::sort(_Candidates.begin(), _Candidates.end());
    // Each candidate counts fully as a leftover until fillSlots() lowers its share.
    _Transitions.assign(_Candidates.size(), 1);
}

uint32 CLightingManager::fillSlots(CTransform *model, const CVector &center, CLightContribution &contribution)
{
    uint32 slot = contribution.getFirstDynamicSlot();
    // The subtraction is unsigned, so the first dynamic slot must be below the maximum; the caller
    // checks this.
    const size_t kept = std::min<size_t>(_MaxLightContribution - slot, _Candidates.size());
    // The strongest light left out sets the level at which kept lights have faded away, which
    // relies on the sort putting the strongest first.
    const float rejected = kept < _Candidates.size() ? std::max(_Candidates[kept].Influence, 0.f) : 0;

    for (size_t rank = 0; rank < kept; ++rank, ++slot)
    {
        const CPointLightInfluence &candidate = _Candidates[rank];
        float shown = 1;
        // A kept light close to the best rejected one is shown in part, so that two lights can
        // swap ranks without a jump. With rejected 0.4, a band of 0.2 and an influence of 0.5,
        // half is shown and the other half goes to the merged light.
        if (!(candidate.Influence >= rejected + _FadeBand))
            shown = _FadeBand > 0 ? (candidate.Influence - rejected) / _FadeBand : 0;
        _Transitions[rank] = 1 - shown;

        const uint8 fade = floorToByte(shown * candidate.SourceInfluence * 255);
        contribution.PointLights[slot] = candidate.PointLight;
        contribution.FadeFactors[slot] = fade;
        // The fade is already in this factor. The attenuation is taken at the centre, without the
        // radius that the ranking used.
        contribution.Factors[slot] =
            floorToByte(candidate.PointLight->computeAttenuation(center, candidate.Distance) * fade);
        // The returned position is what removeLightedModel() needs to take this model off the
        // light's list.
        contribution.LightListPositions[slot] = candidate.PointLight->appendLightedModel(model);
    }
    contribution.UseMergedLight = kept < _Candidates.size();
    return slot;
}

CRGBA CLightingManager::mergeLeftovers(const CVector &center) const
{
    // The mean over all directions of what a light gives a surface.
    constexpr float DiffuseShare = 0.25f;

    CVector sum;
    for (size_t rank = 0; rank < _Candidates.size(); ++rank)
    {
        const auto &[light, influence, sourceInfluence, distance] = _Candidates[rank];
        // Skips lights that are fully shown in a slot, and those whose weight is zero, negative or
        // NaN.
        if (_Transitions[rank] == 0 || !(influence > 0))
            continue;
        const float share = light->computeAttenuation(center, distance) * sourceInfluence * _Transitions[rank];
        sum += toVector(light->getAmbient()) * share + toVector(light->getDiffuse()) * share * DiffuseShare;
    }
    return {floorToByte(sum.x), floorToByte(sum.y), floorToByte(sum.z)};
}

void CLightingManager::computeModelLightContributions(CRGBA sunAmbient, CTransform *model,
                                                      CLightContribution &contribution, IStaticLightProvider *provider)
{
    CVector center;
    float radius = 0;
    model->getLightingCenterInWorld(center, radius);

    _Candidates.clear();
    gatherDynamicLights(center);
    // A frozen contribution keeps its sun and ambient values, and only the slots from the first
    // dynamic one onwards are filled again.
    if (!contribution.Frozen)
    {
        contribution.SunContribution = 255;
        contribution.AmbientColor = sunAmbient;
        if (provider)
            provider->getStaticLightSetup(sunAmbient, _Candidates, contribution.SunContribution,
                                          contribution.AmbientColor);
    }
    rankCandidates(center, radius);

    uint32 slot = contribution.getFirstDynamicSlot();
    contribution.UseMergedLight = false;
    if (slot < _MaxLightContribution)
        slot = fillSlots(model, center, contribution);
    if (contribution.UseMergedLight)
        contribution.MergedLight = mergeLeftovers(center);
    // Needed even when no slot was filled, or lights from an earlier computation would stay in the
    // list.
    contribution.endLightsAt(slot);
}

} // namespace KV3D
