/*
 * Works out from the sun and the point lights on a caster where its shadow falls and how dark it
 * is. Both functions read the caster's light contribution, where the sun and each point light have
 * a factor: for the direction it weighs the heading of each light, for the colour it scales the
 * diffuse light that the ambient light is compared with.
 */
#include "caster_lighting.h"

#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform.h"

#include <algorithm>
#include <cmath>

namespace KV3D
{

namespace
{

float getStrength(CRGBA diffuse, uint8 factor)
{
    return static_cast<float>(factor * (diffuse.R + diffuse.G + diffuse.B));
}

/// The same heading at the height `z`.
CVector tiltTo(const CVector &direction, float z)
{
    // Keeps the length at 1: for (0.3, 0.4) and z = -0.6 the horizontal part is 0.25, the scale
    // 1.6 and the result (0.48, 0.64, -0.6). A vertical direction has no heading, so it stays
    // vertical.
    const float horizontal = direction.x * direction.x + direction.y * direction.y;
    const float scale = horizontal > 0 ? std::sqrt((1 - z * z) / horizontal) : 0;
    return CVector(direction.x * scale, direction.y * scale, z).normalized();
}

uint32 sumDiffuse(const CScene &scene, const CLightContribution &lights, uint8 CRGBA::*channel)
{
    uint32 sum = scene.getSunDiffuse().*channel * lights.SunContribution;
    for (uint32 i = 0; i < lights.getNumPointLights(); ++i)
        sum += lights.PointLights[i]->getDiffuse().*channel * lights.Factors[i];
    // A channel of 255 with a factor of 255 gives 65025, which the shift brings to 254. Several
    // lights together can pass 255, hence the cap.
    return std::min(sum >> 8, 255u);
}

} // namespace

CVector computeCasterLightDirection(const CScene &scene, const CTransform &caster)
{
    const CLightContribution &lights = caster.getLightContribution();
    CVector direction = scene.getSunDirection() * getStrength(scene.getSunDiffuse(), lights.SunContribution);
    for (uint32 i = 0; i < lights.getNumPointLights(); ++i)
    {
        const CPointLight &light = *lights.PointLights[i];
        // Points from the light to the caster, the way the light travels, to match the sun's
        // direction.
        const CVector away = (caster.getWorldPos() - light.getPosition()).normalized();
        direction += away * getStrength(light.getDiffuse(), lights.Factors[i]);
    }
    direction.normalize();

    const float highest = caster.getShadowMapDirectionZThreshold();
    return direction.z > highest ? tiltTo(direction, highest) : direction;
}

CRGBA computeShadowColor(const CScene &scene, const CTransform &caster, float fade)
{
    // No shadow is wholly black.
    constexpr uint32 minAmbient = 10;

    const CLightContribution &lights = caster.getLightContribution();
    const CRGBA ambientColor = lights.computeLocalAmbient(scene.getSunAmbient());

    CRGBA color = CRGBA::White;
    for (uint8 CRGBA::*channel : {&CRGBA::R, &CRGBA::G, &CRGBA::B})
    {
        const uint32 ambient = std::max<uint32>(ambientColor.*channel, minAmbient);
        // Ambient 64 and diffuse 128 make 128 lit, and 256 * 64 / 128 gives 128, so the receiver
        // keeps half its light. The minimum on ambient also keeps the divisor above zero.
        const uint32 lit = std::min(ambient + sumDiffuse(scene, lights, channel) / 2, 256u);
        color.*channel = static_cast<uint8>(std::min(256 * ambient / lit, 255u));
    }
    color.blendRGBOnly(color, CRGBA::White, std::clamp(KVMISC::floorToInt(fade * 256), 0, 256));
    return color;
}

} // namespace KV3D
