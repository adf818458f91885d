#pragma once

#include "wyx/3d/mesh/mesh_base_instance.h"

#include <memory>
#include <vector>

namespace KV3D
{

class CMeshMRM;
class CMeshMRMSkinned;
struct CPackedRawSkinCache;
struct CRawSkinCache;
struct CShiftedTriangleCache;

/// Shows a progressive mesh. It hands every skin operation to the shape's geometry.
template <class TShape, class TRawSkinCache>
class CProgressiveMeshInstance : public CMeshBaseInstance
{
public:
    /// The geometry makes and fills these when it draws the instance in a group. They go when the skin is unbound.
    std::unique_ptr<TRawSkinCache> RawSkinCache;
    std::unique_ptr<CShiftedTriangleCache> ShiftedTriangleCache;

    CProgressiveMeshInstance();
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

private:
    /// Both need a shape. The second has looked its bones up in the skeleton.
    auto &getGeometry() const;
    auto &getBoundGeometry() const;
};

extern template class CProgressiveMeshInstance<CMeshMRM, CRawSkinCache>;
extern template class CProgressiveMeshInstance<CMeshMRMSkinned, CPackedRawSkinCache>;

using CMeshMRMInstance = CProgressiveMeshInstance<CMeshMRM, CRawSkinCache>;
using CMeshMRMSkinnedInstance = CProgressiveMeshInstance<CMeshMRMSkinned, CPackedRawSkinCache>;

} // namespace KV3D
