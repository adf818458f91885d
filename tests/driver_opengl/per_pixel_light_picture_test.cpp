/*
 * Lights a floor through a normal map and checks the pixels against per-vertex lighting and
 * against lighting formulas worked out by hand. The fixture opens the global CWYXU display off
 * screen with one sun and a fixed camera, and closes it after each test. A test writes its normal
 * map to a temporary directory, makes a material and a program for it, and passes both to draw(),
 * which returns the picture. seenAt() then finds the pixel that shows a given point of the floor,
 * so the camera must stay where SetUp put it.
 */
#include "support/3d/meshes.h"
#include "support/3d/off_screen.h"
#include "support/log_capture.h"
#include "support/pictures.h"
#include "support/temp_dir.h"
#include "wyx/3d/mesh/mesh_vp_per_pixel_light.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/user/wyxu.h"

#include <algorithm>
#include <cmath>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

constexpr uint16 Side = 128;
constexpr CRGBA Sky(0, 0, 60);
// The way the light travels, down onto the floor. Normalised it is about (0.303, 0.505, -0.808),
// from which the 0.808 and 0.505 in the expected colours come.
const CVector SunDirection = CVector(0.3f, 0.5f, -0.8f).normalized();
const CVector CameraPosition(2, -3, 3);

/// A floor of 4 by 4 metres at z = 0, lit by the sun alone, seen from above.
struct PerPixelLight : testing::Test
{
    void SetUp() override
    {
        // Comes before setup, which opens the display.
        useOffScreenVideo();
        ASSERT_TRUE(CWYXU::setup(Side, Side, {}, 32, true, 0, true, true));
        CScene &scene = *CWYXU::Scene;
        scene.enableLighting(true);
        scene.setGlobalAmbient(CRGBA::Black);
        scene.setSunAmbient({40, 40, 40});
        scene.setSunDiffuse({180, 180, 180});
        scene.setSunSpecular(CRGBA::White);
        scene.setSunDirection(SunDirection);
        CWYXU::Camera->setFrustum(0.1f, 0.1f, 0.1f, 100);
        CWYXU::Camera->lookAt(CameraPosition, {2, 2, 0});
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so the driver may be null
        // here. The error check needs the driver and must come before shutdown.
        EXPECT_TRUE(CWYXU::Driver && CWYXU::Driver->swapBuffers()) << "OpenGL reported an error";
        CWYXU::shutdown();
    }

    /// With the tangent (1, 0, 0) in the second coordinates, where the program reads it.
    static CMeshBuildData describeFloor()
    {
        CMeshBuildData floor = describeGrid(8, 8, 0.5f);
        floor.VertexFlags |= CVertexBuffer::TexCoord1Flag;
        // The set holds a direction in space instead of a (u, v) pair, so it needs a third
        // component.
        floor.NumCoords[1] = 3;
        for (CMesh::CFace &face : floor.Faces)
            for (CMesh::CCorner &corner : face.Corner)
                corner.Uvws[1] = CVector::I;
        return floor;
    }

    /// Each texel's normal in tangent space is `normalOf(u)`, stored as 0.5 + 0.5 × n.
    std::string writeNormalMap(const std::string &name, const std::function<CVector(uint32)> &normalOf) const
    {
        // Maps -1 to 0 and 1 to 255. Zero gives 127.5, which rounds to 128, so a flat normal is
        // stored as (128, 128, 255) and leans by a trace; the tolerances below absorb it.
        const auto encode = [](float value) { return uint8(std::lround(127.5f + 127.5f * value)); };
        return Dir.write(name, tgaFileOf(paintPicture(32, 32,
                                                      [&](uint32 u, uint32)
                                                      {
                                                          const CVector normal = normalOf(u).normalized();
                                                          return CRGBA(encode(normal.x), encode(normal.y),
                                                                       encode(normal.z));
                                                      })));
    }

    static CMaterial perPixelMaterial(bool specular, const std::string &normalMap)
    {
        CMaterial material = makeMaterial();
        // The choice must match the Specular flag of the program drawn with it, so callers pass
        // the same value here and to makeProgram.
        material.setShader(specular ? CMaterial::Shader6 : CMaterial::Shader7);
        material.setSpecular(CRGBA::White);
        material.setShininess(40);
        // The normal map takes stage 1. Stage 0 is left for a colour texture, which only the first
        // test sets.
        material.setTexture(1, new CTextureFile(normalMap));
        return material;
    }

    /// Without a program the floor is lit per vertex.
    CBitmap draw(const CMaterial &material, IMeshVertexProgram *program)
    {
        CMeshBuildData floor = describeFloor();
        floor.MeshVertexProgram = program;
        CTransformShape *instance = makeMesh(floor, {material}).release()->createInstance(*CWYXU::Scene);
        for (int frame = 0; frame < 2; ++frame)
        {
            CWYXU::Scene->animate(frame / 10.0);
            // Each frame starts from a clear picture, so what is read below is the second frame
            // alone.
            CWYXU::clearFrame(Sky);
            CWYXU::Scene->render();
        }
        CBitmap picture;
        CWYXU::Driver->getBuffer(picture);
        // The next draw of the same test would otherwise show this floor as well.
        CWYXU::Scene->deleteInstance(instance);
        return picture;
    }

    static CMeshVPPerPixelLight *makeProgram(bool specular)
    {
        auto *program = new CMeshVPPerPixelLight;
        program->Specular = specular;
        return program;
    }

    CRGBA seenAt(const CBitmap &picture, const CVector &point) const
    {
        // The inverse of the camera's matrix takes the point from world to camera space, and the
        // frustum projects it to fractions of the picture. The point (2, 2, 0), at which the
        // camera looks, lands in the middle.
        const CVector screen = CWYXU::Camera->Frustum.project(CWYXU::Camera->getMatrix().inverted().mulPoint(point));
        return colorAt(picture, screen.x, screen.y);
    }

    // The texture files live here, and the directory goes with the fixture, after TearDown has
    // closed the display.
    CTempDir Dir;
};

} // namespace

TEST_F(PerPixelLight, AFlatNormalMapLightsAsTheVerticesDoAndABumpyOneDoesNot)
{
    ASSERT_TRUE(CWYXU::Driver->supportPerPixelLighting(false));
    ASSERT_TRUE(CWYXU::Driver->supportPerPixelLighting(true));
    // The flag turns vertex programs off. It is put back before anything is drawn, since the
    // pictures below need them.
    CWYXU::Driver->setOptionFlag(true);
    EXPECT_FALSE(CWYXU::Driver->supportPerPixelLighting(false)) << "not without vertex programs";
    CWYXU::Driver->setOptionFlag(false);

    const CLogCapture log;
    const std::string colors = Dir.write("colors.tga", tgaFileOf(plainPicture(8, 8, {200, 255, 120})));
    const CBitmap perVertex = draw(makeMaterial(colors), nullptr);
    const std::string flat = writeNormalMap("flat.tga", [](uint32) { return CVector::K; });
    CMaterial material = perPixelMaterial(false, flat);
    material.setTexture(0, new CTextureFile(colors));
    const CBitmap flatPicture = draw(material, makeProgram(false));
    EXPECT_TRUE(log.contains("Compiled vertex program \"wyxvp/MeshVPPerPixel/0\""));

    // Guards the comparison below, which two pictures of bare sky would pass.
    ASSERT_GT(countDifferentPixels(perVertex, plainPicture(Side, Side, Sky), 8), 3000) << "the floor shows";
    EXPECT_LE(largestDifference(colorsOf(flatPicture), colorsOf(perVertex)), 3);
    // 40 of ambient light and 180 × 0.808 of the sun, on the texture's colour.
    EXPECT_TRUE(isNearColor(seenAt(flatPicture, {2, 2, 0}), {145, 185, 87}, 3));

    // Stripes across the floor whose normals lean toward the sun and away from it in turn: 40 of ambient light and
    // 180 × (0.8 × 0.808 ± 0.6 × 0.505).
    const std::string stripes =
        writeNormalMap("stripes.tga", [](uint32 u) { return CVector(0, u / 8 % 2 == 0 ? -0.6f : 0.6f, 0.8f); });
    // No colour texture this time, so the picture shows the light itself in greys: about 40 + 171
    // = 211 on the stripes toward the sun and 40 + 62 = 102 on the others.
    const CBitmap stripePicture = draw(perPixelMaterial(false, stripes), makeProgram(false));
    const Colors stripeColors = colorsOf(stripePicture);
    // Counts pixels instead of probing points, because filtering mixes the normals where two
    // stripes meet.
    EXPECT_GT(std::ranges::count_if(stripeColors,
                                    [](CRGBA color) {
                                        return isNearColor(color, {211, 211, 211}, 3);
                                    }),
              500);
    EXPECT_GT(std::ranges::count_if(stripeColors,
                                    [](CRGBA color) {
                                        return isNearColor(color, {102, 102, 102}, 3);
                                    }),
              500);
}

TEST_F(PerPixelLight, TheSpecularVariantBrightensTowardTheReflectionOfTheSun)
{
    // Low behind the floor, so that its reflection comes toward the camera.
    const CVector sunDirection = CVector(0, -0.8f, -0.6f);
    CWYXU::Scene->setSunDirection(sunDirection);
    const std::string flat = writeNormalMap("flat.tga", [](uint32) { return CVector::K; });
    // Dark, so that the highlight is not cut off at white.
    const auto darkMaterial = [&](bool withSpecular)
    {
        CMaterial material = perPixelMaterial(withSpecular, flat);
        // The diffuse part comes to about 180 × 60 / 255 × 0.6 = 25, which leaves some 230 steps
        // for the highlight.
        material.setDiffuse({60, 60, 60});
        material.setAmbient(CRGBA::Black);
        return material;
    };
    const CBitmap diffuse = draw(darkMaterial(false), makeProgram(false));
    const CBitmap specular = draw(darkMaterial(true), makeProgram(true));

    // Where the sun's reflection in the floor meets the eye.
    const CVector reflected(sunDirection.x, sunDirection.y, -sunDirection.z);
    // Goes back from the eye along the reflected ray to z = 0: (2, -3, 3) - 5 × (0, -0.8, 0.6) =
    // (2, 1, 0).
    const CVector mirror = CameraPosition - reflected * (CameraPosition.z / reflected.z);
    const auto brightening = [&](const CVector &point)
    { return int(seenAt(specular, point).G) - int(seenAt(diffuse, point).G); };
    // The highlight of the closed form, white × (n·h)^40, as far as the colour has room for it.
    const auto expected = [&](const CVector &point)
    {
        // Halfway between the directions to the eye and to the sun. The floor's normal is the z
        // axis, so n·h is simply halfway.z; at the mirror point it is 1.
        const CVector halfway = ((CameraPosition - point).normalized() - sunDirection).normalized();
        // The sum stops at 255, so the highlight can add no more than 255 - lit. The lit part is
        // taken from the picture without specular light.
        const int lit = seenAt(diffuse, point).G;
        return std::min(255, lit + int(std::lround(255 * std::pow(halfway.z, 40.f)))) - lit;
    };
    EXPECT_GT(brightening(mirror), 200) << "at the reflection";
    for (const CVector &point :
         {mirror, CVector(2, 2.5f, 0), CVector(2, 3.8f, 0), CVector(0.2f, 3.8f, 0), CVector(3.8f, 0.2f, 0)})
        EXPECT_NEAR(brightening(point), expected(point), 12) << point.x << ' ' << point.y;
    EXPECT_GT(brightening(mirror), brightening({3.8f, 0.2f, 0}) + 100) << "off to the side";
}
