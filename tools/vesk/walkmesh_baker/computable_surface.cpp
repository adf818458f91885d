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

/// Walks from the seed, which already has the surface's id, into every element without a surface that passes
/// `Criterion`, and lists them. By `SameQuantas` it also sums their corners, and cuts their links to the elements that
/// are not walkable.
template <CComputableSurface::ECriterion Criterion>
void floodFrom(CComputableSurface &surface, CSurfElement &seed, const std::vector<CVector> &vertices,
               CComputableSurface::CFloodLists &lists, CVector &cornerSum)
{
    constexpr bool ByQuantas = Criterion == CComputableSurface::ECriterion::SameQuantas;
    std::vector<CSurfElement *> &pending = lists.Pending;
    // A surface of one validity is only measured, and its list is the one that its caller lends from fill to fill.
    std::vector<CSurfElement *> &reached = ByQuantas ? lists.Reached : surface.Elements;
    pending.assign(1, &seed);
    reached.clear();
    while (!pending.empty())
    {
        CSurfElement *const element = pending.back();
        pending.pop_back();
        reached.push_back(element);
        surface.Area += element->Area;
        if constexpr (ByQuantas)
        {
            cornerSum +=
                element->getCorner(vertices, 0) + element->getCorner(vertices, 1) + element->getCorner(vertices, 2);
        }

        for (CSurfElement *&neighbour : element->EdgeLinks)
        {
            if (!neighbour)
                continue;
            if constexpr (ByQuantas)
            {
                if (!neighbour->IsValid)
                {
                    neighbour = nullptr;
                    continue;
                }
            }
            if (neighbour->SurfaceId == NoSurface &&
                (ByQuantas ? hasSameQuantas(seed, *neighbour) : hasSameValidity(seed, *neighbour)))
            {
                neighbour->SurfaceId = surface.SurfaceId;
                pending.push_back(neighbour);
                prefetchNeighbours(*neighbour);
            }
        }
    }
    // Made once at its size, where a surface's own list would grow many times over.
    if constexpr (ByQuantas)
        surface.Elements.assign(reached.begin(), reached.end());
}

} // namespace

void CComputableSurface::floodFill(CSurfElement &seed, sint32 surfaceId, ECriterion criterion,
                                   const CZoneTessellation &tessellation, CFloodLists &lists)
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

    const std::vector<CVector> &vertices = tessellation.Vertices;
    CVector cornerSum;
    if (criterion == ECriterion::SameValidity)
        floodFrom<ECriterion::SameValidity>(*this, seed, vertices, lists, cornerSum);
    else
    {
        floodFrom<ECriterion::SameQuantas>(*this, seed, vertices, lists, cornerSum);
        Center = cornerSum / float(3 * Elements.size());
    }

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
