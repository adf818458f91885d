#include "mrm_build_steps.h"
#include "wyx/misc/runtime/exception.h"

namespace KV3D
{

namespace
{

TMRMAttribute colorToAttribute(CRGBA color)
{
    return {float(color.R), float(color.G), float(color.B), float(color.A)};
}

TMRMAttribute getCornerValue(const CMesh::CCorner &corner, CVertexBuffer::TValue value)
{
    switch (value)
    {
    case CVertexBuffer::Normal:
        return {corner.Normal, 0};
    case CVertexBuffer::PrimaryColor:
        return colorToAttribute(corner.Color);
    case CVertexBuffer::SecondaryColor:
        return colorToAttribute(corner.Specular);
    default:
        return {corner.Uvws[value - CVertexBuffer::TexCoord0], 0};
    }
}

/// Corners share a value when it is the same and they are on the same vertex. Values are in order of first use.
/// A vertex has few values, so each keeps them in a chain of its own.
class CAttributeValues
{
public:
    CAttributeValues(std::vector<TMRMAttribute> &values, size_t numVertices)
        : _Values(values), _FirstOnVertex(numVertices, EndOfChain)
    {
    }

    /// The index of `value` at `vertex`, given to it now if it is new there.
    sint32 findInsert(sint32 vertex, const TMRMAttribute &value)
    {
        sint32 *link = &_FirstOnVertex[size_t(vertex)];
        // Compared as numbers: a value that is not a number equals none, itself included, and takes no other's place.
        while (*link != EndOfChain && !(_Values[size_t(*link)] == value))
            link = &_NextOnVertex[size_t(*link)];
        if (*link != EndOfChain)
            return *link;
        const auto index = sint32(_Values.size());
        *link = index;
        _Values.push_back(value);
        _NextOnVertex.push_back(EndOfChain);
        return index;
    }

private:
    static constexpr sint32 EndOfChain = -1;

    std::vector<TMRMAttribute> &_Values;
    std::vector<sint32> _FirstOnVertex;
    std::vector<sint32> _NextOnVertex;
};

/// Where corners that share a value of the base mesh disagree in the shape, the last one wins.
CMRMBlendShapeData buildBlendShape(const CMRMMeshData &baseMesh, const CMesh::CMeshBuildData &source,
                                   const TAttributeValues &values)
{
    CMRMBlendShapeData shape;
    shape.Vertices = source.Vertices;
    for (size_t attribute = 0; attribute < values.size(); ++attribute)
    {
        std::vector<TMRMAttribute> &wedges = shape.Attributes[attribute];
        wedges.resize(baseMesh.Attributes[attribute].size());
        for (size_t face = 0; face < baseMesh.Faces.size(); ++face)
            for (size_t corner = 0; corner < 3; ++corner)
                wedges[baseMesh.Faces.attributesOf(face, corner)[attribute]] =
                    getCornerValue(source.Faces[face].Corner[corner], values[attribute]);
    }
    return shape;
}

} // namespace

TAttributeValues listAttributeValues(uint32 vertexFlags)
{
    using enum CVertexBuffer::TValue;
    constexpr std::array candidates{Normal,    PrimaryColor, SecondaryColor, TexCoord0, TexCoord1, TexCoord2,
                                    TexCoord3, TexCoord4,    TexCoord5,      TexCoord6, TexCoord7};
    static_assert(candidates.size() <= KV3D_MRM_MAX_ATTRIB);

    TAttributeValues values;
    for (const CVertexBuffer::TValue value : candidates)
        if (vertexFlags >> value & 1)
            values.push_back(value);
    return values;
}

CMRMMeshData buildMrmBaseMesh(const CMesh::CMeshBuildData &mesh, const TAttributeValues &values, bool sewing)
{
    CMRMMeshData baseMesh;
    baseMesh.Vertices = mesh.Vertices;
    if (mesh.isSkinned())
        baseMesh.SkinWeights = mesh.SkinWeights;
    if (sewing)
        baseMesh.SewingLinks = mesh.SewingInterfaceLinks;

    CMRMFaces &faces = baseMesh.Faces;
    faces.NumAttributes = sint32(values.size());
    std::vector<CAttributeValues> attributes;
    attributes.reserve(values.size());
    for (size_t attribute = 0; attribute < values.size(); ++attribute)
        attributes.emplace_back(baseMesh.Attributes[attribute], mesh.Vertices.size());

    // One pass over the faces for all attributes: the description is the largest thing that the build reads.
    faces.Vertices.reserve(mesh.Faces.size());
    faces.Materials.reserve(mesh.Faces.size());
    faces.Attributes.reserve(3 * mesh.Faces.size() * values.size());
    for (const CMesh::CFace &face : mesh.Faces)
    {
        faces.Materials.push_back(face.MaterialId);
        faces.Vertices.push_back({face.Corner[0].Vertex, face.Corner[1].Vertex, face.Corner[2].Vertex});
        for (const CMesh::CCorner &corner : face.Corner)
            for (size_t attribute = 0; attribute < values.size(); ++attribute)
                faces.Attributes.push_back(
                    attributes[attribute].findInsert(corner.Vertex, getCornerValue(corner, values[attribute])));
    }
    return baseMesh;
}

void buildBlendShapes(CMRMMeshData &baseMesh, std::span<const CMesh::CMeshBuildData *const> bsList,
                      const TAttributeValues &values)
{
    for (const CMesh::CMeshBuildData *source : bsList)
    {
        if (source->Vertices.size() != baseMesh.Vertices.size() || source->Faces.size() != baseMesh.Faces.size())
            throw KVMISC::Exception("Blend shape %zu does not have the vertices and faces of its mesh",
                                    baseMesh.BlendShapes.size());
        baseMesh.BlendShapes.push_back(buildBlendShape(baseMesh, *source, values));
    }
}

} // namespace KV3D
