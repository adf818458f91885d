/*
 * Gives a scene model its geometry by passing questions of bounds, clipping, face counts and
 * drawing on to a shape, which may be absent. In a frame, clipping decides whether the model is
 * seen, load balancing then settles its number of triangles in two passes, and rendering picks the
 * light contribution before it batches or draws the shape. A model without a shape is clipped
 * away, counts no faces and draws nothing.
 */
#include "wyx/3d/scene/transform_shape.h"

#include "wyx/3d/instance_group/cluster.h"
#include "wyx/3d/mesh/mesh_block_manager.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>

namespace KV3D
{

CTransformShape::CTransformShape()
{
    setIsLoadbalancable(true);
    setIsRenderable(true);
    // updateWorldMatrix casts a CTransform to this class on the strength of this flag alone.
    setStateFlag(IsTransformShape, true);
}

void CTransformShape::registerToScene()
{
    CScene::registerModel<CTransformShape>(TransformShapeId, TransformId);
}

void CTransformShape::setDistMax(float distMax)
{
    // NaN, which a damaged shape file may hold, is no limit as well: the clip step and the quad grid then agree.
    _DistMax = distMax >= 0 ? distMax : IShape::NoDistMax;
    // The quad grid files a frozen model by its distance, and would go on showing it only within the old one. Out of
    // it, the model is clipped alone, as when its cell leaves the window.
    if (_QuadClusterListNode.isLinked())
    {
        unlinkFromQuadCluster();
        if (CCluster *rootCluster = _OwnerScene ? _OwnerScene->getRootCluster() : nullptr)
            rootCluster->clipAddChild(this);
    }
}

void CTransformShape::getAxisBox(KVMISC::CAxisBox &box) const
{
    box = {};
    if (Shape)
        Shape->getAxisBox(box);
}

void CTransformShape::getLightingCenterInWorld(CVector &center, float &radius) const
{
    KVMISC::CAxisBox box;
    if (getStateFlag(IsBigLightable))
        getAxisBox(box);
    center = getWorldPos();
    radius = box.getRadius();
}

bool CTransformShape::clip()
{
    KV_TIMED_SCOPE("KV3D_TrShape_Clip");
    if (!Shape)
        return false;

    const CClipTrav &clipTrav = _OwnerScene->getClipTrav();
    // Squares are compared, which spares a root: with a limit of 50 and the camera 60 away, 2500 <
    // 3600 hides the model, while at exactly 50 it stays.
    if (_DistMax != IShape::NoDistMax && _DistMax * _DistMax < (clipTrav.CamPos - getWorldPos()).squaredNorm())
        return false;
    return clipTrav.ForceNoFrustumClip || Shape->clip(clipTrav.WorldPyramid, _WorldMatrix);
}

float CTransformShape::getNumTriangles(float distance)
{
    return Shape ? Shape->getNumTriangles(distance) : 0;
}

void CTransformShape::traverseLoadBalancing()
{
    // Pass 0 must have gone through all models of a group before another pass applies the group's
    // ratio, since the ratio depends on the sum.
    if (_OwnerScene->getLoadBalancingTrav().LoadPass == 0)
        askForFaces();
    else
        takeGrantedFaces();
}

void CTransformShape::askForFaces()
{
    CVector position = getWorldPos();
    // A skin has no place of its own.
    if (_FatherSkeletonModel && !_FatherSkeletonModel->Bones.empty())
        position = _FatherSkeletonModel->Bones.front().getWorldMatrix().getPos();

    _FaceCount = getNumTriangles((_OwnerScene->getLoadBalancingTrav().CamPos - position).norm());
    _LoadBalancingGroup->NbFaceAsked += _FaceCount;
}

void CTransformShape::takeGrantedFaces()
{
    // An enlarged instance fills more of the screen than its distance suggests.
    constexpr float MinFacesPerScale = 200;
    // A model driven directly by a matrix is left out, as its scale is not kept as separate
    // factors.
    if (getTransformMode() != DirectMatrix)
    {
        const CVector &factors = getScale();
        // The largest axis counts. At scale 2, 50 faces become 2 * max(400, 50) = 800, and 1000
        // faces become 2000; a FaceRatio of 0.5 then grants 400 or 1000. The sum asked for in pass
        // 0 does not include this increase.
        if (const float scale = std::max({factors.z, factors.y, factors.x}); scale > 1)
            _FaceCount = scale * std::max(MinFacesPerScale * scale, _FaceCount);
    }
    _NumTrianglesAfterLoadBalancing = _LoadBalancingGroup->FaceRatio * _FaceCount;
}

void CTransformShape::setupCurrentLightContribution(const CLightContribution *contribution, bool useLocalAttenuation)
{
    _CurrentLightContribution = contribution;
    _CurrentUseLocalAttenuation = useLocalAttenuation;
}

void CTransformShape::selectLightContribution()
{
    if (!getStateFlag(IsFinalLightable))
    {
        setupCurrentLightContribution(nullptr, false);
        return;
    }
    // Models under a skeleton are not entered in the light pass by enterVisibleLists, so they
    // borrow the contribution of the skeleton, which is lit as a whole.
    const CTransform *lit = this;
    if (_AncestorSkeletonModel)
        lit = _AncestorSkeletonModel;
    setupCurrentLightContribution(&lit->getLightContribution(), Shape && Shape->useLocalAttenuation());
}

void CTransformShape::changeLightSetup(CRenderTrav *renderTrav)
{
    renderTrav->changeLightSetup(_CurrentLightContribution, _CurrentUseLocalAttenuation);
}

void CTransformShape::traverseRender()
{
    KV_TIMED_SCOPE("KV3D_TrShape_Render");
    selectLightContribution();
    if (!Shape)
        return;

    CRenderTrav &renderTrav = _OwnerScene->getRenderTrav();
    const bool opaquePass = renderTrav.isCurrentPassOpaque();
    float polygonCount = 0;
    // Batching is tried only in the opaque pass. A null geometry means that the shape must be
    // drawn at once, with the light setup sent to the driver first.
    if (IMeshGeom *geometry = opaquePass ? Shape->getBlockRenderGeom(this, polygonCount) : nullptr)
    {
        renderTrav.getMeshBlockManager().addInstance(geometry, this, polygonCount);
        return;
    }
    changeLightSetup(&renderTrav);
    Shape->render(renderTrav.getDriver(), this, opaquePass);
}

void CTransformShape::profileRender()
{
    CRenderTrav &renderTrav = _OwnerScene->getRenderTrav();
    if (Shape)
        Shape->profileSceneRender(&renderTrav, this, renderTrav.isCurrentPassOpaque());
}

} // namespace KV3D
