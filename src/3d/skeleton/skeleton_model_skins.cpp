/*
 * Gathers from the bound skins what a skeleton needs for drawing and picking, and draws the skins.
 * updateSkinRenderLists rebuilds the render lists, the summed level of detail and the bone spheres
 * together, and only when something has changed. Rendering then takes the opaque or the
 * transparent list for the current pass, draws skins that cannot be grouped one by one and sends
 * the others through the shared vertex stream in batches. Picking does not use the lists but goes
 * over the bound skins, or asks the character LOD when that is displayed.
 */
#include "skin_batches.h"
#include "wyx/3d/character_lod/lod_character_manager.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/mesh/skin_specular_pass.h"
#include "wyx/3d/mesh/system_geometry.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <tuple>

namespace KV3D
{
namespace
{

bool isShown(const CTransform *skin)
{
    return skin->getVisibility() != CTransform::Hide;
}

void drawGroupedSkins(IDriver &driver, std::span<CTransform *const> skins, std::span<const uint32> baseVertices)
{
    static thread_local std::vector<CSkinSpecularPass> specularPasses;
    // The passes hold indices into this batch's skins and mean nothing for the next one, so the
    // list starts empty each time.
    specularPasses.clear();
    for (uint32 index = 0; index < skins.size(); ++index)
        skins[index]->renderSkinGroupPrimitives(baseVertices[index], specularPasses, index);
    if (specularPasses.empty())
        return;

    // By texture, so that it changes as seldom as possible.
    std::ranges::sort(specularPasses, {},
                      [](const CSkinSpecularPass &pass)
                      { return std::tuple(pass.SpecularTextureId, pass.SkinIndex, pass.PassIndex); });
    driver.beginSpecularBatch();
    for (const CSkinSpecularPass &pass : specularPasses)
        skins[pass.SkinIndex]->renderSkinGroupSpecularRdrPass(pass.PassIndex);
    driver.endSpecularBatch();
}

} // namespace

void CSkeletonModel::updateSkinRenderLists()
{
    const uint32 distancesVersion = CLevelDetailCurve::ShapeDistancesVersion;
    // ShapeDistancesVersion is shared by all skeletons: when it moves on, each one gathers again,
    // even if its own skins are unchanged.
    if (!_RenderListsDirty && _GatheredDistancesVersion == distancesVersion)
        return;
    _RenderListsDirty = false;
    _GatheredDistancesVersion = distancesVersion;

    std::vector<CTransform *> shown;
    std::ranges::copy_if(_BoundSkins, std::back_inserter(shown), isShown);
    gatherLevelDetail(shown);
    gatherSkinSpheres(shown);
    // all_of is true for an empty range, so a skeleton without skins has to be ruled out
    // separately. With skins that are all hidden the result is true.
    _CanFastIntersect = !_BoundSkins.empty() && std::ranges::all_of(shown, &CTransform::supportIntersectSkin);

    _OpaqueSkinList.clear();
    _TransparentSkinList.clear();
    _AnimDetailSkinList.clear();
    for (CTransform *skin : shown)
    {
        // A skin with both flags goes into the transparent list alone, so it is drawn in one pass
        // only. A skin with neither is in neither list.
        if (skin->getStateFlag(IsTransparent))
            _TransparentSkinList.push_back(skin);
        else if (skin->getStateFlag(IsOpaque))
            _OpaqueSkinList.push_back(skin);
        if (skin->getStateFlag(IsAnimDetailable))
            _AnimDetailSkinList.push_back(skin);
    }
    setTransparency(!_TransparentSkinList.empty());
}

void CSkeletonModel::gatherLevelDetail(std::span<CTransform *const> skins)
{
    CLevelDetailCurve total;
    for (const CTransform *skin : skins)
    {
        const auto *instance = dynamic_cast<const CTransformShape *>(skin);
        const CLevelDetailCurve *curve = instance ? instance->getSkinLevelDetail() : nullptr;
        if (!curve)
            continue;
        // Face counts add up while distances take the largest: skins of 100 to 1000 and 50 to 500
        // faces, finest up to 10 and 20, make 150 to 1500 faces, finest up to 20.
        total.MinFaceCount += curve->MinFaceCount;
        total.MaxFaceCount += curve->MaxFaceCount;
        total.DistanceFinest = std::max(total.DistanceFinest, curve->DistanceFinest);
        total.DistanceMiddle = std::max(total.DistanceMiddle, curve->DistanceMiddle);
        total.DistanceCoarsest = std::max(total.DistanceCoarsest, curve->DistanceCoarsest);
    }

    // Distances set through changeMRMDistanceSetup survive the gathering. They are read from the
    // old _SkinLevelDetail, so this must come before the assignment at the end.
    if (!_UseSkinDistanceSetup)
        total.changeDistances(_SkinLevelDetail.DistanceFinest, _SkinLevelDetail.DistanceMiddle,
                              _SkinLevelDetail.DistanceCoarsest);
    else if (total.MaxFaceCount != 0)
        total.compileDistances();
    else
        (total = {}).changeDistances(1, 2, 3);
    _SkinLevelDetail = total;
}

void CSkeletonModel::gatherSkinSpheres(std::span<CTransform *const> skins)
{
    // Tells a bone that has no sphere yet from one that has. The first sphere replaces the
    // default, as a union with it could pull the total towards the default centre.
    std::vector<bool> hasSphere(Bones.size());
    for (CBone &bone : Bones)
        bone._SkinSphere = {};

    for (const CTransform *skin : skins)
    {
        const auto *boneUsage = skin->getSkinBoneUsage();
        const auto *boneSphere = skin->getSkinBoneSphere();
        if (!boneUsage || !boneSphere)
            continue;
        kvassertAs(boneUsage->size() == boneSphere->size(), "boneUsage->size()==boneSphere->size()");

        for (size_t i = 0; i < std::min(boneUsage->size(), boneSphere->size()); ++i)
        {
            const sint32 boneId = (*boneUsage)[i];
            const KVMISC::CBoundSphere &sphere = (*boneSphere)[i];
            // A negative radius marks a bone for which the skin has no sphere. The sign of the id
            // is tested first, before it is used as an index.
            if (boneId < 0 || sphere.Radius < 0 || !checkBoneId(boneId))
                continue;
            KVMISC::CBoundSphere &total = Bones[boneId]._SkinSphere;
            if (hasSphere[boneId])
                total.setUnion(total, sphere);
            else
                total = sphere;
            hasSphere[boneId] = true;
        }
    }
}

void CSkeletonModel::changeMRMDistanceSetup(float finest, float middle, float coarsest)
{
    // Distances that are refused leave the choice between own and gathered distances as it was.
    if (_SkinLevelDetail.changeDistances(finest, middle, coarsest))
        _UseSkinDistanceSetup = false;
}

void CSkeletonModel::resetDefaultMRMDistanceSetup()
{
    _UseSkinDistanceSetup = true;
    // The gathered distances were overwritten, so they must be collected from the skins again at
    // the next update.
    _RenderListsDirty = true;
}

float CSkeletonModel::getNumTriangles(float distance)
{
    return _DisplayCLod ? 0 : _SkinLevelDetail.trianglesAtDistance(distance);
}

void CSkeletonModel::traverseRender()
{
    KV_TIMED_SCOPE("KV3D_Skeleton_Render");
    _DisplayCLod ? renderCLod() : renderSkins();
}

void CSkeletonModel::renderSkins()
{
    CRenderTrav &renderTrav = _OwnerScene->getRenderTrav();
    IDriver *drv = renderTrav.getDriver();
    kvassert(drv);
    if (!drv)
        return;

    // The flag is put back as it was found, so that the objects drawn after this skeleton are not
    // treated as skins.
    const bool skinFlagBefore = drv->getSkinRenderFlag();
    drv->setSkinRenderFlag(true);
    setupCurrentLightContribution(&getTopSkeleton().getLightContribution(), false);
    changeLightSetup(&renderTrav);
    drv->setModelMatrix(getWorldMatrix());
    renderSkinList(renderTrav.isCurrentPassOpaque() ? _OpaqueSkinList : _TransparentSkinList,
                   _SkinLevelDetail.levelFromPolygonCount(getNumTrianglesAfterLoadBalancing()));
    drv->setSkinRenderFlag(skinFlagBefore);
}

void CSkeletonModel::renderSkinList(std::span<CTransform *const> skins, float alpha)
{
    CVertexStreamManager *stream = _OwnerScene->getRenderTrav().getMeshSkinManager();
    static thread_local std::vector<CTransform *> grouped;
    grouped.clear();
    for (CTransform *skin : skins)
    {
        // The lists are made at the clip, and a skin deleted since then waits for the end of the frame.
        if (skin->_DeletionPending)
            continue;
        // Without a stream, all skins take the single path. Those drawn singly come before the
        // grouped ones, whatever their order in the list.
        if (stream && skin->supportSkinGrouping())
            grouped.push_back(skin);
        else
        {
            KV_TIMED_SCOPE("KV3D_Skin_NotGrouped");
            skin->renderSkin(alpha);
        }
    }
    if (grouped.empty())
        return;

    KV_TIMED_SCOPE("KV3D_Skin_Grouped");
    renderSkinsInBatches(
        *stream, grouped,
        [alpha](CTransform &skin, uint32 room, uint8 *vertices)
        { return skin.renderSkinGroupGeom(alpha, room, vertices); },
        [this](const auto &batch, const auto &baseVertices)
        { drawGroupedSkins(*_OwnerScene->getDriver(), batch, baseVertices); });
}

bool CSkeletonModel::fastIntersect(const CVector &origin, const CVector &direction, float &dist2D, float &distZ,
                                   bool computeDist2D)
{
    if (!_CanFastIntersect)
        return false;

    // Starts at the largest value so that the first skin found replaces it through std::min.
    dist2D = distZ = std::numeric_limits<float>::max();
    // Goes from skeleton space to world space and on to a space laid along the ray, so the skins
    // can be tested without a ray of their own.
    const CMatrix toRaySpace = CSystemGeometry::getRaySpaceMatrix(origin, direction) * getWorldMatrix();
    const CLodCharacterManager *manager = _OwnerScene->getLodCharacterManager();
    if (!_DisplayCLod)
        intersectSkins(toRaySpace, dist2D, distZ, computeDist2D);
    else if (!manager || !manager->fastIntersect(_CLodInstance, toRaySpace, dist2D, distZ, computeDist2D))
        return false;

    // A dist2D above 0 means that the ray passes beside everything, so there is no depth to
    // report. The answer is still true: it tells that the test could be made, not that something
    // was hit.
    if (dist2D > 0)
        distZ = 0;
    return true;
}

void CSkeletonModel::intersectSkins(const CMatrix &toRaySpace, float &dist2D, float &distZ, bool computeDist2D) const
{
    for (CTransform *skin : _BoundSkins)
    {
        float skinDist2D = 0;
        float skinDistZ = 0;
        if (!isShown(skin) || !skin->supportIntersectSkin() ||
            !skin->intersectSkin(toRaySpace, skinDist2D, skinDistZ, computeDist2D))
            continue;
        dist2D = std::min(dist2D, skinDist2D);
        // Depth counts only for skins that the ray goes through. Hits at depths 5 and 3 with a
        // third skin 0.2 beside the ray give dist2D 0 and distZ 3.
        if (skinDist2D == 0)
            distZ = std::min(distZ, skinDistZ);
    }
}

} // namespace KV3D
