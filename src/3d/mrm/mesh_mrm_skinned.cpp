/*
 * Wraps a skinned progressive geometry as a mesh: `build` compiles one from a description,
 * `buildFromGeom` copies a finished one, and both fill the mesh base as well.
 */
#include "wyx/3d/mrm/mesh_mrm_skinned.h"

#include "wyx/3d/scene/model_ids.h"

namespace KV3D
{

bool CMeshMRMSkinned::isCompatible(const CMesh::CMeshBuildData &m)
{
    // Compared for equality below, so a mesh that also has a colour or a second set of texture
    // coordinates is refused.
    constexpr uint32 flags = CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag |
                             CVertexBuffer::PaletteSkinFlag;
    return m.VertexFlags == flags && m.NumCoords[0] == 2 && m.BlendShapes.empty() &&
           m.Vertices.size() <= CProgressiveGeom::KV3D_MESH_SKIN_MANAGER_MAXVERTICES;
}

void CMeshMRMSkinned::build(const CMeshBaseBuildData &base, const CMesh::CMeshBuildData &m,
                            const CMRMSettings &settings)
{
    kvassert(isCompatible(m));
    _SkinnedGeom.build(m, uint32(base.Materials.size()), settings);
    buildMeshBase(base);
}

void CMeshMRMSkinned::buildFromGeom(const CMeshBaseBuildData &base, const CMeshMRMSkinnedGeom &geometry)
{
    buildMeshBase(base);
    _SkinnedGeom = geometry;
}

KVMISC::CClassId CMeshMRMSkinned::getInstanceClassId() const
{
    return MeshMRMSkinnedInstanceId;
}

} // namespace KV3D
