/*
 * Opens a small display off screen, draws a two-coloured bitmap and a line on it, and reads the
 * picture back to see that the first row of pixels ends up on top.
 */
#include "wyx/3d/user/driver_user.h"
#include "wyx/3d/user/u_scene.h"
#include "wyx/3d/user/u_texture.h"

#include "support/3d/off_screen.h"

#include <gtest/gtest.h>

#include <memory>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

TEST(UserDriverOffScreen, OpensAWindowedDisplayAndDrawsBitmapsUpright)
{
    useOffScreenVideo();
    const std::unique_ptr<UDriver> driver(UDriver::createDriver(0, false));
    ASSERT_TRUE(driver->setDisplay(UDriver::CDisplayMode(64, 64, 32, true)));
    EXPECT_EQ(driver->getWindowWidth(), 64u);

    // The top row red, the bottom one blue.
    UTextureMem *texture = driver->createTextureMem(2, 2, CBitmap::RGBA);
    const uint8 pixels[] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    std::copy(std::begin(pixels), std::end(pixels), texture->getPixelData());
    texture->touchAll();
    // Nearest filtering keeps the two colours from blending when 2 texels stretch over 64 pixels,
    // so samples at 0.8 and 0.2 of the height meet one pure colour.
    texture->setFilterMode(UTexture::Nearest, UTexture::NearestMipMapOff);

    driver->clearBuffers(CRGBA::Black);
    driver->drawBitmap(0, 0, 1, 1, *texture, false);
    driver->drawLine(0, 0.5f, 1, 0.5f, CRGBA::Green);
    CBitmap picture;
    // Read before swapBuffers(), since a swap may leave the back buffer's content undefined.
    driver->getColorBuffer(picture);
    EXPECT_TRUE(isNearColor(colorAt(picture, 0.5f, 0.8f), CRGBA(255, 0, 0)));
    EXPECT_TRUE(isNearColor(colorAt(picture, 0.5f, 0.2f), CRGBA(0, 0, 255)));

    UScene *scene = driver->createScene(false);
    scene->render();
    driver->swapBuffers();
    driver->release();
    EXPECT_FALSE(static_cast<CDriverUser &>(*driver).isDisplayOpen());
}
