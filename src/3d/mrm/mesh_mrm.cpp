/*
 * Joins the data that meshes have in common, such as materials, to a progressive geometry that is
 * either compiled here from build data or copied in ready-made.
 */
#include "wyx/3d/mrm/mesh_mrm.h"

#include "wyx/3d/scene/model_ids.h"

namespace KV3D
{

void CMeshMRM::build(const CMeshBaseBuildData &base, const CMesh::CMeshBuildData &m,
                     std::span<const CMesh::CMeshBuildData *const> blendShapes, const CMRMSettings &settings)
{
    _MRMGeom.build(m, blendShapes, uint32(base.Materials.size()), settings);
    buildMeshBase(base);
}

void CMeshMRM::build(const CMeshBaseBuildData &base, const CMeshMRMGeom &geometry)
{
    buildMeshBase(base);
    _MRMGeom = geometry;
}

void CMeshMRM::buildGeometryCopy()
{
    _SystemGeometry.clear();
    // A skinned geometry leaves the system copy empty, because the clear above has already run.
    if (!_MRMGeom.isSkinned())
        _MRMGeom.retrieveGeometry(_SystemGeometry);
}

KVMISC::CClassId CMeshMRM::getInstanceClassId() const
{
    return MeshMRMInstanceId;
}

} // namespace KV3D
