/*
 * Pairs the corners of a centre zone with those of its neighbours, binds the patch edges whose two
 * ends are paired, and closes the gap by averaging. Each neighbour goes through weld first;
 * averagePositions comes after them all, since it reads the pairs that weld left in the
 * BorderVertices of both zones. No corner moves before that, so pairing always measures from the
 * centre's unmoved corners. Tangents, in contrast, are averaged as soon as an edge is bound.
 * Conflicts are collected as text and do not stop the welding.
 */
#include "border_weld.h"

#include "3d/zone_lib/zone_utility.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <map>

using namespace KVMISC;

namespace KV3D
{

namespace
{

using TVertexPositions = std::map<uint16, CVector>;

TVertexPositions getVertexPositions(const CZoneInfo &zone)
{
    TVertexPositions positions;
    for (const CPatchInfo &patch : zone.Patchs)
        for (uint32 corner = 0; corner < 4; ++corner)
            positions[patch.BaseVertices[corner]] = patch.Patch.Vertices[corner];
    return positions;
}

// Writes to each corner that carries the number, so patches that share a vertex stay joined.
// Tangents are not touched.
void moveVertices(CZoneInfo &zone, const TVertexPositions &positions)
{
    for (CPatchInfo &patch : zone.Patchs)
        for (uint32 corner = 0; corner < 4; ++corner)
            if (const auto found = positions.find(patch.BaseVertices[corner]); found != positions.end())
                patch.Patch.Vertices[corner] = found->second;
}

/// Of each of the centre's border vertices with the vertices that it is paired with.
TVertexPositions computeMeans(const CZoneInfo &center, std::span<const CZoneInfo> neighbours)
{
    std::map<uint16, TVertexPositions> neighbourPositions;
    for (const CZoneInfo &neighbour : neighbours)
        neighbourPositions[neighbour.ZoneId] = getVertexPositions(neighbour);

    TVertexPositions sums = getVertexPositions(center);
    std::map<uint16, uint32> partnerCounts;
    for (const CZoneBorderVertex &vertex : center.BorderVertices)
    {
        // A zone that is not among the neighbours gets an empty map here, so its border vertices
        // find no partner and do not count in the mean.
        const TVertexPositions &positions = neighbourPositions[vertex.NeighborZoneId];
        if (const auto partner = positions.find(vertex.NeighborVertex); partner != positions.end())
        {
            sums[vertex.CurrentVertex] += partner->second;
            ++partnerCounts[vertex.CurrentVertex];
        }
    }

    TVertexPositions means;
    // The extra 1 is the centre's own position, with which the sum started: a vertex with three
    // partners is the sum of four positions times 1/4. A vertex without a partner gets no mean and
    // stays put.
    for (const auto &[vertex, partners] : partnerCounts)
        means[vertex] = sums[vertex] * (1 / float(partners + 1));
    return means;
}

/// Undoes the side that `zone` holds of a seam with the zone `otherId`.
void forgetSeam(CZoneInfo &zone, uint16 otherId)
{
    for (CPatchInfo &patch : zone.Patchs)
        for (CPatchInfo::CBindInfo &bind : patch.BindEdges)
            if (bind.ZoneId == otherId)
                bind.NPatchs = 0;
    std::erase_if(zone.BorderVertices,
                  [&](const CZoneBorderVertex &vertex) { return vertex.NeighborZoneId == otherId; });
}

std::string getZoneNameById(uint16 zoneId)
{
    // The low byte of the id gives x, and the high byte plus one gives y: id 261 is 0x0105, which
    // makes 5 and 2.
    return getZoneNameByCoord(zoneId & 0xFF, (zoneId >> 8) + 1);
}

} // namespace

CBorderWelder::CBorderWelder(CZoneInfo &center, float weldThreshold, std::FILE *log)
    : _Center(center), _Threshold(weldThreshold), _Log(log)
{
}

void CBorderWelder::weld(CZoneInfo &zone, const CAxisBoxExt &box, uint32 slot)
{
    std::fprintf(_Log, "------------------------------------------\n");
    std::fprintf(_Log, "id(%u) = %d\n", slot, zone.ZoneId);

    CNeighbour neighbour{zone, slot};
    // The old seam has to go first, because weldEdge takes a bind left on the neighbour's edge for
    // a conflict.
    unbindFromCenter(neighbour);
    fileVertices(neighbour, box);

    for (uint32 patch = 0; patch < _Center.Patchs.size(); ++patch)
    {
        std::optional<uint16> partners[4];
        for (uint32 corner = 0; corner < 4; ++corner)
            partners[corner] = pairCorner(neighbour, patch, corner);
        // Edge n runs from corner n to corner n + 1, and edge 3 back to corner 0. An edge needs a
        // partner at both ends, so all four corners are paired before the first edge is tried.
        for (uint8 edge = 0; edge < 4; ++edge)
            if (partners[edge] && partners[(edge + 1) % 4])
                weldEdge(neighbour, {static_cast<uint16>(patch), edge}, *partners[edge], *partners[(edge + 1) % 4]);
    }
}

void CBorderWelder::unbindFromCenter(CNeighbour &neighbour)
{
    std::fprintf(_Log, "(before) zone %u bordervertices size : %zu\n", neighbour.Slot,
                 neighbour.Zone.BorderVertices.size());
    forgetSeam(neighbour.Zone, _Center.ZoneId);
    std::fprintf(_Log, "(after) zone %u bordervertices size : %zu\n", neighbour.Slot,
                 neighbour.Zone.BorderVertices.size());

    // A centre read from the output folder, as when zones are welded in place, still holds its side of the seam.
    if (neighbour.Zone.ZoneId != _Center.ZoneId)
        forgetSeam(_Center, neighbour.Zone.ZoneId);
}

void CBorderWelder::fileVertices(CNeighbour &neighbour, const CAxisBoxExt &box)
{
    // The tree's X and Z are the world's x and -y. Its root is placed before that basis is set, so it stands on the
    // box's x and height: beyond the first rows of a landscape every vertex lies outside it, and they are tried in the
    // order filed here. Which of two equally near vertices is paired depends on that order, and the welded zones on
    // which is paired.
    CMatrix plan;
    // World point (10, -20, 5) becomes (10, 5, 20): the height lands on Y, which the tree ignores.
    plan.setRot({1, 0, 0}, {0, 0, -1}, {0, 1, 0}, true);
    neighbour.Vertices.create(5, box.getCenter(), 2 * box.getMaxRadius());
    neighbour.Vertices.setBasis(plan);

    std::set<uint16> filed;
    for (uint32 patch = 0; patch < neighbour.Zone.Patchs.size(); ++patch)
    {
        for (uint8 corner = 0; corner < 4; ++corner)
        {
            const CPatchInfo &info = neighbour.Zone.Patchs[patch];
            const uint16 vertex = info.BaseVertices[corner];
            if (filed.insert(vertex).second)
            {
                const CVector &position = info.Patch.Vertices[corner];
                neighbour.Vertices.insert(position, position, {vertex, patch, corner});
            }
        }
    }
    neighbour.Vertices.clearSelection();
}

std::optional<uint16> CBorderWelder::pairCorner(CNeighbour &neighbour, uint32 patch, uint32 corner)
{
    const CVector &position = _Center.Patchs[patch].Patch.Vertices[corner];
    std::optional<CWeldableVertexInfos> nearest;
    // The search starts at the threshold and the comparison is strict, so a vertex exactly that
    // far away is not paired, and a threshold of 0 pairs nothing, not even coinciding vertices.
    // With 1.1 and distances of 1.3, 0.4 and 0.4, the second vertex is taken, as the first of the
    // two nearest.
    float nearestDistance = _Threshold;
    neighbour.Vertices.selectAll();
    for (const CWeldableVertexInfos &vertex : neighbour.Vertices.getSelection())
    {
        const float distance = (position - neighbour.Zone.Patchs[vertex.Patch].Patch.Vertices[vertex.Corner]).norm();
        if (distance < nearestDistance)
        {
            nearestDistance = distance;
            nearest = vertex;
        }
    }
    neighbour.Vertices.clearSelection();
    if (!nearest)
        return std::nullopt;

    // Patches of the centre share corners, so the same neighbour vertex can be found again. Only
    // the first find writes the pair, once in each zone, as averagePositions needs both sides.
    // Later finds still return the number, because weld needs it to bind the edges of the other
    // patches.
    if (neighbour.PairedVertices.insert(nearest->BaseVertex).second)
    {
        const uint16 centerVertex = _Center.Patchs[patch].BaseVertices[corner];
        neighbour.Zone.BorderVertices.push_back({nearest->BaseVertex, _Center.ZoneId, centerVertex});
        _Center.BorderVertices.push_back({centerVertex, neighbour.Zone.ZoneId, nearest->BaseVertex});
        std::fprintf(_Log,
                     "%d) weld vertices : zone%u.(patch%u.vertex%u).baseVertex%d to "
                     "centerZone.(patch%u.vertex%u).baseVertex%d\n",
                     ++_WeldCount, neighbour.Slot, nearest->Patch, nearest->Corner, nearest->BaseVertex, patch, corner,
                     centerVertex);
    }
    return nearest->BaseVertex;
}

void CBorderWelder::weldEdge(CNeighbour &neighbour, CPatchEdge edge, uint16 firstVertex, uint16 secondVertex)
{
    // Two paired corners need not be joined by one edge of the neighbour, for instance where it
    // has two small patches along one edge of the centre. Nothing is bound then, but the vertices
    // stay paired and are averaged.
    const std::optional<CPatchEdge> other = findPatchEdge(neighbour.Zone, firstVertex, secondVertex);
    if (!other)
    {
        const std::string problem =
            toString("Can't find patch containing the following edge : %d - %d\n", firstVertex, secondVertex);
        std::fprintf(_Log, "* Error * : %s", problem.c_str());
        kvwarning("ERROR : terrain_stitcher : %s", problem.c_str());
        return;
    }

    const uint16 *vertices = _Center.Patchs[edge.Patch].BaseVertices;
    std::fprintf(_Log, "weld edges : zone%u.patch%d.edge%d(%d-%d) to centerZone.patch%d.edge%d(%d-%d)\n",
                 neighbour.Slot, other->Patch, other->Edge, firstVertex, secondVertex, edge.Patch, edge.Edge,
                 vertices[edge.Edge], vertices[(edge.Edge + 1) % 4]);
    std::fprintf(_Log, "center patch %d : %d %d %d %d\n\n", edge.Patch, vertices[0], vertices[1], vertices[2],
                 vertices[3]);

    // weld has cleared the older binds to the centre, so one found here leads to another zone, to
    // a patch of the neighbour itself, or to a centre edge bound earlier in this call.
    if (neighbour.Zone.Patchs[other->Patch].BindEdges[other->Edge].NPatchs == 0)
        bindEdges(edge, neighbour.Zone, *other);
    else
        reportConflict(edge, neighbour.Zone, *other);
}

std::optional<CBorderWelder::CPatchEdge> CBorderWelder::findPatchEdge(const CZoneInfo &zone, uint16 firstVertex,
                                                                      uint16 secondVertex) const
{
    for (uint32 patch = 0; patch < zone.Patchs.size(); ++patch)
    {
        const uint16 *vertices = zone.Patchs[patch].BaseVertices;
        for (uint8 corner = 0; corner < 4; ++corner)
        {
            if (vertices[corner] != firstVertex)
                continue;
            std::fprintf(_Log, "patch %u continent bv %d : %d %d %d %d\n", patch, firstVertex, vertices[0], vertices[1],
                         vertices[2], vertices[3]);

            // Adding 3 steps back one corner without going below zero. With vertices 7 8 9 10, the
            // pair 8, 7 starts at corner 1 and is edge 0, while 10, 7 starts at corner 3, wraps to
            // corner 0 and is edge 3.
            const uint8 previous = (corner + 3) % 4;
            if (vertices[(corner + 1) % 4] == secondVertex)
                return CPatchEdge{static_cast<uint16>(patch), corner};
            if (vertices[previous] == secondVertex)
                return CPatchEdge{static_cast<uint16>(patch), previous};
        }
    }
    return std::nullopt;
}

void CBorderWelder::bindEdges(CPatchEdge edge, CZoneInfo &neighbour, CPatchEdge otherEdge)
{
    CPatchInfo &patch = _Center.Patchs[edge.Patch];
    CPatchInfo &other = neighbour.Patchs[otherEdge.Patch];
    patch.BindEdges[edge.Edge] = {1, neighbour.ZoneId, {otherEdge.Patch}, {otherEdge.Edge}};
    other.BindEdges[otherEdge.Edge] = {1, _Center.ZoneId, {edge.Patch}, {edge.Edge}};

    const bool smooth = patch.getSmoothFlag(edge.Edge) && other.getSmoothFlag(otherEdge.Edge);
    patch.setSmoothFlag(edge.Edge, smooth);
    other.setSmoothFlag(otherEdge.Edge, smooth);

    for (uint32 end = 0; end < 2; ++end)
    {
        // The two edges run in opposite directions.
        CVector &tangent = patch.Patch.Tangents[2 * edge.Edge + end];
        // Edge e owns tangents 2e and 2e + 1. For centre edge 1 and neighbour edge 3, tangent 2 is
        // averaged with 7, and tangent 3 with 6.
        CVector &otherTangent = other.Patch.Tangents[2 * otherEdge.Edge + 1 - end];
        tangent = otherTangent = (tangent + otherTangent) * 0.5f;
    }
}

void CBorderWelder::reportConflict(CPatchEdge edge, const CZoneInfo &neighbour, CPatchEdge otherEdge)
{
    // Artists count patches from 1.
    std::string text = toString("Bind Error: try to bind the patch n %d in zone n %s with patch n %d in zone %s\n"
                                "This patch is already binded with the following patches : ",
                                edge.Patch + 1, getZoneNameById(_Center.ZoneId).c_str(), otherEdge.Patch + 1,
                                getZoneNameById(neighbour.ZoneId).c_str());

    const CPatchInfo::CBindInfo &bind = neighbour.Patchs[otherEdge.Patch].BindEdges[otherEdge.Edge];
    for (uint32 entry = 0; entry < bind.countNeighbors(); ++entry)
        text += toString("patch n %d%s", bind.Next[entry] + 1, entry + 1 == bind.countNeighbors() ? "\n" : ",");
    _Conflicts.push_back(std::move(text));
}

void CBorderWelder::averagePositions(std::span<CZoneInfo> neighbours)
{
    // The means are taken before anything moves, and both sides of a pair then get the very same
    // value, so no gap is left between them.
    const TVertexPositions means = computeMeans(_Center, neighbours);
    moveVertices(_Center, means);

    for (CZoneInfo &neighbour : neighbours)
    {
        TVertexPositions positions;
        // The zone has to be checked because vertices of different zones can have the same number.
        // The lookup with at throws for a centre vertex without a mean, so the neighbours passed
        // here must be the ones that went through weld, where pairCorner records each pair on both
        // sides.
        for (const CZoneBorderVertex &vertex : neighbour.BorderVertices)
            if (vertex.NeighborZoneId == _Center.ZoneId)
                positions[vertex.CurrentVertex] = means.at(vertex.NeighborVertex);
        moveVertices(neighbour, positions);
    }
}

} // namespace KV3D
