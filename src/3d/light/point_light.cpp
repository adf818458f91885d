/*
 * Models a point or spot light: its falloff with distance and angle, its conversion to a driver
 * light and the list of models it lights. The setters clamp their input and then derive
 * coefficients, which the attenuation methods and the driver setup use without further checks.
 * Attenuation is the distance factor, multiplied by a cone factor for spots. Each lighted model is
 * known by a list position that stays valid until it is removed. Loading passes the values read
 * through the same setters, so the derived fields follow.
 */
#include "wyx/3d/light/point_light.h"

#include "wyx/3d/driver/light.h"
#include "wyx/3d/scene/transform.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace KV3D
{

namespace
{

constexpr float Pi = std::numbers::pi_v<float>;
/// Stands for the inverse of an empty span of angles.
constexpr float HardEdge = 1e10f;
/// Stands for an infinite distance, which would make the fade between begin and end 0 times infinity. Its inverse is
/// still a normal float, so that a fade out to here gives exactly 1 at its start.
constexpr float FarthestDistance = 0x1p126f;

// Written so that NaN takes the bottom of the range, as any value below it does.
float within(float value, float bottom, float top)
{
    return value > bottom ? std::min(value, top) : bottom;
}

} // namespace

CPointLight::CPointLight()
{
    // The derived fields must match the default distances and angles before anything reads them.
    deriveAttenuation();
    deriveSpot();
}

void CPointLight::setupAttenuation(float begin, float end)
{
    _AttenuationBegin = within(begin, 0, FarthestDistance);
    // The clamped begin is the lower limit for the end, so begin 10 and end 5 store 10 and 10.
    // That makes a hard step, with full strength below 10 and nothing from there on.
    _AttenuationEnd = within(end, _AttenuationBegin, FarthestDistance);
    deriveAttenuation();
}

// The arguments go through the same clamping as in setupAttenuation(), so asking with the values
// once given to it answers true even if they were adjusted when stored.
bool CPointLight::hasAttenuation(float begin, float end) const
{
    const float clampedBegin = within(begin, 0, FarthestDistance);
    return clampedBegin == _AttenuationBegin && within(end, clampedBegin, FarthestDistance) == _AttenuationEnd;
}

void CPointLight::setupSpotAngle(float begin, float end)
{
    _SpotAngleBegin = within(begin, 0, Pi);
    _SpotAngleEnd = within(end, _SpotAngleBegin, Pi);
    deriveSpot();
}

void CPointLight::setupSpotDirection(const CVector &direction)
{
    // A null or non-finite vector has no direction to normalize, so the previous one is kept.
    const bool finite = std::isfinite(direction.x) && std::isfinite(direction.y) && std::isfinite(direction.z);
    if (finite && direction != CVector::Null)
        _SpotDirection = direction.normalized();
}

void CPointLight::deriveAttenuation()
{
    CLight light;
    // When both distances are 0 the light does not fade, and the scratch light keeps its default
    // coefficients.
    if (_AttenuationBegin != 0 || _AttenuationEnd != 0)
        light.setupAttenuation(_AttenuationBegin, _AttenuationEnd);
    _ConstantAttenuation = light.getConstantAttenuation();
    _LinearAttenuation = light.getLinearAttenuation();
    _QuadraticAttenuation = light.getQuadraticAttenuation();

    const float range = _AttenuationEnd - _AttenuationBegin;
    // The 0 for an empty range is never multiplied in, because no distance is then both at or past
    // the begin and short of the end.
    _InvAttenuationRange = range > 0 ? 1 / range : 0;
}

void CPointLight::deriveSpot()
{
    const auto cosBegin = static_cast<float>(std::cos(double{_SpotAngleBegin}));
    _CosSpotAngleEnd = static_cast<float>(std::cos(double{_SpotAngleEnd}));
    // The cosine falls as the angle grows, so this is not negative for ordered angles. Equal
    // angles leave no span, and the huge factor then turns any difference from the edge into 0 or
    // 1 after clamping.
    const float range = cosBegin - _CosSpotAngleEnd;
    _InvCosSpotRange = range > 0 ? 1 / range : HardEdge;
    _SpotExponent = CLight::computeSpotExponent(0.5, (cosBegin + _CosSpotAngleEnd) / 2);
}

CRGBA CPointLight::computeLocalAmbient(CRGBA sunAmbient) const
{
    CRGBA ambient = _Ambient;
    if (_AddSunAmbient)
        ambient.addRGBClamped(ambient, sunAmbient);
    return ambient;
}

// With begin 10 and end 20, a distance of 15 gives 5 * 0.1 = 0.5. A negative distance, from a
// light inside the model's sphere, gives 1.
float CPointLight::computeDistanceFactor(float distance) const
{
    if (_AttenuationEnd == 0 || distance < _AttenuationBegin)
        return 1;
    return distance < _AttenuationEnd ? (_AttenuationEnd - distance) * _InvAttenuationRange : 0;
}

float CPointLight::computeConeFactor(const CVector &position, float distance, float modelRadius) const
{
    // At the light's own position there is no angle to measure and the division below would fail.
    // A light inside the model's sphere counts as lighting it fully.
    if (distance <= 0 || distance < modelRadius)
        return 1;

    // Rounding can push the quotient slightly past 1, and the square root of 1 - cosine * cosine
    // further down would then be NaN.
    float cosine = std::clamp((position - _Position).dot(_SpotDirection) / distance, -1.f, 1.f);
    if (modelRadius > 0)
    {
        const float q = std::min(modelRadius / std::sqrt(distance * distance + modelRadius * modelRadius), 1.f);
        if (cosine > q)
            return 1;
        cosine = q * cosine + std::sqrt(1 - q * q) * std::sqrt(1 - cosine * cosine);
    }
    // A place that is not a number is out of the cone.
    return within((cosine - _CosSpotAngleEnd) * _InvCosSpotRange, 0, 1);
}

float CPointLight::computeAttenuation(const CVector &position, float distance, float modelRadius) const
{
    // Subtracting the radius measures to the near side of the model, so a large model is reached
    // before its centre is.
    const float factor = computeDistanceFactor(distance - modelRadius);
    return _Type == SpotLight ? factor * computeConeFactor(position, distance, modelRadius) : factor;
}

float CPointLight::computeAttenuationAt(const CVector &position) const
{
    return computeAttenuation(position, (position - _Position).norm());
}

void CPointLight::setupDriverLight(CLight &light, uint8 factor) const
{
    const CRGBA ambient = scaleByLightFactor(_Ambient, factor);
    const CRGBA diffuse = scaleByLightFactor(_Diffuse, factor);
    const CRGBA specular = scaleByLightFactor(_Specular, factor);
    // The driver gets a cutoff of a right angle and shapes the cone through the exponent, so its
    // falloff differs from computeConeFactor().
    if (_Type == SpotLight)
        light.setupSpotLight(ambient, diffuse, specular, _Position, _SpotDirection, _SpotExponent, Pi / 2,
                             _ConstantAttenuation, _LinearAttenuation, _QuadraticAttenuation);
    else
        light.setupPointLight(ambient, diffuse, specular, _Position, CVector::Null, _ConstantAttenuation,
                              _LinearAttenuation, _QuadraticAttenuation);
}

// A spot also becomes a plain point light here, with neither cone nor distance falloff, so the
// factor alone dims it.
void CPointLight::setupDriverLightNoAttenuation(CLight &light, uint8 factor) const
{
    light.setupPointLight(scaleByLightFactor(_Ambient, factor), scaleByLightFactor(_Diffuse, factor),
                          scaleByLightFactor(_Specular, factor), _Position, CVector::Null);
}

CPointLight::TLightedPosition CPointLight::appendLightedModel(CTransform *model)
{
    auto &[used, spare] = _LightedModels;
    if (spare.empty())
        spare.emplace_back();
    const TLightedPosition position = spare.begin();
    *position = model;
    // Splicing moves the node without copying it, so the iterator stays valid as the model's
    // position. Nodes come from the spare list, and one is allocated only when that is empty.
    used.splice(used.end(), spare, position);
    return position;
}

void CPointLight::removeLightedModel(TLightedPosition position)
{
    // The position must be in the used list. Its node is kept for reuse, so the caller must drop
    // the position: a later append may give the same node to another model.
    _LightedModels.Spare.splice(_LightedModels.Spare.end(), _LightedModels.Used, position);
}

void CPointLight::resetLightedModels()
{
    std::list<CTransform *> &models = _LightedModels.Used;
    while (!models.empty())
    {
        // The front is read afresh on each turn because resetLighting() is expected to take the
        // model off this list. If it stays at the front, it is removed here so that the loop ends.
        CTransform *model = models.front();
        model->resetLighting();
        const bool left = models.empty() || models.front() != model;
        kvassertAs(left, "_LightedModels.begin() == _LightedModels.end() || *_LightedModels.begin() != model");
        if (!left)
            removeLightedModel(models.begin());
    }
}

void CPointLight::serial(IStream &stream)
{
    const uint32 version = stream.serialClassVersion(2);
    // Older versions hold fewer fields, so the light goes back to its defaults first and the
    // absent ones keep them. Version 0 has only the last group, version 1 adds the type and spot
    // fields, and version 2 adds the sun flag in front.
    if (stream.isReading() && version < 2)
        *this = CPointLight();

    if (version >= 2)
        stream.serial(_AddSunAmbient);
    if (version >= 1)
        stream.serial(_Type, _SpotDirection, _SpotAngleBegin, _SpotAngleEnd);
    stream.serial(_Position, _Ambient, _Diffuse, _Specular, _AttenuationBegin, _AttenuationEnd);

    // A file is held to what the setters allow, so that its lights hand no NaN on.
    if (stream.isReading())
    {
        setupAttenuation(_AttenuationBegin, _AttenuationEnd);
        setupSpotAngle(_SpotAngleBegin, _SpotAngleEnd);
        // The setter ignores an unusable direction and keeps the member, which at this point would
        // be the bad value itself. Putting J there first makes J the fallback.
        setupSpotDirection(std::exchange(_SpotDirection, CVector::J));
    }
}

} // namespace KV3D
