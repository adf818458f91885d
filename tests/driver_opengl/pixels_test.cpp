/*
 * Draws squares on an off-screen driver and compares the pixels, depths and sample counts read
 * back with values worked out by hand, one area of the driver's behaviour per test. The Pixels
 * fixture gives each test its own 64 by 64 driver, a fixed projection and a black picture, and
 * asks for OpenGL errors when the test ends. Tests set driver state, draw through drawSquare() and
 * read one pixel through at(). The last test stands outside the fixture, because it moves textures
 * between two drivers.
 */
#include "support/3d/off_screen.h"
#include "wyx/3d/driver/dru.h"
#include "wyx/3d/driver/frustum.h"
#include "wyx/3d/driver/light.h"
#include "wyx/3d/driver/material.h"
#include "wyx/3d/driver/occlusion_query.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/math/int_rect.h"

#include <algorithm>
#include <cmath>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

using TBlend = CMaterial::TBlend;
using TOperator = CMaterial::TTexOperator;
using TSource = CMaterial::TTexSource;

/// Plain pixels, in a row, that a test may change.
class CStripTexture final : public ITexture
{
public:
    KVMISC_CLASS_NAME(CStripTexture)

    explicit CStripTexture(std::vector<CRGBA> colors) : Colors(std::move(colors))
    {
        // Without filtering each texel keeps its exact colour up to its edge, so a test can read
        // one texel from a single pixel.
        setFilterMode(Nearest, NearestNoMipMap);
    }

    // Copies Colors into the texture's own pixels, so a change to Colors shows only after the
    // driver has asked for them again. Generations counts those requests.
    void doGenerate(bool) override
    {
        resize(uint32(Colors.size()), 1, CBitmap::RGBA);
        std::ranges::copy(Colors, getColors().begin());
        ++Generations;
    }

    std::vector<CRGBA> Colors;
    int Generations = 0;
};

CMaterial flat(CRGBA color)
{
    CMaterial material;
    material.initUnlit();
    material.setColor(color);
    return material;
}

struct Pixels : testing::Test
{
    Pixels()
    {
        // Describes the same view as the driver's projection below: 2 by 2 at distance 1.
        // Frustum.project() predicts where the driver draws only while the two agree.
        Frustum.initCentered(2, 2, 1, 100);
        Driver->setFrustumProjection(-1, 1, -1, 1, 1, 100);
        clear(CRGBA::Black);
    }

    // Runs before the Driver member is destroyed, so an OpenGL error fails the test in which it
    // arose.
    ~Pixels() override { EXPECT_TRUE(Driver->swapBuffers()) << "OpenGL reported an error"; }

    void clear(CRGBA color) const
    {
        Driver->clearColorBuffer(color);
        Driver->clearDepthBuffer();
    }

    /// A square that faces the camera. The second set of texture coordinates mirrors the first.
    void drawSquare(CMaterial material, const CVector &centre = {0, 2, 0}, float halfSide = 2) const
    {
        CVertexBuffer square;
        square.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::NormalFlag | CVertexBuffer::TexCoord0Flag |
                               CVertexBuffer::TexCoord1Flag);
        square.setNumVertices(4);
        {
            // The inner block ends this access before the buffer is handed to the driver.
            CVertexBufferReadWrite vertices(square);
            uint32 index = 0;
            for (const CUV corner : {CUV(0, 0), CUV(1, 0), CUV(1, 1), CUV(0, 1)})
            {
                // At distance 2 the view is 4 by 4, so the default half side of 2 fills the
                // picture, while a half side of 1 covers its middle half, 32 by 32 pixels.
                vertices.setVertexCoord(index, centre + CVector(2 * corner.u - 1, 0, 2 * corner.v - 1) * halfSide);
                // Deliberately three units long: the lighting test gets its expected colour only
                // if the normal is brought to unit length before the cosine is taken.
                vertices.setNormalCoord(index, {0, -3, 0});
                vertices.setTexCoord(index, 0, corner);
                vertices.setTexCoord(index++, 1, 1 - corner.u, corner.v);
            }
        }
        Driver->activeVertexBuffer(square);
        EXPECT_TRUE(Driver->drawQuads(material, 0, 1));
        // The buffer holds a single quad, so a draw that starts at quad 1 runs past its end and
        // must be refused.
        EXPECT_FALSE(Driver->drawQuads(material, 1, 1));
    }

    CRGBA at(float x = 0.5f, float y = 0.5f) const
    {
        CBitmap picture;
        Driver->getBuffer(picture);
        return colorAt(picture, x, y);
    }

    std::unique_ptr<IDriver> Driver = openOffScreenDriver(64, 64);
    CFrustum Frustum;
};

TEST_F(Pixels, ASquareLandsWhereTheFrustumProjectsIt)
{
    const CVector camera(5000, -7000, 30);
    const CVector ahead(2, 5, -3);
    CMatrix view;
    view.setPos(-camera);
    // Camera and square both lie thousands of units from the origin, yet only their small
    // difference, `ahead`, may decide where the square lands.
    Driver->setViewMatrixWithCamera(view, camera);
    drawSquare(flat(CRGBA::Red), camera + ahead, 0.3f);

    // The point (2, 5, -3) projects to (0.7, 0.2). The square reaches 0.03 to each side, so the
    // probes at 0.06 fall outside it.
    const CVector screen = Frustum.project(ahead);
    EXPECT_TRUE(isNearColor(at(screen.x, screen.y), CRGBA::Red));
    EXPECT_TRUE(isNearColor(at(screen.x, screen.y + 0.06f), CRGBA::Black));
    EXPECT_TRUE(isNearColor(at(screen.x - 0.06f, screen.y), CRGBA::Black));
}

TEST_F(Pixels, EachBlendCodeGivesItsClosedForm)
{
    // The source is 120 with alpha 0.2, the destination 80 and the constant alpha 0.6. So alpha
    // blending gives 120 × 0.2 + 80 × 0.8 = 88, the source colour as a factor 80 × 120 / 255 = 38,
    // and the constant 120 × 0.6 + 80 × 0.4 = 104. The code 77 must come out like plain alpha
    // blending.
    const struct
    {
        TBlend Source;
        TBlend Destination;
        uint8 Red;
    } cases[] = {{TBlend::One, TBlend::One, 200},
                 {TBlend::SrcAlpha, TBlend::InvSrcAlpha, 88},
                 {TBlend::Zero, TBlend::SrcColor, 38},
                 {TBlend::Zero, TBlend::InvSrcColor, 42},
                 {TBlend::ConstantAlpha, TBlend::InvConstantAlpha, 104},
                 {TBlend(77), TBlend(77), 88}};
    Driver->setBlendConstant({0, 0, 0, 153});
    for (const auto &[source, destination, red] : cases)
    {
        clear({80, 0, 0});
        CMaterial material = flat({120, 0, 0, 51});
        material.setBlend(true);
        material.setBlendFunc(source, destination);
        drawSquare(material);
        EXPECT_TRUE(isNearColor(at(), {red, 0, 0})) << int(source) << ' ' << int(destination);
    }
}

TEST_F(Pixels, EachDepthCodeLetsTheRightSquareThrough)
{
    using enum CMaterial::TZFunc;
    const struct
    {
        CMaterial::TZFunc Test;
        float Distance;
        float Bias;
        bool Seen;
    } cases[] = {{Always, 3, 0, true},
                 {LessEqual, 3, 0, false},
                 {LessEqual, 2, 0, true},
                 {Less, 2, 0, false},
                 {Less, 2, -0.1f, true}};
    for (const auto &[test, distance, bias, seen] : cases)
    {
        clear(CRGBA::Black);
        // The blue square at distance 2 fills the depth buffer first. A red one at the same
        // distance then has equal depths, which LessEqual passes and Less rejects, unless a
        // negative bias brings it nearer.
        drawSquare(flat(CRGBA::Blue));
        CMaterial material = flat(CRGBA::Red);
        material.setZFunc(test);
        material.setZBias(bias);
        drawSquare(material, {0, distance, 0});
        EXPECT_TRUE(isNearColor(at(), seen ? CRGBA::Red : CRGBA::Blue)) << int(test) << ' ' << distance;
    }
}

TEST_F(Pixels, EachOperatorGivesItsClosedForm)
{
    // The texture is 200 with alpha 0.2, the diffuse colour 40 with alpha 0.4 and the constant
    // alpha 0.6. Modulate gives 200 × 40 / 255 = 31; the mixes weigh the texture by their alpha,
    // as in 200 × 0.2 + 40 × 0.8 = 72.
    const std::pair<TOperator, uint8> cases[] = {
        {TOperator::Replace, 200},          {TOperator::Modulate, 31},           {TOperator::Add, 240},
        {TOperator::MixByTextureAlpha, 72}, {TOperator::MixByDiffuseAlpha, 104}, {TOperator::MixByConstant, 136}};
    for (const auto &[code, red] : cases)
    {
        CMaterial material = flat({40, 0, 0, 102});
        material.setTexture(0, new CStripTexture({{200, 0, 0, 51}}));
        material.texConstantColor(0, {0, 0, 0, 153});
        material.texEnvOpRGB(0, code);
        material.texEnvArg1RGB(0, TSource::Diffuse, CMaterial::SrcColor);
        drawSquare(material);
        EXPECT_TRUE(isNearColor(at(), {red, 0, 0})) << int(code);
    }
}

TEST_F(Pixels, ALitFaceIsAmbientPlusDiffuseTimesCosineAndThenFogged)
{
    CLight sun;
    // The square faces -y, so the cosine is 0.5 and red becomes 30 + 200 × 0.5 = 130. Green has
    // ambient light only.
    sun.setupDirectional(CRGBA::Black, {200, 0, 0}, CRGBA::Black, {std::sqrt(0.75f), 0.5f, 0});
    Driver->setLight(6, sun);
    Driver->enableLight(6);
    Driver->setAmbientColor({30, 60, 0});
    CMaterial material;
    material.setLighting(true, CRGBA::Black, CRGBA::White, CRGBA::White);
    drawSquare(material);
    EXPECT_TRUE(isNearColor(at(), {130, 60, 0}));

    // At distance 2 the square is halfway between 1 and 3, so half of its colour and half of the
    // blue remain.
    Driver->setupFog(1, 3, CRGBA::Blue);
    Driver->enableFog(true);
    // Drawn over the first square without a clear, so equal depths have to pass the material's
    // depth test.
    drawSquare(material);
    EXPECT_TRUE(isNearColor(at(), {65, 30, 127}));
}

TEST_F(Pixels, LightMapsAddUpOnTheSecondCoordinates)
{
    CMaterial material;
    material.setShader(CMaterial::LightMap);
    material.setTexture(0, new CStripTexture({{255, 255, 128}}));
    material.setLightMap(0, new CStripTexture({CRGBA::Black, {100, 100, 100}}));
    // The alpha of zero, with the alpha test and Less set below, must not keep this map out of the
    // sum, even if it were added in a pass of its own at equal depth.
    material.setLightMap(1, new CStripTexture({{255, 255, 255, 0}}));
    material.setAlphaTest(true);
    material.setZFunc(CMaterial::TZFunc::Less);
    material.setLightMapFactor(1, {50, 0, 0});
    drawSquare(material);
    // The mirrored second coordinates read the grey texel on the left: 100 + 50 of red, 100 of
    // green and 100 of blue, times the texture's (1, 1, 0.5). On the right the first map is black
    // and only the factor's 50 of red remains.
    EXPECT_TRUE(isNearColor(at(0.25f), {150, 100, 50}));
    EXPECT_TRUE(isNearColor(at(0.75f), {50, 0, 0}));
}

TEST_F(Pixels, OnlyWhatWasTouchedIsUploadedAgain)
{
    const CCountedPtr<CStripTexture> texture = new CStripTexture({CRGBA::Red, CRGBA::Red});
    texture->setReleasable(false);
    CMaterial material = flat(CRGBA::White);
    material.setTexture(0, texture);
    drawSquare(material);
    drawSquare(material);
    EXPECT_EQ(texture->Generations, 1);

    // Both texels change but only the right one is touched, so the left must go on showing the red
    // that was uploaded before.
    texture->Colors = {CRGBA::Green, CRGBA::Green};
    texture->touchRect({1, 0, 1, 1});
    drawSquare(material);
    EXPECT_TRUE(isNearColor(at(0.25f), CRGBA::Red));
    EXPECT_TRUE(isNearColor(at(0.75f), CRGBA::Green));
}

TEST_F(Pixels, APictureOfAlphaTakesItsColourFromTheMaterial)
{
    // Static, because the texture is given the address of this byte.
    static constexpr uint8 coverage = 128;
    CMaterial material = flat(CRGBA::Yellow);
    material.setTexture(0, new CTextureMem(&coverage, 1, false, false, 1, 1, CBitmap::Alpha));
    material.setBlend(true);
    drawSquare(material);
    // Half of the yellow over black. A texture that brought a black of its own would leave nothing
    // to see.
    EXPECT_TRUE(isNearColor(at(), {128, 128, 0}));
}

TEST_F(Pixels, ARenderTargetTakesTheDrawsAndServesAsATexture)
{
    const CCountedPtr<CStripTexture> target = new CStripTexture(std::vector(4, CRGBA::Black));
    target->setRenderTarget(true);
    ASSERT_TRUE(Driver->setRenderTarget(target, 1, 0, 2, 1));
    // The scissor is a fraction of the region, not of the whole texture: the right half of texels
    // 1 and 2 is texel 2, the only one that turns cyan.
    Driver->setScissor({0.5f, 0, 0.5f, 1});
    clear(CRGBA::Cyan);
    Driver->setScissor({});
    const IDriver::CRenderTargetArea area = Driver->getRenderTargetArea();
    EXPECT_TRUE(area.Texture == target && area.X == 1 && area.Y == 0 && area.Width == 2 && area.Height == 1);
    ASSERT_TRUE(Driver->setRenderTarget(nullptr));
    EXPECT_EQ(Driver->getRenderTargetArea().Texture, nullptr);
    // The clear must not have reached the driver's own picture, which is still black from the
    // fixture.
    EXPECT_TRUE(isNearColor(at(0.75f), CRGBA::Black));

    CDRU::drawBitmap(0, 0, 1, 1, *target, *Driver);
    EXPECT_TRUE(isNearColor(at(0.375f), CRGBA::Black)) << "outside the scissor";
    EXPECT_TRUE(isNearColor(at(0.625f), CRGBA::Cyan));
    EXPECT_TRUE(isNearColor(at(0.875f), CRGBA::Black)) << "outside the region";
}

TEST_F(Pixels, TheTargetAndTexturesCopyTheirTexelsAndRefuseWhatLiesOutside)
{
    Driver->setScissor({0.5f, 0, 0.5f, 1});
    clear(CRGBA::Blue);
    Driver->setScissor({});
    const CCountedPtr<CStripTexture> strip = new CStripTexture(std::vector(4, CRGBA::Black));
    const CCountedPtr<CStripTexture> other = new CStripTexture(std::vector(2, CRGBA::Red));
    // Pixels 31 and 32 of the bottom row straddle the edge of the scissor.
    ASSERT_TRUE(Driver->copyTargetToTexture(*strip, 1, 0, 31, 0, 2, 1));
    // Takes texel 2 of the strip, blue since the copy above, into texel 0 of the other and leaves
    // that one's texel 1 red.
    ASSERT_TRUE(Driver->copyTextureRect(*strip, CIntRect(2, 0, 1, 1), *other, CIntRect(0, 0, 1, 1)));

    // Texels 3 and 4 of a texture four wide. The calls below overrun in the same way, with pixels
    // 63 and 64 of the target and texels 3 and 4 of the source.
    EXPECT_FALSE(Driver->copyTargetToTexture(*strip, 3, 0, 0, 0, 2, 1)) << "past the texture's edge";
    EXPECT_FALSE(Driver->copyTargetToTexture(*strip, 0, 0, 63, 0, 2, 1)) << "past the target's edge";
    EXPECT_FALSE(Driver->copyTextureRect(*strip, CIntRect(3, 0, 2, 1), *other, CIntRect(0, 0, 2, 1)));
    ASSERT_TRUE(Driver->setRenderTarget(strip));
    EXPECT_FALSE(Driver->copyTargetToTexture(*strip, 0, 0, 0, 0, 1, 1)) << "into the target itself";
    ASSERT_TRUE(Driver->setRenderTarget(nullptr));

    // The strip fills one half of the picture and the other texture the second half, so one read
    // at y = 0.25 or 0.75 tells them apart. The strip's texels also show that the refused copies
    // wrote nothing.
    CDRU::drawBitmap(0, 0, 1, 0.5f, *strip, *Driver);
    CDRU::drawBitmap(0, 0.5f, 1, 0.5f, *other, *Driver);
    const std::pair<float, CRGBA> texels[] = {
        {0.125f, CRGBA::Black}, {0.375f, CRGBA::Black}, {0.625f, CRGBA::Blue}, {0.875f, CRGBA::Black}};
    for (const auto &[x, color] : texels)
        EXPECT_TRUE(isNearColor(at(x, 0.25f), color)) << x;
    EXPECT_TRUE(isNearColor(at(0.25f, 0.75f), CRGBA::Blue));
    EXPECT_TRUE(isNearColor(at(0.75f, 0.75f), CRGBA::Red));
}

TEST_F(Pixels, ClockwiseCullingHidesTheFacesThatCounterClockwiseShows)
{
    EXPECT_EQ(Driver->getCullMode(), IDriver::CCW);
    drawSquare(flat(CRGBA::Red));
    EXPECT_TRUE(isNearColor(at(), CRGBA::Red));
    // Without this the red of the first square would remain and hide whether the second was
    // culled.
    clear(CRGBA::Black);
    Driver->setCullMode(IDriver::CW);
    drawSquare(flat(CRGBA::Red));
    EXPECT_TRUE(isNearColor(at(), CRGBA::Black));
}

TEST_F(Pixels, DepthsReadBackInTheirRangeAndPartsMatchTheWhole)
{
    // At distance d, with near 1 and far 100, the depth is (1 + (101 - 200 / d) / 99) / 2.
    Driver->setDepthRange(0.5f, 1);
    drawSquare(flat(CRGBA::Red), {0, 2, 0}, 1);
    std::vector<float> depths;
    Driver->getDepthBufferPart(depths, CIntRect(31, 31, 2, 2));
    ASSERT_EQ(depths.size(), 4u);
    // At distance 2 the depth is (100 / 99) / 2, about 0.505, and the range from 0.5 to 1 turns it
    // into about 0.753.
    EXPECT_NEAR(depths[0], 0.5f + 0.5f * (100.f / 99) / 2, 1e-4f);

    Driver->getDepthBuffer(depths);
    ASSERT_EQ(depths.size(), 64u * 64);
    // The clear writes a depth of 1 whatever the range is, and the square covers only the middle
    // half.
    EXPECT_EQ(depths[0], 1) << "the top left is empty";
    EXPECT_NEAR(depths[32 * 64 + 32], 0.5f + 0.5f * (100.f / 99) / 2, 1e-4f);

    CBitmap whole;
    CBitmap part;
    Driver->getBuffer(whole);
    Driver->getColorBufferPart(part, CIntRect(10, 14, 30, 20));
    ASSERT_EQ(part.getWidth(), 30u);
    ASSERT_EQ(part.getHeight(), 20u);
    // A pixel of the part lies 10 across and 14 down the rows in the whole. The square covers
    // pixels 16 to 47, so the samples include black ones, such as (10, 14), and red ones, such as
    // (39, 33).
    for (const auto &[x, y] : {std::pair(0u, 0u), std::pair(29u, 19u), std::pair(25u, 5u), std::pair(5u, 10u)})
        EXPECT_EQ(part.getPixelColor(sint32(x), sint32(y)), whole.getPixelColor(sint32(x + 10), sint32(y + 14)));
}

TEST_F(Pixels, TheFrustumMatrixTakesCameraSpaceToClipSpace)
{
    const CVector ahead(0.5f, 4, -1);
    const CVector4 clip = Driver->getFrustumMatrix().mulVector4({ahead, 1});
    const CVector screen = Frustum.project(ahead);
    // Dividing by w gives -1 to 1, and the shift and halving bring that to the 0 to 1 of
    // project().
    EXPECT_NEAR((clip.x / clip.w + 1) / 2, screen.x, 1e-5f);
    EXPECT_NEAR((clip.y / clip.w + 1) / 2, screen.y, 1e-5f);

    const CMatrix frustum = Driver->getFrustumMatrix();
    // A different projection comes in between, so the square can land in the right place only
    // through the matrix that is put back.
    Driver->setFrustumProjection(-3, 1, -1, 5, 1, 10, false);
    Driver->setFrustumMatrix(frustum);
    drawSquare(flat(CRGBA::Red), ahead, 0.3f);
    EXPECT_TRUE(isNearColor(at(screen.x, screen.y), CRGBA::Red));
    EXPECT_TRUE(isNearColor(at(screen.x - 0.1f, screen.y), CRGBA::Black));
}

TEST_F(Pixels, TheDisplayListsItsModesAndTellsTheOneInUse)
{
    // Without a display the sizes are the video driver's guess; what holds is the form of the answers.
    std::vector<CScreenMode> modes{CScreenMode(1, 1, 8)};
    ASSERT_TRUE(Driver->getDisplayModes(modes));
    // The list went in with an entry of width 1, so this shows that the call replaces what it
    // finds instead of adding to it.
    EXPECT_TRUE(std::ranges::none_of(modes, [](const CScreenMode &mode) { return mode.Width == 1; }));
    CScreenMode current(1, 1, 8);
    ASSERT_TRUE(Driver->getCurrentDisplayMode(current));
    EXPECT_NE(current.Width, 1);
    EXPECT_TRUE(current.OffScreen);
    EXPECT_TRUE(current.Windowed);
}

TEST_F(Pixels, FogAndThePolygonModeHoldOnANewDisplay)
{
    Driver->enableFog(true);
    // The fog is complete at 0.5, well before the square at distance 2, so a filled white square
    // must come out entirely red.
    Driver->setupFog(0, 0.5f, CRGBA::Red);
    Driver->setPolygonMode(IDriver::Line);
    ASSERT_TRUE(Driver->setDisplay(0, CScreenMode(64, 64, 32, true, true), false, false));
    Driver->setFrustumProjection(-1, 1, -1, 1, 1, 100);
    clear(CRGBA::Black);

    drawSquare(flat(CRGBA::White));
    EXPECT_TRUE(isNearColor(at(), CRGBA::Black)) << "the square is drawn as its outline";
    Driver->setPolygonMode(IDriver::Filled);
    drawSquare(flat(CRGBA::White));
    EXPECT_TRUE(isNearColor(at(), CRGBA::Red)) << "the square is fogged";
}

TEST_F(Pixels, TheProjectionAndTheColourMaskHoldOnANewDisplay)
{
    Driver->setFrustumProjection(-2, 2, -2, 2, 1, 100);
    const CMatrix frustum = Driver->getFrustumMatrix();
    // The first flag is red, so a white square leaves green and blue, which is cyan.
    Driver->setColorWriteMask(false, true, true, true);
    ASSERT_TRUE(Driver->setDisplay(0, CScreenMode(64, 64, 32, true, true), false, false));
    clear(CRGBA::Black);

    const CMatrix kept = Driver->getFrustumMatrix();
    EXPECT_TRUE(std::equal(kept.expandAll(), kept.expandAll() + 16, frustum.expandAll()));
    drawSquare(flat(CRGBA::White), {0, 2, 0}, 1);
    EXPECT_TRUE(isNearColor(at(), CRGBA::Cyan)) << "the square is drawn without red";
    EXPECT_TRUE(isNearColor(at(0.2f, 0.5f), CRGBA::Black)) << "the square covers the middle half only";
}

TEST_F(Pixels, AQueryCountsMaskedSamples)
{
    IOcclusionQueryObject *query = Driver->newOcclusionQuery();
    Driver->setColorWriteMask(false, false, false, false);
    query->begin();
    drawSquare(flat(CRGBA::Red), {0, 2, 0}, 1);
    query->end();
    // Samples count when they pass the depth test, even though the mask keeps their colour out of
    // the picture. A half side of 1 at distance 2 covers 32 by 32 pixels.
    EXPECT_EQ(query->getVisibleSampleCount(), 32u * 32);
    EXPECT_TRUE(isNearColor(at(), CRGBA::Black));
    Driver->freeOcclusionQuery(query);
}

TEST_F(Pixels, AQueryOfAClosedDisplayAnswersAtOnceAndCountsInTheNextOne)
{
    const auto count = [this](IOcclusionQueryObject &query)
    {
        // Each count starts from an empty depth buffer, so earlier squares have no say in it.
        clear(CRGBA::Black);
        query.begin();
        drawSquare(flat(CRGBA::Red), {0, 2, 0}, 1);
        query.end();
        return query.getVisibleSampleCount();
    };
    IOcclusionQueryObject *freed = Driver->newOcclusionQuery();
    IOcclusionQueryObject *kept = Driver->newOcclusionQuery();
    ASSERT_EQ(count(*freed), 32u * 32);
    ASSERT_EQ(count(*kept), 32u * 32);

    ASSERT_TRUE(Driver->setDisplay(0, {64, 64, 32, true, true}) && Driver->activate());
    Driver->setFrustumProjection(-1, 1, -1, 1, 1, 100);
    // The count went with the closed display. The query must answer without waiting for a result
    // that can no longer come.
    EXPECT_EQ(kept->getOcclusionResult(), IOcclusionQueryObject::Occluded);
    IOcclusionQueryObject *made = Driver->newOcclusionQuery();
    EXPECT_EQ(count(*made), 32u * 32);
    // Freed only after `made` has its count, because the new display may have given `made` the
    // same OpenGL name that `freed` had in the old one.
    Driver->freeOcclusionQuery(freed);
    EXPECT_EQ(made->getVisibleSampleCount(), 32u * 32) << "freeing a query of the closed display took another's count";
    EXPECT_EQ(count(*kept), 32u * 32);
    Driver->freeOcclusionQuery(kept);
    Driver->freeOcclusionQuery(made);
}

} // namespace

TEST(TwoDisplays, ATextureSetUpOnOneIsDrawnByTheOtherAndEachKeepsItsOwn)
{
    const auto drawOn = [](IDriver &driver, CMaterial material)
    {
        // OpenGL calls go to the current context, so the driver has to be made current before
        // anything else is done with it.
        EXPECT_TRUE(driver.activate());
        driver.setFrustumProjection(-1, 1, -1, 1, 1, 100);
        driver.clearColorBuffer(CRGBA::Black);
        driver.clearDepthBuffer();
        CVertexBuffer square;
        square.setVertexFormat(CVertexBuffer::PositionFlag | CVertexBuffer::TexCoord0Flag);
        square.setNumVertices(4);
        {
            CVertexBufferReadWrite vertices(square);
            uint32 index = 0;
            for (const CUV corner : {CUV(0, 0), CUV(1, 0), CUV(1, 1), CUV(0, 1)})
            {
                vertices.setVertexCoord(index, CVector(2 * corner.u - 1, 1, 2 * corner.v - 1) * 2);
                vertices.setTexCoord(index++, 0, corner);
            }
        }
        driver.activeVertexBuffer(square);
        EXPECT_TRUE(driver.drawQuads(material, 0, 1));
        CBitmap picture;
        driver.getBuffer(picture);
        EXPECT_TRUE(driver.swapBuffers()) << "OpenGL reported an error";
        return colorAt(picture, 0.5f, 0.5f);
    };
    const auto textured = [](const CCountedPtr<CStripTexture> &texture)
    {
        CMaterial material = flat(CRGBA::White);
        material.setTexture(0, texture);
        return material;
    };
    const std::unique_ptr<IDriver> first = openOffScreenDriver(16, 16);
    const std::unique_ptr<IDriver> second = openOffScreenDriver(16, 16);
    // Uploaded first on the second display, so that it would answer to the same name as the red one there.
    const CCountedPtr<CStripTexture> blue = new CStripTexture({CRGBA::Blue});
    blue->setReleasable(false);
    EXPECT_TRUE(isNearColor(drawOn(*second, textured(blue)), CRGBA::Blue));

    const CCountedPtr<CStripTexture> red = new CStripTexture({CRGBA::Red});
    // Red changes display at draws 1, 3 and 5 and has to be set up there again, while blue stays
    // on the second display and must survive red's comings and goings.
    const struct
    {
        IDriver *Driver;
        const CCountedPtr<CStripTexture> *Texture;
        CRGBA Expected;
    } draws[] = {{first.get(), &red, CRGBA::Red},    {second.get(), &red, CRGBA::Red},
                 {second.get(), &blue, CRGBA::Blue}, {first.get(), &red, CRGBA::Red},
                 {second.get(), &blue, CRGBA::Blue}, {second.get(), &red, CRGBA::Red}};
    for (size_t step = 0; step < std::size(draws); ++step)
        EXPECT_TRUE(isNearColor(drawOn(*draws[step].Driver, textured(*draws[step].Texture)), draws[step].Expected))
            << "draw " << step;
    // The texture's link names the display that set it up last, here the one of the final draw.
    EXPECT_EQ(&red->DrvLink->getDriver(), second.get());
}
