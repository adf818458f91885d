#include "wyx/3d/landscape/landscape_model.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/instance_group/cluster.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/shadow/shadow_map_manager.h"
#include "wyx/misc/runtime/h_timer.h"

namespace KV3D
{

CLandscapeModel::CLandscapeModel()
{
    Landscape.OwnerModel = this;
    Landscape.refineStepwise();
    Landscape.init();
    setIsRenderable(true);
    setStateFlag(CanReceiveShadowMap, true);
    _RenderFilterType = FilterLandscape;
}

void CLandscapeModel::registerToScene()
{
    CScene::registerModel<CLandscapeModel>(LandscapeModelId, TransformId);
}

void CLandscapeModel::initModel()
{
    CTransform::initModel();
    CScene &scene = *getOwnerScene();
    if (CCluster *openAir = scene.getRootCluster())
    {
        scene.getRoot()->clipDelChild(this);
        openAir->clipAddChild(this);
    }
    Landscape.createVegetableBlendLayersModels(&scene);
    Landscape.bindPointLightsToScene(scene);
}

void CLandscapeModel::traverseHrc()
{
    CTransform::traverseHrc();
    Landscape.updatePointLightFactors(*getOwnerScene());
}

void CLandscapeModel::traverseClip()
{
    const CClipTrav &clipTrav = getOwnerScene()->getClipTrav();
    if (_ClipDate != clipTrav.CurrentDate)
    {
        _ClipPyramid = clipTrav.WorldPyramid;
        _ClipPyramidIsFull = false;
    }
    else if (!_ClipPyramidIsFull && _ClipPyramid != clipTrav.WorldPyramid)
    {
        _ClipPyramid = clipTrav.WorldFrustumPyramid;
        _ClipPyramidIsFull = true;
    }
    CTransform::traverseClip();
}

void CLandscapeModel::traverseRender()
{
    CRenderTrav &renderTrav = getOwnerScene()->getRenderTrav();
    renderTrav.addRenderLandscape(this);
    if (getStateFlag(IsReceivingShadowMap))
        renderTrav.getShadowMapManager().addReceiver(this);
}

void CLandscapeModel::clipAndRenderLandscape()
{
    KV_TIMED_SCOPE("KV3D_Landscape_Clip");
    kvassert(!Landscape.isLocked());
    CScene *const scene = getOwnerScene();
    kvassert(scene);
    const CClipTrav &clipTrav = scene->getClipTrav();
    const CRenderTrav &renderTrav = scene->getRenderTrav();
    const CVector refineCenter = _RefineCenterAuto ? clipTrav.CamPos : _RefineCenter;

    // One lock serves the whole frame. Rendering ends it.
    Landscape.setDriver(scene->getDriver());
    Landscape.lockBuffers();
    Landscape.clip(refineCenter, _ClipPyramid);
    Landscape.setPZBModelPosition(renderTrav.CamPos);
    _RenderWorldMatrix.setPos(renderTrav.CamPos);
    scene->getDriver()->setModelMatrix(_RenderWorldMatrix);
    updateLandscapeLighting(*scene);
    {
        KV_TIMED_SCOPE("KV3D_Landscape_Refine");
        Landscape.refine(refineCenter);
    }
    {
        KV_TIMED_SCOPE("KV3D_Landscape_Render");
        const std::vector<CPlane> &frustum = clipTrav.WorldFrustumPyramid;
        const CPlane clipPlanes[] = {frustum[LeftPlane], frustum[RightPlane], frustum[TopPlane], frustum[BottomPlane]};
        Landscape.render(refineCenter, renderTrav.CamLook, clipPlanes, _AdditivePassEnabled);
    }
    kvassert(!Landscape.isLocked());
}

void CLandscapeModel::updateLandscapeLighting(CScene &scene)
{
    Landscape.setVegetableTime(scene.getCurrentTime());
    Landscape.setVegetableUpdateLightingTime(scene.getSystemTime());
    {
        KV_TIMED_SCOPE("KV3D_Landscape_UpdateLighting");
        Landscape.updateLighting(scene.getSystemTime());
    }
    if (!scene.isLightingEnabled())
    {
        // The lights met before the lighting went off must not glow on, nor keep their light maps alive.
        Landscape.clearDynamicLighting();
        return;
    }

    KV_TIMED_SCOPE("KV3D_Landscape_DynamicLighting");
    Landscape.setVegetableParams(scene.getSunAmbient(), scene.getSunDiffuse(), scene.getSunDirection());
    Landscape.computeDynamicLighting(scene.getLightTrav().LightingManager.getDynamicLights());
}

void CLandscapeModel::getReceiverAxisBox(KVMISC::CAxisBox &box)
{
    // Only tiles receive shadows, and they reach a little beyond their distance.
    const float reach = 1.5f * Landscape.getTileNearDistance();
    box.setCenter(Landscape.getLastRefineCenter());
    box.setHalfSize({reach, reach, reach});
}

void CLandscapeModel::receiveShadowMap(CShadowMap *map, const CVector &casterPos, CMaterial &material)
{
    IDriver *const driver = getOwnerScene()->getDriver();
    driver->setModelMatrix(_RenderWorldMatrix);
    Landscape.receiveShadowMap(driver, map, casterPos, material, Landscape.getPZBModelPosition());
}

} // namespace KV3D
