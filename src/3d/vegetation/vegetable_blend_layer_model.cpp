/*
 * Draws, as one transparent model of the scene, the vegetable sort blocks that were listed in it
 * for the frame.
 */
#include "wyx/3d/vegetation/vegetable_blend_layer_model.h"

#include "wyx/3d/scene/scene.h"
#include "wyx/3d/vegetation/vegetable_manager.h"

namespace KV3D
{

CVegetableBlendLayerModel::CVegetableBlendLayerModel()
{
    setTransparency(true);
    setOpacity(false);
    setIsRenderable(true);
}

void CVegetableBlendLayerModel::registerToScene()
{
    CScene::registerModel<CVegetableBlendLayerModel>(VegetableBlendLayerModelId, TransformId);
}

void CVegetableBlendLayerModel::setWorldPos(const CVector &position)
{
    _LocalMatrix.setPos(position);
    _WorldMatrix.setPos(position);
}

void CVegetableBlendLayerModel::traverseRender()
{
    render(getOwnerScene()->getDriver());
}

// The list is emptied even when nothing was drawn, so it must be filled again before each render.
void CVegetableBlendLayerModel::render(IDriver *driver)
{
    kvassert(VegetableManager);
    if (VegetableManager && !SortBlocks.empty())
        VegetableManager->renderSortBlocks(SortBlocks, driver);
    SortBlocks.clear();
}

} // namespace KV3D
