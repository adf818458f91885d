/*
 * Checks camera sweeps against triangles and the life of a shadow map, from its projection to the
 * ground it darkens. Small caster and ground models stand in for real ones and record what the
 * shadow map manager asks of them, while a recording driver keeps each draw with its state. A
 * frame follows a fixed order: casters and receivers are added, chooseMapsToGenerate picks the
 * maps, generateShadowMaps fills and blurs them, renderProject hands them to the receivers, and
 * clearFrameLists empties the lists for the next frame.
 */
#include "support/3d/recording_driver.h"
#include "support/expected_assertion.h"
#include "support/log_capture.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/shadow/shadow_map.h"
#include "wyx/3d/shadow/shadow_map_manager.h"
#include "wyx/3d/shadow/shadow_poly_receiver.h"
#include "wyx/3d/texture/texture_blank.h"
#include "wyx/3d/visual_collision/sweep_query.h"
#include "wyx/3d/visual_collision/visual_collision_mesh.h"
#include "wyx/misc/math/polygon_2d.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <memory>
#include <random>
#include <tuple>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// A cube of side 2 under a light from straight above.
void projectCube(CShadowMap &map)
{
    CAxisBox cube;
    cube.setHalfSize({1, 1, 1});
    CMatrix projection;
    // The texture comes first because the projection leaves a margin that depends on its size:
    // with 64 texels the square of side 2 grows to 2 * 66 / 64 = 2.0625.
    map.initTexture(64);
    map.computeProjection(-CVector::K, CMatrix::Identity, cube, projection);
    map.setProjectionFromCamera(projection, CVector::K, 8);
}

// Projects a cube instead of drawing anything, so the draws that a test finds are those of the
// manager.
struct CCaster : CTransform
{
    // Holds a pointer to the manager and gives its texture back to it, so a caster is declared
    // after the scene that owns the manager and is destroyed before it.
    CShadowMap Map;

    int Generations = 0;

    // A final fade of 0 shows the shadow in full and 1 hides it; the tests want it visible from
    // the first frame.
    explicit CCaster(CShadowMapManager &manager) : Map(&manager) { Map.FinalFade = 0; }
    CShadowMap *getShadowMap() override { return &Map; }
    void generateShadowMap(const CVector &) override
    {
        projectCube(Map);
        ++Generations;
    }
    /// As the scene leaves a model that is deleted while a frame is drawn.
    void markDeleted() { _DeletionPending = true; }
};

struct CGround : CTransform
{
    std::vector<CRGBA> Shadows;

    void receiveShadowMap(CShadowMap *, const CVector &, CMaterial &material) override
    {
        // Copied at once, because the manager goes on with the same material for its next shadow.
        Shadows.push_back(material.getColor());
    }
    void markDeleted() { _DeletionPending = true; }
};

} // namespace

TEST(SweepQuery, StopsAtAWallInAnyDirection)
{
    // Two sets of axes, so that a sweep straight down is tried as well as a level one.
    for (const auto &[along, right, up] :
         {std::array{CVector::J, CVector::I, CVector::K}, {-CVector::K, CVector::I, CVector::J}})
        for (const auto &[radius, cone] : {std::pair{0.f, false}, {0.5f, false}, {0.5f, true}})
        {
            CSweepQuery query;
            query.initVolume({}, along * 10, radius, cone);
            // Each call may lower best and never raises it, so one value can be carried over many
            // triangles. NoHit turns into a free fraction of 1.
            float best = CSweepQuery::NoHit;
            // This triangle lies 5 to the side, beyond the largest radius of 0.5.
            query.minDistToTriangle(along + right * 5, along + right * 6, along + right * 5 + up, best);
            EXPECT_EQ(query.getFreeFraction(best), 1);
            // The wall crosses the sweep 3 units along its length of 10, hence 0.3. It is wide
            // enough to cover the whole radius.
            query.minDistToTriangle(along * 3 - right * 9 - up * 9, along * 3 + right * 9 - up * 9, along * 3 + up * 9,
                                    best);
            EXPECT_NEAR(query.getFreeFraction(best), 0.3f, cone ? 0.01f : 1e-4f);
        }
}

TEST(CameraCollision, GridsAgreeWithBruteForce)
{
    // A fixed seed gives the same triangles and sweeps in each run.
    std::mt19937 random(1);
    const auto point = [&](float reach) {
        // The braces fix the order of the three draws. Heights reach about a tenth of the width,
        // so the triangles form a flat slab that many sweeps cross.
        return CVector{float(random() % 999), float(random() % 999), float(random() % 99)} * (reach / 999);
    };

    std::vector<CVector> vertices;
    std::vector<uint32> indexes;
    CShadowPolyReceiver receiver;
    for (uint32 i = 0; i < 600; i += 3)
    {
        const CVector base = point(50);
        vertices.insert(vertices.end(), {base, base + point(9), base + point(9)});
        indexes.insert(indexes.end(), {i, i + 1, i + 2});
        // Adds and removes a stray triangle first. Its number must be free again for the real one,
        // so that with i = 3 the result is 1, and nothing of it may remain in the grid.
        receiver.removeTriangle(receiver.addTriangle({base, point(50), point(50)}));
        EXPECT_EQ(receiver.addTriangle({vertices[i], vertices[i + 1], vertices[i + 2]}), i / 3);
    }
    CVertexBuffer buffer;
    CVisualCollisionMesh mesh;
    ASSERT_TRUE(mesh.build(vertices, indexes, buffer));

    int hits = 0;
    for (int i = 0; i < 100; ++i)
    {
        const CVector start = point(50);
        const CVector end = point(50);
        // The cast relies on the three kinds having the values 0 to 2.
        const auto kind = CShadowPolyReceiver::TCameraQuery(i % 3);
        CSweepQuery query;
        // A segment has no radius here, yet the receiver below is given 0.2 for all kinds: it has
        // to ignore the radius for a segment.
        query.initVolume(start, end, kind == CShadowPolyReceiver::Segment ? 0 : 0.2f,
                         kind == CShadowPolyReceiver::Cone);
        float best = CSweepQuery::NoHit;
        for (size_t v = 0; v < vertices.size(); v += 3)
            query.minDistToTriangle(vertices[v], vertices[v + 1], vertices[v + 2], best);

        hits += best != CSweepQuery::NoHit;
        EXPECT_NEAR(mesh.getCameraCollision(CMatrix::Identity, query), query.getFreeFraction(best), 0.01f);
        EXPECT_NEAR(receiver.getCameraCollision(start, end, kind, 0.2f), query.getFreeFraction(best), 0.01f);
    }
    // Guards against agreement on misses alone, which would say nothing about the grids.
    EXPECT_GT(hits, 20);
}

TEST(ShadowPolyReceiver, DrawsWhatLiesInTheVolumeInBatches)
{
    CShadowMapManager manager;
    CShadowMap map(&manager);
    projectCube(map);
    // Puts the cube over x and y from 1 to 3 and z from 0 to 2.
    const CVector caster(2, 2, 1);

    CShadowPolyReceiver receiver;
    receiver.addTriangle({{-9, -9, 0}, {20, -9, 0}, {2, 20, 0}});
    // Lies at height 9, above the top of the volume, so it must not appear in the result.
    receiver.addTriangle({{1, 1, 9}, {3, 1, 9}, {2, 3, 9}});
    std::vector<CShadowVertex> clipped;
    // The polygon leaves out the corner (1, 3) of the shadow's square, yet the area expected below
    // is the whole square: here it picks triangles and does not cut them.
    receiver.computeClippedTrisWithPolyClip(&map, caster, {}, CPolygon2D(CTriangle({0, 0, 0}, {4, 0, 0}, {2, 4, 0})),
                                            clipped, true);
    float area = 0;
    // The sum is signed, so a triangle whose corners came out in the opposite order would be
    // subtracted.
    for (size_t i = 0; i < clipped.size(); i += 3)
        area += (clipped[i + 1].Pos - clipped[i].Pos).cross(clipped[i + 2].Pos - clipped[i].Pos).z / 2;
    EXPECT_NEAR(area, 4 * (66.f / 64) * (66.f / 64), 1e-3f);

    // Each triangle has its own height, down to -2.2, which is still inside the volume, so that
    // they share just the corner (2, 2, 0).
    for (int i = 1; i <= 22000; ++i)
        receiver.addTriangle({{2, 2, 0}, {2.5f, 2, float(i) / -1e4f}, {2, 2.5f, float(i) / -1e4f}});
    CRecordingDriver driver;
    CMaterial material;
    receiver.render(&driver, material, &map, caster, {});
    EXPECT_EQ(driver.Draws.size(), 2u);
    // The 22000 small triangles and the ground; the one at height 9 is missing. Together they have
    // 66003 corners, which the test expects in two draws.
    EXPECT_EQ(driver.countTriangles(), 22001u);
}

TEST(VisualCollisionMesh, DrawsOnlyItsTrianglesInTheVolume)
{
    CShadowMapManager manager;
    CShadowMap map(&manager);
    projectCube(map);
    // Caster and mesh are both moved by 100, so in the mesh's own coordinates the shadow still
    // falls around the origin.
    const CVector caster(100, 0, 1);
    CMatrix world;
    world.setPos({100, 0, 0});

    auto buffer = std::make_unique<CVertexBuffer>();
    buffer->setVertexFormat(CVertexBuffer::PositionFlag);
    buffer->setNumVertices(6);
    CVisualCollisionMesh mesh;
    mesh.build({{0, 0, 9}, {1, 0, 9}, {0, 1, 9}, {-9, -9, 0}, {9, -9, 0}, {0, 9, 0}}, {0, 1, 2, 3, 4, 5}, *buffer);

    CRecordingDriver driver;
    CMaterial material;
    material.enableUserTexMat(0);
    material.enableUserTexMat(1);
    CIndexBuffer scratch;
    const CShadowProjector projector;
    const CShadowContext context{driver, map, caster, map.getWorldBox(caster), projector, material, scratch};
    mesh.receiveShadowMap(world, context);
    // The mesh does not own its vertices. With the buffer gone the second call must draw nothing,
    // so the count stays at 1.
    buffer.reset();
    mesh.receiveShadowMap(world, context);
    ASSERT_EQ(driver.Draws.size(), 1u);
    EXPECT_EQ(driver.Draws[0].Indexes, (std::vector<uint32>{3, 4, 5}));
}

TEST(ShadowMapManager, GeneratesBlursAndProjectsEveryCaster)
{
    CRecordingDriver driver;
    CScene scene;
    scene.setDriver(&driver);
    scene.setSunAmbient({100, 100, 100});
    // The sun has red light alone, so a shadow darkens red and leaves green and blue at 255.
    scene.setSunDiffuse({201, 0, 0});
    CShadowMapManager &manager = scene.getRenderTrav().getShadowMapManager();

    CGround ground;
    std::vector<std::unique_ptr<CCaster>> casters;
    for (int i = 0; i < 6; ++i)
    {
        CCaster &caster = *casters.emplace_back(std::make_unique<CCaster>(manager));
        caster.freezeStaticLightSetup({}, 255, nullptr);
        manager.addVisibleCaster(&caster);
    }
    casters.back()->Map.FinalFade = 0.5f;
    manager.addReceiver(&ground);
    manager.chooseMapsToGenerate(&scene);
    manager.generateShadowMaps(&scene);

    std::vector<uint32> quads;
    for (const CRecordingDriver::CDraw &draw : driver.Draws)
        quads.push_back(draw.getPrimitiveCount());
    // The last six draws of one quad each match the six casters, whose maps are filled one after
    // the other.
    EXPECT_EQ(quads, (std::vector<uint32>{12, 2, 12, 2, 12, 1, 1, 1, 1, 1, 1}));
    // Counted from 0 the last caster is number 5, which in a grid of four a row is column 1 of row
    // 1, a quarter along both sides.
    EXPECT_EQ(driver.Draws.back().UVs.at(0), CUV(0.25f, 0.25f));
    // The copy into a caster's own map reads the texture that the first draw went to.
    EXPECT_EQ(driver.Draws.back().Material.getTexture(0), driver.Draws.front().State.RenderTarget);
    EXPECT_TRUE(!driver.State.RenderTarget && driver.State.ColorMask[0]);

    manager.renderProject(&scene);
    ASSERT_EQ(ground.Shadows.size(), 6u);
    EXPECT_EQ(ground.Shadows.front(), CRGBA(128, 255, 255));
    // Half faded, red lies halfway between 128 and 255, at 191.
    EXPECT_EQ(ground.Shadows.back(), CRGBA(191, 255, 255));

    CShadowMap &map = casters[0]->Map;
    const ITexture *texture = map.getTexture();
    map.DistanceFade = 1.5f;
    // Clamps the distance fade to 1, which hides the shadow and returns its texture, so the next
    // request for that size gets the same one.
    map.clampFades();
    EXPECT_EQ(manager.allocateTexture(64), texture);
}

TEST(ShadowMapManager, LeavesOutACasterAndAReceiverDeletedDuringTheFrame)
{
    CRecordingDriver driver;
    CScene scene;
    scene.setDriver(&driver);
    CShadowMapManager &manager = scene.getRenderTrav().getShadowMapManager();

    CGround ground;
    CGround deletedGround;
    CCaster kept(manager);
    CCaster deleted(manager);
    for (CCaster *caster : {&kept, &deleted})
    {
        caster->freezeStaticLightSetup({}, 255, nullptr);
        manager.addVisibleCaster(caster);
    }
    manager.addReceiver(&ground);
    manager.addReceiver(&deletedGround);
    manager.chooseMapsToGenerate(&scene);
    // Marked after the maps were chosen, so the manager has the caster on its list and must look
    // again before it generates.
    deleted.markDeleted();
    deletedGround.markDeleted();
    manager.generateShadowMaps(&scene);
    EXPECT_EQ(kept.Generations, 1);
    EXPECT_EQ(deleted.Generations, 0);
    EXPECT_FALSE(deleted.getStateFlag(CTransform::IsGeneratingShadowMap));

    // Gives the deleted caster a texture, so that it is left out because of its deletion and not
    // for want of a map.
    deleted.Map.initTexture(64);
    manager.renderProject(&scene);
    EXPECT_EQ(ground.Shadows.size(), 1u);
    EXPECT_TRUE(deletedGround.Shadows.empty());
}

TEST(ShadowMapManager, PutsDrawingBackOnTheFaceRegionMaskAndScissorItFound)
{
    CRecordingDriver driver;
    CScene scene;
    scene.setDriver(&driver);
    CShadowMapManager &manager = scene.getRenderTrav().getShadowMapManager();
    CCaster caster(manager);
    caster.freezeStaticLightSetup({}, 255, nullptr);
    manager.addVisibleCaster(&caster);
    manager.chooseMapsToGenerate(&scene);

    // As a water environment map leaves it while its scene draws one face of the cube.
    const CCountedPtr<ITexture> cube = new CTextureBlank;
    // A region, a mip level and a face that are not the defaults, so that a plain reset to the
    // whole texture would show.
    driver.setRenderTarget(cube, 2, 4, 8, 16, 1, 3);
    // And a view that keeps the frame's alpha, drawn on the left half.
    driver.setColorWriteMask(true, true, true, false);
    const CScissorRect half{0, 0, 0.5f, 1};
    driver.setScissor(half);
    manager.generateShadowMaps(&scene);
    // Makes sure the manager did draw elsewhere; otherwise an unchanged state would prove nothing.
    ASSERT_EQ(caster.Generations, 1);
    EXPECT_EQ(driver.State.RenderTarget, cube.get());
    EXPECT_EQ(driver.State.TargetRect, CIntRect(2, 4, 8, 16));
    EXPECT_EQ(driver.State.TargetMipLevel, 1u);
    EXPECT_EQ(driver.State.TargetCubeFace, 3u);
    EXPECT_EQ(driver.State.ColorMask, (std::array<bool, 4>{true, true, true, false}));
    EXPECT_EQ(driver.State.Scissor, half);
}

TEST(ShadowMapManager, BlursWithAsManySamplesAsTheCurrentDriverMixes)
{
    CRecordingDriver oneStage;
    oneStage.Caps.TextureStages = 1;
    CRecordingDriver fourStages;
    CScene scene;
    CShadowMapManager &manager = scene.getRenderTrav().getShadowMapManager();
    CCaster caster(manager);
    caster.freezeStaticLightSetup({}, 255, nullptr);

    // The first driver comes back at the end, so the manager has to follow the number of stages
    // down as well as up.
    for (CRecordingDriver *driver : {&oneStage, &fourStages, &oneStage})
    {
        // The first driver still holds the draws of its earlier turn.
        driver->Draws.clear();
        scene.setDriver(driver);
        manager.addVisibleCaster(&caster);
        manager.chooseMapsToGenerate(&scene);
        manager.generateShadowMaps(&scene);
        manager.clearFrameLists();

        // Each pass clears the borders and then blurs in one quad.
        const CMaterial &blur = driver->Draws.at(1).Material;
        for (uint32 stage = 0; stage < 4; ++stage)
            EXPECT_EQ(blur.getTexture(stage) != nullptr, stage < driver->Caps.TextureStages) << stage;
    }
}

TEST(ShadowMapManager, ReportsATextureReleasedTwiceAndKeepsItOnce)
{
    CRecordingDriver driver;
    CScene scene;
    scene.setDriver(&driver);
    CShadowMapManager &manager = scene.getRenderTrav().getShadowMapManager();
    ITexture *texture = manager.allocateTexture(64);
    manager.releaseTexture(texture);
    {
        // Covers its block alone: an assertion outside it is not expected.
        const CExpectedAssertion twice("released already");
        manager.releaseTexture(texture);
    }
    EXPECT_EQ(manager.allocateTexture(64), texture);
    // Had the free list held the texture twice, this call would hand it to a second user.
    EXPECT_NE(manager.allocateTexture(64), texture);

    // Trimming to another size destroys each free texture once.
    manager.releaseTexture(texture);
    {
        const CExpectedAssertion twice("released already");
        manager.releaseTexture(texture);
    }
    scene.setShadowMapTextureSize(32);
    manager.generateShadowMaps(&scene);
}

TEST(ShadowMap, ClampsItsFadesAndHidesOneThatIsNotANumber)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row has distance, off-screen and on-screen fade before and after clamping. Around is
    // the larger of the first two, and Final the largest of all three: 0.2, 0.4 and 0.9 give 0.4
    // and 0.9. The texture goes when Around reaches 1, but stays when it is the on-screen fade
    // alone that hides the shadow, as in the last row.
    const struct
    {
        std::array<float, 3> Fades;
        std::array<float, 3> Clamped;
        float Around;
        float Final;
        bool Kept;
    } cases[] = {{{1.5f, -2, 0.3f}, {1, 0, 0.3f}, 1, 1, false},
                 {{0.2f, 0.4f, 0.9f}, {0.2f, 0.4f, 0.9f}, 0.4f, 0.9f, true},
                 {{nan, 0.2f, 0}, {1, 0.2f, 0}, 1, 1, false},
                 {{0, 0.2f, nan}, {0, 0.2f, 1}, 0.2f, 1, true}};
    CShadowMapManager manager;
    for (const auto &[fades, clamped, around, final, kept] : cases)
    {
        CShadowMap map(&manager);
        map.initTexture(64);
        std::tie(map.DistanceFade, map.OutScreenFade, map.InScreenFade) = std::tuple(fades[0], fades[1], fades[2]);
        map.clampFades();
        // Not-a-number equals nothing, itself included, so this comparison also shows that it has
        // been replaced, by 1.
        EXPECT_EQ((std::array{map.DistanceFade, map.OutScreenFade, map.InScreenFade}), clamped);
        EXPECT_EQ(map.getFadeAround(), around);
        EXPECT_EQ(map.FinalFade, final);
        EXPECT_EQ(map.getTexture() != nullptr, kept);
    }
}

TEST(ShadowMap, WithoutAManagerIsReportedAndGetsNoTexture)
{
    std::unique_ptr<CShadowMap> map;
    {
        const CExpectedAssertion noManager("smm");
        map = std::make_unique<CShadowMap>(nullptr);
    }
    map->initTexture(64);
    EXPECT_EQ(map->getTexture(), nullptr);
    EXPECT_EQ(map->getTextureSize(), 0u);
    // A full fade would return the texture to the manager, which this map does not have.
    map->DistanceFade = 1;
    map->clampFades();
}

TEST(ShadowMapManager, DrawsNoShadowWhileTheirFilterIsOff)
{
    CRecordingDriver driver;
    CScene scene;
    scene.setDriver(&driver);
    CShadowMapManager &manager = scene.getRenderTrav().getShadowMapManager();
    CGround ground;
    CCaster caster(manager);
    caster.freezeStaticLightSetup({}, 255, nullptr);

    for (const bool on : {true, false, true})
    {
        // The same caster goes through three frames, so its map still has a texture when the
        // filter is off.
        scene.enableRenderFilter(FilterSkeleton, on);
        manager.addVisibleCaster(&caster);
        manager.addReceiver(&ground);
        manager.chooseMapsToGenerate(&scene);
        manager.generateShadowMaps(&scene);
        manager.renderProject(&scene);
        // Caster and receiver are added again each frame, so without this they would be listed
        // twice.
        manager.clearFrameLists();
    }
    // The map made in the first frame is not shown, frozen, in the second.
    EXPECT_EQ(caster.Generations, 2);
    EXPECT_EQ(ground.Shadows.size(), 2u);
}

TEST(ShadowPolyReceiver, ReportsACornerThatIsNotANumberAndKeepsTheOtherTriangles)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    CShadowPolyReceiver receiver;
    uint32 unknown = 0;
    {
        const CExpectedAssertion notANumber("isValidDouble");
        // The triangle is reported but still gets a number, which can be removed later like any
        // other.
        unknown = receiver.addTriangle({{nan, 0, 0}, {0, 0, 0}, {0, 10, 0}});
    }
    const uint32 ground = receiver.addTriangle({{-9, -9, 0}, {9, -9, 0}, {0, 9, 0}});
    // Shares two corners with the ground, so removing the ground must not take them away from this
    // triangle.
    receiver.addTriangle({{-9, -9, 0}, {9, -9, 0}, {0, -20, 0}});
    // From height 5 to -5 the ground at 0 is halfway.
    EXPECT_FLOAT_EQ(receiver.getCameraCollision({1, 1, 5}, {1, 1, -5}, CShadowPolyReceiver::Segment, 0), 0.5f);
    EXPECT_FLOAT_EQ(receiver.getCameraCollision({1, 1, 5}, {1, 1, -5}, CShadowPolyReceiver::Cylinder, 0.1f), 0.5f);

    // Its removal gives back its own vertices only.
    const CLogCapture warnings;
    receiver.removeTriangle(unknown);
    receiver.removeTriangle(ground);
    // At y = -12 the sweep meets the triangle that remains, while at (1, 1) nothing is left and
    // the fraction is 1.
    EXPECT_FLOAT_EQ(receiver.getCameraCollision({1, -12, 5}, {1, -12, -5}, CShadowPolyReceiver::Segment, 0), 0.5f);
    EXPECT_EQ(receiver.getCameraCollision({1, 1, 5}, {1, 1, -5}, CShadowPolyReceiver::Segment, 0), 1);
    EXPECT_FALSE(warnings.contains("_VertexMap")) << warnings.text();
}
