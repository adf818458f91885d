#pragma once

#include "wyx/3d/mesh/mesh.h"
#include "wyx/misc/math/vector4.h"

#include <array>
#include <vector>

// The meshes that the builder of progressive meshes works on.

namespace KV3D
{

constexpr uint32 KV3D_MRM_MAX_ATTRIB = 12;

/// A normal, a colour (0 to 255) or a texture coordinate, in a form in which all can be blended and compared alike.
using TMRMAttribute = KVMISC::CVector4;

/// One `T` for each attribute that the mesh has, in the order normal, colour, specular colour, texture sets.
template <class T>
using TPerAttribute = std::array<T, KV3D_MRM_MAX_ATTRIB>;

struct CMRMCornerData
{
    sint32 Vertex = 0;
    /// Indices into the mesh's attribute values. A value belongs to one vertex.
    TPerAttribute<sint32> Attributes{};
};

struct CMRMFaceData
{
    sint32 Material = 0;
    std::array<CMRMCornerData, 3> Corner;

    /// The first corner on `vertex`, or null.
    const CMRMCornerData *findCorner(sint32 vertex) const
    {
        for (const CMRMCornerData &corner : Corner)
            if (corner.Vertex == vertex)
                return &corner;
        return nullptr;
    }

    /// The index of the attribute's value at `vertex`, or -1 when the face has no corner there.
    sint32 getWedge(sint32 attribute, sint32 vertex) const
    {
        const CMRMCornerData *corner = findCorner(vertex);
        return corner ? corner->Attributes[attribute] : -1;
    }
};

/// The values of a mesh in one pose.
struct CMRMBlendShapeData
{
    std::vector<CVector> Vertices;
    TPerAttribute<std::vector<TMRMAttribute>> Attributes;
};

/// A mesh in its rest pose.
struct CMRMMeshData : CMRMBlendShapeData
{
    /// One for each vertex, or none at all.
    std::vector<CMesh::CSkinWeight> SkinWeights;
    std::vector<CMesh::CSewingLink> SewingLinks;
    sint32 NumAttributes = 0;
    std::vector<CMRMFaceData> Faces;
    std::vector<CMRMBlendShapeData> BlendShapes;
};

/// One mesh of the chain of LODs.
struct CMRMMeshLodData : CMRMMeshData
{
    /// For each face, the vertices and values of the next coarser mesh on which its corners end up. The coarsest
    /// mesh has none.
    std::vector<CMRMFaceData> TargetFaces;
};

} // namespace KV3D
