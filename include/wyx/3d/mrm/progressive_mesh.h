#pragma once

#include "wyx/3d/mesh/mesh_base.h"
#include "wyx/3d/mrm/progressive_geom.h"
#include "wyx/misc/runtime/class_id.h"

#include <vector>

namespace KV3D
{

/// A mesh shape that draws as many triangles as the scene grants it. See CMeshMRM and CMeshMRMSkinned.
class CProgressiveMesh : public CMeshBase
{
public:
    virtual CProgressiveGeom &getMeshGeom() = 0;
    virtual const CProgressiveGeom &getMeshGeom() const = 0;

    /// Drops the materials that no LOD uses. `remap` gets the new index of each former one, or -1.
    void optimizeMaterialUsage(std::vector<sint32> &remap);
    /// For all instances. Ignored unless 0 <= finest < middle < coarsest, all finite.
    void changeDistances(float finest, float middle, float coarsest);

    void computeBonesId(CSkeletonModel *skeleton) { getMeshGeom().computeBonesId(skeleton); }
    void updateSkeletonUsage(CSkeletonModel *skeleton, bool increment) const;

    void serial(IStream &stream) override;
    CTransformShape *createInstance(CScene &scene) override;
    bool clip(const std::vector<CPlane> &pyramid, const CMatrix &worldMatrix) override;
    void render(IDriver *drv, CTransformShape *trans, bool passOpaque) override;
    void getAxisBox(KVMISC::CAxisBox &box) const override;
    void profileSceneRender(CRenderTrav *renderTrav, CTransformShape *trans, bool passOpaque) override;
    float getNumTriangles(float distance) override { return getMeshGeom().getNumTrianglesAt(distance); }

protected:
    CProgressiveMesh() = default;

    virtual KVMISC::CClassId getInstanceClassId() const = 0;
};

} // namespace KV3D
