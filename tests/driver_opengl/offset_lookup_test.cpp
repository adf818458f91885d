#include "support/3d/off_screen.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/texture/texture_mem.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

using TOperator = CMaterial::TTexOperator;

constexpr uint32 Side = 64;

/// The pixels are borrowed.
ITexture *textureOf(const std::vector<CRGBA> &pixels, uint32 width)
{
    auto *texture = new CTextureMem(&pixels[0].R, uint32(pixels.size() * sizeof(CRGBA)), false, false, width,
                                    uint32(pixels.size() / width));
    texture->setFilterMode(ITexture::Nearest, ITexture::NearestNoMipMap);
    return texture;
}

/// Texel (x, y) of the ramp is (4x, 4y, 0).
std::vector<CRGBA> makeRamp()
{
    std::vector<CRGBA> ramp;
    for (uint32 y = 0; y < Side; ++y)
        for (uint32 x = 0; x < Side; ++x)
            ramp.push_back({uint8(4 * x), uint8(4 * y), 0});
    return ramp;
}

/// A square that fills the picture, texel for pixel.
void drawSquare(IDriver &driver, CMaterial &material)
{
    CVertexBuffer square;
    square.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::TexCoord1Flag);
    square.setNumVertices(4);
    {
        CVertexBufferReadWrite vertices(square);
        uint32 index = 0;
        for (const CUV corner : {CUV(0, 0), CUV(1, 0), CUV(1, 1), CUV(0, 1)})
        {
            vertices.setVertexCoord(index, CVector(4 * corner.u - 2, 2, 4 * corner.v - 2));
            vertices.setTexCoord(index, 0, corner);
            vertices.setTexCoord(index++, 1, corner);
        }
    }
    driver.activeVertexBuffer(square);
    EXPECT_TRUE(driver.drawQuads(material, 0, 1));
}

} // namespace

// A bump texel of (192, 96) is (du, dv) = (64, -32) / 127. Through the matrix below it moves the lookup by three texels
// along u, taken from dv, and two along v, taken from du, so that each pixel shows the ramp's texel (x + 3, y + 2).
TEST(OffsetLookup, MovesTheNextStageByTheMatrixTimesTheBump)
{
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(Side, Side);
    driver->setFrustumProjection(-1, 1, -1, 1, 1, 100);
    ASSERT_TRUE(driver->supportTextureAddrMode(4));
    ASSERT_TRUE(driver->supportTexEnvOperator8());
    EXPECT_TRUE(driver->supportTexEnvOperator8AtStage(0));
    EXPECT_FALSE(driver->supportTexEnvOperator8AtStage(IDRV_MAT_MAXTEXTURES - 1));

    const std::vector<CRGBA> bump{{192, 96, 0}};
    const std::vector<CRGBA> ramp = makeRamp();
    const float du = 64 / 127.f;
    const float dv = -32 / 127.f;
    const std::array<float, 4> matrix{0, 3.f / Side / dv, 2.f / Side / du, 0};
    const auto offsetAddressed = [&](CMaterial &material)
    {
        material.enableTexAddrMode();
        material.setTexAddressingMode(0, 1);
        material.setTexAddressingMode(1, 4);
        material.texEnvOpRGB(0, TOperator::Replace);
        driver->setTextureOffsetMatrix(1, matrix);
    };
    const auto bumpEnvironment = [&](CMaterial &material)
    {
        material.texEnvOpRGB(0, TOperator::Operator8);
        driver->setTexEnvOperator8Matrix(0, matrix);
    };

    using TSetUp = std::function<void(CMaterial &)>;
    for (const TSetUp &setUp : {TSetUp(offsetAddressed), TSetUp(bumpEnvironment)})
    {
        driver->clearColorBuffer(CRGBA::Black);
        driver->clearDepthBuffer();
        CMaterial material;
        material.initUnlit();
        material.setTexture(0, textureOf(bump, 1));
        material.setTexture(1, textureOf(ramp, Side));
        setUp(material);
        drawSquare(*driver, material);

        CBitmap picture;
        driver->getBuffer(picture);
        // The bump stage adds no colour of its own: the second stage modulates white.
        int wrong = 0;
        for (uint32 y = 0; y < Side; ++y)
            for (uint32 x = 0; x < Side; ++x)
            {
                const CRGBA seen = colorAt(picture, (x + 0.5f) / Side, (y + 0.5f) / Side);
                wrong += !isNearColor(seen, ramp[(y + 2) % Side * Side + (x + 3) % Side], 1);
            }
        EXPECT_EQ(wrong, 0);
    }
    EXPECT_TRUE(driver->swapBuffers()) << "OpenGL reported an error";
}

TEST(OffsetLookup, KeepsTheFog)
{
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(Side, Side);
    driver->setFrustumProjection(-1, 1, -1, 1, 1, 100);
    driver->clearColorBuffer(CRGBA::Black);
    driver->clearDepthBuffer();
    // The square lies 2 m ahead, halfway into the fog.
    driver->enableFog(true);
    driver->setupFog(1, 3, {0, 0, 200});

    const std::vector<CRGBA> bump{{128, 128, 0}};
    const std::vector<CRGBA> red{{200, 0, 0}};
    CMaterial material;
    material.initUnlit();
    material.setTexture(0, textureOf(bump, 1));
    material.setTexture(1, textureOf(red, 1));
    material.texEnvOpRGB(0, TOperator::Operator8);
    drawSquare(*driver, material);

    CBitmap picture;
    driver->getBuffer(picture);
    EXPECT_TRUE(isNearColor(colorAt(picture, 0.5f, 0.5f), {100, 0, 100}, 3));
    EXPECT_TRUE(driver->swapBuffers()) << "OpenGL reported an error";
}
