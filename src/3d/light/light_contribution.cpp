/*
 * Lights fill the slots from the front and the first null ends the list, so a full array has no
 * terminator and endLightsAt() writes none.
 */
#include "wyx/3d/light/light_contribution.h"

#include <algorithm>

namespace KV3D
{

uint32 CLightContribution::getNumPointLights() const
{
    return static_cast<uint32>(std::ranges::find(PointLights, nullptr) - PointLights.begin());
}

void CLightContribution::endLightsAt(uint32 slot)
{
    if (slot < PointLights.size())
        PointLights[slot] = nullptr;
}

// A frozen contribution asks its stored light for the ambient and falls back to the sun's.
CRGBA CLightContribution::computeLocalAmbient(CRGBA sunAmbient) const
{
    if (!Frozen)
        return AmbientColor;
    return FrozenAmbientLight ? FrozenAmbientLight->computeLocalAmbient(sunAmbient) : sunAmbient;
}

} // namespace KV3D
