/*
 * Converts the finished MRM mesh into build data: one vertex buffer shared by the LODs, then
 * render passes and skinning lists for each LOD, then the blend shapes. The same list of attribute
 * values sets the vertex format, tells which column of a wedge goes where and guides the morph
 * targets, so its order must match that of the wedges. For a skinned mesh the influenced vertices
 * are listed first, since the matrix list is drawn from them.
 */
#include "mrm_build_steps.h"
#include "wyx/3d/mrm/mrm_skin_weights.h"

#include <algorithm>
#include <map>

namespace KV3D
{

namespace
{

using CWedges = CMRMMeshFinal::CWedges;

CRGBA attributeToColor(const TMRMAttribute &attribute)
{
    // The clamp stops an out of range value from wrapping around in the byte. The fraction is
    // dropped: 254.9 becomes 254.
    const auto toByte = [](float value) { return uint8(std::clamp(value, 0.f, 255.f)); };
    return {toByte(attribute.x), toByte(attribute.y), toByte(attribute.z), toByte(attribute.w)};
}

uint32 getVertexFlags(const TAttributeValues &values)
{
    // Positions are stored apart from the attributes and have no entry in `values`, so their flag
    // is set here.
    uint32 flags = CVertexBuffer::PositionFlag;
    for (const CVertexBuffer::TValue value : values)
        flags |= 1u << value;
    return flags;
}

// Colors are told apart by name and Float3 values by their type in the buffer. What remains is
// taken for a texture coordinate set, of which only x and y are written.
void writeValue(CVertexBufferReadWrite &vertices, uint32 index, CVertexBuffer::TValue value,
                const TMRMAttribute &attribute)
{
    if (value == CVertexBuffer::PrimaryColor)
        vertices.setColor(index, attributeToColor(attribute));
    else if (value == CVertexBuffer::SecondaryColor)
        vertices.setSpecular(index, attributeToColor(attribute));
    else if (vertices.getParent()->getValueType(value) == CVertexBuffer::Float3)
        vertices.setValueFloat3Ex(value, index, attribute.toVector());
    else
        vertices.setTexCoord(index, value - CVertexBuffer::TexCoord0, attribute.x, attribute.y);
}

void writeVertices(CVertexBuffer &buffer, const CWedges &wedges, const TAttributeValues &values)
{
    // The writes below go by index, so the vertices must exist first.
    buffer.setNumVertices(uint32(wedges.size()));
    CVertexBufferReadWrite vertices(buffer);
    for (uint32 index = 0; index < wedges.size(); ++index)
    {
        vertices.setVertexCoord(index, wedges.Positions[index]);
        const TMRMAttribute *attributes = wedges.attributesOf(index);
        // The mesh chooses the format, which may lack a value. Such a column is skipped while the
        // index still advances, so the later ones stay aligned.
        for (size_t attribute = 0; attribute < values.size(); ++attribute)
            if (buffer.hasValueEx(values[attribute]))
                writeValue(vertices, index, values[attribute], attributes[attribute]);
    }
}

void buildRenderPasses(const CMRMMeshFinal::CLodFinal &source, CMRMLod &lod)
{
    // The map puts the passes in ascending order of material, and faces keep their order within a
    // pass. Faces with materials 2, 0, 2 give a pass of 3 indices for material 0, then one of 6
    // for material 2.
    std::map<sint32, std::vector<uint32>> byMaterial;
    for (const CMRMMeshFinal::CFaceFinal &face : source.Faces)
    {
        std::vector<uint32> &indices = byMaterial[face.Material];
        indices.insert(indices.end(), face.Wedge.begin(), face.Wedge.end());
    }
    for (const auto &[material, indices] : byMaterial)
    {
        CMRMRdrPass &pass = lod.RdrPasses.emplace_back();
        pass.MaterialIndex = uint32(material);
        pass.PBlock.setIndexes(indices);
    }
}

// Sorts the wedges that a LOD needs by their number of bones: list 0 holds those with one bone,
// list 1 those with two. The flags make each wedge appear once, in ascending order.
void listInfluencedVertices(const CMRMMeshFinal &finalMRM, const CMRMMeshFinal::CLodFinal &source, CMRMLod &lod)
{
    std::vector<bool> used(finalMRM.AllWedges.size());
    for (const CMRMMeshFinal::CFaceFinal &face : source.Faces)
        for (const uint32 wedge : face.Wedge)
            used[wedge] = true;
    // The sources of a geomorph need skinning even when no face names them, because the blend
    // reads them.
    for (const CMRMGeomorph &geomorph : source.Geomorphs)
        used[geomorph.From] = used[geomorph.To] = true;

    // The wedges before this one are the targets of geomorphs. They are filled by blending, so
    // they are not listed.
    for (uint32 wedge = finalMRM.NumGeomorphWedges; wedge < used.size(); ++wedge)
        if (used[wedge])
            lod.InfluencedVertices[countSkinSlots(finalMRM.Skins[wedge]) - 1].push_back(wedge);
}

// Gathers the ids without duplicates, in order of first use.
void listMatrixInfluences(const std::vector<CMesh::CSkinWeight> &skins, CMRMLod &lod)
{
    std::vector<uint32> &matrices = lod.MatrixInfluences;
    for (uint32 list = 0; list < KV3D_MESH_SKINNING_MAX_MATRIX; ++list)
    {
        for (const uint32 wedge : lod.InfluencedVertices[list])
        {
            const CMesh::CSkinWeight &skin = skins[wedge];
            // A wedge in this list has exactly list + 1 bones in use, so the slots after that are
            // not read.
            for (uint32 slot = 0; slot <= list; ++slot)
            {
                kvassertAs(skin.Weights[slot] > 0, "matWeight>0");
                if (std::ranges::find(matrices, skin.MatrixId[slot]) == matrices.end())
                    matrices.push_back(skin.MatrixId[slot]);
            }
        }
    }
}

} // namespace

void buildMeshBuildMrm(const CMRMMeshFinal &finalMRM, CMRMBuildData &meshBuildMRM, const TAttributeValues &values,
                       const CMesh::CMeshBuildData &mesh)
{
    // Starts from empty data, so that nothing of an earlier build is left.
    meshBuildMRM = CMRMBuildData();
    mesh.setVertexFormat(meshBuildMRM.VBuffer, getVertexFlags(values));
    writeVertices(meshBuildMRM.VBuffer, finalMRM.AllWedges, values);

    meshBuildMRM.Skinned = finalMRM.Skinned;
    if (finalMRM.Skinned)
        meshBuildMRM.SkinWeights = finalMRM.Skins;

    for (const CMRMMeshFinal::CLodFinal &source : finalMRM.Lods)
    {
        CMRMLod &lod = meshBuildMRM.Lods.emplace_back();
        lod.NumWedges = source.NumWedges;
        lod.Geomorphs = source.Geomorphs;
        buildRenderPasses(source, lod);
        if (finalMRM.Skinned)
        {
            listInfluencedVertices(finalMRM, source, lod);
            listMatrixInfluences(finalMRM.Skins, lod);
        }
    }

    // Without a vertex program that uses tangent space, the tangent deltas are zero and their
    // array stays empty.
    const bool useTangentSpace = mesh.MeshVertexProgram && mesh.MeshVertexProgram->usesTangentSpace();
    for (const CMRMMeshFinal::CBlendShapeFinal &shape : finalMRM.BlendShapeWedges)
        meshBuildMRM.BlendShapes.push_back(buildMorphTarget(finalMRM.AllWedges, shape, values, useTangentSpace));
}

} // namespace KV3D
