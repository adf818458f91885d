#include "wyx/3d/landscape/patch_dlm_context.h"
#include "wyx/3d/light/point_light.h"

#include <algorithm>
#include <cmath>

using namespace KVMISC;

namespace KV3D
{
namespace
{

/// A light that is cut short fades over the last hundredth of its range.
constexpr float CutOffStart = 0.99f;

/// Rises from 0 at `none` to 1 at `full`. Where they are equal it is a step.
float ramp(float value, float none, float full)
{
    if (value >= full)
        return 1;
    return value <= none ? 0 : (value - none) * (1 / (full - none));
}

} // namespace

void CPatchDLMPointLight::compile(const CPointLight &light, CRGBA landDiffuse, float maxAttEnd)
{
    kvassertAs(maxAttEnd > 0, "maxAttEnd>0");
    const CRGBA diffuse = light.getDiffuse();
    R = static_cast<float>(diffuse.R * (landDiffuse.R + 1) >> 8);
    G = static_cast<float>(diffuse.G * (landDiffuse.G + 1) >> 8);
    B = static_cast<float>(diffuse.B * (landDiffuse.B + 1) >> 8);

    IsSpot = light.getType() == CPointLight::SpotLight;
    Pos = light.getPosition();
    Dir = light.getSpotDirection();
    CosMax = IsSpot ? std::cos(light.getSpotAngleBegin()) : -1;
    CosMin = IsSpot ? std::cos(light.getSpotAngleEnd()) : -2;

    AttMax = light.getAttenuationEnd();
    AttMin = light.getAttenuationBegin();
    if (AttMax == 0 || maxAttEnd < AttMax)
    {
        AttMin = AttMax == 0 ? CutOffStart * maxAttEnd : std::min(AttMin, CutOffStart * maxAttEnd);
        AttMax = maxAttEnd;
    }

    BSphere = computeBSphere();
    BBox.setCenter(BSphere.Center);
    BBox.setHalfSize({BSphere.Radius, BSphere.Radius, BSphere.Radius});
}

CBoundSphere CPatchDLMPointLight::computeBSphere() const
{
    if (!IsSpot || CosMin < 0)
        return {Pos, AttMax};

    // A narrow cone is bounded best from the middle of its axis, and a wide one from the middle of its rim.
    const float sine = std::sqrt(1 - CosMin * CosMin);
    const float fromAxis = std::max(0.5f, std::hypot(sine, CosMin - 0.5f));
    const float fromRim = std::max({1 - CosMin, CosMin, sine});
    if (fromRim > fromAxis)
        return {Pos + Dir * (0.5f * AttMax), fromAxis * AttMax};
    return {Pos + Dir * (CosMin * AttMax), fromRim * AttMax};
}

float CPatchDLMPointLight::computeFactor(const CVector &position, const CVector &normal) const
{
    const CVector offset = position - Pos;
    const float distance = offset.norm();
    if (distance == 0)
        return 1;

    const CVector direction = offset * (1 / distance);
    const float attenuation = ramp(-distance, -AttMax, -AttMin);
    const float lambert = std::clamp(-normal.dot(direction), 0.0f, 1.0f);
    return (IsSpot ? ramp(direction.dot(Dir), CosMin, CosMax) : 1) * attenuation * lambert;
}

} // namespace KV3D
