/*
 * Plays flares and trails frame by frame in a small scene and checks their timing, their geometry
 * and what they refuse. The fixture joins a scene to a recording driver; frame() advances the time
 * by a quarter of a second, renders, and swaps buffers, and the tests then read the recorded draws
 * and the state of the model. Tests with several views render more than once between one animation
 * step and one swap, because effects must advance by time and not by the number of renders. Stored
 * shapes are built as byte records by two helpers, one for flares and one for trails.
 */
#include "support/3d/meshes.h"
#include "support/3d/recording_driver.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/effect/flare_model.h"
#include "wyx/3d/effect/flare_shape.h"
#include "wyx/3d/effect/seg_remanence.h"
#include "wyx/3d/effect/seg_remanence_shape.h"
#include "wyx/3d/effect/trail_history.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/scene/shape_bank.h"
#include "wyx/3d/texture/texture_mem.h"

#include <gmock/gmock.h>

#include <limits>

using namespace KV3D;
using namespace KVTEST;

namespace
{

// Versions 1 and 3 add no bytes to the version before them, and neither does 5, so those records
// differ only in the version byte. The reader has to tell their meaning from that byte.
Bytes flareRecord(int version)
{
    CBytes bytes;
    bytes.u8(version, 1, 2, 3, 4).f32(0.5, 2).u8(1).f32(0.7).u8(1);
    for (int i = 0; i < 10; ++i)
        bytes.u64(0).f32(i, -i);
    bytes.u8(0).f32(300, 0.8).u8(1, 5, 6, 7, 8).f32(9).u8(0);
    if (version >= 2)
        bytes.f32(250);
    if (version >= 4)
        bytes.str("halo").u8(1).f32(0.1, 45).u8(1, 0);
    return bytes;
}

// With the default arguments the trail has 4 slices of 0.25 s, so it unrolls in one second and, at
// a ratio of 2, rolls up in half a second. Its two corners are one unit apart in z, and the
// default scale of 2 in version 2 makes the ribbon two units wide.
Bytes trailRecord(int version, uint32 slices = 4, float sliceTime = 0.25f, float rollupRatio = 2)
{
    CBytes bytes;
    bytes.u8(version).u32(slices).f32(sliceTime).u32(2).f32(0, 0, 0, 0, 0, 1).append(storedBytes(CMaterial()));
    bytes.u8(0).f32(0, 0, 0, 9, 9, 9).u8(1).u64(1).append(storedBytes(CMaterialAnimBase()));
    if (version >= 1)
        bytes.f32(rollupRatio);
    if (version >= 2)
        bytes.u8(0).f32(0, 10, 0).u8(0).f32(0, 0, 0, 1).u8(0).f32(2, 2, 2);
    return bytes;
}

struct Effects : testing::Test
{
    // Declared before the scene, so it is destroyed after it and is still there while the scene's
    // models let go of their driver resources.
    CRecordingDriver Driver;
    CScene Scene;
    double Time = 0;

    Effects()
    {
        // The models must be registered before the scene can create its roots and the camera.
        CScene::registerDefaultModels();
        Scene.setDriver(&Driver);
        Scene.createDefaultRoots();
        Scene.setCam(Scene.createModel<CCamera>(CameraId));
        Scene.getCam()->setPerspective(1.5f, 1, 0.1f, 100);
    }

    // Earlier draws are cleared first, so Draws holds one frame when a test looks at it. The swap
    // comes last and closes the frame for the driver.
    void frame()
    {
        Driver.Draws.clear();
        Scene.animate(Time += 0.25);
        Scene.render();
        Driver.swapBuffers();
    }
};

} // namespace

TEST(EffectShapes, ReadEveryVersionAndRewriteTheNewest)
{
    for (int version = 0; version <= 5; ++version)
    {
        const auto flare = readStored<CFlareShape>(flareRecord(version));
        // Versions 4 and 5 have the same fields, yet only 5 turns this on, so an older flare keeps
        // its look.
        EXPECT_EQ(flare.getFirstFlareDepthScaled(), version == 5);
        EXPECT_EQ(flare.getDistMax(), version >= 2 ? 250 : 1000);
        EXPECT_EQ(flare.getFirstFlareFacesViewer(), version < 4);
    }
    for (int version = 0; version <= 2; ++version)
    {
        auto trail = readStored<CSegRemanenceShape>(trailRecord(version));
        EXPECT_EQ(trail.getRollupRatio(), version >= 1 ? 2 : 1);
        EXPECT_EQ(trail.getDefaultScale().getDefault().x, version >= 2 ? 2 : 1);
    }
    EXPECT_EQ(storedBytes(readStored<CFlareShape>(flareRecord(5))), flareRecord(5));
    EXPECT_EQ(storedBytes(CSegRemanenceShape(readStored<CSegRemanenceShape>(trailRecord(2)))), trailRecord(2));
    expectEveryCutThrows<CFlareShape>(flareRecord(5));
    // One slice is too few for a trail and 2^30 are more than its ribbon can index. Both must be
    // refused while reading.
    for (const uint32 slices : {1u, 1u << 30})
        EXPECT_THROW(readStored<CSegRemanenceShape>(trailRecord(2, slices)), KVMISC::EStream) << slices;
}

TEST_F(Effects, AFlareFollowsItsVisibilityTwoFramesLate)
{
    auto *shape = new CFlareShape;
    shape->setFadeDuration(0.5f);
    shape->setTexture(0, CTextureMem::getWhitePixelTexture());
    shape->setTexture(1, CTextureMem::getWhitePixelTexture());
    shape->setRelativePos(1, 1);
    shape->getDefaultPos().setDefault({3, 10, 0});
    auto *flare = static_cast<CFlareModel *>(shape->createInstance(Scene));

    // A fade of 0.5 s moves the intensity by 0.5 in a frame of 0.25 s. The first two frames stay
    // at 0 because no visibility result has arrived yet; the next two give 0.5 and 1.
    for (const float intensity : {0.f, 0.f, 0.5f, 1.f})
    {
        frame();
        EXPECT_EQ(flare->getIntensity(0), intensity);
    }
    ASSERT_EQ(Driver.Draws.size(), 3u);
    // The flare at x = 3 has its first corner one unit out, at 4. The second, with a relative
    // position of 1, is centred on the view, so its corners mirror each other in x. The third draw
    // is the visibility test, which writes no colour.
    EXPECT_EQ(Driver.Draws[0].Positions.at(0), CVector(4, 10, 1));
    EXPECT_NEAR(Driver.Draws[1].Positions.at(0).x, -Driver.Draws[1].Positions.at(2).x, 1e-3f);
    EXPECT_FALSE(Driver.Draws[2].State.ColorMask[0]);

    Driver.Caps.VisibleSamples = 0;
    // Hiding the flare shows the same delay: two more frames at 1, then the fade down to 0.
    for (const float intensity : {1.f, 1.f, 0.5f, 0.f})
    {
        frame();
        EXPECT_EQ(flare->getIntensity(0), intensity);
    }
    Scene.deleteModel(flare);
    EXPECT_EQ(Driver.LiveQueries, 0u);
}

TEST_F(Effects, AFlareTestLeavesTheViewItsColourMask)
{
    CShapeBank bank;
    bank.add("occluder.shape", makeMesh(describeBox()).release());
    Scene.setShapeBank(&bank);
    // Tested by its centre, then by a mesh, in a view drawn so as to keep the alpha of the frame.
    for (const std::string occluder : {"", "occluder.shape"})
    {
        auto *shape = new CFlareShape;
        shape->setTexture(0, CTextureMem::getWhitePixelTexture());
        shape->getDefaultPos().setDefault({3, 10, 0});
        shape->setOcclusionMeshName(occluder);
        auto *flare = static_cast<CFlareModel *>(shape->createInstance(Scene));
        const std::array<bool, 4> keepAlpha{true, true, true, false};
        // The test of a flare switches colour writes off for itself. It must put back the view's
        // own mask, not a full one, or the alpha of the frame would be overwritten from then on.
        Driver.setColorWriteMask(true, true, true, false);
        for (int frames = 0; frames < 3; ++frames)
            frame();
        ASSERT_FALSE(Driver.Draws.empty()) << "the flare was tested and drawn";
        EXPECT_EQ(Driver.State.ColorMask, keepAlpha) << occluder;
        Scene.deleteModel(flare);
    }
    // The bank is a local and dies before the fixture's scene, so the scene must let go of it
    // here.
    Scene.setShapeBank(nullptr);
}

TEST_F(Effects, AFlareFadesInEveryViewOfAFrame)
{
    auto *shape = new CFlareShape;
    shape->setFadeDuration(0.5f);
    shape->setTexture(0, CTextureMem::getWhitePixelTexture());
    shape->getDefaultPos().setDefault({0, 10, 0});
    auto *flare = static_cast<CFlareModel *>(shape->createInstance(Scene));

    for (const float intensity : {0.f, 0.f, 0.5f, 1.f})
    {
        Scene.animate(Time += 0.25);
        // Both views reach the same values as a single view would. Intensity is kept per view, and
        // a second render in the same step must not advance the fade again.
        for (const uint32 view : {0u, 1u})
        {
            Scene.setFlareContext(view);
            Scene.render();
        }
        Driver.swapBuffers();
        EXPECT_EQ(flare->getIntensity(0), intensity);
        EXPECT_EQ(flare->getIntensity(1), intensity);
    }
}

TEST_F(Effects, ATrailLiesAlongItsPathAndRollsUp)
{
    auto *shape = new CSegRemanenceShape;
    loadFromBytes(*shape, trailRecord(2));
    CTransformShape *trail = shape->createInstance(Scene);
    trail->start();
    for (int step = 0; step <= 8; ++step)
    {
        trail->setPos({float(step), 10, 0});
        frame();
    }

    // 4 slices of one segment with two triangles each make 8.
    ASSERT_EQ(Driver.countTriangles(), 8u);
    const CRecordingDriver::CDraw &ribbon = Driver.Draws[0];
    for (size_t i = 0; i < ribbon.Positions.size(); ++i)
    {
        // The trail moves one unit a frame, which is one slice. The rows at u = 0, 0.25, 0.5 and
        // 0.75 lie at x = 8, 7, 6 and 5, and the last row stays at 5.
        EXPECT_NEAR(ribbon.Positions[i].x, 8 - std::min(4 * ribbon.UVs[i].u, 3.f), 1e-4f);
        EXPECT_NEAR(ribbon.Positions[i].z, 2 * ribbon.UVs[i].v, 1e-4f);
    }

    // Started again while it rolls up, it unrolls from where it was.
    trail->stop();
    // One frame of rolling up takes the ratio from 1 to 0.5, and two frames of unrolling bring it
    // back to 1. Had the restart begun at 0, the ratio would be 0.5 here and the next stop would
    // end the trail after one frame instead of two.
    frame();
    trail->start();
    frame();
    frame();
    EXPECT_TRUE(trail->isStarted());

    trail->stop();
    frame();
    EXPECT_TRUE(trail->isStarted());
    frame();
    EXPECT_FALSE(trail->isStarted());
}

TEST_F(Effects, ATrailUnrollsAndEndsAlikeInWhicheverViewsOfAFrameSeeIt)
{
    // The second camera looks at the trail from behind the first, which sees nothing of it.
    CCamera *const cameras[] = {Scene.getCam(), Scene.createModel<CCamera>(CameraId)};
    cameras[1]->setPerspective(1.5f, 1, 0.1f, 100);
    // A camera at y = 1000 has the trail, at y = 10, behind it. The three cases let the first, the
    // second and both cameras see it.
    const std::vector<bool> seenBy[] = {{true, false}, {false, true}, {true, true}};
    // Past the scene's first step, so that each frame is 0.25 s and the trail unrolls in 4 of them.
    Scene.animate(Time);
    for (const std::vector<bool> &seen : seenBy)
    {
        for (size_t view = 0; view < 2; ++view)
            cameras[view]->setPos({0, seen[view] ? 0.f : 1000.f, 0});
        auto *shape = new CSegRemanenceShape;
        loadFromBytes(*shape, trailRecord(2));
        auto *trail = static_cast<CSegRemanence *>(shape->createInstance(Scene));
        // Hides the fixture's frame(), which renders once; this one renders each camera between a
        // single step and a single swap.
        const auto frame = [&]
        {
            Driver.Draws.clear();
            Scene.animate(Time += 0.25);
            for (CCamera *camera : cameras)
            {
                Scene.setCam(camera);
                Scene.render();
            }
            Driver.swapBuffers();
        };

        trail->start();
        for (int step = 0; step <= 8; ++step)
        {
            trail->setPos({float(step), 10, 0});
            frame();
            // After step 0 the ratio is 0.25 and from step 3 on it is 1, in all three cases.
            // Counting renders would make it grow twice as fast, and counting sightings would tie
            // it to the cameras.
            EXPECT_NEAR(trail->getUnrollRatio(), std::min(0.25f * float(step + 1), 1.f), 1e-5f) << step;
        }
        ASSERT_FALSE(Driver.Draws.empty());
        const CRecordingDriver::CDraw &ribbon = Driver.Draws.back();
        for (size_t i = 0; i < ribbon.Positions.size(); ++i)
            EXPECT_NEAR(ribbon.Positions[i].x, 8 - std::min(4 * ribbon.UVs[i].u, 3.f), 1e-4f);

        // It rolls up twice as fast as it unrolled.
        trail->stop();
        frame();
        EXPECT_TRUE(trail->isStarted());
        frame();
        EXPECT_FALSE(trail->isStarted());
        // The scene and its time go on into the next case, so the old trail has to leave before a
        // new one is made.
        Scene.deleteInstance(trail);
    }
    Scene.setCam(cameras[0]);
}

TEST_F(Effects, ATrailWithoutSlicesOrRollUpIsRefusedAndDoesNotStart)
{
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float Infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float SliceTime;
        float RollupRatio;
    } badRecords[] = {{NaN, 2}, {-0.25f, 2}, {Infinity, 2}, {0.25f, NaN}, {0.25f, 0}, {0.25f, -1}, {0.25f, Infinity}};
    for (const auto &[sliceTime, rollupRatio] : badRecords)
        EXPECT_THROW(readStored<CSegRemanenceShape>(trailRecord(2, 4, sliceTime, rollupRatio)), KVMISC::EStream)
            << sliceTime << " " << rollupRatio;
    // A slice time of 0 may be stored, unlike a negative or non-finite one; it is start() that
    // turns such a trail down.
    EXPECT_EQ(readStored<CSegRemanenceShape>(trailRecord(2, 4, 0)).getSliceTime(), 0);

    auto *shape = new CSegRemanenceShape;
    loadFromBytes(*shape, trailRecord(2));
    {
        // NaN fails this comparison as it fails every ordered one, so it is refused along with
        // zero and negative values, and the old ratio stays.
        const CExpectedAssertion refused("ratio > 0");
        shape->setRollupRatio(NaN);
    }
    EXPECT_EQ(shape->getRollupRatio(), 2);

    auto *trail = static_cast<CSegRemanence *>(shape->createInstance(Scene));
    for (const float sliceTime : {0.f, NaN, -0.25f, Infinity})
    {
        trail->setSliceTime(sliceTime);
        trail->start();
        EXPECT_FALSE(trail->isStarted()) << sliceTime;
    }
}

TEST_F(Effects, ATrailWithoutAShapeReportsAndDoesNothing)
{
    auto *trail = Scene.createModel<CSegRemanence>(SegRemanenceId);
    EXPECT_NE(trail->getDefaultTrack(ITransformable::PosValue), nullptr);
    {
        // One guard covers both calls, which must report the absent shape and return without
        // starting.
        const CExpectedAssertion refused("shape");
        trail->setupFromShape();
        trail->start();
    }
    EXPECT_FALSE(trail->isStarted());
    frame();
}

TEST_F(Effects, TheTestMeshesOfAFlareWithoutAShapeAreNotDrawn)
{
    CShapeBank bank;
    Scene.setShapeBank(&bank);
    Scene.createModel(FlareModelId);
    frame();
    // Clears what the ordinary frame recorded, so that the check below sees just the test meshes.
    Driver.Draws.clear();
    {
        const CExpectedAssertion refused("Shape");
        Scene.renderOcclusionTestMeshs();
    }
    EXPECT_TRUE(Driver.Draws.empty());
    Scene.setShapeBank(nullptr);
}

TEST(EffectShapes, ATrailShapeRefusesSizesThatItsRibbonCannotIndex)
{
    CSegRemanenceShape shape;
    // A trail has one row more than it has slices: 32768 rows of 2 corners make 65536 vertices,
    // the most that 16-bit indices reach. One more slice gives 65538 and a third corner 98304, so
    // both are refused and the old sizes stay.
    shape.setNumSlices(32767);
    shape.setNumCorners(2);
    EXPECT_EQ(shape.getNumSlices(), 32767u);
    {
        const CExpectedAssertion refused("MaxVertices");
        shape.setNumSlices(32768);
        shape.setNumCorners(3);
    }
    {
        const CExpectedAssertion refused("2");
        shape.setNumSlices(1);
        shape.setNumCorners(0);
    }
    EXPECT_EQ(shape.getNumSlices(), 32767u);
    EXPECT_EQ(shape.getNumCorners(), 2u);
}

TEST(TrailHistory, TheSampleAfterARestartFillsEveryRowUpToTheOldest)
{
    CTrailHistory history;
    history.resize(4, 2);
    const auto expectEveryRow = [&](const std::vector<CVector> &corners)
    {
        // Runs up to and including the slice count, since 4 slices lie between 5 rows.
        for (uint32 row = 0; row <= history.getNumSlices(); ++row)
        {
            SCOPED_TRACE(row);
            EXPECT_THAT(history.getRow(row), testing::ElementsAreArray(corners));
        }
    };

    const std::vector<CVector> first{{1, 2, 3}, {4, 5, 6}};
    history.sample(0.1, 0.25, first);
    expectEveryRow(first);

    // Six samples, more than the 4 slices, put differing positions in the rows. A row that
    // outlived the restart would then show, as it would stretch the ribbon back to the old place.
    for (int step = 1; step <= 6; ++step)
        history.sample(0.1 + 0.25 * step, 0.25, std::vector<CVector>{{float(step), 0, 0}, {0, float(step), 0}});
    history.restart();
    const std::vector<CVector> moved{{50, 60, 70}, {-8, -9, -10}};
    history.sample(2.0, 0.25, moved);
    expectEveryRow(moved);
}
