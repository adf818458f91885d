#pragma once

#include "wyx/3d/mesh/mesh_base_instance.h"

#include <memory>
#include <vector>

namespace KV3D
{

class CMeshGeom;

/// Shows a CMesh. The only kind of mesh that can cast a shadow map of its own.
class CMeshInstance : public CMeshBaseInstance
{
public:
    CMeshInstance();
    ~CMeshInstance() override;

    static void registerToScene();

    /// For the shape, once it has set itself.
    void initRenderFilterType();

    void generateShadowMap(const CVector &lightDirection) override;
    CShadowMap *getShadowMap() override { return _ShadowMap.get(); }
    bool computeWorldAxisBoxForShadow(KVMISC::CAxisBox &box) override;
    void renderIntoSkeletonShadowMap(CSkeletonModel *rootSkeleton, CMaterial &castMaterial) override;

    bool isSkinnable() const override;
    void setApplySkin(bool on) override;
    const std::vector<sint32> *getSkinBoneUsage() const override;
    const std::vector<KVMISC::CBoundSphere> *getSkinBoneSphere() const override;
    void renderSkin(float alpha) override;
    bool supportIntersectSkin() const override { return isSkinnable(); }
    bool intersectSkin(const CMatrix &toRaySpace, float &dist2D, float &distZ, bool computeDist2D) override;

protected:
    void createShadowMap() override;
    void deleteShadowMap() override;

private:
    /// Both need a shape. The second has looked its bones up in the skeleton.
    CMeshGeom &getGeometry() const;
    CMeshGeom &getBoundGeometry() const;
    void updateShadowMap();

    std::unique_ptr<CShadowMap> _ShadowMap;
};

} // namespace KV3D
