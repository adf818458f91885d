/*
 * Blends the tangents of bezier patches across smooth edges bound to a single neighbour.
 * `smoothTangents` walks the patches of the first zone and looks up each neighbour among the five
 * zones; `smoothEdge` then writes every blended tangent into both patches, so neighbouring zones
 * change too. The threshold and the continuity flag are set at the start of each call, before
 * `blendTangent` reads them.
 */
#include "wyx/3d/bake/zone_smoother.h"

#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <cmath>

namespace KV3D
{

void CZoneSmoother::smoothTangents(const std::array<CZoneEntry, 5> &zones, float angleThreshold, bool continuityC1)
{
    kvassert(zones[0].Patchs);
    if (!zones[0].Patchs)
        return;
    _CosThreshold = std::cos(angleThreshold);
    _ContinuityC1 = continuityC1;

    for (CPatchInfo &patch : *zones[0].Patchs)
    {
        for (uint32 edge = 0; edge < 4; ++edge)
        {
            const CPatchInfo::CBindInfo &bind = patch.BindEdges[edge];
            if (!patch.getSmoothFlag(edge) || bind.NPatchs != 1)
                continue;
            const auto zone = std::ranges::find_if(zones, [&](const CZoneEntry &entry)
                                                   { return entry.Patchs && entry.ZoneId == bind.ZoneId; });
            // A neighbour in a zone that was not given leaves the edge as it is.
            if (zone != zones.end() && bind.Next[0] < zone->Patchs->size() && bind.Edge[0] < 4)
                smoothEdge(patch.Patch, edge, (*zone->Patchs)[bind.Next[0]].Patch, bind.Edge[0]);
        }
    }
}

void CZoneSmoother::smoothEdge(CBezierControlNet &patch, uint32 edge, CBezierControlNet &other, uint32 otherEdge) const
{
    for (uint32 end = 0; end < 2; ++end)
    {
        // The two edges run in opposite directions.
        const uint32 otherEnd = 1 - end;
        CVector &tangent = patch.Tangents[2 * edge + end];
        if (const std::optional<CVector> blended =
                blendTangent(tangent, patch.Interiors[(edge + end) % 4], other.Interiors[(otherEdge + otherEnd) % 4]))
        {
            tangent = other.Tangents[2 * otherEdge + otherEnd] = *blended;
        }
    }
}

std::optional<CVector> CZoneSmoother::blendTangent(const CVector &tangent, const CVector &interior,
                                                   const CVector &otherInterior) const
{
    const CVector arriving = tangent - interior;
    const CVector leaving = otherInterior - tangent;
    // A bend sharper than the threshold angle counts as a crease and is kept.
    if (arriving.normalized().dot(leaving.normalized()) < _CosThreshold)
        return std::nullopt;

    const float length = leaving.norm() + arriving.norm();
    if (_ContinuityC1 || length == 0)
        return (interior + otherInterior) * 0.5f;
    // The weights are crossed so that the tangent divides the line between the interiors in the
    // old proportion: with lengths 1 and 3 it lies a quarter of the way to the other interior.
    return (otherInterior * arriving.norm() + interior * leaving.norm()) * (1 / length);
}

} // namespace KV3D
