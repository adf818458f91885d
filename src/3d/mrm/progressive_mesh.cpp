/*
 * Forwards the work of a mesh shape to the geometry it holds: rendering, clipping, bounds and
 * distances pass straight through. Where materials are involved it ties two parts together, since
 * the materials belong to the mesh base and the render passes of the geometry refer to them by
 * index.
 */
#include "wyx/3d/mrm/progressive_mesh.h"

#include "wyx/3d/mrm/mesh_mrm_instance.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/misc/stream/stream.h"

namespace KV3D
{

// Marks each material that a pass of some LOD uses, lets the base work out remap from the marks,
// and then applies that same remap to the geometry, so that its indices keep matching the material
// list. An index past the list makes at() throw.
void CProgressiveMesh::optimizeMaterialUsage(std::vector<sint32> &remap)
{
    std::vector<bool> materialUsed(getNbMaterial());
    for (const CMRMLod &lod : getMeshGeom().getLods())
        for (const CMRMRdrPass &pass : lod.RdrPasses)
            materialUsed.at(pass.MaterialIndex) = true;
    applyMaterialUsageOptim(materialUsed, remap);
    getMeshGeom().applyMaterialRemap(remap);
}

void CProgressiveMesh::changeDistances(float finest, float middle, float coarsest)
{
    getMeshGeom().changeDistances(finest, middle, coarsest);
}

void CProgressiveMesh::updateSkeletonUsage(CSkeletonModel *skeleton, bool increment) const
{
    getMeshGeom().updateSkeletonUsage(skeleton, increment);
}

void CProgressiveMesh::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    serialMeshBase(stream);
    getMeshGeom().serial(stream);
    // The indices can only be checked once both the materials and the geometry have been read.
    if (stream.isReading())
        checkMaterialIndices(stream, getMeshGeom());
}

// Returns null when the scene gives no model.
CTransformShape *CProgressiveMesh::createInstance(CScene &scene)
{
    auto *instance = scene.createModel<CProgressiveMeshInstance>(getInstanceClassId());
    if (!instance)
        return nullptr;
    instance->Shape = this;
    instanciateMeshBase(instance, &scene);
    getMeshGeom().initInstance(instance);
    instance->initRenderFilterType();
    return instance;
}

bool CProgressiveMesh::clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix)
{
    return getMeshGeom().clip(pyramid, worldMatrix);
}

void CProgressiveMesh::render(IDriver *drv, CTransformShape *trans, bool passOpaque)
{
    getMeshGeom().render(drv, trans, trans->getNumTrianglesAfterLoadBalancing(),
                         IMeshGeom::getPassDrawFlags(passOpaque), 1);
}

void CProgressiveMesh::getAxisBox(KVMISC::CAxisBox &box) const
{
    box = getMeshGeom().getBoundingBox();
}

void CProgressiveMesh::profileSceneRender(CRenderTrav *renderTrav, CTransformShape *trans, bool passOpaque)
{
    getMeshGeom().profileSceneRender(renderTrav, trans, trans->getNumTrianglesAfterLoadBalancing(),
                                     IMeshGeom::getPassDrawFlags(passOpaque));
}

} // namespace KV3D
