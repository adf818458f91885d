/*
 * Keeps the driver's lights in step with the light contribution asked for, and sends only what
 * differs from the last request. Light 0 is the sun, which also carries the local ambient, and the
 * point lights follow from 1 up. resetLightSetup brings the driver and the remembered state to a
 * common start, on which the comparisons in changeLightSetup and its helpers depend.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/traversal/render_trav.h"

#include <utility>

namespace KV3D
{

void CRenderTrav::resetLightSetup()
{
    CLight &sun = _DriverLights[0];
    // Without the lighting system nothing is sent to the driver: only the copy in _DriverLights
    // and the count change, and the vertex program setup reads both.
    if (!LightingSystemEnabled)
    {
        // Vertex programs light their meshes all the same, with this afternoon sun.
        const CRGBA daylight(238, 225, 204);
        sun.setupDirectional({130, 105, 119}, daylight, daylight, CVector(-0.5f, 0, -0.85f).normalized());
        _NumLightsEnabled = 1;
        return;
    }

    for (uint32 index = 0; index < _Driver->getMaxLightCount(); ++index)
        _Driver->enableLight(index, false);
    sun.setupDirectional(CRGBA::Black, CRGBA::Black, CRGBA::Black, _SunDirection);
    _Driver->setLight(0, sun);
    _Driver->setAmbientColor(GlobalAmbient);

    // The remembered values must describe the black sun just sent, or the comparisons would skip
    // lights that the driver does not have yet.
    _NumLightsEnabled = 0;
    _LastContribution = nullptr;
    _LastSunFactor = 0;
    _LastLocalAmbient = CRGBA::Black;
    _LastPointLights = {};
}

void CRenderTrav::changeLightSetup(const CLightContribution *contribution, bool useLocalAttenuation)
{
    // Without a contribution no light is set up, so the kind of attenuation makes no difference.
    const bool unchanged =
        contribution == _LastContribution && (!contribution || useLocalAttenuation == _LastLocalAttenuation);
    if (!LightingSystemEnabled || unchanged)
        return;

    uint32 count = 0;
    if (contribution)
    {
        setupSunLight(*contribution);
        count = 1 + setupPointLights(*contribution, useLocalAttenuation);
    }
    enableDriverLights(count);
    _LastContribution = contribution;
    _LastLocalAttenuation = useLocalAttenuation;
}

void CRenderTrav::setupSunLight(const CLightContribution &contribution)
{
    CRGBA ambient = contribution.computeLocalAmbient(SunAmbient);
    if (contribution.UseMergedLight)
        ambient.addRGBClamped(ambient, contribution.MergedLight);
    ambient.A = 255;

    const uint8 factor = contribution.SunContribution;
    // Only the factor and the ambient are compared, so SunDiffuse, SunSpecular and _SunDirection
    // must hold still between two resets.
    if (factor == _LastSunFactor && ambient == _LastLocalAmbient)
        return;
    _LastSunFactor = factor;
    _LastLocalAmbient = ambient;
    _DriverLights[0].setupDirectional(ambient, scaleByLightFactor(SunDiffuse, factor),
                                      scaleByLightFactor(SunSpecular, factor), _SunDirection);
    _Driver->setLight(0, _DriverLights[0]);
}

uint32 CRenderTrav::setupPointLights(const CLightContribution &contribution, bool useLocalAttenuation)
{
    const auto &factors = useLocalAttenuation ? contribution.FadeFactors : contribution.Factors;
    const uint32 count = contribution.getNumPointLights();
    for (uint32 slot = 0; slot < count; ++slot)
    {
        const CSentPointLight wanted{contribution.PointLights[slot], factors[slot], useLocalAttenuation};
        // Stores the wanted light and compares it with the one it replaces. The attenuation flag
        // takes part, as the same light and factor are set up differently with and without it.
        if (std::exchange(_LastPointLights[slot], wanted) == wanted)
            continue;

        CLight &light = _DriverLights[slot + 1];
        if (useLocalAttenuation)
            wanted.Light->setupDriverLight(light, wanted.Factor);
        else
            wanted.Light->setupDriverLightNoAttenuation(light, wanted.Factor);
        _Driver->setLight(slot + 1, light);
    }
    return count;
}

void CRenderTrav::enableDriverLights(uint32 count)
{
    // At most one of the two loops runs. Going from 3 lights to 1 skips the first and switches off
    // lights 1 and 2.
    for (uint32 index = _NumLightsEnabled; index < count; ++index)
        _Driver->enableLight(index, true);
    for (uint32 index = count; index < _NumLightsEnabled; ++index)
        _Driver->enableLight(index, false);
    _NumLightsEnabled = count;
}

const CLight &CRenderTrav::getDriverLight(sint32 index) const
{
    // A bad index asserts and then falls back on the sun, so the returned reference is valid in
    // either case.
    const bool valid = index >= 0 && index < std::ssize(_DriverLights);
    kvassertAs(valid, "index >= 0 && index < KV3D_MAX_LIGHT_CONTRIBUTION+1");
    return _DriverLights[valid ? index : 0];
}

} // namespace KV3D
