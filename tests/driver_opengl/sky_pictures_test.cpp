/*
 * Draws small pictures off screen, reads them back and checks their texels, for three parts of the
 * sky: an environment map for water, the light slices of the clouds, and the finished cloudscape.
 * The first two tests replace the scene of the map by a room of known colours, so that a colour in
 * the flat projection tells which direction was looked at. The slice test fills two sets of cloud
 * targets alike, takes a different route for each and compares the results. Each test opens its
 * own driver first, because what it builds afterwards draws through it.
 */
#include "support/3d/off_screen.h"
#include "wyx/3d/cloud/cloud_render_targets.h"
#include "wyx/3d/cloud/cloud_scape.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/water/water_env_map.h"

#include <gtest/gtest.h>

#include <memory>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

// Double-sided, because the mirrored cameras of the room turn the winding of its walls around, and
// culling could otherwise drop them.
CMaterial flat(CRGBA color)
{
    CMaterial material;
    material.initUnlit();
    material.setColor(color);
    material.setDoubleSided(true);
    return material;
}

/// A room of six coloured walls around the origin, its ceiling white towards +y and magenta towards -y, seen from
/// the middle by the cameras that the faces of an environment map are drawn with.
class CColouredRoom final : public CWaterEnvMap
{
public:
    explicit CColouredRoom(IDriver &driver) : _Driver(driver)
    {
        _Walls.setVertexFormat(CVertexBuffer::PositionFlag);
        _Walls.setNumVertices(4 * 7);
        CVertexBufferReadWrite vertices(_Walls);
        const CVector corners[7][4] = {{{-10, -10, -10}, {-10, 10, -10}, {-10, 10, 10}, {-10, -10, 10}},
                                       {{10, -10, -10}, {10, 10, -10}, {10, 10, 10}, {10, -10, 10}},
                                       {{-10, 10, -10}, {10, 10, -10}, {10, 10, 10}, {-10, 10, 10}},
                                       {{-10, -10, -10}, {10, -10, -10}, {10, -10, 10}, {-10, -10, 10}},
                                       {{-10, 0, 10}, {10, 0, 10}, {10, 10, 10}, {-10, 10, 10}},
                                       {{-10, -10, 10}, {10, -10, 10}, {10, 0, 10}, {-10, 0, 10}},
                                       {{-10, -10, -10}, {10, -10, -10}, {10, 10, -10}, {-10, 10, -10}}};
        for (uint32 wall = 0; wall < 7; ++wall)
            for (uint32 corner = 0; corner < 4; ++corner)
                vertices.setVertexCoord(4 * wall + corner, corners[wall][corner]);
    }

    // Indexed by wall in the order of the corners above: x = -10 is red, x = 10 green, y = 10
    // blue, y = -10 yellow, and the floor is black like the cleared background.
    static constexpr CRGBA Colors[7] = {CRGBA::Red,   CRGBA::Green,   CRGBA::Blue, CRGBA::Yellow,
                                        CRGBA::White, CRGBA::Magenta, CRGBA::Black};

    // Sets viewport, scissor, projection and matrices itself, so a face doesn't depend on those
    // that the previous face or the view left behind.
    void render(uint32 cubeFace, double) override
    {
        // Right, forward and up of each face, mirrored as the faces of the cube are.
        const CVector X = CVector::I, Y = CVector::J, Z = CVector::K;
        // For face 0, right Y cross forward -X gives +Z, yet the row holds -Z as up: each row is
        // left-handed in this way, which is the mirroring.
        const CVector axes[6][3] = {{Y, -X, -Z}, {-Y, X, -Z}, {X, Y, -Z}, {-X, -Y, -Z}, {-X, Z, -Y}, {-X, -Z, Y}};
        CMatrix camera;
        camera.setRot(axes[cubeFace][0], axes[cubeFace][1], axes[cubeFace][2]);
        _Driver.setViewport({});
        _Driver.setScissor({});
        _Driver.clearColorBuffer(CRGBA::Black);
        _Driver.clearDepthBuffer();
        // A half width of 0.1 at a distance of 0.1 opens 90 degrees both ways, so the six faces
        // meet without gaps. The far corners of the room, about 17.3 away, lie well within 100.
        _Driver.setFrustumProjection(-0.1f, 0.1f, -0.1f, 0.1f, 0.1f, 100);
        _Driver.setViewMatrix(camera.inverted());
        _Driver.setModelMatrix(CMatrix::Identity);
        _Driver.activeVertexBuffer(_Walls);
        for (uint32 wall = 0; wall < 7; ++wall)
        {
            CMaterial material = flat(Colors[wall]);
            _Driver.drawQuads(material, 4 * wall, 1);
        }
    }

private:
    IDriver &_Driver;
    CVertexBuffer _Walls;
};

// Makes the texture the render target to read it, then goes back to the driver's own. EXPECT is
// used since ASSERT cannot leave a function that returns a value.
CBitmap readTexture(IDriver &driver, ITexture &texture)
{
    CBitmap picture;
    EXPECT_TRUE(driver.setRenderTarget(&texture));
    driver.getBuffer(picture);
    driver.setRenderTarget(nullptr);
    return picture;
}

TEST(SkyPictures, TheProjectionShowsTheSkyAtItsCentreAndEachHorizonOnItsSide)
{
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(64, 64);
    CColouredRoom room(*driver);
    room.init(64, 128, 0, *driver);
    room.setAlpha(200);
    room.update(1, *driver);

    const CBitmap projection = readTexture(*driver, *room.getEnvMap2D());
    ASSERT_EQ(projection.getWidth(), 128u);
    // The larger offset from the centre picks the wall: (0.9, 0.97) lies 0.4 right and 0.47 up, so
    // it shows blue for +y, while (0.03, 0.1) lies 0.47 left and 0.4 down and shows red for -x.
    const struct
    {
        float X;
        float Y;
        CRGBA Color;
    } samples[] = {{0.5f, 0.6f, CRGBA::White},   {0.5f, 0.4f, CRGBA::Magenta}, {0.5f, 0.97f, CRGBA::Blue},
                   {0.5f, 0.03f, CRGBA::Yellow}, {0.97f, 0.5f, CRGBA::Green},  {0.03f, 0.5f, CRGBA::Red},
                   {0.9f, 0.97f, CRGBA::Blue},   {0.03f, 0.1f, CRGBA::Red}};
    for (const auto &[x, y, color] : samples)
    {
        EXPECT_TRUE(isNearColor(colorAt(projection, x, y), color)) << x << ' ' << y;
        EXPECT_EQ(colorAt(projection, x, y).A, 200) << x << ' ' << y;
    }
}

TEST(SkyPictures, AWireframeOrMaskedViewStillProjectsIntoEveryTexelAndChannel)
{
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(64, 64);
    CColouredRoom room(*driver);
    room.init(32, 64, 0, *driver);
    room.update(1, *driver);
    // The first refresh ran before this alpha was set, so a texel that the second one misses,
    // between wireframe lines or through the mask, gives itself away.
    room.setAlpha(100);
    driver->setPolygonMode(IDriver::Line);
    driver->setColorWriteMask(true, true, true, false);
    room.update(2, *driver);
    EXPECT_EQ(driver->getPolygonMode(), IDriver::Line) << "the view goes on in wireframe";
    EXPECT_EQ(driver->getColorWriteMask(), (std::array{true, true, true, false})) << "and without alpha";
    driver->setColorWriteMask(true, true, true, true);

    const CBitmap projection = readTexture(*driver, *room.getEnvMap2D());
    uint32 stale = 0;
    for (uint32 y = 0; y < projection.getHeight(); ++y)
        for (uint32 x = 0; x < projection.getWidth(); ++x)
            stale += projection.getPixelColor(sint32(x), sint32(y)).A != 100;
    EXPECT_EQ(stale, 0u) << "texels that kept the alpha of the refresh before";
}

/// Light in the left half, and a half-transparent green in the bottom right.
void fillLight(IDriver &driver, ITexture &light)
{
    ASSERT_TRUE(driver.setRenderTarget(&light));
    driver.setScissor({});
    driver.clearColorBuffer({200, 180, 40, 255});
    // Each scissored clear overwrites part of the one before, so blue stays in the top right only.
    // On an 8 by 4 picture the green covers columns 4 to 7 of the lower two rows.
    driver.setScissor({0.5f, 0, 0.5f, 1});
    driver.clearColorBuffer(CRGBA::Blue);
    driver.setScissor({0.5f, 0, 0.5f, 0.5f});
    driver.clearColorBuffer({0, 255, 0, 128});
    driver.setScissor({});
}

TEST(SkyPictures, CopyingTheLightIntoItsSliceAndDrawingItThereGiveTheSameTexels)
{
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(64, 64);
    CCloudRenderTargets copied;
    CCloudRenderTargets drawn;
    copied.init(8, 4, 4);
    drawn.init(8, 4, 4);
    ASSERT_EQ(copied.LightSlicesTexture->getWidth(), 16u);
    ASSERT_EQ(copied.LightSlicesTexture->getHeight(), 8u);

    fillLight(*driver, *copied.LightTexture);
    ASSERT_TRUE(driver->copyTargetToTexture(*copied.LightSlicesTexture, 8, 4, 0, 0, 8, 4));

    fillLight(*driver, *drawn.LightTexture);
    ASSERT_TRUE(driver->setRenderTarget(drawn.LightSlicesTexture, 8, 4, 8, 4));
    CViewRect cell;
    cell.init(0.5f, 0.5f, 0.5f, 0.5f);
    driver->setViewport(cell);
    CMatrix flatView;
    // Turns a vertex (u, v, 0) into (u, 0, v), as the eye looks along y with z up; the parallel
    // projection from 0 to 1 then fills the cell exactly.
    flatView.setRot(CVector::I, CVector::K, -CVector::J, true);
    driver->setViewMatrix(flatView);
    driver->setModelMatrix(CMatrix::Identity);
    driver->setFrustumProjection(0, 1, 0, 1, -1, 1, false);
    CVertexBuffer quad;
    quad.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
    quad.setNumVertices(4);
    {
        CVertexBufferReadWrite vertices(quad);
        const CUV corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (uint32 corner = 0; corner < 4; ++corner)
        {
            vertices.setVertexCoord(corner, corners[corner].u, corners[corner].v, 0);
            vertices.setTexCoord(corner, 0, corners[corner]);
        }
    }
    driver->activeVertexBuffer(quad);
    ASSERT_TRUE(driver->drawQuads(drawn.LightCopyMaterial, 0, 1));
    driver->setViewport({});

    const CBitmap fromCopy = readTexture(*driver, *copied.LightSlicesTexture);
    const CBitmap fromDraw = readTexture(*driver, *drawn.LightSlicesTexture);
    // The comparison is exact and includes alpha: blending the green of alpha 128 on the drawn
    // side would give other values.
    for (uint32 y = 0; y < 8; ++y)
        for (uint32 x = 0; x < 16; ++x)
            EXPECT_EQ(fromCopy.getPixelColor(sint32(x), sint32(y)), fromDraw.getPixelColor(sint32(x), sint32(y)))
                << x << ' ' << y;
    // The slice lies in the top right of the picture, its green corner at the far right.
    EXPECT_EQ(fromCopy.getPixelColor(15, 3), CRGBA(0, 255, 0, 128));
    EXPECT_EQ(fromCopy.getPixelColor(8, 0), CRGBA(200, 180, 40, 255));
    EXPECT_EQ(fromCopy.getPixelColor(0, 7), CRGBA(0, 0, 0, 0));
}

TEST(SkyPictures, CloudsShowAboveTheHorizonAndLeaveTheGroundAlone)
{
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(96, 96);
    const CCountedPtr<CCamera> camera = new CCamera;
    camera->setPerspective(1.6f, 1, 0.1f, 1000);
    // Declared after the driver and the camera, so it is destroyed before them.
    CCloudScape sky(driver.get());
    sky.init(nullptr, camera);
    // However short the steps of `init` were, the 25 clouds have each been made twice within 4 s more.
    const double start = sky.getGlobalTime();
    while (sky.getGlobalTime() < start + 5)
        sky.anim(0.075, camera);
    EXPECT_TRUE(driver->swapBuffers()) << "OpenGL reported an error";

    const CRGBA background(0, 0, 60);
    driver->clearColorBuffer(background);
    sky.render();
    // Read before swapBuffers, since a swap leaves the back buffer undefined.
    CBitmap picture;
    driver->getBuffer(picture);
    EXPECT_TRUE(driver->swapBuffers()) << "OpenGL reported an error";

    uint32 cloudy = 0;
    for (uint32 y = 0; y < 96; ++y)
        for (uint32 x = 0; x < 96; ++x)
        {
            const bool clear = picture.getPixelColor(sint32(x), sint32(y)) == background;
            // The level camera puts the horizon between rows 47 and 48, counted from the top.
            if (y >= 48)
            {
                ASSERT_TRUE(clear) << x << ' ' << y << ": below the horizon";
            }
            cloudy += !clear;
        }
    // 4608 pixels of sky divided by 20 give 230, so at least 231 must differ from the background.
    EXPECT_GT(cloudy, 96u * 48 / 20) << "a twentieth of the sky at least";
}

} // namespace
