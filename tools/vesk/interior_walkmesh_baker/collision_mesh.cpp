/*
 * Reads a building's triangles, checks them and finds which ones touch. Neighbours are not stored
 * in the record, so `link` has to run after reading before they can be followed, once for the
 * interior faces and once for the exterior ones. It matches directed edges: two faces with the
 * same winding run along a shared edge in opposite directions. Conflicts are returned as texts,
 * and linking carries on past them.
 */
#include "vesk/interior_walkmesh_baker/collision_mesh.h"

#include "wyx/misc/stream/stream.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/outer_edge_mesh.h"

#include <optional>
#include <unordered_map>

using KVMISC::toString;

namespace KVVESK
{

namespace
{

/// The faces on the two sides of an edge; `Left` met it first.
struct CEdgeSides
{
    // The key of the entry is the direction in which `Left` runs along the edge; `Right` runs the
    // other way.
    CFaceEdge Left;
    std::optional<CFaceEdge> Right;
};

// The direction is part of the key: 1 to 2 gives 0x100000002, 2 to 1 gives 0x200000001. Widening
// must come before the shift, which would not fit in 32 bits.
uint64 getEdgeKey(uint32 from, uint32 to)
{
    return uint64(from) << 32 | to;
}

std::string describeFace(const CCollisionMesh &mesh, uint32 face, bool withGroup)
{
    const CVector &a = mesh.getCorner(face, 0);
    const CVector &b = mesh.getCorner(face, 1);
    const CVector &c = mesh.getCorner(face, 2);
    return toString("%d: v0:(%.2f,%.2f) v1:(%.2f,%.2f), v2:(%.2f,%.2f)", face, a.x, a.y, b.x, b.y, c.x, c.y) +
           (withGroup ? toString(" surf=%d material=%d", mesh.Faces[face].Surface, mesh.Faces[face].Material) : "");
}

std::string describeIssue(const CCollisionMesh &mesh, CFaceEdge edge, uint32 earlierFace, bool onLeft)
{
    // Edge k lies opposite corner k, so it runs from corner k + 1 to corner k + 2; getCorner wraps
    // the numbers round.
    const CVector &a = mesh.getCorner(edge.Face, edge.Edge + 1);
    const CVector &b = mesh.getCorner(edge.Face, edge.Edge + 2);
    const char *side = onLeft ? "left" : "right";
    return toString("Edge issue: (%.2f,%.2f,%.2f)-(%.2f,%.2f,%.2f) [%s face already found]\n%s.0:%s\n%s.1:%s", a.x, a.y,
                    a.z, b.x, b.y, b.z, side, side, describeFace(mesh, earlierFace, onLeft).c_str(), side,
                    describeFace(mesh, edge.Face, onLeft).c_str());
}

// Sets one direction only. A pair of faces needs two calls, or getOpposite would not lead back.
void setNeighbour(CCollisionMesh &mesh, CFaceEdge edge, CFaceEdge opposite)
{
    mesh.Faces[edge.Face].Edge[edge.Edge] = sint32(opposite.Face);
    mesh.Faces[edge.Face].OppositeEdge[edge.Edge] = opposite.Edge;
}

} // namespace

void CCollisionMeshFace::serial(IStream &stream)
{
    // The order of the fields is the layout of the stored face.
    stream.serial(Vertex, WallEdge, Surface, Material);
}

void CCollisionMesh::serial(IStream &stream)
{
    stream.serial(Vertices, Faces);
    for (const CVector &vertex : Vertices)
        stream.checkData(COuterEdgeMesh::isInRange(vertex), "a vertex lies out of range");
    // getCorner uses these indices without a check of its own.
    for (const CCollisionMeshFace &face : Faces)
        for (const uint32 vertex : face.Vertex)
            stream.checkData(vertex < Vertices.size(), "a face has no such vertex");
}

void CCollisionMesh::link(bool linkInterior, std::vector<std::string> &issues)
{
    std::unordered_map<uint64, CEdgeSides> edges;
    for (uint32 i = 0; i < Faces.size(); ++i)
    {
        CCollisionMeshFace &face = Faces[i];
        // Only the faces of surface -1 are exterior, even in the exterior pass: a floor of another negative number,
        // linked again by the interior pass, would leave exterior faces pointing at a face that no longer points back,
        // and the walk along the outer edges would lose its way there.
        if (face.isExterior() == linkInterior)
            continue;

        // Only the faces of this pass are reset, so the links made by the other pass survive.
        // OppositeEdge may keep an old value, which has no meaning while Edge is -1.
        face.Edge.fill(-1);
        for (uint32 corner = 0; corner < 3; ++corner)
        {
            // The edge from corner 0 to corner 1 lies opposite corner 2, hence two steps on from
            // the corner's number.
            const CFaceEdge edge = CFaceEdge{i, corner}.turn(2);
            const uint32 from = face.Vertex[corner];
            const uint32 to = face.Vertex[(corner + 1) % 3];
            if (const auto same = edges.find(getEdgeKey(from, to)); same != edges.end())
                issues.push_back(describeIssue(*this, edge, same->second.Left.Face, true));
            else if (const auto facing = edges.find(getEdgeKey(to, from)); facing == edges.end())
                edges[getEdgeKey(from, to)].Left = edge;
            else if (facing->second.Right)
                issues.push_back(describeIssue(*this, edge, facing->second.Right->Face, false));
            else
            {
                // Faces (0,1,2) and (2,1,3) share an edge: the first stores 1 to 2 as its edge 0,
                // and the second meets it from 2 to 1 as its edge 2. Filling `Right` lets a third
                // face there be reported; that face keeps -1 on this edge.
                facing->second.Right = edge;
                setNeighbour(*this, edge, facing->second.Left);
                setNeighbour(*this, facing->second.Left, edge);
            }
        }
    }
}

// `link` leaves these flags alone, so marks from an earlier walk last until they are cleared here,
// on interior and exterior faces alike.
void CCollisionMesh::resetEdgeFlags()
{
    for (CCollisionMeshFace &face : Faces)
        face.EdgeFlags.fill(false);
}

// Links and indices stay valid, since only positions change. The range checked on reading is not
// checked again.
void CCollisionMesh::translate(const CVector &offset)
{
    for (CVector &vertex : Vertices)
        vertex += offset;
}

CVector CCollisionMesh::computeTrivialTranslation() const
{
    CPointBounds bounds;
    for (const CVector &vertex : Vertices)
        bounds.add(vertex);
    // A mesh without vertices has no box to centre. Otherwise a box from x = 10 to x = 30 has its
    // centre at 20 and gives -20; the mesh itself is not moved.
    return Vertices.empty() ? CVector::Null : -bounds.getBox().getCenter();
}

CVector CCollisionMesh::getNormal(uint32 face) const
{
    // Corners (0,0), (1,0), (0,1) give (0,0,1): upwards for a counter-clockwise face, and of
    // length 1 for an area of one half. A face with its corners in one line gives a null vector,
    // so check before normalizing.
    return (getCorner(face, 1) - getCorner(face, 0)).cross(getCorner(face, 2) - getCorner(face, 0));
}

} // namespace KVVESK
