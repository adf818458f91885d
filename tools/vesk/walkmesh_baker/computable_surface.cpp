#include "vesk/walkmesh_baker/computable_surface.h"

#include "vesk/walkmesh_baker/prim_checker.h"
#include "vesk/walkmesh_baker/zone_tessellation.h"
#include "wyx/misc/log/debug.h"
#include "wyx/vesk/boxes.h"

namespace KVVESK
{

namespace
{

/// The elements that the fill reaches lie all over the tessellation: it asks for the neighbours of each element
/// that it takes on, which it reads when it comes back to that element.
[[gnu::always_inline]] inline void prefetchNeighbours(const CSurfElement &element)
{
    for (const CSurfElement *neighbour : element.EdgeLinks)
    {
        if (neighbour)
            __builtin_prefetch(&neighbour->SurfaceId);
    }
}

bool hasSameValidity(const CSurfElement &seed, const CSurfElement &candidate)
{
    return candidate.IsValid == seed.IsValid && candidate.ForceInvalid == seed.ForceInvalid;
}

bool hasSameWater(const CSurfElement &a, const CSurfElement &b)
{
    return a.IsUnderWater == b.IsUnderWater && a.WaterShape == b.WaterShape;
}

bool hasSameQuantas(const CSurfElement &seed, const CSurfElement &candidate)
{
    return candidate.IsValid && candidate.ClusterHint == seed.ClusterHint && candidate.ZoneId == seed.ZoneId &&
           candidate.QuantHeight == seed.QuantHeight && hasSameWater(candidate, seed);
}

} // namespace

void CComputableSurface::floodFill(CSurfElement &seed, sint32 surfaceId, ECriterion criterion,
                                   const CZoneTessellation &tessellation)
{
    const CBakerSettings &settings = tessellation.getSettings();
    if (settings.Verbose)
        kvdebug("flood fill surface %d", surfaceId);

    SurfaceId = seed.SurfaceId = surfaceId;
    ClusterHint = seed.ClusterHint;
    QuantHeight = seed.QuantHeight;
    IsUnderWater = seed.IsUnderWater;
    if (IsUnderWater)
        WaterHeight = tessellation.getPrimChecker().getWaterHeight(seed.WaterShape) + settings.WaterThreshold;

    const auto belongs = [&](const CSurfElement &candidate) {
        return criterion == ECriterion::SameValidity ? hasSameValidity(seed, candidate)
                                                     : hasSameQuantas(seed, candidate);
    };
    const std::vector<CVector> &vertices = tessellation.Vertices;
    CVector cornerSum;
    std::vector<CSurfElement *> pending{&seed};
    while (!pending.empty())
    {
        CSurfElement *const element = pending.back();
        pending.pop_back();
        Elements.push_back(element);
        Area += element->Area;
        cornerSum +=
            element->getCorner(vertices, 0) + element->getCorner(vertices, 1) + element->getCorner(vertices, 2);

        for (CSurfElement *const neighbour : element->EdgeLinks)
        {
            if (neighbour && neighbour->SurfaceId == NoSurface && belongs(*neighbour))
            {
                neighbour->SurfaceId = surfaceId;
                pending.push_back(neighbour);
                prefetchNeighbours(*neighbour);
            }
        }
    }
    Center = cornerSum / float(3 * Elements.size());

    if (settings.Verbose)
        kvdebug("%d elements added", int(Elements.size()));
}

CAxisBox CComputableSurface::computeBBox(const std::vector<CVector> &vertices) const
{
    CPointBounds bounds;
    for (const CSurfElement *element : Elements)
    {
        for (uint32 corner = 0; corner < 3; ++corner)
            bounds.add(element->getCorner(vertices, corner));
    }
    return bounds.getBox();
}

} // namespace KVVESK
