/*
 * Keeps a scene model's point light in step with the scene during the light traversal. Each
 * traversal first releases the models lit before, then places the light and hands it to the
 * lighting manager. A visible light follows its own matrix, and a hidden one with an ancestor
 * skeleton follows that skeleton instead. A spot that comes back into view turns gradually from
 * its remembered direction to its current one.
 */
#include "wyx/3d/light/point_light_model.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/skeleton/skeleton_model.h"

#include <algorithm>
#include <numbers>

namespace KV3D
{

void CPointLightModel::registerToScene()
{
    CScene::registerModel<CPointLightModel>(PointLightModelId, TransformId);
}

void CPointLightModel::initModel()
{
    CTransform::initModel();
    _OwnerScene->getLightTrav().addPointLightModel(this);
}

void CPointLightModel::traverseLight()
{
    // Comes before the visibility test so that a light that has just been hidden also lets go of
    // its models.
    ModelLight.resetLightedModels();
    if (!_WorldVis || (!_Visible && !_AncestorSkeletonModel))
        return;

    if (_Visible)
        followModel();
    else
        followSkeleton();
    _OwnerScene->getLightTrav().LightingManager.addDynamicLight(&ModelLight);
    if (AffectsLightMaps && _OwnerScene->getDriver())
        lightLightMaps();
}

void CPointLightModel::followModel()
{
    constexpr double SmoothStepPerFrame = 0.05;

    ModelLight.setPosition(getWorldPos());
    if (ModelLight.getType() != CPointLight::SpotLight)
        return;
    // The factor starts at 1 when the spot is hidden and loses 0.05 per visible traversal, so the
    // first one blends with 0.95 and the turn takes about 20. At 0 it stays there.
    _SpotSmoothFactor = std::max(static_cast<float>(_SpotSmoothFactor - SmoothStepPerFrame), 0.f);
    ModelLight.setupSpotDirection(blendVector(_WorldMatrix.getJ(), _LastSpotDirection, _SpotSmoothFactor));
}

void CPointLightModel::followSkeleton()
{
    ModelLight.setPosition(_AncestorSkeletonModel->getWorldMatrix().mulPoint(_OutOfSightSkeletonOffset));
    // Only the frame that hides it remembers the direction: the spot turns back from there however long it was hidden.
    if (ModelLight.getType() == CPointLight::SpotLight && _SpotSmoothFactor != 1)
    {
        _LastSpotDirection = ModelLight.getSpotDirection();
        _SpotSmoothFactor = 1;
    }
}

void CPointLightModel::lightLightMaps() const
{
    CLight light;
    if (ModelLight.getType() == CPointLight::SpotLight)
    {
        light.setupSpotLight(CRGBA::Black, ModelLight.getDiffuse(), ModelLight.getSpecular(), ModelLight.getPosition(),
                             ModelLight.getSpotDirection(), 1, std::numbers::pi_v<float> / 2);
        // The exponent is set for an angle near the inner one: begin 0.2 and end 1.2 give 0.18 +
        // 0.12 = 0.3.
        light.setupSpotExponent(0.9f * ModelLight.getSpotAngleBegin() + 0.1f * ModelLight.getSpotAngleEnd());
    }
    else
    {
        light.setupPointLight(CRGBA::Black, ModelLight.getDiffuse(), ModelLight.getSpecular(), ModelLight.getPosition(),
                              CVector::K);
    }
    // Neither setup call above passes any attenuation, so it is added here for both kinds of
    // light.
    light.setupAttenuation(ModelLight.getAttenuationBegin(), ModelLight.getAttenuationEnd());
    _OwnerScene->getDriver()->setDynamicLightForLightMaps(true, light);
}

} // namespace KV3D
