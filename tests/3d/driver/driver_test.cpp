/*
 * Runs small cases through the driver layer and compares the outcome with worked values. The
 * texture tests hand textures to prepareTexture and then read the links, the upload list and the
 * usage report, which together show which driver holds which upload. The version test loads a
 * probe library whose reported version comes from an environment variable. The drawing tests look
 * at the vertex lists that a recording driver has kept, while the frustum, view and light tests
 * are plain arithmetic and need no driver.
 */
#include "support/3d/recording_driver.h"
#include "support/temp_dir.h"
#include "wyx/3d/driver/dru.h"
#include "wyx/3d/driver/dru_errors.h"
#include "wyx/3d/driver/light.h"
#include "wyx/3d/driver/program.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/runtime/dynamic_library.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

// The alpha format takes one byte a texel, so 512 x 1024 texels are the 524288 bytes that the
// report shows as 512 Ko. The pixels are static and so outlive the textures built on them.
CCountedPtr<CTextureMem> halfMebibyteTexture(const char *shareName)
{
    static const Bytes pixels(512 * 1024);
    auto *texture = new CTextureMem(pixels.data(), 512 * 1024, false, false, 512, 1024, CBitmap::Alpha);
    texture->setShareName(shareName);
    return texture;
}

TEST(Driver, UploadsOnceForEachShareKeyAndReportsIt)
{
    CRecordingDriver driver;
    // Four textures make three uploads: Rock and rock fold to one key, the empty name gets an
    // upload of its own, and moss stands alone. Hence 3 x 512 = 1536 Ko in the report.
    const std::array textures = {halfMebibyteTexture("Rock"), halfMebibyteTexture("rock"), halfMebibyteTexture(""),
                                 halfMebibyteTexture("moss")};
    for (ITexture *texture : textures)
        driver.prepareTexture(*texture);
    EXPECT_EQ(IDriver::buildTextureShareKey(*textures[0]), "rock@Fmt:0@MMp:On");

    std::vector<std::string> report;
    driver.profileTextureUsage(report);
    // The sum so far is shown each time it has grown by a mebibyte, and at the end.
    EXPECT_EQ(report, (std::vector<std::string>{"**** . Format: Auto ****",
                                                "Type:     CTextureMem. ShareName: Not Shared. Size: 512 Ko",
                                                "Type:     CTextureMem. ShareName: moss. Size: 512 Ko", "---- 1.0 Mo",
                                                "Type:     CTextureMem. ShareName: rock. Size: 512 Ko", "---- 1.5 Mo",
                                                "**** Total ****", "Total: 1536 Ko"}));

    // Dropping through one sharer unlinks the other too, because the upload belongs to the key. A
    // second drop finds nothing and answers false, while the unnamed texture keeps its link.
    EXPECT_TRUE(driver.dropSharedTexture(*textures[1]));
    EXPECT_FALSE(textures[0]->DrvLink);
    EXPECT_FALSE(driver.dropSharedTexture(*textures[1]));
    EXPECT_TRUE(textures[2]->DrvLink);

    // Given a share name after its first upload, a texture joins the upload of that name.
    textures[2]->setShareName("moss");
    textures[2]->touch();
    driver.prepareTexture(*textures[2]);
    EXPECT_TRUE(driver.dropSharedTexture(*textures[3]));
    EXPECT_FALSE(textures[2]->DrvLink);
}

TEST(Driver, TakesOverATextureThatAnotherSetUpAndLeavesItsSharersThere)
{
    CRecordingDriver first;
    CRecordingDriver second;
    const std::array textures = {halfMebibyteTexture("rock"), halfMebibyteTexture("rock")};
    for (ITexture *texture : textures)
        first.prepareTexture(*texture);
    const ITextureDrvInfos *firstUpload = textures[0]->getDriverTexture();

    // Only this texture moves to the second driver; its former sharer keeps the first upload.
    second.prepareTexture(*textures[1]);
    EXPECT_EQ(second.Uploads.size(), 1u);
    EXPECT_EQ(&textures[1]->DrvLink->getDriver(), &second);
    EXPECT_NE(textures[1]->getDriverTexture(), firstUpload);
    EXPECT_EQ(textures[0]->getDriverTexture(), firstUpload);
    // The first lists only the texture that it still holds.
    std::vector<std::string> report;
    first.profileTextureUsage(report);
    EXPECT_EQ(report.back(), "Total: 512 Ko");

    second.prepareTexture(*textures[1]);
    EXPECT_EQ(second.Uploads.size(), 1u);
    // The upload for rock is still alive on the first driver through textures[0], so coming back
    // costs no new one.
    first.prepareTexture(*textures[1]);
    EXPECT_EQ(textures[1]->getDriverTexture(), firstUpload);
    EXPECT_EQ(first.Uploads.size(), 1u) << "joins the upload of its share key there";
}

TEST(Driver, AndItsResourcesMayGoInEitherOrder)
{
    for (const bool driverFirst : {false, true})
    {
        // In the round without release(), the locals go in reverse order of declaration: program,
        // material, then driver. In the other round release() has to clear the links first, so
        // that the resources are left without ties to the driver.
        CRecordingDriver driver;
        driver.Caps.VertexPrograms = true;
        CMaterial material;
        material.setTexture(0, halfMebibyteTexture("a"));
        CVertexProgram program("!!VP1.0");
        // The index is planted before compiling, since the built-in indices are taken from
        // ParamIndices. A parameter that is not there, as for ModelView, gives ~0u.
        program.getSources()[0]->ParamIndices["fog"] = 6;
        driver.applyMaterial(material);
        driver.compileVertexProgram(&program);
        EXPECT_EQ(program.getBuiltInIndex(IProgram::Fog), 6u);
        EXPECT_EQ(program.getBuiltInIndex(IProgram::ModelView), ~0u);

        if (driverFirst)
            driver.release();
        EXPECT_EQ(!material.DrvInfos && !program.DrvInfos && !material.getTexture(0)->DrvLink, driverFirst);
    }
}

TEST(Driver, MessageBoxWaitsForAnAcceptedKeyAndDeclinesAtTheEndOfInput)
{
    const CTempDir folder;
    // The first box takes x. The yes-no box passes over input it does not accept until it meets Y,
    // and the last box finds the input at its end. Stdin stays redirected after the test.
    ASSERT_TRUE(std::freopen(folder.write("keys", "x\nY").c_str(), "r", stdin));
    CRecordingDriver driver;
    EXPECT_EQ(driver.systemMessageBox("", "", IDriver::okType), IDriver::okId) << "any key closes it";
    EXPECT_EQ(driver.systemMessageBox("", "", IDriver::yesNoType), IDriver::yesId);
    EXPECT_EQ(driver.systemMessageBox("", "", IDriver::abortRetryIgnoreType), IDriver::abortId);
}

TEST(DriverLoading, NamesTheMissingLibrary)
{
    EXPECT_THROW(CDRU::createD3DDriver(), EDruDirect3dDriverNotFound);
}

TEST(DriverLoading, RefusesALibraryOfAnotherInterfaceVersionOrWithoutADriver)
{
    KVMISC::CLibrary::addLibraryPath(WYX_VERSION_PROBE_DIR);
    // The probe reads the variable when asked for its version, so it must be set before the driver
    // is created.
    const auto loadVersion = [](uint32 version)
    {
        ::setenv("WYX_PROBE_DRIVER_VERSION", std::to_string(version).c_str(), 1);
        CDRU::createGlEsDriver();
    };
    // 108 and 110 lie on either side of the current version; 109 passes the check and fails later,
    // at the factory that returns null. When the interface version changes, these numbers must
    // move with it.
    EXPECT_EQ(IDriver::InterfaceVersion, 109U);
    EXPECT_THROW(loadVersion(108), EDruOpenglDriverOldVersion);
    EXPECT_THROW(loadVersion(110), EDruOpenglDriverUnknownVersion);
    EXPECT_THROW(loadVersion(109), EDruOpenglEsDriverCantCreateDriver);
    ::unsetenv("WYX_PROBE_DRIVER_VERSION");
}

TEST(SimpleDrawing, SplitsListsThatSixteenBitIndicesCannotAddress)
{
    // 40000 lines have 80000 vertices, more than the 65536 that 16-bit indices reach. The end
    // point of the last line is marked to show that the split keeps the tail.
    std::vector<CLine> lines(40000);
    lines.back().V1 = {1, 2, 3};
    CRecordingDriver driver;
    CMaterial material;
    CDRU::drawLinesUnlit(lines, material, driver);
    ASSERT_EQ(driver.Draws.size(), 2u);
    EXPECT_EQ(driver.Draws[0].getPrimitiveCount() + driver.Draws[1].getPrimitiveCount(), 40000u);
    EXPECT_EQ(driver.Draws[1].Positions.back(), CVector(1, 2, 3));

    // Three vertices a triangle: the first list that sixteen bits cannot address.
    driver.Draws.clear();
    // 21846 triangles need 65538 vertices; one triangle fewer would need 65535 and still fit.
    CDRU::drawTrianglesUnlit(std::vector<CTriangleUV>(65536 / 3 + 1), material, driver);
    ASSERT_EQ(driver.Draws.size(), 2u);
    for (const auto &draw : driver.Draws)
        EXPECT_LE(draw.Positions.size(), 65536u);
}

TEST(SimpleDrawing, PutsScreenPointsInFrontOfTheIdentityViewOnEachNewDriver)
{
    for (const float x : {0.25f, 0.5f})
    {
        CRecordingDriver driver;
        CDRU::drawQuad(x, 0, 1, 0.5f, driver, CRGBA::Red);
        ASSERT_EQ(driver.Draws.size(), 1u);
        EXPECT_EQ(driver.Draws[0].Positions, (std::vector<CVector>{{x, 0, 0}, {1, 0, 0}, {1, 0, 0.5f}, {x, 0, 0.5f}}));
        EXPECT_EQ(driver.Draws[0].Material.getColor(), CRGBA::Red);
    }
}

TEST(Frustum, ProjectsItsCornersToTheScreensAndBack)
{
    CFrustum frustum;
    // A half angle of 45 degrees makes the far plane, at depth 10, reach 10 to each side and 10 /
    // (4 / 3) = 7.5 up. Y points into the scene, and projectZ returns the depth negated.
    frustum.initPerspective(std::numbers::pi_v<float> / 2, 4.f / 3, 1, 10);
    const CVector farCorner(-10, 10, 7.5f);
    EXPECT_LT((frustum.projectZ(farCorner) - CVector(0, 1, -10)).norm(), 1e-5);
    EXPECT_LT((frustum.unProject({0, 1, 1}) - farCorner).norm(), 1e-4);

    CViewRect view;
    // The width is cut to the 0.5 left beside the origin, so screen x = 1 is the right edge of the
    // view and the ray has x = 1. An uncut 0.8 would give 0.5 / 0.8 = 0.625 of the width, and x =
    // 0.25.
    view.init(0.5f, 0, 0.8f, 1);
    CVector start;
    CVector direction;
    view.getRayWithPoint(1, 0, CMatrix::Identity, frustum, start, direction);
    EXPECT_LT((direction - CVector(1, 1, -0.75f)).norm(), 1e-5);
    // A view that has shrunk to nothing still gives a ray, through its corner.
    view.init(0.25f, 0.5f, 0, 0);
    view.getRayWithPoint(1, 0, CMatrix::Identity, frustum, start, direction);
    EXPECT_LT((direction - CVector(-1, 1, -0.75f)).norm(), 1e-5);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Origins are clamped to 0..1 and sizes to the room that is left, with NaN counted as 0. In
    // the last row the origin y becomes 1, which leaves no height for the 0.5 asked for.
    const struct
    {
        float X, Y, Width, Height;
        CViewRect Kept;
    } rectangles[] = {{0.8f, 0, 0.5f, 1, {0.8f, 0, 1 - 0.8f, 1}},
                      {nan, nan, nan, nan, {0, 0, 0, 0}},
                      {-1, 0.5f, inf, -inf, {0, 0.5f, 1, 0}},
                      {0.25f, inf, nan, 0.5f, {0.25f, 1, 0, 0}}};
    for (const auto &[x, y, width, height, kept] : rectangles)
    {
        view.init(x, y, width, height);
        EXPECT_EQ(std::tie(view.OriginX, view.OriginY, view.SizeX, view.SizeY),
                  std::tie(kept.OriginX, kept.OriginY, kept.SizeX, kept.SizeY))
            << x << " " << y << " " << width << " " << height;
    }
}

TEST(Light, FallsToAnEleventhFurtherOutTheLaterItsFadeBegins)
{
    // The quadratic coefficient is 10 / d^2, with d the far end times 2, 2 B / E + 1 or 1.
    const struct
    {
        float Begin, End, Constant, Quadratic;
    } cases[] = {{0, 0, 1000000, 0},     {5, -1, 1000000, 0},    {8, 10, 1, 10.f / 400},
                 {2, 10, 1, 10.f / 196}, {0, 10, 1, 10.f / 100}, {5, 10, 1, 10.f / 400}};
    // For 2 and 10 the factor is 2 x 2 / 10 + 1 = 1.4, so d = 14 and d^2 = 196. For 8 and 10 it
    // would be 2.6 but stops at 2, giving 400. An end of 0 or below leaves a huge constant term,
    // which makes the light practically dark.
    for (const auto &[begin, end, constant, quadratic] : cases)
    {
        CLight light;
        light.setupAttenuation(begin, end);
        EXPECT_FLOAT_EQ(light.getConstantAttenuation(), constant) << begin << " " << end;
        EXPECT_FLOAT_EQ(light.getLinearAttenuation(), 0) << begin << " " << end;
        EXPECT_FLOAT_EQ(light.getQuadraticAttenuation(), quadratic) << begin << " " << end;
    }
}

} // namespace
