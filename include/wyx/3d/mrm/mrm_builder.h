#pragma once

#include "wyx/3d/mesh/mesh.h"
#include "wyx/3d/mrm/mrm_lod.h"
#include "wyx/3d/mrm/mrm_settings.h"

#include <span>
#include <vector>

namespace KV3D
{

/// What the builder hands to a progressive geometry.
struct CMRMBuildData
{
    bool Skinned = false;
    /// One for each vertex when skinned. Matrix ids are those of the mesh description.
    std::vector<CMesh::CSkinWeight> SkinWeights;
    /// Geomorph targets first, all zeros; then the wedges that each LOD adds. Never holds skinning data.
    CVertexBuffer VBuffer;
    /// Coarsest first.
    std::vector<CMRMLod> Lods;
    std::vector<CMorphTarget> BlendShapes;
    float DistanceFinest = 0;
    float DistanceMiddle = 0;
    float DistanceCoarsest = 0;
};

/// Turns a mesh description into a chain of levels of detail, by collapsing its cheapest edges one after the other.
class CMRMBuilder
{
public:
    /// Triangles name their vertices in 16 bits.
    static constexpr uint32 MaxWedges = 0x10000;

    /// Each of `blendShapes` is `mesh` again, with other positions and corner values.
    ///
    /// Throws Exception for no LOD or a divisor of 0, a distance that is not finite, a face or a sewing link out of
    /// range, a blend shape of other vertex or face counts, a result of more than `MaxWedges` vertices, and a reduction
    /// that costs edges more than four thousand million times (a single vertex shared by tens of thousands of faces can
    /// need that).
    static void compileMRM(const CMesh::CMeshBuildData &mesh, std::span<const CMesh::CMeshBuildData *const> blendShapes,
                           const CMRMSettings &params, CMRMBuildData &meshBuildMRM, uint32 numMaxMaterial);
};

} // namespace KV3D
