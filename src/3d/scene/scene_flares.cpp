/*
 * Runs the occlusion queries of the flares listed in `_FlaresToTest`, and can draw the test meshes
 * of the scene's flares for inspection. `prepareFrame` empties that list, and `renderPart` has it
 * tested after a part that includes `RenderFlare`.
 */
#include "wyx/3d/driver/driver.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/effect/flare_model.h"
#include "wyx/3d/scene/scene.h"

#include <array>
#include <ranges>

namespace KV3D
{

void CScene::testFlareOcclusion()
{
    if (_FlaresToTest.empty())
        return;

    // The begin call hands back four flags that the end call takes, so the two stay paired around
    // the queries.
    const std::array<bool, 4> colorMask = CFlareModel::updateOcclusionQueryBegin(getDriver());
    for (CFlareModel *flare : _FlaresToTest | std::views::reverse)
        flare->updateOcclusionQuery(getDriver());
    CFlareModel::updateOcclusionQueryEnd(getDriver(), colorMask);
}

void CScene::renderOcclusionTestMeshs()
{
    kvassert(RenderTrav.getDriver());
    IDriver *driver = getDriver();
    if (!driver)
        return;
    driver->setViewport(RenderTrav.getViewport());
    leaveDriverPrograms();

    CMaterial material;
    material.initUnlit();
    material.setBlend(true);
    material.setBlendFunc(CMaterial::TBlend::SrcAlpha, CMaterial::TBlend::InvSrcAlpha);
    // The fills leave the depth buffer as it was, so they can't hide the outlines drawn after
    // them.
    material.setZWrite(false);
    const auto drawAll = [&](CRGBA color, IDriver::TPolygonMode mode)
    {
        material.setColor(color);
        driver->applyMaterial(material);
        driver->setPolygonMode(mode);
        for (const auto &model : _Models)
            if (model->isFlare())
                static_cast<CFlareModel &>(*model).renderOcclusionTestMesh(*driver);
    };

    const IDriver::TPolygonMode formerMode = driver->getPolygonMode();
    drawAll({255, 255, 255, 127}, IDriver::Filled);
    drawAll(CRGBA::Black, IDriver::Line);
    driver->setPolygonMode(formerMode);
}

} // namespace KV3D
