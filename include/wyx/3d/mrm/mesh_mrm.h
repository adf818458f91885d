#pragma once

#include "wyx/3d/mrm/mesh_mrm_geom.h"
#include "wyx/3d/mrm/progressive_mesh.h"

#include <span>

namespace KV3D
{

/// The shape of a progressive mesh, rigid or skinned.
class CMeshMRM : public CProgressiveMesh
{
public:
    KVMISC_CLASS_NAME(CMeshMRM)

    /// See CMeshMRMGeom::build.
    void build(const CMeshBaseBuildData &base, const CMesh::CMeshBuildData &m,
               std::span<const CMesh::CMeshBuildData *const> blendShapes = {}, const CMRMSettings &settings = {});
    void build(const CMeshBaseBuildData &base, const CMeshMRMGeom &geometry);

    CMeshMRMGeom &getMeshGeom() override { return _MRMGeom; }
    const CMeshMRMGeom &getMeshGeom() const override { return _MRMGeom; }

    /// A skinned mesh keeps no copy.
    void buildGeometryCopy() override;

private:
    KVMISC::CClassId getInstanceClassId() const override;

    CMeshMRMGeom _MRMGeom;
};

} // namespace KV3D
