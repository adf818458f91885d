/*
 * Blends the light lists of four corners bilinearly at (s, t) and appends each light once, with
 * the summed weights of the corners that name it.
 */
#include "wyx/3d/light/light_influence_interpolator.h"

#include <algorithm>

namespace KV3D
{

void CLightInfluenceInterpolator::interpolate(std::vector<CPointLightInfluence> &list, float s, float t)
{
    // The weights add up to 1. At s 0.25 and t 0.5 they are 0.375, 0.125, 0.375 and 0.125, so a
    // light in corners 0 and 1 gets 0.5.
    Corners[0].Influence = (1 - s) * (1 - t);
    Corners[1].Influence = s * (1 - t);
    Corners[2].Influence = (1 - s) * t;
    Corners[3].Influence = s * t;

    // Kept as an index because push_back may move the storage. Entries that were in the list
    // before the call are neither searched nor changed.
    const auto firstNew = std::ssize(list);
    for (const CCorner &corner : Corners)
    {
        for (CPointLight *light : corner.Lights)
        {
            if (!light)
                continue;
            const auto met =
                std::ranges::find(list.begin() + firstNew, list.end(), light, &CPointLightInfluence::PointLight);
            if (met == list.end())
                list.push_back({light, corner.Influence});
            else
                met->Influence += corner.Influence;
        }
    }
}

} // namespace KV3D
