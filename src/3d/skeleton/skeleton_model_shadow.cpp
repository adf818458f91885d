/*
 * Renders a skeleton, with all that is stuck to it, into its own shadow map. generateShadowMap
 * takes the world box of the whole hierarchy, derives a camera from it, draws the casters through
 * that camera and then sets up the projection onto receivers. Casters and camera share a space
 * whose axes are those of the world and whose origin is the root skeleton. The box and the drawing
 * both recurse through _StuckObjects.
 */
#include "skin_batches.h"
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/shadow/shadow_map.h"
#include "wyx/3d/shadow/shadow_map_manager.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>
#include <iterator>

using KVMISC::CAxisBox;

namespace KV3D
{
namespace
{

/// On the side of the box that faces the light, a quarter of the way up.
CVector findBackPoint(const CAxisBox &box, const CVector &lightDirection)
{
    const CVector &half = box.getHalfSize();
    const CVector alongGround = CVector(lightDirection.x, lightDirection.y, 0).normalized();
    // For a box with centre (0, 0, 2) and half size (1, 1, 2), and light along (1, 0, -1), this
    // gives about (-1.41, 0, 1). The half diagonal of the base is used, so the point is never
    // inside the box's footprint, whatever the light's heading.
    return box.getCenter() - CVector::K * (half.z / 2) - alongGround * CVector(half.x, half.y, 0).norm();
}

} // namespace

void CSkeletonModel::createShadowMap()
{
    // Creation and registration go together, so a second call must not register the caster again.
    if (_ShadowMap)
        return;
    _ShadowMap = std::make_unique<CShadowMap>(&_OwnerScene->getRenderTrav().getShadowMapManager());
    _OwnerScene->registerShadowCasterToList(this);
}

void CSkeletonModel::deleteShadowMap()
{
    if (!_ShadowMap)
        return;
    _ShadowMap.reset();
    _OwnerScene->unregisterShadowCasterToList(this);
}

void CSkeletonModel::generateShadowMap(const CVector &lightDirection)
{
    KV_TIMED_SCOPE("KV3D_Skeleton_GenerateShadow");
    kvassert(_ShadowMap);
    if (!Shape || !_ShadowMap)
        return;
    if (_ShadowMap->getTextureSize() != _OwnerScene->getShadowMapTextureSize())
        _ShadowMap->initTexture(_OwnerScene->getShadowMapTextureSize());

    CAxisBox box;
    computeWorldAxisBoxForShadow(box);
    CMatrix worldToLocal;
    // A translation only, without the rotation of the skeleton. The casters and the back point are
    // shifted by the same amount, and all three must agree or the shadow is displaced.
    worldToLocal.setPos(-getWorldPos());
    CMatrix camera;
    _ShadowMap->computeProjection(lightDirection, worldToLocal, box, camera);

    IDriver &driver = *_OwnerScene->getDriver();
    driver.setFrustumProjection(0, 1, 0, 1, 0, 1, false);
    driver.setViewMatrix(camera.inverted());
    renderIntoSkeletonShadowMap(this, _OwnerScene->getRenderTrav().getShadowMapManager().getCasterMaterial());

    _ShadowMap->setProjectionFromCamera(camera, findBackPoint(box, lightDirection) - getWorldPos(),
                                        getShadowMapMaxDepth());
}

bool CSkeletonModel::computeWorldAxisBoxForShadow(CAxisBox &box)
{
    if (!isHrcVisible() || !Shape)
        return false;
    box = computeSkinSpheresBox(true);
    // Only objects that answer true widen the box; objectBox is not read otherwise.
    for (CTransform *object : _StuckObjects)
        if (CAxisBox objectBox; object->computeWorldAxisBoxForShadow(objectBox))
            box = CAxisBox::computeAxisBoxUnion(box, objectBox);
    return true;
}

void CSkeletonModel::renderIntoSkeletonShadowMap(CSkeletonModel *rootSkeleton, CMaterial &castMaterial)
{
    if (!isHrcVisible() || !Shape)
        return;

    CMatrix fromRoot = getWorldMatrix();
    // With the root at (100, 0, 0), a skeleton at (101, 0, 1) is drawn at (1, 0, 1). The root
    // itself ends up at the origin.
    fromRoot.movePos(-rootSkeleton->getWorldPos());
    _OwnerScene->getDriver()->setModelMatrix(fromRoot);
    renderShadowSkins(castMaterial);

    // By now renderShadowSkins has finished with its static list, so a stuck skeleton can fill
    // that list again for itself.
    for (CTransform *object : _StuckObjects)
        if (!object->_DeletionPending)
            object->renderIntoSkeletonShadowMap(rootSkeleton, castMaterial);
}

void CSkeletonModel::renderShadowSkins(CMaterial &castMaterial)
{
    KV_TIMED_SCOPE("KV3D_Skin_RenderShadow");
    CVertexStreamManager *stream = _OwnerScene->getRenderTrav().getShadowMeshSkinManager();
    if (!stream)
        return;

    static thread_local std::vector<CTransform *> casting;
    casting.clear();
    // Transparent skins cast as well as opaque ones, and both go into the same batches.
    for (const auto *skins : {&_OpaqueSkinList, &_TransparentSkinList})
        std::ranges::copy_if(*skins, std::back_inserter(casting),
                             [](const CTransform *skin)
                             { return !skin->_DeletionPending && skin->supportShadowSkinGrouping(); });

    const auto drawBatch = [&](std::span<CTransform *const> batch, std::span<const uint32> baseVertices)
    {
        for (size_t index = 0; index < batch.size(); ++index)
            batch[index]->renderShadowSkinPrimitives(castMaterial, _OwnerScene->getDriver(), baseVertices[index]);
    };
    const auto writeVertices = [](CTransform &skin, uint32 room, uint8 *vertices)
    { return skin.renderShadowSkinGeom(room, vertices); };
    renderSkinsInBatches(*stream, casting, writeVertices, drawBatch);
}

} // namespace KV3D
