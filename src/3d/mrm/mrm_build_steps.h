#pragma once

// The steps of CMRMBuilder::compileMRM, and what they hand to one another.

#include "mrm_mesh_data.h"
#include "wyx/3d/mrm/mrm_builder.h"

#include <array>
#include <span>
#include <vector>

namespace KV3D
{

/// The vertex value that each attribute of the working meshes stands for.
using TAttributeValues = std::vector<CVertexBuffer::TValue>;

/// All LODs over one array of wedges: a wedge is a position with its skin and one value of every attribute.
struct CMRMMeshFinal
{
    /// Wedges in one pose: a position and a value of each attribute that the mesh has, in flat arrays, as a large
    /// mesh has very many wedges and few attributes.
    struct CWedges
    {
        size_t NumAttributes = 0;
        std::vector<CVector> Positions;
        /// `NumAttributes` for each wedge.
        std::vector<TMRMAttribute> Attributes;

        CWedges() = default;
        /// `count` wedges, all zero.
        CWedges(size_t numAttributes, size_t count)
            : NumAttributes(numAttributes), Positions(count), Attributes(count * numAttributes)
        {
        }

        size_t size() const { return Positions.size(); }
        const TMRMAttribute *attributesOf(size_t wedge) const { return Attributes.data() + wedge * NumAttributes; }
        TMRMAttribute *attributesOf(size_t wedge) { return Attributes.data() + wedge * NumAttributes; }
    };

    struct CFaceFinal
    {
        std::array<uint32, 3> Wedge{};
        sint32 Material = 0;
    };

    struct CLodFinal
    {
        /// How many wedges this LOD and the coarser ones use.
        uint32 NumWedges = 0;
        std::vector<CFaceFinal> Faces;
        /// In the order in which the faces first use them.
        std::vector<CMRMGeomorph> Geomorphs;
    };

    /// `AllWedges` in another pose.
    using CBlendShapeFinal = CWedges;

    /// The first `NumGeomorphWedges` are geomorph targets, all zeros; the others are distinct.
    CWedges AllWedges;
    /// The skin of each of `AllWedges`, if `Skinned`.
    std::vector<CMesh::CSkinWeight> Skins;
    uint32 NumGeomorphWedges = 0;
    bool Skinned = false;
    std::vector<CLodFinal> Lods;
    std::vector<CBlendShapeFinal> BlendShapeWedges;
};

// mrm_base_mesh.cpp

TAttributeValues listAttributeValues(uint32 vertexFlags);
CMRMMeshData buildMrmBaseMesh(const CMesh::CMeshBuildData &mesh, const TAttributeValues &values, bool sewing);
void buildBlendShapes(CMRMMeshData &baseMesh, std::span<const CMesh::CMeshBuildData *const> bsList,
                      const TAttributeValues &values);

// mrm_final_mesh.cpp

/// `chain` is coarsest first.
CMRMMeshFinal buildFinalMRM(const std::vector<CMRMMeshLodData> &chain);

// mrm_output.cpp

void buildMeshBuildMrm(const CMRMMeshFinal &finalMRM, CMRMBuildData &meshBuildMRM, const TAttributeValues &values,
                       const CMesh::CMeshBuildData &mesh);

// mrm_morph_target.cpp

/// What sets `shape` apart from `base`, where that is enough to be seen.
CMorphTarget buildMorphTarget(const CMRMMeshFinal::CWedges &base, const CMRMMeshFinal::CBlendShapeFinal &shape,
                              const TAttributeValues &values, bool useTangentSpace);

} // namespace KV3D
