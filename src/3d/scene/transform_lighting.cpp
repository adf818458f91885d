/*
 * Manages which lights act on a model: frozen ones given from outside, and dynamic ones computed
 * when the light pass needs them. IsNeedUpdateLighting links the two halves: resetLighting takes
 * the model off its dynamic lights and raises the flag, and traverseLight computes the
 * contribution anew and lowers it. Frozen lights survive such resets until
 * unfreezeStaticLightSetup drops them.
 */
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform.h"
#include "wyx/misc/math/rounding.h"

#include <algorithm>

namespace KV3D
{

void CTransform::setLightableFlag(TStateFlag flag, bool on)
{
    const bool wasLightable = getStateFlag(IsFinalLightable);
    setStateFlag(flag, on);
    // Both the model's own flag and the user's must be on, so switching one on may change nothing.
    const bool lightable = getStateFlag(IsLightable) && getStateFlag(IsUserLightable);
    setStateFlag(IsFinalLightable, lightable);

    // A frozen model is found by the lights that come near only through the static grids.
    if (lightable != wasLightable && _FreezeHRCState == TFreezeState::Frozen)
    {
        leaveStaticLightGrids();
        if (lightable)
            _LightedModelIt = _OwnerScene->getLightTrav().LightingManager.insertStaticLightedModel(this);
    }
}

void CTransform::getLightingCenterInWorld(CVector &center, float &radius) const
{
    center = CVector::Null;
    radius = 0;
}

void CTransform::leaveStaticLightGrids()
{
    // Callers do not check whether the model is in a grid, so the iterator is always replaced by
    // what the erase returns.
    _LightedModelIt = _OwnerScene->getLightTrav().LightingManager.eraseStaticLightedModel(_LightedModelIt);
}

void CTransform::resetLighting()
{
    // A raised flag means the dynamic lights were already left, and nothing has been computed
    // since.
    if (getStateFlag(IsNeedUpdateLighting))
        return;

    CLightContribution &lights = _LightContribution;
    const uint32 first = lights.getFirstDynamicSlot();
    for (uint32 slot = first; slot < KV3D_MAX_LIGHT_CONTRIBUTION && lights.PointLights[slot]; ++slot)
        lights.PointLights[slot]->removeLightedModel(lights.LightListPositions[slot]);
    lights.endLightsAt(first);
    setStateFlag(IsNeedUpdateLighting, true);
}

void CTransform::freezeStaticLightSetup(std::span<CPointLight *const> pointLights, uint8 sunContribution,
                                        CPointLight *frozenAmbientLight)
{
    kvassertAs(pointLights.size() <= KV3D_MAX_LIGHT_CONTRIBUTION, "numPointLights <= KV3D_MAX_LIGHT_CONTRIBUTION");
    const auto count = static_cast<uint8>(std::min<size_t>(pointLights.size(), KV3D_MAX_LIGHT_CONTRIBUTION));
    // Has to run before the slots are overwritten, as their pointers and list positions are needed
    // to leave the old lights.
    resetLighting();

    CLightContribution &lights = _LightContribution;
    lights.Frozen = true;
    lights.FrozenLightCount = count;
    lights.SunContribution = sunContribution;
    lights.FrozenAmbientLight = frozenAmbientLight;
    std::copy_n(pointLights.begin(), count, lights.PointLights.begin());
    std::fill_n(lights.FadeFactors.begin(), count, 255);
    lights.endLightsAt(count);
    // The attenuation has to wait for the world matrix.
    setStateFlag(IsNeedUpdateFrozenStaticLightSetup, count > 0);
}

void CTransform::unfreezeStaticLightSetup()
{
    resetLighting();
    _LightContribution.Frozen = false;
    _LightContribution.FrozenLightCount = 0;
    _LightContribution.FrozenAmbientLight = nullptr;
    _LightContribution.endLightsAt(0);
    setStateFlag(IsNeedUpdateFrozenStaticLightSetup, false);
}

void CTransform::computeFrozenLightFactors()
{
    KVMISC::CAxisBox box;
    getAxisBox(box);
    const CVector center = _WorldMatrix.mulPoint(box.getCenter());
    for (uint32 slot = 0; slot < _LightContribution.FrozenLightCount; ++slot)
    {
        const float attenuation = _LightContribution.PointLights[slot]->computeAttenuationAt(center);
        // An attenuation of 1 is stored as 255, and one of 0.5 gives 127.5, stored as 127.
        _LightContribution.Factors[slot] = KVMISC::floorToByte(255 * attenuation);
    }
}

void CTransform::traverseLight()
{
    if (!getStateFlag(IsNeedUpdateLighting))
        return;

    // Reached after every new frozen setup, since freezeStaticLightSetup also raises the outer
    // flag through resetLighting. The factors must be ready before the contribution is handed on
    // below.
    if (getStateFlag(IsNeedUpdateFrozenStaticLightSetup))
    {
        computeFrozenLightFactors();
        setStateFlag(IsNeedUpdateFrozenStaticLightSetup, false);
    }
    _OwnerScene->getLightTrav().LightingManager.computeModelLightContributions(
        _OwnerScene->getSunAmbient(), this, _LightContribution, _StaticLightProvider);
    setStateFlag(IsNeedUpdateLighting, false);
}

} // namespace KV3D
