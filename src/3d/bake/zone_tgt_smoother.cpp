/*
 * Straightens the surface where four patches meet at a border vertex of the first zone.
 * `gatherVertices` files the patch corners of all zones under the first zone's vertex numbers, and
 * `makeVerticesCoplanar` picks the vertices that qualify. For each of these, `gatherTangents`
 * merges the sides of the corners into shared tangents, and `smoothVertex` lines up opposite ones
 * and writes them back to the patches. Corners point into the zones' patch lists, which must not
 * be resized meanwhile, and patches of neighbouring zones are changed as well.
 */
#include "wyx/3d/bake/zone_tgt_smoother.h"

#include "wyx/misc/log/debug.h"

#include <algorithm>
#include <map>

namespace KV3D
{

namespace
{

/// Side 0 of a corner is the edge that arrives at it, and side 1 the edge that leaves it.
struct CCornerRef
{
    uint16 ZoneId = 0;
    uint16 PatchId = 0;
    CPatchInfo *Patch = nullptr;
    uint32 Corner = 0;
    /// The vertex's tangent on each side.
    size_t SharedTangent[2] = {};

    // Corner 0 is reached by edge 3 and left by edge 0. Its tangents are 7, the second of edge 3,
    // and 0, the first of edge 0.
    uint32 getEdge(uint32 side) const { return (Corner + 3 + side) % 4; }
    CVector &getTangent(uint32 side) const { return Patch->Patch.Tangents[(2 * Corner + 7 + side) % 8]; }
    bool isSmooth(uint32 side) const { return Patch->getSmoothFlag(getEdge(side)); }
    const CPatchInfo::CBindInfo &getBind(uint32 side) const { return Patch->BindEdges[getEdge(side)]; }
    bool isBoundOneToOne() const { return getBind(0).NPatchs == 1 && getBind(1).NPatchs == 1; }
};

struct CSharedVertex
{
    std::vector<CCornerRef> Corners;
    bool OnBorder = false;
};

struct CSharedTangent
{
    /// The edge on which it was first met.
    uint16 ZoneId = 0;
    uint16 PatchId = 0;
    uint32 Edge = 0;
    const CPatchInfo *Patches[2] = {};
    CVector Position;

    // Holds when the binding of a later side leads back to the edge on which this tangent was
    // first met.
    bool isNamedBy(const CPatchInfo::CBindInfo &bind) const
    {
        return ZoneId == bind.ZoneId && PatchId == bind.Next[0] && Edge == bind.Edge[0];
    }
    bool sharesPatchWith(const CSharedTangent &other) const
    {
        return std::ranges::find_first_of(Patches, other.Patches) != std::end(Patches);
    }
};

/// By the first zone's vertex numbers.
std::map<uint16, CSharedVertex> gatherVertices(std::vector<CZoneInfo> &zones)
{
    std::map<uint16, CSharedVertex> vertices;
    const CZoneInfo &center = zones.front();
    // Vertices inside the first zone are gathered too, but without this mark they are skipped
    // later.
    for (const CZoneBorderVertex &vertex : center.BorderVertices)
        vertices[vertex.CurrentVertex].OnBorder = true;

    for (CZoneInfo &zone : zones)
    {
        // Translates the zone's own numbers: if its vertex 12 is bound to vertex 5 of the first
        // zone, its corners there are filed under 5. Vertices without such a link are ignored.
        std::map<uint16, uint16> centerVertexOf;
        for (const CZoneBorderVertex &vertex : zone.BorderVertices)
            if (vertex.NeighborZoneId == center.ZoneId)
                centerVertexOf[vertex.CurrentVertex] = vertex.NeighborVertex;

        for (size_t patch = 0; patch < zone.Patchs.size(); ++patch)
        {
            for (uint32 corner = 0; corner < 4; ++corner)
            {
                const CCornerRef reference{zone.ZoneId, static_cast<uint16>(patch), &zone.Patchs[patch], corner};
                const uint16 vertex = reference.Patch->BaseVertices[corner];
                if (&zone == &center)
                    vertices[vertex].Corners.push_back(reference);
                else if (const auto found = centerVertexOf.find(vertex); found != centerVertexOf.end())
                    vertices[found->second].Corners.push_back(reference);
            }
        }
    }
    return vertices;
}

// Four patches around a vertex have eight sides, and each edge is met from both of its patches,
// which leaves four tangents. A side whose binding matches no known edge adds one of its own.
std::vector<CSharedTangent> gatherTangents(std::vector<CCornerRef> &corners)
{
    std::vector<CSharedTangent> tangents;
    for (CCornerRef &corner : corners)
    {
        for (uint32 side = 0; side < 2; ++side)
        {
            const auto known = std::ranges::find_if(tangents, [&](const CSharedTangent &tangent)
                                                    { return tangent.isNamedBy(corner.getBind(side)); });
            // For a new tangent this is the index it is about to get. It has to be taken before
            // `push_back`, which may invalidate the iterator.
            corner.SharedTangent[side] = static_cast<size_t>(known - tangents.begin());
            if (known != tangents.end())
                known->Patches[1] = corner.Patch;
            else
                tangents.push_back(
                    {corner.ZoneId, corner.PatchId, corner.getEdge(side), {corner.Patch}, corner.getTangent(side)});
        }
    }
    return tangents;
}

/// Each keeps its distance from the vertex.
void lineUp(CVector &first, const CVector &vertex, CVector &second)
{
    // Both tangents turn to the mean of the two directions. Around a vertex at the origin, (-2, 0,
    // 0) and (0, 1, 0) share the direction (0.71, 0.71, 0) and become about (-1.41, -1.41, 0) and
    // (0.71, 0.71, 0).
    const CVector arriving = vertex - first;
    const CVector leaving = second - vertex;
    const CVector direction = (arriving.normalized() + leaving.normalized()).normalized();
    first = vertex - direction * arriving.norm();
    second = vertex + direction * leaving.norm();
}

void smoothVertex(uint16 number, std::vector<CCornerRef> &corners)
{
    std::vector<CSharedTangent> tangents = gatherTangents(corners);
    if (tangents.size() != 4)
    {
        kvinfo("ERROR: vertex %d should have 4 tangents. It got %d. (MAXINDICES +1!!)", number,
               static_cast<int>(tangents.size()));
        return;
    }

    const CVector vertex = corners.front().Patch->Patch.Vertices[corners.front().Corner];
    // Tangents without a common patch lie opposite each other. With patches A, B, C and D in a
    // ring, the tangent between A and B pairs with that between C and D, and B-C with D-A, so each
    // is moved once.
    for (size_t first = 0; first < tangents.size(); ++first)
        for (size_t second = first + 1; second < tangents.size(); ++second)
            if (!tangents[first].sharesPatchWith(tangents[second]))
                lineUp(tangents[first].Position, vertex, tangents[second].Position);

    for (const CCornerRef &corner : corners)
    {
        // A side that is not smooth keeps its tangent, even if the patch across the edge takes the
        // new one.
        for (uint32 side = 0; side < 2; ++side)
            if (corner.isSmooth(side))
                corner.getTangent(side) = tangents[corner.SharedTangent[side]].Position;
        // Completes the parallelogram of the vertex and its two tangents, which puts the interior
        // point in their plane. It needs the tangents just written.
        if (corner.isSmooth(0) && corner.isSmooth(1))
            corner.Patch->Patch.Interiors[corner.Corner] = corner.getTangent(0) + corner.getTangent(1) - vertex;
    }
}

} // namespace

void CZoneTgtSmoother::makeVerticesCoplanar(std::vector<CZoneInfo> &zones)
{
    kvassertAs(!zones.empty(), "zones.size()>=1");
    if (zones.empty())
        return;

    for (auto &[number, vertex] : gatherVertices(zones))
    {
        // Corners where three or five patches meet, or where an edge is bound to several patches,
        // have no clear opposite pairs and stay untouched.
        if (vertex.OnBorder && vertex.Corners.size() == 4 &&
            std::ranges::all_of(vertex.Corners, &CCornerRef::isBoundOneToOne))
        {
            smoothVertex(number, vertex.Corners);
        }
    }
}

} // namespace KV3D
