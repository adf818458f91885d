#pragma once

#include "wyx/3d/landscape/patch_info.h"

#include <array>
#include <optional>
#include <vector>

namespace KV3D
{

/// Removes the creases along smooth edges, by moving each tangent between the interior points on its two sides.
class CZoneSmoother
{
public:
    struct CZoneEntry
    {
        uint16 ZoneId = 0;
        /// Null for an entry that is not used.
        std::vector<CPatchInfo> *Patchs = nullptr;
    };

    /// Smooths the one-to-one binds from the first zone to any of the five. A crease sharper than `angleThreshold`
    /// radians is taken to be meant. With `continuityC1` a tangent goes to the middle; without, it keeps its
    /// proportion.
    void smoothTangents(const std::array<CZoneEntry, 5> &zones, float angleThreshold, bool continuityC1 = false);

private:
    void smoothEdge(CBezierControlNet &patch, uint32 edge, CBezierControlNet &other, uint32 otherEdge) const;
    std::optional<CVector> blendTangent(const CVector &tangent, const CVector &interior,
                                        const CVector &otherInterior) const;

    float _CosThreshold = 1;
    bool _ContinuityC1 = false;
};

} // namespace KV3D
