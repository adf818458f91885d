#pragma once

#include "wyx/3d/mesh/mesh_base_instance.h"
#include "wyx/3d/mrm/raw_skin_cache.h"
#include "wyx/3d/mrm/shifted_triangle_cache.h"

#include <memory>
#include <vector>

namespace KV3D
{

class CProgressiveGeom;

/// Shows a progressive mesh. It hands every skin operation to the shape's geometry.
class CProgressiveMeshInstance : public CMeshBaseInstance
{
public:
    /// The geometry makes and fills these when it draws the instance in a group. They go when the skin is unbound.
    std::unique_ptr<CRawSkinCache> RawSkinCache;
    std::unique_ptr<CShiftedTriangleCache> ShiftedTriangleCache;

    ~CProgressiveMeshInstance() override;

    /// For the shape, once it has set itself.
    void initRenderFilterType();

    const CLevelDetailCurve *getSkinLevelDetail() const override;
    void setMRMDistances(float finest, float middle, float coarsest) override;

    bool isSkinnable() const override;
    void setApplySkin(bool on) override;
    const std::vector<sint32> *getSkinBoneUsage() const override;
    const std::vector<KVMISC::CBoundSphere> *getSkinBoneSphere() const override;
    bool getSkinBoneBBox(KVMISC::CAxisBox &box, uint32 boneId) override;
    void renderSkin(float alpha) override;

    bool supportSkinGrouping() const override;
    sint32 renderSkinGroupGeom(float alpha, uint32 remainingVertices, uint8 *destination) override;
    void renderSkinGroupPrimitives(uint32 baseVertex, std::vector<CSkinSpecularPass> &specularPasses,
                                   uint32 skinIndex) override;
    void renderSkinGroupSpecularRdrPass(uint32 pass) override;

    bool supportShadowSkinGrouping() const override;
    sint32 renderShadowSkinGeom(uint32 remainingVertices, uint8 *destination) override;
    void renderShadowSkinPrimitives(CMaterial &castMaterial, IDriver *driver, uint32 baseVertex) override;

    bool supportIntersectSkin() const override { return supportShadowSkinGrouping(); }
    bool intersectSkin(const CMatrix &toRaySpace, float &dist2D, float &distZ, bool computeDist2D) override;

protected:
    CProgressiveMeshInstance() = default;

private:
    /// Both need a shape. The second has looked its bones up in the skeleton.
    CProgressiveGeom &getGeometry() const;
    CProgressiveGeom &getBoundGeometry() const;
};

/// Shows a CMeshMRM.
class CMeshMRMInstance : public CProgressiveMeshInstance
{
public:
    static void registerToScene();
};

/// Shows a CMeshMRMSkinned.
class CMeshMRMSkinnedInstance : public CProgressiveMeshInstance
{
public:
    static void registerToScene();

    bool isSkinnable() const override { return true; }
};

} // namespace KV3D
