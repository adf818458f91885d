/*
 * Draws small scenes off screen with the OpenGL driver, reads the frame back and compares it with
 * colours worked out by hand or with another picture. The fixture opens the engine before a test
 * and shuts it down afterwards, when it also asks the driver for errors. In between, a scene test
 * places shapes, aims the camera and calls render(), which leaves the last frame in Picture.
 * seenAt() then maps a world point to its pixel through the current camera, so the camera must
 * stay as it was for that frame. The text and screenshot tests clear the frame themselves and draw
 * without render().
 */
#include "support/3d/font.h"
#include "support/3d/instance_groups.h"
#include "support/3d/off_screen.h"
#include "support/3d/progressive_meshes.h"
#include "support/log_capture.h"
#include "support/pictures.h"
#include "support/temp_dir.h"
#include "wyx/3d/driver/vertex_stream_manager.h"
#include "wyx/3d/mesh/mesh_base_instance.h"
#include "wyx/3d/mesh/mesh_vp_wind_tree.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/3d/text/font_generator.h"
#include "wyx/3d/text/glyph_cache_manager.h"
#include "wyx/3d/text/text_context.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/user/wyxu.h"
#include "wyx/3d/visual_collision/visual_collision_manager.h"

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

constexpr uint16 Side = 256;
// Dark blue and not black, so that an unlit black surface differs from empty background.
constexpr CRGBA Sky(0, 0, 60);

/// Whole scenes through the renderers and the real driver.
struct ScenePicture : testing::Test
{
    void SetUp() override
    {
        useOffScreenVideo();
        // There is no Direct3D driver, so asking for it also tries the fall-back.
        ASSERT_TRUE(CWYXU::setup(Side, Side, {}, 32, true, 0, true, true));
        // With these lights a white surface shows 40 + 200 * cosine in each channel: 240 when it
        // faces the sun, 40 when it is turned away. The expected colours in the tests rest on
        // this.
        scene().enableLighting(true);
        scene().setGlobalAmbient(CRGBA::Black);
        scene().setSunAmbient({40, 40, 40});
        scene().setSunDiffuse({200, 200, 200});
        CWYXU::Camera->setFrustum(0.1f, 0.1f, 0.1f, 100);
    }

    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped at its assertion, hence the null check.
        // EXPECT lets the shutdown follow even when this fails.
        EXPECT_TRUE(CWYXU::Driver && CWYXU::Driver->swapBuffers()) << "OpenGL reported an error";
        CWYXU::shutdown();
    }

    // Looked up on each call, because restart() shuts the scene down and sets up again; a kept
    // reference would dangle.
    static CScene &scene() { return *CWYXU::Scene; }

    // The shape leaves its unique_ptr here, so a caller that still needs something from it must
    // fetch it before the move. The result has the base type, and callers cast it to the model
    // that their shape creates.
    static CTransformShape *place(std::unique_ptr<IShape> shape, const CVector &position = {})
    {
        CTransformShape *instance = shape.release()->createInstance(scene());
        instance->setPos(position);
        return instance;
    }

    /// Four by four blocks of plain colour.
    std::string writeTexture(const std::string &name, const std::function<CRGBA(uint32, uint32)> &colorOfBlock) const
    {
        // 32 pixels divided by 8 give block indices 0 to 3: pixel (17, 5) takes the colour of
        // block (2, 0).
        return Dir.write(
            name, tgaFileOf(paintPicture(32, 32, [&](uint32 x, uint32 y) { return colorOfBlock(x / 8, y / 8); })));
    }

    // Runs ten frames for each second. Scene time starts at 0 on each call and ends one step
    // short: 0.9 by default, 1.9 for two seconds.
    void render(int seconds = 1)
    {
        for (int frame = 0; frame < 10 * seconds; ++frame)
        {
            scene().animate(frame / 10.0);
            CWYXU::clearFrame(Sky);
            scene().render();
        }
        readBack();
    }

    // Reads the frame before it is swapped, as a swap leaves the back buffer undefined. Tests that
    // draw something after render() must call this again.
    void readBack() { CWYXU::Driver->getBuffer(Picture); }

    // The inverse camera matrix takes the point from world to camera space, and the frustum
    // projects it to the screen. Depth is not checked: for a hidden point this returns the colour
    // of whatever covers it.
    CRGBA seenAt(const CVector &point) const
    {
        const CVector screen = CWYXU::Camera->Frustum.project(CWYXU::Camera->getMatrix().inverted().mulPoint(point));
        return colorAt(Picture, screen.x, screen.y);
    }

    /// Three bones that stand on `position`. From a height of 1 they bend over, to run level along the diagonal of x
    /// and y.
    static CSkeletonModel *addBentSkeleton(const CVector &position)
    {
        std::vector<CBoneDesc> bones(3);
        for (uint32 bone = 0; bone < bones.size(); ++bone)
        {
            bones[bone].Name = "bone" + std::to_string(bone);
            // Bone 0 gets -1 and is the root; the others each hang on the bone before.
            bones[bone].FatherId = sint32(bone) - 1;
            bones[bone].DefaultPosTrack = CTrackDefaultVector(CVector(0, 0, bone == 0 ? 0 : 1));
            // Undoes the height at which the bone stands unbent: each bone is 1 above its father,
            // so bone 2 stands at 2 and moves back by 2.
            bones[bone].InverseBindMatrix.setPos({0, 0, -float(bone)});
        }
        auto shape = std::make_unique<CSkeletonShape>();
        shape->buildFromDescs(bones);
        auto *skeleton = static_cast<CSkeletonModel *>(place(std::move(shape), position));
        // A quarter turn about (-1, 1, 0) takes +z to (1, 1, 0) / sqrt(2). Bone 2 follows its
        // father and ends near (0.71, 0.71, 1) from the foot.
        skeleton->Bones[1].setRotQuat(CQuat(CVector(-1, 1, 0).normalized(), std::numbers::pi_v<float> / 2));
        return skeleton;
    }

    /// A red limb on a bent skeleton, with its shadow skin.
    static void addBentLimb(const CVector &position)
    {
        CSkeletonModel *skeleton = addBentSkeleton(position);
        const CMeshBuildData limb = describeLimb();
        // A shadow vertex follows a single bone, the first one in the vertex's skin weights.
        std::vector<CShadowSkinVertex> shadowVertices;
        for (size_t vertex = 0; vertex < limb.Vertices.size(); ++vertex)
            shadowVertices.push_back({limb.Vertices[vertex], limb.SkinWeights[vertex].MatrixId[0]});
        // Flattens the faces to three vertex indices each, which count in the same order as
        // shadowVertices.
        std::vector<uint32> shadowTriangles;
        for (const CMesh::CFace &face : limb.Faces)
            for (const CMesh::CCorner &corner : face.Corner)
                shadowTriangles.push_back(uint32(corner.Vertex));

        auto skin = makeProgressiveMesh<CMeshMRMSkinned>(limb, {.NumLods = 2, .Divisor = 2}, {redMaterial()});
        skin->getMeshGeom().setShadowSkin(shadowVertices, shadowTriangles);
        skeleton->bindSkin(place(std::move(skin)));
        skeleton->enableCastShadowMap(true);
    }

    static CMaterial redMaterial()
    {
        // Reflects no green, so the green channel tells a limb from the white ground.
        CMaterial red = makeMaterial();
        red.setLighting(true, CRGBA::Black, CRGBA::Red, CRGBA::Red);
        return red;
    }

    /// Ends the scene and the driver, and starts again with vertex programs on or off.
    void restart(bool programsOff)
    {
        // Whatever was placed before is lost, so tests restart first and build afterwards. The
        // option flag is set last because it belongs to the new driver.
        TearDown();
        SetUp();
        CWYXU::Driver->setOptionFlag(programsOff);
    }

    CTempDir Dir;
    // The last frame read back. The next readBack() overwrites it, so a test that compares two
    // frames copies the first.
    CBitmap Picture;
};

TEST_F(ScenePicture, ATexturedBoxIsLitByTheCosineOfEachSide)
{
    const std::string texture =
        writeTexture("box.tga", [](uint32 u, uint32 v) { return u < 2 && v < 2 ? CRGBA::Green : CRGBA::White; });
    place(makeMesh(describeBox(), {makeMaterial(texture)}));
    // A unit vector, so the cosines can be read off: 0.8 for the top gives 200, 0.6 for the side
    // towards -y gives 160, and 0 for the side towards +x leaves the ambient 40.
    scene().setSunDirection({0, 0.6f, -0.8f});
    CWYXU::Camera->lookAt({3, -4, 3}, {});
    render();

    EXPECT_TRUE(isNearColor(seenAt({0.5f, 0.5f, 1}), {200, 200, 200}));
    EXPECT_TRUE(isNearColor(seenAt({0.5f, -1, 0.5f}), {160, 160, 160}));
    EXPECT_TRUE(isNearColor(seenAt({1, 0.5f, 0.5f}), {40, 40, 40}));
    EXPECT_TRUE(isNearColor(seenAt({-0.5f, -0.5f, 1}), {0, 200, 0})) << "the picture's top left is at u = v = 0";
    EXPECT_TRUE(isNearColor(seenAt({0, 0, 2}), Sky));
}

TEST_F(ScenePicture, ALightMappedFloorFollowsItsLightGroupAndNotTheSun)
{
    const auto leftHalf = [](uint32 u, uint32) { return u < 2 ? CRGBA(120, 120, 120) : CRGBA::Black; };
    const auto nearHalf = [](uint32, uint32 v) { return v < 2 ? CRGBA(100, 100, 100) : CRGBA::Black; };
    CMeshBase::CMeshBaseBuildData base;
    base.Materials = {
        makeLightMapMaterial({writeTexture("floor_0.tga", leftHalf), writeTexture("floor_1.tga", nearHalf)})};
    base.Materials[0].setTexture(
        0, new CTextureFile(writeTexture("floor.tga", [](uint32, uint32) { return CRGBA(255, 255, 128); })));
    // Ties the second light map, the near half, to light group 3. The first map belongs to no
    // group and keeps its own grey.
    base.LightMapInfos = {{3, "lamp", {{0, 1}}}};
    CMeshBuildData floor = describeGrid(4, 4);
    addLightMapCoordinates(floor);
    auto mesh = std::make_unique<CMesh>();
    mesh->build(base, floor);
    static_cast<CMeshBaseInstance *>(place(std::move(mesh)))->bindAnimatedLights(scene());
    scene().setLightGroupColor(3, CRGBA::Red);
    CWYXU::Camera->lookAt({2, -2, 5}, {2, 2, 0});
    render();

    // The light maps add up and then scale the floor's texture. Here (120, 120, 120) plus the red
    // lamp's (100, 0, 0) is (220, 120, 120), and the texture's blue of 128 halves the last to 60.
    // The far right corner has neither map and stays black despite the sun.
    EXPECT_TRUE(isNearColor(seenAt({1, 1, 0}), {220, 120, 60}));
    EXPECT_TRUE(isNearColor(seenAt({1, 3, 0}), {120, 120, 60}));
    EXPECT_TRUE(isNearColor(seenAt({3, 1, 0}), {100, 0, 0}));
    EXPECT_TRUE(isNearColor(seenAt({3, 3, 0}), CRGBA::Black));
}

TEST_F(ScenePicture, BentSkinsCastTheirOwnShapeOnTheGround)
{
    CMeshBase::CMeshBaseBuildData base;
    base.Materials = {makeMaterial()};
    base.CollisionMeshMode = CMeshBase::CollisionMeshForce;
    CMeshBuildData grid = describeGrid(10, 10);
    auto ground = std::make_unique<CMesh>();
    ground->build(base, grid);
    CVisualCollisionManager receivers;
    // The collision mesh must be taken before the ground moves into place().
    receivers.addCollisionMesh(ground->getVisualCollisionMesh(), CMatrix::Identity, false, false);
    place(std::move(ground));

    CVertexStreamManager shadowVertices;
    scene().getRenderTrav().setShadowMeshSkinManager(&shadowVertices);
    scene().setShadowCollisionManager(&receivers);
    // Straight down, so a shadow lies at the same x and y as the part that casts it.
    scene().setSunDirection(-CVector::K);
    const CVector feet[] = {{2.5f, 4, 0}, {5.5f, 4, 0}};
    for (const CVector &foot : feet)
        addBentLimb(foot);
    CWYXU::Camera->lookAt({5, -2, 5}, {5, 4.5f, 0});
    render(2);
    // The scene holds pointers to two locals of this test, and it outlives them until TearDown, so
    // both are detached here.
    scene().setShadowCollisionManager(nullptr);
    scene().getRenderTrav().setShadowMeshSkinManager(nullptr);

    for (const CVector &foot : feet)
    {
        const CRGBA limb = seenAt(foot + CVector(1.2f, 1.2f, 1.2f));
        EXPECT_TRUE(limb.R > 150 && limb.G == 0) << limb.toString();
        // The camera sees this spot past the limb: at height 1 the sight lines pass about 1.2 and
        // 0.8 from the axes of the two limbs. Dark ground here is therefore shadow.
        EXPECT_LT(seenAt(foot + CVector(1.2f, 1.2f, 0)).G, 100) << "under the limb";
        EXPECT_TRUE(isNearColor(seenAt(foot + CVector(1.2f, 0.1f, 0)), {240, 240, 240})) << "under its mirror image";
    }
}

TEST_F(ScenePicture, ASkinDrawnThroughItsProgramMatchesTheSkinOfTheFixedPath)
{
    // Created before the loop, so that it also records what the driver logs while the first pass
    // draws.
    const CLogCapture log;
    CBitmap pictures[2];
    for (const bool off : {false, true})
    {
        restart(off);
        CMeshBuildData limb = describeLimb();
        limb.VertexFlags |= CVertexBuffer::PrimaryColorFlag;
        // Still air: the program only lights and projects what the processor skinned. Its variant that normalises
        // the skinned normals, as the fixed pipeline does.
        auto *still = new CMeshVPWindTree;
        still->LightingVariant = true;
        limb.MeshVertexProgram = still;
        addBentSkeleton({})->bindSkin(place(makeMesh(limb, {redMaterial()})));
        scene().setSunDirection(CVector(0.3f, 0.6f, -0.7f).normalized());
        CWYXU::Camera->lookAt({3, -4, 2}, {0.5f, 0.5f, 1.2f});
        render();
        pictures[off] = Picture;
    }
    // Without this check the test could pass with both pictures drawn by the fixed path.
    EXPECT_TRUE(log.contains("Compiled vertex program \"wyxvp/MeshVPWindTree/0/"));
    EXPECT_LE(countDifferentPixels(pictures[0], pictures[1], 4), 16);
    // Two empty pictures would match as well, so the limb has to differ from bare sky.
    EXPECT_GT(countDifferentPixels(pictures[0], plainPicture(Side, Side, Sky), 8), 2000) << "the limb shows";
}

TEST_F(ScenePicture, AWindTreeSwaysBetweenTwoFramesOnlyThroughItsProgram)
{
    for (const bool off : {false, true})
    {
        SCOPED_TRACE(off);
        restart(off);
        auto *wind = new CMeshVPWindTree;
        wind->LevelAmplitudeXY = {0.5f, 0.3f, 0.2f};
        wind->LevelFrequency = {1, 1.5f, 2};
        CMeshBuildData trunk = describeBox({-0.3f, -0.3f, 0}, {0.3f, 0.3f, 3});
        trunk.VertexFlags |= CVertexBuffer::PrimaryColorFlag;
        trunk.MeshVertexProgram = wind;
        place(makeMesh(trunk, {redMaterial()}));
        scene().setGlobalWindPower(1);
        CWYXU::Camera->lookAt({0, -8, 2}, {0, 0, 1.5f});
        render();
        const CBitmap early = Picture;
        // Drawn by hand, since render() would start again at time 0. The early picture was taken
        // at 0.9.
        scene().animate(1.25);
        CWYXU::clearFrame(Sky);
        scene().render();
        readBack();
        if (off)
            EXPECT_EQ(countDifferentPixels(early, Picture, 8), 0) << "the fixed path draws the tree where it stands";
        else
            EXPECT_GT(countDifferentPixels(early, Picture, 8), 200);
        EXPECT_GT(countDifferentPixels(early, plainPicture(Side, Side, Sky), 8), 1000) << "the tree shows";
    }
}

TEST_F(ScenePicture, ALetterIsTheFontsBitmapPixelForPixel)
{
    // Declared before the text context, which keeps a pointer to it, so that it is destroyed after
    // it.
    CGlyphCacheManager fonts;
    CTextContext text;
    text.init(CWYXU::Driver.get(), &fonts);
    text.setFontGenerator(FontPath);
    // The size must reach the font unscaled, because the expected bitmap is made at exactly 40.
    text.setKeep800x600Ratio(false);
    text.setFontSize(40);
    text.setColor(CRGBA::Green);

    // The second letter reaches a texture that is already uploaded.
    for (const char letter : {'R', 'g'})
    {
        CWYXU::clearFrame();
        text.printfAt(0.25f, 0.5f, "%c", letter);
        readBack();
        // The text starts at pixel (64, 128). Left shifts the first column and Top counts rows
        // upwards: with a Top of 28, row 0 lies at 100. The glyph's coverage is expected in the
        // green channel alone.
        const CFontGenerator::CGlyphBitmap glyph = text.getFontGenerator()->getBitmap(letter, 40);
        for (sint32 row = 0; row < sint32(glyph.Height); ++row)
            for (sint32 column = 0; column < sint32(glyph.Width); ++column)
                ASSERT_TRUE(
                    isNearColor(Picture.getPixelColor(Side / 4 + glyph.Left + column, Side / 2 - glyph.Top + row),
                                {0, glyph.Pixels[row * glyph.Pitch + column], 0}))
                    << letter << ' ' << column << ' ' << row;
    }
}

TEST_F(ScenePicture, AClustersNameStandsInItsMiddle)
{
    CGlyphCacheManager fonts;
    CTextContext text;
    text.init(CWYXU::Driver.get(), &fonts);
    text.setFontGenerator(FontPath);
    text.setColor(CRGBA::Green);
    CGroupContent content;
    content.Clusters = {makeRoom("hall", {-1, -1, -1}, {1, 1, 1})};
    CInstanceGroup group;
    content.buildInto(group);
    group.addToScene(scene());
    // The room is centred on the origin, so looking there puts its middle at pixel (128, 128).
    CWYXU::Camera->lookAt({3, -2, 1}, {});
    render();
    // Drawn over the finished frame, which is then read again because render() took its copy
    // before the name was there.
    group.displayDebugClusters(CWYXU::Driver.get(), &text);
    readBack();
    group.removeFromScene(scene());

    CVector sum;
    float count = 0;
    for (sint32 y = 0; y < Side; ++y)
        for (sint32 x = 0; x < Side; ++x)
            if (const CRGBA color = Picture.getPixelColor(x, y); color.G > 2 * color.R + 50)
            {
                sum += CVector(float(x), float(y), 0);
                ++count;
            }
    // Stops the test before the division below if hardly any green pixel was found.
    ASSERT_GT(count, 50);
    EXPECT_LT((sum / count - CVector(Side / 2, Side / 2, 0)).norm(), 6);
    EXPECT_EQ(text.getFontSize(), 12u);
}

TEST_F(ScenePicture, EachPressOfF12SavesOneScreenshot)
{
    // Screenshots land in the working directory, so the test moves into its own folder and can
    // list exactly what was saved.
    const CWorkingDir inside(Dir.path());
    for (const CRGBA color : {CRGBA::Red, CRGBA::Blue})
    {
        CWYXU::clearFrame(color);
        for (const CClassId &type : {EventKeyDownId, EventKeyUpId})
            CWYXU::EventServer.postEvent(std::make_unique<CEventKey>(type, KeyF12));
        // Delivers the posted key events, which has to happen before screenshot() can notice the
        // press.
        CWYXU::EventServer.pump();
        CWYXU::screenshot();
        // No new press came in between, so this call must save nothing: four calls and two presses
        // leave two files.
        CWYXU::screenshot();
    }
    EXPECT_EQ(Dir.files(), (std::vector<std::string>{"screenshot000.tga", "screenshot001.tga"}));
    // Blue shows that the second press saved its own frame under the next number.
    EXPECT_EQ(loadPicture(Dir.readBytes("screenshot001.tga")).getPixelColor(9, 9), CRGBA::Blue);
}

} // namespace
