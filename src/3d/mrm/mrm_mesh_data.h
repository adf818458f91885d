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

/// The faces of a mesh. A corner is a vertex and, for each attribute, the index of one of the mesh's values of it; a
/// value belongs to one vertex. The build walks every face of every LOD several times, so they lie in flat arrays.
struct CMRMFaces
{
    sint32 NumAttributes = 0;
    /// The vertices of the three corners of each face.
    std::vector<std::array<sint32, 3>> Vertices;
    /// `NumAttributes` values for each corner, face after face.
    std::vector<sint32> Attributes;
    /// One for each face, or none where the faces stand only for their corners.
    std::vector<sint32> Materials;

    size_t size() const { return Vertices.size(); }

    /// The first of the corner's `NumAttributes` values.
    const sint32 *attributesOf(size_t face, size_t corner) const
    {
        return Attributes.data() + (3 * face + corner) * size_t(NumAttributes);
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
    CMRMFaces Faces;
    std::vector<CMRMBlendShapeData> BlendShapes;
};

/// One mesh of the chain of LODs.
struct CMRMMeshLodData : CMRMMeshData
{
    /// For each face, the vertices and values of the next coarser mesh on which its corners end up, without
    /// materials. The coarsest mesh has none.
    CMRMFaces TargetFaces;
};

} // namespace KV3D
