/*
 * Turns the landscape into a list of triangles at a chosen subdivision. The given zones are
 * refined, the leaf faces of all patches are read, and the landscape is coarsened again at the
 * end.
 */
#include "wyx/3d/bake/landscape_triangles.h"

#include "wyx/3d/landscape/landscape.h"

namespace KV3D
{

void coarsenLandscape(CLandscape &landscape)
{
    // A refinement merges only one level of faces.
    constexpr uint32 levels = 10;
    landscape.setTessellationThreshold(1000);
    landscape.setTileMaxSubdivision(0);
    for (uint32 level = 0; level < levels; ++level)
        landscape.refineAll(CVector::Null);
}

void excludeZonesFromRefineAll(CLandscape &landscape, const std::vector<uint32> &zoneIds, bool exclude)
{
    for (const uint32 id : zoneIds)
    {
        const auto zoneId = static_cast<uint16>(id);
        // An id without a zone gives null, and the loop condition then skips it.
        const CZone *zone = landscape.findZone(zoneId);
        for (uint32 patch = 0; zone && patch < static_cast<uint32>(zone->getNumPatchs()); ++patch)
            landscape.excludePatchFromRefineAll(zoneId, patch, exclude);
    }
}

void refineForTriangles(CLandscape &landscape, const std::vector<uint32> &zoneIds, uint32 subdivision)
{
    // The zones must be let back in before refineAll. Other zones keep whatever exclusion they
    // had.
    excludeZonesFromRefineAll(landscape, zoneIds, false);
    landscape.setTessellationThreshold(0);
    landscape.setTileMaxSubdivision(subdivision);
    landscape.refineAll(CVector::Null);
}

void appendPatchTriangles(const CPatch &patch, std::vector<KVMISC::CTriangle> &triangles)
{
    std::vector<const CTessFace *> leaves;
    patch.appendTessellationLeaves(leaves);
    // A list that takes patch after patch grows as vectors do: reserving each patch's share alone would copy it anew
    // for every patch.
    if (triangles.empty())
        triangles.reserve(leaves.size());
    for (const CTessFace *leaf : leaves)
        triangles.emplace_back(leaf->VBase->EndPos, leaf->VLeft->EndPos, leaf->VRight->EndPos);
}

std::vector<KVMISC::CTriangle> collectLandscapeTriangles(CLandscape &landscape, const std::vector<uint32> &zoneIds,
                                                         uint32 subdivision)
{
    refineForTriangles(landscape, zoneIds, subdivision);
    std::vector<KVMISC::CTriangle> triangles;
    // Goes through every zone of the landscape, not just those in `zoneIds`; the others add their
    // triangles at their present refinement.
    for (const auto &[zoneId, zone] : landscape.getZones())
        for (const CPatch &patch : zone->Patchs)
            appendPatchTriangles(patch, triangles);
    // Must wait until the leaves have been read, since it merges the faces that they are.
    coarsenLandscape(landscape);
    return triangles;
}

} // namespace KV3D
