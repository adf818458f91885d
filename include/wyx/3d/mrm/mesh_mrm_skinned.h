#pragma once

#include "wyx/3d/mrm/mesh_mrm_skinned_geom.h"
#include "wyx/3d/mrm/progressive_mesh.h"

namespace KV3D
{

/// The shape of a skinned progressive mesh with packed vertices.
class CMeshMRMSkinned : public CProgressiveMesh
{
public:
    KVMISC_CLASS_NAME(CMeshMRMSkinned)

    /// A skin of at most 5000 positions, with normals and one pair of texture coordinates, and nothing else.
    static bool isCompatible(const CMesh::CMeshBuildData &m);

    /// See CMeshMRMSkinnedGeom::build.
    void build(const CMeshBaseBuildData &base, const CMesh::CMeshBuildData &m, const CMRMSettings &settings = {});
    void buildFromGeom(const CMeshBaseBuildData &base, const CMeshMRMSkinnedGeom &geometry);

    CMeshMRMSkinnedGeom &getMeshGeom() override { return _SkinnedGeom; }
    const CMeshMRMSkinnedGeom &getMeshGeom() const override { return _SkinnedGeom; }

private:
    KVMISC::CClassId getInstanceClassId() const override;

    CMeshMRMSkinnedGeom _SkinnedGeom;
};

} // namespace KV3D
