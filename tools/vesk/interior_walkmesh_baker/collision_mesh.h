#pragma once

#include "wyx/vesk/types.h"

#include <array>
#include <string>
#include <vector>

namespace KVVESK
{

/// A triangle, counter-clockwise from above. Edge k lies opposite corner k.
struct CCollisionMeshFace
{
    static constexpr sint32 ExteriorSurface = -1;

    std::array<uint32, 3> Vertex{};
    /// For an edge without a neighbour: a wall, or else a passage.
    std::array<bool, 3> WallEdge{};
    /// Touching faces of one group form a surface. Exterior faces are the building's footprint.
    sint32 Surface = 0;
    sint32 Material = 0;

    // The rest is not stored.

    /// The face across each edge, or -1, and the number that the edge has there.
    std::array<sint32, 3> Edge{-1, -1, -1};
    std::array<uint32, 3> OppositeEdge{};
    sint32 InternalSurface = -1;
    /// The edges that a walk has passed.
    std::array<bool, 3> EdgeFlags{};

    bool isExterior() const { return Surface == ExteriorSurface; }
    void serial(IStream &stream);
};

/// One edge of one face.
struct CFaceEdge
{
    uint32 Face = 0;
    uint32 Edge = 0;

    /// The edge of the same face that is 1 or 2 steps further, counter-clockwise.
    CFaceEdge turn(uint32 steps) const { return {Face, (Edge + steps) % 3}; }
    bool operator==(const CFaceEdge &) const = default;
};

/// The floors and the footprint of one building: the record of a ".cmb" file.
struct CCollisionMesh
{
    std::vector<CVector> Vertices;
    std::vector<CCollisionMeshFace> Faces;

    /// Reading checks the vertices and the indices.
    void serial(IStream &stream);

    /// Finds the neighbours among the interior, or among the exterior, faces. Appends a text to `issues` for each
    /// face that runs along an edge in a direction already taken.
    void link(bool linkInterior, std::vector<std::string> &issues);
    void resetEdgeFlags();

    void translate(const CVector &offset);
    /// What would bring the centre of its box to the origin.
    CVector computeTrivialTranslation() const;

    /// Corners are counted round and round.
    const CVector &getCorner(uint32 face, uint32 corner) const { return Vertices[Faces[face].Vertex[corner % 3]]; }
    /// Twice the area long.
    CVector getNormal(uint32 face) const;

    bool isOpen(CFaceEdge edge) const { return Faces[edge.Face].Edge[edge.Edge] == -1; }
    bool isWall(CFaceEdge edge) const { return Faces[edge.Face].WallEdge[edge.Edge]; }
    bool &getFlag(CFaceEdge edge) { return Faces[edge.Face].EdgeFlags[edge.Edge]; }

    /// The same edge in the neighbouring face, which must exist.
    CFaceEdge getOpposite(CFaceEdge edge) const
    {
        return {uint32(Faces[edge.Face].Edge[edge.Edge]), Faces[edge.Face].OppositeEdge[edge.Edge]};
    }
};

} // namespace KVVESK
