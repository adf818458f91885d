#include "wyx/3d/mesh/mesh_instance.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/mesh/mesh_geom.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/shadow/shadow_map.h"
#include "wyx/3d/shadow/shadow_map_manager.h"
#include "wyx/3d/skeleton/skeleton_model.h"

using KVMISC::CAxisBox;

namespace KV3D
{

namespace
{

/// Where the shadow begins: low in the box, on the side of the light.
CVector findShadowFoot(const CAxisBox &box, const CMatrix &rotation, const CVector &lightDirection)
{
    const CVector &half = box.getHalfSize();
    const CVector foot = rotation.mulPoint(box.getCenter() - CVector(0, 0, half.z / 2));
    return foot - CVector(lightDirection.x, lightDirection.y, 0).normalized() * CVector(half.x, half.y, 0).norm();
}

} // namespace

CMeshInstance::CMeshInstance()
{
    setIsLoadbalancable(false);
    setStateFlag(CanCastShadowMap, true);
}

CMeshInstance::~CMeshInstance()
{
    leaveSkeleton();
    CMeshInstance::deleteShadowMap();
}

void CMeshInstance::registerToScene()
{
    CScene::registerModel<CMeshInstance>(MeshInstanceId, MeshBaseInstanceId);
}

CMeshGeom &CMeshInstance::getGeometry() const
{
    return static_cast<CMesh &>(*Shape).getMeshGeom();
}

void CMeshInstance::initRenderFilterType()
{
    if (Shape)
        _RenderFilterType = getGeometry().hasMeshVertexProgram() ? FilterMeshVP : FilterMeshNoVP;
}

CMeshGeom &CMeshInstance::getBoundGeometry() const
{
    getGeometry().computeBonesId(getFatherSkeletonModel());
    return getGeometry();
}

bool CMeshInstance::isSkinnable() const
{
    return Shape && getGeometry().isSkinned();
}

void CMeshInstance::setApplySkin(bool on)
{
    CMeshBaseInstance::setApplySkin(on);
    if (on)
        countSkinBones(getBoundGeometry().getSkinBonesAndAncestors());
    else
        uncountSkinBones();
}

const std::vector<sint32> *CMeshInstance::getSkinBoneUsage() const
{
    return &getBoundGeometry().getSkinBoneUsage();
}

const std::vector<KVMISC::CBoundSphere> *CMeshInstance::getSkinBoneSphere() const
{
    return &getBoundGeometry().getSkinBoneSphere();
}

void CMeshInstance::renderSkin(float alpha)
{
    if (Shape && getVisibility() != Hide)
        getGeometry().renderSkin(this, alpha);
}

bool CMeshInstance::intersectSkin(const CMatrix &toRaySpace, float &dist2D, float &distZ, bool computeDist2D)
{
    return Shape && getGeometry().intersectSkinRay(this, toRaySpace, dist2D, distZ, computeDist2D);
}

void CMeshInstance::createShadowMap()
{
    if (_ShadowMap)
        return;
    _ShadowMap = std::make_unique<CShadowMap>(&getOwnerScene()->getRenderTrav().getShadowMapManager());
    getOwnerScene()->registerShadowCasterToList(this);
}

void CMeshInstance::deleteShadowMap()
{
    if (!_ShadowMap)
        return;
    _ShadowMap.reset();
    getOwnerScene()->unregisterShadowCasterToList(this);
}

void CMeshInstance::updateShadowMap()
{
    kvassert(_ShadowMap);
    const uint32 size = getOwnerScene()->getShadowMapTextureSize();
    if (_ShadowMap && _ShadowMap->getTextureSize() != size)
        _ShadowMap->initTexture(size);
}

void CMeshInstance::generateShadowMap(const CVector &lightDirection)
{
    if (!Shape)
        return;
    updateShadowMap();
    if (!_ShadowMap)
        return;

    CAxisBox box;
    Shape->getAxisBox(box);
    CMatrix rotation;
    rotation.setRot(getWorldMatrix());
    CMatrix camera;
    _ShadowMap->computeProjection(lightDirection, rotation, box, camera);

    CRenderTrav &renderTrav = getOwnerScene()->getRenderTrav();
    IDriver *driver = renderTrav.getDriver();
    driver->setFrustumProjection(0, 1, 0, 1, 0, 1, false);
    driver->setViewMatrix(camera.inverted());
    // The vertices hold the blend shapes of the instance drawn last.
    getGeometry().applyBlendShapes(getBlendShapeFactors());
    getGeometry().renderSimpleWithMaterial(driver, rotation, renderTrav.getShadowMapManager().getCasterMaterial());

    _ShadowMap->setProjectionFromCamera(camera, findShadowFoot(box, rotation, lightDirection), getShadowMapMaxDepth());
}

bool CMeshInstance::computeWorldAxisBoxForShadow(CAxisBox &box)
{
    if (!isHrcVisible() || !Shape)
        return false;
    Shape->getAxisBox(box);
    box = CAxisBox::transformAxisBox(getWorldMatrix(), box);
    return true;
}

void CMeshInstance::renderIntoSkeletonShadowMap(CSkeletonModel *rootSkeleton, CMaterial &castMaterial)
{
    if (!isHrcVisible() || !Shape)
        return;
    CMatrix placement;
    placement.setRot(getWorldMatrix());
    placement.setPos(getWorldPos() - rootSkeleton->getWorldPos());
    getGeometry().applyBlendShapes(getBlendShapeFactors());
    getGeometry().renderSimpleWithMaterial(getOwnerScene()->getDriver(), placement, castMaterial);
}

} // namespace KV3D
