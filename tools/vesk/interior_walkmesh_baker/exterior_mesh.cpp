/*
 * Turns the exterior faces of a linked collision mesh into a flat list of outline edges, and later
 * ties the doors in that list to the retriever's border chains. An entry stores just the start of
 * its edge, so the edge stops where the next entry starts, and an extra entry that repeats the
 * first point closes each loop. Both halves depend on that layout. The first half marks what it
 * has traced in the mesh's edge flags; the second needs the outline and the border chains to be in
 * the retriever already.
 */
#include "vesk/interior_walkmesh_baker/exterior_mesh.h"

#include "vesk/interior_walkmesh_baker/collision_mesh.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/vesk/local_retriever.h"

#include <algorithm>
#include <optional>

using KVMISC::toString;

namespace KVVESK
{

namespace
{

/// For both ends of a door together.
constexpr float MaxDoorGap = 0.1f;

/// The link of a door until the doors are numbered.
constexpr sint32 UnnumberedDoor = 0;

// Edge n of a face runs from corner n + 1 to corner n + 2, so the next edge of the face starts
// where this one stops. Where that next edge is shared, the walk crosses it and turns again,
// circling the same corner until it meets an open edge. `edge` must be open and unflagged, which
// also gives the loop at least one entry.
std::vector<COuterEdge> traceLoop(CCollisionMesh &mesh, CFaceEdge edge)
{
    std::vector<COuterEdge> loop;
    while (!mesh.getFlag(edge))
    {
        mesh.getFlag(edge) = true;
        loop.push_back(
            {mesh.getCorner(edge.Face, edge.Edge + 1), mesh.isWall(edge) ? COuterEdge::Wall : UnnumberedDoor});

        edge = edge.turn(1);
        while (!mesh.isOpen(edge))
            edge = mesh.getOpposite(edge).turn(1);
    }
    return loop;
}

/// A door must not straddle the end of its loop.
void closeLoop(std::vector<COuterEdge> &loop)
{
    constexpr size_t MinEdges = 3;
    // Door, wall, door becomes wall, door, door: one run instead of two. A loop of doors alone has
    // no wall to start at and keeps its order.
    if (loop.size() >= MinEdges && loop.back().isDoor())
        std::ranges::rotate(loop, std::ranges::find_if_not(loop, &COuterEdge::isDoor));
    loop.push_back({loop.front().Start, COuterEdge::LoopEnd});
}

// A run takes one number: door, door, wall, door becomes 0, 0, wall, 1. The closing entry of a
// loop parts the doors of neighbouring loops in the same way.
void numberDoors(std::vector<COuterEdge> &edges)
{
    sint32 door = -1;
    for (size_t i = 0; i < edges.size(); ++i)
    {
        if (edges[i].isDoor())
            edges[i].Link = i > 0 && edges[i - 1].isDoor() ? door : ++door;
    }
}

/// A retriever's file takes no more, and a retriever written with more could not be read back.
void checkOutline(const std::vector<COuterEdge> &edges)
{
    // The closing entries count too, so a single square outline has 5.
    if (edges.size() > MaxIdCount)
        throw KVMISC::Exception("The footprint has %u outer edges, more than %u", uint32(edges.size()),
                                uint32(MaxIdCount));
    if (!std::ranges::all_of(edges, [](const COuterEdge &edge) { return COuterEdgeMesh::isInRange(edge.Start); }))
        throw KVMISC::Exception("The footprint reaches beyond %g m from the centre of the mesh",
                                double(COuterEdgeMesh::MaxCoordinate));
}

void listBorderChains(const CLocalRetriever &retriever)
{
    kvinfo("Border chains (to be linked) for this retriever:");
    for (uint32 border = 0; border < retriever.getBorderChains().size(); ++border)
    {
        const uint16 chain = retriever.getBorderChain(border);
        std::string line = toString("Border chain %d: chain=%d ", border, chain);
        for (const uint16 subChain : retriever.getChain(chain).SubChains)
        {
            line += toString("subchain=%d", subChain);
            for (const CVector &vertex : retriever.getSubChain3f(subChain).Vertices)
                line += toString(" (%.2f,%.2f)", vertex.x, vertex.y);
        }
        kvinfo("%s", line.c_str());
    }
}

std::optional<COuterEdgeLink> findBorderChain(const CLocalRetriever &retriever, const CVector &start,
                                              const CVector &stop)
{
    for (uint32 border = 0; border < retriever.getBorderChains().size(); ++border)
    {
        const uint16 chain = retriever.getBorderChain(border);
        const float gap =
            (start - retriever.getChainStartPoint(chain)).norm() + (stop - retriever.getChainStopPoint(chain)).norm();
        if (gap < MaxDoorGap)
            return COuterEdgeLink{uint16(border), chain, uint16(retriever.getChain(chain).Left)};
    }
    return std::nullopt;
}

void warnOfContext()
{
    kvwarning("in linkInteriorToExterior():");
}

} // namespace

void buildExteriorMesh(CCollisionMesh &mesh, COuterEdgeMesh &outline)
{
    std::vector<COuterEdge> edges;
    mesh.resetEdgeFlags();
    for (uint32 face = 0; face < mesh.Faces.size(); ++face)
    {
        for (CFaceEdge edge{face, 0}; edge.Edge < 3 && mesh.Faces[face].isExterior(); ++edge.Edge)
        {
            if (!mesh.isOpen(edge) || mesh.getFlag(edge))
                continue;
            std::vector<COuterEdge> loop = traceLoop(mesh, edge);
            closeLoop(loop);
            edges.insert(edges.end(), loop.begin(), loop.end());
        }
    }
    // Checked before `outline` is touched, so that a throw leaves it alone.
    checkOutline(edges);
    numberDoors(edges);
    outline.setEdges(std::move(edges));
}

void linkExteriorToInterior(CLocalRetriever &retriever)
{
    listBorderChains(retriever);

    COuterEdgeMesh outline = retriever.getOuterEdgeMesh();
    const std::vector<COuterEdge> &edges = outline.getEdges();
    std::vector<COuterEdgeLink> links;
    for (size_t last = 0; last + 1 < edges.size(); ++last)
    {
        if (!edges[last].isDoor())
            continue;
        const size_t first = last;
        const sint32 door = edges[first].Link;
        // Stops at the last edge of the door while keeping one more entry in range, because
        // edges[last + 1].Start is the door's far end.
        while (last + 2 < edges.size() && edges[last + 1].Link == door)
            ++last;

        const auto link = findBorderChain(retriever, edges[first].Start, edges[last + 1].Start);
        if (!link)
        {
            warnOfContext();
            kvwarning("couldn't find any link to the exterior edge %d-%d!!", int(first), int(last));
        }
        // Links are indexed by door number. A door without a chain keeps a default link, so the
        // numbers of the doors after it still fit.
        links.resize(std::max(links.size(), size_t(door) + 1));
        if (links[door] != COuterEdgeLink())
        {
            warnOfContext();
            kvwarning("link %d already set!!", door);
        }
        links[door] = link.value_or(COuterEdgeLink());
    }
    outline.setLinks(std::move(links));
    retriever.setOuterEdgeMesh(std::move(outline));
}

} // namespace KVVESK
