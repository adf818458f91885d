#include "support/3d/off_screen.h"
#include "support/pictures.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/particle/kinds/ps_multi_textured_particle.h"
#include "wyx/3d/texture/texture_mem.h"

#include <gtest/gtest.h>

#include <array>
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

class CBumpedParticle : public CPSMultiTexturedParticle
{
protected:
    void setupTexWrapModes(IDriver &) override {}
};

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

/// A square that fills the picture, texel for pixel in every set of coordinates but those that `coordinatesOf` moves.
/// Its colours, when asked for, vary across it.
void fillSquare(
    CVertexBuffer &square, bool colored = false,
    const std::function<CUV(uint32, CUV)> &coordinatesOf = [](uint32, CUV corner) { return corner; })
{
    square.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag | CVertexBuffer::TexCoord1Flag |
                           CVertexBuffer::TexCoord2Flag | (CVertexBuffer::TexCoord0Flag << 3) |
                           (colored ? CVertexBuffer::PrimaryColorFlag : 0));
    square.setNumVertices(4);
    CVertexBufferReadWrite vertices(square);
    uint32 index = 0;
    for (const CUV corner : {CUV(0, 0), CUV(1, 0), CUV(1, 1), CUV(0, 1)})
    {
        vertices.setVertexCoord(index, CVector(4 * corner.u - 2, 2, 4 * corner.v - 2));
        if (colored)
            vertices.setColor(
                index, CRGBA(uint8(60 + 150 * corner.u), 200, uint8(250 - 200 * corner.v), uint8(90 + 100 * corner.u)));
        for (uint32 set = 0; set < IDRV_MAT_MAXTEXTURES; ++set)
            vertices.setTexCoord(index, set, coordinatesOf(set, corner));
        ++index;
    }
}

void drawSquare(IDriver &driver, CMaterial &material)
{
    CVertexBuffer square;
    fillSquare(square);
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

// The fragment program that runs the stages after a bump must combine them as the fixed pipeline does: here the bump
// moves nothing, so the picture must equal that of the same stages after an empty one, for every operator, source and
// operand.
TEST(OffsetLookup, CombinesTheStagesAsTheFixedPipelineDoes)
{
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(Side, Side);
    driver->setFrustumProjection(-1, 1, -1, 1, 1, 100);
    std::array<std::vector<CRGBA>, 3> pictures;
    for (uint8 y = 0; y < Side; ++y)
        for (uint8 x = 0; x < Side; ++x)
        {
            pictures[0].push_back({uint8(4 * x), uint8(255 - 4 * y), uint8(2 * x + 2 * y), uint8(4 * y)});
            pictures[1].push_back({uint8(255 - 4 * x), 128, uint8(4 * y), uint8(255 - 4 * x)});
            pictures[2].push_back({uint8(3 * x), uint8(3 * y), 100, 200});
        }
    const std::vector<CRGBA> still{{128, 128, 0}};
    CVertexBuffer square;
    // The third stage reads its texture across.
    fillSquare(square, true, [](uint32 set, CUV corner) { return set == 2 ? CUV(corner.v, corner.u) : corner; });

    using enum TOperator;
    const struct
    {
        std::array<TOperator, 3> Operators;
        CMaterial::TTexSource Source;
        CMaterial::TTexOperand Operand;
    } cases[] = {
        {{Modulate, Add, Replace}, CMaterial::TTexSource::Previous, CMaterial::SrcColor},
        {{MixByTextureAlpha, MixByDiffuseAlpha, MixByConstant}, CMaterial::TTexSource::Diffuse, CMaterial::InvSrcColor},
        {{Replace, Modulate, Add}, CMaterial::TTexSource::Constant, CMaterial::SrcAlpha},
        {{Add, MixByConstant, Modulate}, CMaterial::TTexSource::Texture, CMaterial::InvSrcAlpha},
    };
    for (const auto &[operators, source, operand] : cases)
    {
        std::array<CBitmap, 2> seen;
        for (const bool bumped : {false, true})
        {
            driver->clearColorBuffer(CRGBA::Black);
            driver->clearDepthBuffer();
            CMaterial material;
            material.initUnlit();
            material.setColor({200, 150, 100, 170});
            if (bumped)
            {
                material.setTexture(0, textureOf(still, 1));
                material.enableTexAddrMode();
                material.setTexAddressingMode(0, 1);
                material.setTexAddressingMode(1, 4);
            }
            for (uint32 stage = 1; stage < IDRV_MAT_MAXTEXTURES; ++stage)
            {
                material.setTexture(stage, textureOf(pictures[stage - 1], Side));
                material.texEnvOpRGB(stage, operators[stage - 1]);
                material.texEnvOpAlpha(stage, operators[stage % 3]);
                material.texEnvArg1RGB(stage, source, operand);
                material.texEnvArg0Alpha(stage, CMaterial::TTexSource((uint32(source) + stage) % 4),
                                         stage % 2 ? CMaterial::InvSrcAlpha : CMaterial::SrcAlpha);
                material.texConstantColor(stage,
                                          CRGBA(uint8(40 * stage), 90, uint8(200 - 30 * stage), uint8(60 * stage)));
            }
            driver->activeVertexBuffer(square);
            EXPECT_TRUE(driver->drawQuads(material, 0, 1));
            driver->getBuffer(seen[bumped]);
        }
        EXPECT_GT(countDifferentPixels(seen[0], plainPicture(Side, Side, CRGBA::Black), 8), Side * Side / 2);
        EXPECT_LE(largestDifference(colorsOf(seen[0]), colorsOf(seen[1])), 1) << uint32(operators[0]);
    }
    EXPECT_TRUE(driver->swapBuffers()) << "OpenGL reported an error";
}

// A bumped particle turns its second texture into height differences, stored as signed bytes scaled to their full
// range, and gives the driver the factor that undoes that scaling. The height map rises by 2 a texel over its left half
// and falls as fast over its right half, so that its differences are 4 and -4, stored as 127 and -127: the lookup must
// move by ±4 / 127 × the bump factor, which is chosen to make eight texels. The bump reads the second coordinates, the
// ramp the first, which are a quarter of the way down.
TEST(OffsetLookup, MovesABumpedParticleByItsHeightDifferencesTimesItsFactor)
{
    const std::unique_ptr<IDriver> driver = openOffScreenDriver(Side, Side);
    driver->setFrustumProjection(-1, 1, -1, 1, 1, 100);
    driver->clearColorBuffer(CRGBA::Black);
    driver->clearDepthBuffer();
    std::vector<CRGBA> heights;
    for (uint32 x = 0; x < Side; ++x)
        heights.push_back({0, uint8(x < Side / 2 ? 2 * x : 2 * (Side - x)), 0});
    const std::vector<CRGBA> ramp = makeRamp();

    CBumpedParticle particle;
    particle.enableMultiTexture();
    particle.setMainOperation(CPSMultiTexturedParticle::TOperator::EnvBumpMap);
    particle.setSecondTexture(textureOf(heights, Side));
    particle.setBumpFactor(8.f / Side / (4 / 127.f));
    CVertexBuffer square;
    fillSquare(square, false,
               [](uint32 set, CUV corner) { return set == 0 ? CUV(corner.u, corner.v + 0.25f) : corner; });
    CMaterial material;
    material.initUnlit();
    particle.setupMaterial(textureOf(ramp, Side), *driver, material, square);
    driver->activeVertexBuffer(square);
    EXPECT_TRUE(driver->drawQuads(material, 0, 1));

    CBitmap picture;
    driver->getBuffer(picture);
    int wrong = 0;
    // Away from the ridges, where the bump map's filter mixes the two slopes.
    for (uint32 y = 0; y < Side; ++y)
        for (uint32 x = 0; x < Side; ++x)
        {
            if (x % (Side / 2) < 2 || x % (Side / 2) > Side / 2 - 2)
                continue;
            const uint32 moved = (x < Side / 2 ? x + 8 : x - 8);
            wrong += !isNearColor(colorAt(picture, (x + 0.5f) / Side, (y + 0.5f) / Side),
                                  ramp[(y + Side / 4) % Side * Side + moved], 1);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(driver->swapBuffers()) << "OpenGL reported an error";
}
