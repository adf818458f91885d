#pragma once

#include "support/3d/tile_banks.h"
#include "support/3d/zones.h"
#include "wyx/3d/landscape/landscape_model.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/scene.h"

#include <numbers>

namespace KVTEST
{

/// A scene with a landscape that has the small tile bank and no zones yet. The camera sees a right angle, 2 km deep.
class CLandscapeScene
{
public:
    CTempDir Dir;
    KV3D::CScene Scene;
    KV3D::CCamera *Camera = nullptr;
    KV3D::CLandscapeModel *Model = nullptr;

    explicit CLandscapeScene(KV3D::IDriver &driver)
    {
        KV3D::CScene::registerDefaultModels();
        Scene.setDriver(&driver);
        Scene.createDefaultRoots();
        Camera = Scene.createModel<KV3D::CCamera>(KV3D::CameraId);
        Camera->setTransformMode(KV3D::ITransformable::RotEuler);
        Camera->setFrustum(2.0f, 2.0f, 1.0f, 2000.0f);
        Scene.setCam(Camera);

        Model = Scene.createModel<KV3D::CLandscapeModel>(KV3D::LandscapeModelId);
        KV3D::CTileBank &bank = Model->Landscape.TileBank = smallTileBank();
        bank.setAbsolutePath(Dir.path() + '/');
        writeTilePictures(bank, Dir);
        Model->Landscape.FarTileBank = plainFarBank(bank);
    }

    /// With +x to the right and +y up.
    void lookDownFrom(const KVMISC::CVector &eye)
    {
        Camera->setPos(eye);
        Camera->setRotEuler({-std::numbers::pi_v<float> / 2, 0, 0});
    }
};

/// `paint(center, tile, lumel)` sets each tile, and the value of all its lumels, from where its middle lies.
template <class Paint>
void paintTiles(KV3D::CZoneInfo &zone, Paint paint)
{
    for (KV3D::CPatchInfo &patch : zone.Patchs)
        for (uint32 tile = 0; tile < patch.Tiles.size(); ++tile)
        {
            const uint32 s = tile % patch.OrderS;
            const uint32 t = tile / patch.OrderS;
            uint8 lumel = 255;
            paint(patch.Patch.eval((s + 0.5f) / patch.OrderS, (t + 0.5f) / patch.OrderT), patch.Tiles[tile], lumel);
            for (uint32 index = 0; index < 16; ++index)
                patch.Lumels[4 * s + index % 4 + (4 * t + index / 4) * 4 * patch.OrderS] = lumel;
        }
}

} // namespace KVTEST
