#include "wyx/3d/traversal/light_trav.h"

#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/light.h"
#include "wyx/3d/light/point_light_model.h"
#include "wyx/misc/runtime/h_timer.h"

namespace KV3D
{

void CLightTrav::addPointLightModel(CPointLightModel *model)
{
    _PointLightModels.insert(model, &model->_LightModelNode);
}

void CLightTrav::traverse(IDriver *driver)
{
    KV_TIMED_SCOPE("KV3D_TravLight");
    // Switched off also while the lighting is, so that the light maps do not keep the last lamp that lit them.
    if (driver)
    {
        CLight none;
        none.setupDirectional(CRGBA::Black, CRGBA::Black, CRGBA::Black, CVector::K);
        driver->setDynamicLightForLightMaps(false, none);
    }
    if (!LightingSystemEnabled)
        return;

    // A merged light does not know the models that it lights, so it cannot tell them when it changes.
    for (CTransform *model : _LightedList)
        if (model->getLightContribution().UseMergedLight)
            model->resetLighting();

    LightingManager.clearDynamicLights();
    for (CPointLightModel *light : _PointLightModels.elements())
        light->traverseLight();
    for (CTransform *model : _LightedList)
        model->traverseLight();
}

} // namespace KV3D
