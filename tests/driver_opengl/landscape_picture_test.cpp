/*
 * Draws small landscapes off screen and compares the pixels read back with the colours that the
 * tiles, the baked light and a lamp should give. The first two tests share the zone from valley():
 * one samples it point by point at several tile distances, the other draws it with and without
 * vertex programs and compares the two pictures. The last test puts plants on a plain grass zone
 * and looks for the difference they make. Pictures start from magenta, so ground that was not
 * drawn stands out.
 */
#include "support/3d/landscape_scene.h"
#include "support/3d/off_screen.h"
#include "support/3d/vegetables.h"
#include "support/log_capture.h"
#include "support/pictures.h"
#include "wyx/3d/light/point_light_model.h"

#include <gtest/gtest.h>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// Grass, with rock in the east and a deep shadow in the south-west, on patches that are oblong and turned.
CZoneInfo valley()
{
    const auto cellAt = [](uint32 column, uint32 row) { return CCellLayout{8, 16, 1, column + 2 * row}; };
    CZoneInfo zone = describeZone(0, {.CellAt = cellAt});
    paintTiles(zone,
               [](const CVector &center, CTileElement &tile, uint8 &lumel)
               {
                   // The first test repeats these borders, x = 120, x = 60 and y = -100, in the
                   // colours it expects, so both places must change together.
                   tile.Tile[0] = center.x > 120 ? RockTile : GrassTile;
                   lumel = center.x < 60 && center.y < -100 ? 0 : 255;
               });
    return zone;
}

} // namespace

TEST(LandscapePicture, TilesAndFarImagesShowTheSameGroundAndLight)
{
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(128, 128);
    ASSERT_TRUE(driver);
    CLandscapeScene view(*driver);
    CLandscape &landscape = view.Model->Landscape;
    addZones(landscape, {valley()});
    view.lookDownFrom({80, -80, 100});
    view.Scene.enableLighting(true);

    auto *lamp = view.Scene.createModel<CPointLightModel>(PointLightModelId);
    lamp->setPos({30, -130, 25});
    // The ground right under the lamp is 25 away, within both distances. The point (4, -156),
    // sampled below, is about 44.5 away, beyond both, and must stay black.
    lamp->ModelLight.setupAttenuation(29, 30);

    CBitmap picture;
    const auto draw = [&]
    {
        driver->clearColorBuffer(CRGBA::Magenta);
        driver->clearDepthBuffer();
        view.Scene.render();
        driver->getBuffer(picture);
        driver->swapBuffers();
    };
    // From 100 above (80, -80) the picture spans x from -20 to 180 and y from -180 to 20, so (80,
    // -80) maps to (0.5, 0.5).
    const auto groundAt = [&](float x, float y) { return colorAt(picture, (x + 20) / 200, (y + 180) / 200); };
    const CRGBA grass = tileColorOf("grass_a.tga");
    constexpr int Compression = 14;

    // All tiles, the fade between the two, and all far images.
    for (const float tileDistance : {300.0f, 120.0f, 10.0f})
    {
        SCOPED_TRACE(tileDistance);
        // The sampled ground is 100 to about 141 away from the eye, so 300 takes in all of it, 120
        // a part and 10 nothing.
        landscape.setTileNearDistance(tileDistance);
        // The previous round left the lamp on, and the baked shadow shows only without it.
        lamp->hide();
        draw();
        EXPECT_TRUE(isNearColor(groundAt(-10, -80), CRGBA::Magenta));
        // Samples at 10, 30, 50 and so on stay 10 units clear of the rock and shadow borders,
        // where neighbouring colours may mix.
        for (float x = 10; x < 160; x += 20)
            for (float y = -10; y > -160; y -= 20)
            {
                const CRGBA ground = x > 120 ? tileColorOf("rock_a.tga") : x < 60 && y < -100 ? CRGBA::Black : grass;
                EXPECT_TRUE(isNearColor(groundAt(x, y), ground, Compression)) << x << ' ' << y;
            }

        lamp->show();
        draw();
        EXPECT_TRUE(isNearColor(groundAt(30, -130), grass, 2 * Compression));
        EXPECT_TRUE(isNearColor(groundAt(4, -156), CRGBA::Black, Compression));
    }
}

TEST(LandscapePicture, FarAndTilePassesThroughTheirProgramsMatchTheFixedPath)
{
    for (const float tileDistance : {300.0f, 120.0f, 10.0f})
    {
        SCOPED_TRACE(tileDistance);
        const CLogCapture log;
        const CPicturePair pictures =
            drawWithAndWithoutPrograms(128,
                                       [&](IDriver &driver)
                                       {
                                           CLandscapeScene view(driver);
                                           addZones(view.Model->Landscape, {valley()});
                                           view.Model->Landscape.setTileNearDistance(tileDistance);
                                           view.lookDownFrom({80, -80, 100});
                                           driver.clearColorBuffer(CRGBA::Magenta);
                                           driver.clearDepthBuffer();
                                           view.Scene.render();
                                           CBitmap picture;
                                           driver.getBuffer(picture);
                                           return picture;
                                       });
        // The plain tile program has the text of the first far one.
        EXPECT_EQ(log.count("Compiled vertex program \"Landscape/wyxvp/"), 3);
        EXPECT_LE(countDifferentPixels(pictures.Programs, pictures.Fixed, 8), 4);
        // Two empty pictures would match as well, so about half of the 16384 pixels must differ
        // from the clear colour.
        EXPECT_GT(countDifferentPixels(pictures.Programs, plainPicture(128, 128, CRGBA::Magenta), 8), 8000);
    }
}

TEST(LandscapePicture, MicroVegetationGrowsOnAZoneThatHasIt)
{
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(128, 128);
    CLandscapeScene view(*driver);
    CLandscape &landscape = view.Model->Landscape;
    sowGrass(landscape, view.Dir, 20);
    addZones(landscape, {describeZone(0, {.Cells = 1, .Cell = {2, 2}, .Tile = GrassTile})});
    landscape.setTileNearDistance(1000);
    view.Camera->setTransformMode(ITransformable::RotQuat);
    view.Camera->lookAt({80, -80, 3}, {80, -74, 0});

    const auto draw = [&](bool plants)
    {
        landscape.enableVegetable(plants);
        driver->clearColorBuffer(CRGBA::Magenta);
        driver->clearDepthBuffer();
        view.Scene.render();
        CBitmap picture;
        driver->getBuffer(picture);
        return picture;
    };
    const CBitmap bare = draw(false);
    const CBitmap grown = draw(true);
    // Read after the draw with plants, so that the count belongs to that picture.
    EXPECT_GT(landscape.getNumVegetableFaceRendered(), 0u);
    EXPECT_GT(countDifferentPixels(bare, grown, 8), 100);
    EXPECT_TRUE(driver->swapBuffers()) << "OpenGL reported an error";
}
