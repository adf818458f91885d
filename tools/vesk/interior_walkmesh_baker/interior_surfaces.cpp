/*
 * Splits the interior faces into connected surfaces and traces the borders between them as chains.
 * A flood first gives each interior face the number of its surface; the border walk then compares
 * these numbers across edges to tell a neighbour, a wall and a passage apart. The mesh carries the
 * state between the steps: InternalSurface holds the numbers, and the edge flags mark the borders
 * already traced. The numbers are also the order in which the surfaces are appended to the
 * retriever, so chains and faces can refer to surfaces by them.
 */
#include "vesk/interior_walkmesh_baker/interior_surfaces.h"

#include "vesk/interior_walkmesh_baker/collision_mesh.h"
#include "wyx/misc/log/debug.h"
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/local_retriever.h"

#include <algorithm>

namespace KVVESK
{

namespace
{

/// The side across an open edge that is no wall.
constexpr sint32 Passage = -2;

/// How many edges further in its face a walk goes on.
constexpr uint32 Forwards = 1;
// Two edges on in a triangle is one edge back: from edge 0 to edge 2.
constexpr uint32 Backwards = 2;

struct CInteriorSurface
{
    sint32 Id = 0;
    sint32 Material = 0;
    std::vector<uint32> Faces;
};

// Left is the surface from which the border was traced. Right is the surface across it, NoSurface
// for a wall, or Passage. Between two surfaces Left has the lower number, because surfaces are
// traced in order and a traced edge is flagged on both sides.
struct CInteriorBorder
{
    std::vector<CVector> Vertices;
    sint32 Left = NoSurface;
    sint32 Right = NoSurface;
};

// Collects the faces that can be reached from the seed over links between equal Surface values.
// The material is the seed's, and differences within the surface are not looked at.
CInteriorSurface floodSurface(CCollisionMesh &mesh, uint32 seed, sint32 id)
{
    CInteriorSurface surface{id, mesh.Faces[seed].Material};
    mesh.Faces[seed].InternalSurface = id;
    for (std::vector stack{seed}; !stack.empty();)
    {
        surface.Faces.push_back(stack.back());
        stack.pop_back();
        const CCollisionMeshFace &face = mesh.Faces[surface.Faces.back()];
        for (const sint32 next : face.Edge)
        {
            if (next == -1 || mesh.Faces[next].InternalSurface != -1 || mesh.Faces[next].Surface != face.Surface)
                continue;
            // Numbered when it is pushed, not when it is popped; otherwise a face with two
            // neighbours in the surface could be listed twice.
            mesh.Faces[next].InternalSurface = id;
            stack.push_back(next);
        }
    }
    return surface;
}

std::vector<CInteriorSurface> floodSurfaces(CCollisionMesh &mesh)
{
    for (CCollisionMeshFace &face : mesh.Faces)
        face.InternalSurface = -1;

    std::vector<CInteriorSurface> surfaces;
    for (uint32 i = 0; i < mesh.Faces.size(); ++i)
    {
        if (!mesh.Faces[i].isExterior() && mesh.Faces[i].InternalSurface == -1)
            surfaces.push_back(floodSurface(mesh, i, sint32(surfaces.size())));
    }
    return surfaces;
}

// Needs the flood to be finished, as it reads the number of the face across the edge.
sint32 getOtherSide(const CCollisionMesh &mesh, CFaceEdge edge)
{
    if (mesh.isOpen(edge))
        return mesh.isWall(edge) ? NoSurface : Passage;
    return mesh.Faces[mesh.getOpposite(edge).Face].InternalSurface;
}

/// Appends the vertices of a border from `start` on, for as long as the same side lies across it, and flags its edges
/// in both surfaces. Returns whether it came back to `start`.
bool followBorder(CCollisionMesh &mesh, CFaceEdge start, uint32 direction, std::vector<CVector> &vertices)
{
    const sint32 ownSide = mesh.Faces[start.Face].InternalSurface;
    const sint32 otherSide = getOtherSide(mesh, start);
    vertices.push_back(mesh.getCorner(start.Face, start.Edge + direction));

    CFaceEdge edge = start;
    // The body runs before the flag is tested, because the forward walk of traceBorder starts on
    // an edge that the backward walk has flagged.
    do
    {
        mesh.getFlag(edge) = true;
        if (!mesh.isOpen(edge))
            mesh.getFlag(mesh.getOpposite(edge)) = true;

        edge = edge.turn(direction);
        vertices.push_back(mesh.getCorner(edge.Face, edge.Edge + direction));
        // Circles the corner just added, through faces of the same surface, until an edge on the
        // rim of the surface turns up.
        while (getOtherSide(mesh, edge) == ownSide)
            edge = mesh.getOpposite(edge).turn(direction);
    } while (getOtherSide(mesh, edge) == otherSide && !mesh.getFlag(edge));
    return edge == start;
}

// Gives the whole border in forward order, wherever `edge` lies in it. For an edge P1-P2 within P0
// to P3, the backward walk gives P2 P1 P0, reversed P0 P1 P2. Cutting two leaves P0, and the
// forward walk adds P1 P2 P3. A closed border is complete after the first walk, with its first
// point repeated at the end.
void traceBorder(CCollisionMesh &mesh, CFaceEdge edge, std::vector<CVector> &vertices)
{
    const bool closed = followBorder(mesh, edge, Backwards, vertices);
    std::ranges::reverse(vertices);
    if (closed)
        return;

    // The forward walk starts with the same edge again.
    vertices.resize(vertices.size() - 2);
    followBorder(mesh, edge, Forwards, vertices);
}

void computeSurfaceBorders(CCollisionMesh &mesh, const CInteriorSurface &surface, std::vector<CInteriorBorder> &borders)
{
    for (const uint32 face : surface.Faces)
    {
        for (CFaceEdge edge{face, 0}; edge.Edge < 3; ++edge.Edge)
        {
            const sint32 otherSide = getOtherSide(mesh, edge);
            if (otherSide == surface.Id || mesh.getFlag(edge))
                continue;
            kvdebug("generate border %d (%d-%d)", int(borders.size()), surface.Id, otherSide);
            borders.push_back({{}, surface.Id, otherSide});
            traceBorder(mesh, edge, borders.back().Vertices);
        }
    }
}

// The mean of the face centres, weighted by the length of each normal: centres at x = 0 and x = 4
// with weights 3 and 1 give x = 1. If the weights add up to 0, the plain mean of the corners
// avoids a division by zero.
CVector computeSurfaceCenter(const CCollisionMesh &mesh, const CInteriorSurface &surface)
{
    CVector weighted;
    CVector unweighted;
    float totalWeight = 0;
    for (const uint32 face : surface.Faces)
    {
        const CVector corners = mesh.getCorner(face, 0) + mesh.getCorner(face, 1) + mesh.getCorner(face, 2);
        const float weight = mesh.getNormal(face).norm();
        weighted += corners * (weight / 3);
        unweighted += corners;
        totalWeight += weight;
    }
    return totalWeight > 0 ? weighted / totalWeight : unweighted / float(3 * surface.Faces.size());
}

CSurfaceQuadTree buildSurfaceQuadTree(const CCollisionMesh &mesh, const CInteriorSurface &surface)
{
    constexpr float MaxThickness = 4;
    constexpr uint32 MaxLevel = 6;

    const auto forEachCorner = [&](auto &&visit)
    {
        for (const uint32 face : surface.Faces)
            for (const uint32 vertex : mesh.Faces[face].Vertex)
                visit(mesh.Vertices[vertex]);
    };

    CPointBounds bounds;
    forEachCorner([&](const CVector &corner) { bounds.add(corner); });
    const CAxisBox &box = bounds.getBox();

    CSurfaceQuadTree tree;
    // The tree is square, so the longer side counts: half sizes of 10 and 3 give 10. The corners
    // are visited twice because the bounds must be known before the first one is added.
    tree.init(MaxThickness, MaxLevel, box.getCenter(), std::max(box.getHalfSize().x, box.getHalfSize().y));
    forEachCorner([&](const CVector &corner) { tree.addVertex(corner); });
    tree.compile();
    return tree;
}

} // namespace

void buildSurfaces(CCollisionMesh &mesh, CLocalRetriever &retriever)
{
    std::vector<CInteriorBorder> borders;
    mesh.resetEdgeFlags();
    // The flood of the whole mesh ends before the first border is traced, so no border meets a
    // neighbour that is still unnumbered.
    for (const CInteriorSurface &surface : floodSurfaces(mesh))
    {
        computeSurfaceBorders(mesh, surface, borders);
        retriever.appendSurface(0, 0, uint8(surface.Material), 0, 0, false, 0, false,
                                computeSurfaceCenter(mesh, surface), buildSurfaceQuadTree(mesh, surface), 0);
    }

    // Chains wait until the surfaces are all appended, since a border may name a later one. Each
    // passage gets a border code of its own, counted from 0 across the surfaces.
    uint32 passages = 0;
    for (const CInteriorBorder &border : borders)
        retriever.addChain(border.Vertices, border.Left,
                           border.Right == Passage ? toBorderCode(passages++) : border.Right);
}

// The face list keeps the order and length of the mesh's. Exterior faces are in it too, with their
// -1 turned into 0xFFFFFFFF.
void buildInteriorFaces(const CCollisionMesh &mesh, CLocalRetriever &retriever)
{
    std::vector<CInteriorFace> faces;
    for (const CCollisionMeshFace &face : mesh.Faces)
        faces.push_back({face.Vertex, uint32(face.InternalSurface)});
    retriever.setInteriorFaces(mesh.Vertices, std::move(faces));
    retriever.initFaceGrid();
}

} // namespace KVVESK
