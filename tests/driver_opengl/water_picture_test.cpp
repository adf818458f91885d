#include "support/3d/off_screen.h"
#include "support/3d/probe_scene.h"
#include "support/log_capture.h"
#include "support/pictures.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/3d/water/water_shape.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// The pixels are borrowed.
ITexture *textureOf(std::span<const CRGBA> pixels, uint32 width)
{
    auto *texture =
        new CTextureMem(&pixels[0].R, uint32(pixels.size_bytes()), false, false, width, uint32(pixels.size() / width));
    texture->setFilterMode(ITexture::Nearest, ITexture::NearestNoMipMap);
    return texture;
}

/// 16 m wide, from 10 to 30 m ahead of a camera that is far from the origin. Its far half lets light through.
struct CPool
{
    static constexpr CRGBA Sky[] = {{200, 100, 0}, {0, 100, 200}};
    static constexpr CRGBA Bed[] = {{255, 255, 255, 255}, {255, 255, 255, 128}};
    static constexpr CRGBA Depths[] = {{0, 60, 0}};
    const CVector Origin{500, -300, 7};
    CProbeScene World;

    /// Both bump maps come from `heights`, when given, whose pixels are borrowed.
    explicit CPool(IDriver &driver, const Colors *heights = nullptr)
    {
        World.Scene.setDriver(&driver);
        CPolygon2D outline;
        outline.Vertices = {{-8, 0}, {8, 0}, {8, 20}, {-8, 20}};
        const CCountedPtr<CWaterShape> shape = new CWaterShape;
        shape->setShape(outline);
        shape->setEnvMap(0, textureOf(Sky, 2));
        shape->setEnvMap(1, textureOf(Depths, 1));
        shape->setDiffuseMap(textureOf(Bed, 1));
        shape->setDiffuseMapMatrix({1 / 16.f, 0}, {0, 1 / 20.f}, {0.5f, 0});
        for (uint32 k = 0; heights && k < 2; ++k)
        {
            shape->setHeightMap(k, textureOf(*heights, 16));
            shape->setHeightMapScale(k, {1 / 4.f, 1 / 4.f});
        }
        shape->createInstance(World.Scene)->setPos(Origin + CVector(0, 10, 0));
    }

    CBitmap lookFrom(IDriver &driver, float height)
    {
        World.Camera->setPos(Origin + CVector(0, 0, height));
        driver.clearColorBuffer(CRGBA::Black);
        driver.clearDepthBuffer();
        World.renderFrames();
        CBitmap picture;
        driver.getBuffer(picture);
        return picture;
    }
};

} // namespace

TEST(WaterPicture, ShowsTheReflectionTimesTheDiffuseMapWithinItsOutline)
{
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(128, 128);
    CPool pool(*driver);
    CBitmap picture;
    float height = 0;
    const auto lookFrom = [&](float newHeight)
    {
        height = newHeight;
        picture = pool.lookFrom(*driver, height);
    };
    const auto seenAt = [&](float x, float y) { return colorAt(picture, 0.5f + x / y / 2, 0.5f - height / y / 2); };

    lookFrom(8);
    EXPECT_TRUE(isNearColor(seenAt(-5, 14), {200, 100, 0}));
    EXPECT_TRUE(isNearColor(seenAt(5, 14), {0, 100, 200}));
    EXPECT_TRUE(isNearColor(seenAt(5, 25), {0, 50, 100}));
    for (const CVec2 &shore : {CVec2(0, 9), CVec2(0, 35), CVec2(-9, 14), CVec2(9, 25)})
        EXPECT_TRUE(isNearColor(seenAt(shore.x, shore.y), CRGBA::Black)) << shore.x << ' ' << shore.y;

    lookFrom(-8);
    EXPECT_TRUE(isNearColor(seenAt(5, 14), {0, 60, 0}));
}

TEST(WaterPicture, ThroughItsProgramMatchesTheFixedPath)
{
    const CLogCapture log;
    const CPicturePair pictures =
        drawWithAndWithoutPrograms(128, [](IDriver &driver) { return CPool(driver).lookFrom(driver, 8); });
    EXPECT_EQ(log.count("Compiled vertex program \"WaterVPNoWave/wyxvp/diffuse\""), 1);
    // The program reflects the ray from the eye and the fixed path projects the texture, which moves the seam between
    // the two texels of the sky by a pixel at most: a column of the picture.
    EXPECT_LE(countDifferentPixels(pictures.Programs, pictures.Fixed, 8), 128);
    EXPECT_GT(countDifferentPixels(pictures.Programs, plainPicture(128, 128, CRGBA::Black), 8), 2000);
}

TEST(WaterPicture, RipplesWithItsBumpMapsUnlessTheirMatrixIsZero)
{
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(128, 128);
    ASSERT_TRUE(driver->supportTexEnvOperator8());
    const Colors waves = colorsOf(noisePicture(16, 16));
    const Colors calm(16 * 16, CRGBA(128, 128, 128));
    const CBitmap plain = CPool(*driver).lookFrom(*driver, 8);
    const CBitmap flat = CPool(*driver, &calm).lookFrom(*driver, 8);
    const CBitmap rippled = CPool(*driver, &waves).lookFrom(*driver, 8);
    EXPECT_EQ(countDifferentPixels(flat, plain, 3), 0);
    // A full bump moves the reflection by a thirty-second, which the seam between the two colours of the sky shows.
    EXPECT_GT(countDifferentPixels(rippled, flat, 8), 30);

    for (uint32 stage = 0; stage < 2; ++stage)
        driver->setTexEnvOperator8Matrix(stage, {0, 0, 0, 0});
    EXPECT_EQ(countDifferentPixels(CPool(*driver, &waves).lookFrom(*driver, 8), plain, 3), 0);
}

// Through its program water takes the fog coordinate that the program writes, also when its bump maps run a fragment
// program: with still bump maps the fogged picture must be that of water without them.
TEST(WaterPicture, KeepsTheFogOfItsProgramThroughItsBumpMaps)
{
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(128, 128);
    const Colors still(16 * 16, CRGBA(128, 128, 128));
    const CBitmap clear = CPool(*driver, &still).lookFrom(*driver, 8);
    driver->enableFog(true);
    driver->setupFog(5, 40, {255, 255, 255});
    const CBitmap fogged = CPool(*driver).lookFrom(*driver, 8);
    EXPECT_GT(countDifferentPixels(fogged, clear, 8), 2000);
    EXPECT_EQ(countDifferentPixels(CPool(*driver, &still).lookFrom(*driver, 8), fogged, 3), 0);
}
