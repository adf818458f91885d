/*
 * Drives a single cloud volume through noise, lighting, billboards and display against a recording
 * driver, and checks the draws, copies and driver state it leaves behind. The fixture builds a
 * cloud that is already reset, so a test can go straight to the stage it is about. Generating
 * fills the density texture and lighting then reads it, and both work in targets shared through
 * the fixture. Draws pile up in the driver, so tests clear them just before the call they measure
 * and then address them by index.
 */
#include "support/3d/recording_driver.h"
#include "wyx/3d/cloud/cloud_render_targets.h"
#include "wyx/3d/cloud/cloud_scape.h"
#include "wyx/3d/cloud/cloud_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

struct CloudVolume : testing::Test
{
    CloudVolume()
    {
        Targets.init(64, 32, 32);
        Mask.init(64, 32, 32);
        Noise.init(64, 64, 32);
        Cloud.setSharedTargets(&Targets, &Mask);
        Cloud.init(64, 32, 32, 0.122f, 4);
        Cloud.Position = {100, 20, 80};
        Cloud.Size = {60, 30, 30};
        Cloud.reset();
        Driver.Draws.clear();
    }

    // The order of these members matters: the scape and the noise take the driver's address, and
    // the cloud is given those of the scape, the targets and the mask. Being last, the cloud is
    // destroyed before all of them.
    CRecordingDriver Driver;
    CCloudScape Scape{&Driver};
    CCloudRenderTargets Targets;
    CCloudShapeMask Mask;
    CSlicedNoise Noise{&Driver};
    CCloudVolume Cloud{&Scape};
};

TEST(CloudRenderTargets, LaySlicesOutInAGridOfTwiceAsManyRowsAsColumnsForAnOddPower)
{
    // 20 slices round up to 32 = 2^5: 4 columns of 8 rows, each slice 64 x 32.
    CCloudRenderTargets targets;
    targets.init(50, 30, 20);
    EXPECT_EQ(targets.Depth, 32u);
    EXPECT_EQ(std::pair(targets.Grid.Columns, targets.Grid.Rows), std::pair(4u, 8u));
    EXPECT_EQ(std::pair(targets.DensityTexture->getImageWidth(), targets.DensityTexture->getImageHeight()),
              std::pair(256u, 256u));
    // The light texture has the size of one slice, not of the grid: 50 x 30 rounds up to 64 x 32.
    EXPECT_EQ(std::pair(targets.LightTexture->getImageWidth(), targets.LightTexture->getImageHeight()),
              std::pair(64u, 32u));
}

TEST_F(CloudVolume, EachOctaveOfNoiseMovesTwiceAsFastAsTheOneBefore)
{
    std::array<std::vector<double>, 3> before;
    for (uint32 axis = 0; axis < 3; ++axis)
        before[axis] = Cloud.getNoiseStart(axis);
    // A shape step of 500 moves the four octaves by 0.1, 0.2, 0.4 and 0.8 on each axis; the huge
    // second argument must leave no trace in them.
    Cloud.animNoise(500, 1e6);
    for (uint32 axis = 0; axis < 3; ++axis)
        for (uint32 octave = 0; octave < 4; ++octave)
            EXPECT_NEAR(Cloud.getNoiseStart(axis)[octave] - before[axis][octave], 0.1 * (1 << octave), 1e-12);
}

TEST_F(CloudVolume, NoiseThatMovedAnyDistanceIsDrawnWithinReachAndAsAfterWholeRepeats)
{
    // The noise repeats over whole depths and over its 4 columns and 8 rows of slices: a shape step of 40000 moves the
    // first octave by 8 and the others by multiples of it.
    CCloudVolume moved = Cloud;
    moved.animNoise(40000, 0);
    Cloud.generate(Noise);
    const std::vector<CRecordingDriver::CDraw> still = std::move(Driver.Draws);
    // A vector that was moved from has no specified content, so it is cleared before the next
    // recording.
    Driver.Draws.clear();
    moved.generate(Noise);
    ASSERT_EQ(Driver.Draws.size(), still.size());
    // Draw 0 is the clear and the octaves follow as draws 1 to 4. Coordinates that differ by whole
    // numbers sample the same texels of a repeating texture.
    for (uint32 octave = 1; octave <= 4; ++octave)
        for (uint32 corner = 0; corner < still[octave].UVs.size(); ++corner)
        {
            const CUV difference = Driver.Draws[octave].UVs[corner] - still[octave].UVs[corner];
            ASSERT_NEAR(difference.u, std::round(difference.u), 1e-3) << octave << ' ' << corner;
            ASSERT_NEAR(difference.v, std::round(difference.v), 1e-3) << octave << ' ' << corner;
        }

    // Far beyond the reach of a float.
    Cloud.animNoise(1e43, 0);
    Driver.Draws.clear();
    Cloud.generate(Noise);
    // At the rate of the steps above, 1e43 moves the first octave by 2e39, beyond the largest
    // float of about 3.4e38; the coordinates stay finite only if the start is wrapped while it is
    // still a double.
    for (uint32 octave = 1; octave <= 4; ++octave)
        for (const CUV &uv : Driver.Draws[octave].UVs)
            ASSERT_TRUE(std::isfinite(uv.u) && std::isfinite(uv.v)) << octave;
}

TEST_F(CloudVolume, HiddenOrFarCloudsAreMadeEmptyByTheShapeMask)
{
    const struct
    {
        uint8 Alpha;
        uint8 Fade;
        // Alpha the mask draw adds to the density. The rows fit 255 - Alpha * (255 - Fade) / 255
        // in whole numbers: 128 and 128 give 255 - 63 = 192. A fade of 255 thus hides a cloud as
        // fully as an alpha of 0.
        uint8 Added;
    } cases[] = {{0, 0, 255}, {0, 128, 255}, {255, 255, 255}, {255, 0, 0}, {128, 128, 192}};
    for (const auto &[alpha, fade, added] : cases)
    {
        Cloud.Alpha = alpha;
        Cloud.DistanceFade = fade;
        Driver.Draws.clear();
        Cloud.generate(Noise);
        // A clear, two quads a cell for each of four octaves, then the mask.
        ASSERT_EQ(Driver.Draws.size(), 6u);
        EXPECT_EQ(Driver.Draws.back().Material.getColor().A, added) << int(alpha) << ' ' << int(fade);
        EXPECT_EQ(Driver.Draws.back().Material.getTexture(0), Mask.Texture.get());
        EXPECT_EQ(Driver.Draws[1].getPrimitiveCount(), 2u * 32) << "two passes over the 32 slices";
    }
    // The filter is state kept on the shared texture: nearest after generating, linear once
    // lighting has run, so these checks depend on their order.
    EXPECT_EQ(Targets.DensityTexture->getMagFilter(), ITexture::Nearest);
    Cloud.light();
    EXPECT_EQ(Targets.DensityTexture->getMagFilter(), ITexture::Linear);
}

TEST_F(CloudVolume, ABillboardOfTheSameSizeTakesOverTheOneBeforeAndAnotherSizeIsNew)
{
    CTextureMem *older = Cloud.getBillboardTexture(1);
    Cloud.renderBillboard(4);
    EXPECT_EQ(Cloud.getBillboardTexture(0), older);

    // A weak reference, because a counted one would itself keep the texture alive and the check
    // for null could not hold.
    const CWeakRefPtr<CTextureMem> replaced = Cloud.getBillboardTexture(1);
    Cloud.renderBillboard(32);
    EXPECT_EQ(Cloud.getBillboardSize(0), 32u);
    EXPECT_EQ(Cloud.getBillboardTexture(0)->getWidth(), 32u);
    EXPECT_EQ(replaced, nullptr) << "freed with its last reference";
    EXPECT_EQ(Driver.State.RenderTarget, nullptr);
}

TEST_F(CloudVolume, AFadeThatHasRunItsCourseShowsTheNewestBillboardWhereTheCloudIsNow)
{
    Cloud.renderBillboard(16);
    Cloud.Position.x += 50;
    Cloud.renderBillboard(16);
    Cloud.BillboardPeriod = 2;
    // At 3 of a period of 2 the fade is past its end, so one opaque draw is expected instead of a
    // blend of two billboards.
    Cloud.BillboardTime = 3;
    Driver.Draws.clear();
    Cloud.display();
    ASSERT_EQ(Driver.Draws.size(), 1u);
    const CRecordingDriver::CDraw &draw = Driver.Draws[0];
    EXPECT_EQ(draw.Material.getColor().A, 255);
    EXPECT_EQ(draw.Material.getTexture(1), Cloud.getBillboardTexture(0));

    // The eye is at the origin, so the corners need no offset for it. The cloud's present centre
    // is used, which is 50 further along x than where the first of the two billboards was made.
    const CCloudVolume::CBillboardView view =
        CCloudVolume::computeBillboard(CVector::Null, Cloud.getCentre(), Cloud.Size);
    const CVector base = view.Forward * view.Near;
    const CVector expected[] = {base + view.Right * view.Left + view.Up * view.Bottom,
                                base + view.Right * view.RightEdge + view.Up * view.Top};
    // Corners 0 and 2 are opposite, bottom left and top right, and together fix the whole
    // rectangle.
    EXPECT_LT((draw.Positions[0] - expected[0]).norm(), 1e-3f);
    EXPECT_LT((draw.Positions[2] - expected[1]).norm(), 1e-3f);

    Cloud.WrapCountdown = 1;
    Driver.Draws.clear();
    Cloud.display();
    EXPECT_TRUE(Driver.Draws.empty()) << "hidden until it has two billboards where it is";
}

TEST_F(CloudVolume, TheLightGoesIntoEachSliceByCopyOrByDrawing)
{
    for (const bool refused : {false, true})
    {
        Driver.Caps.RefuseCopies = refused;
        Driver.Copies.clear();
        Driver.Draws.clear();
        Cloud.light();
        // The driver records a copy even when it refuses it, so both rounds count 32.
        ASSERT_EQ(Driver.Copies.size(), 32u);
        for (uint32 slice = 0; slice < 32; ++slice)
        {
            const CRecordingDriver::CCopy &copy = Driver.Copies[slice];
            EXPECT_EQ(copy.Destination, Targets.LightSlicesTexture.get());
            // Slices fill the grid row by row: slice 5 lies in column 1 of row 1, at (64, 32).
            EXPECT_EQ(copy.DestinationRect.X, sint32(64 * (slice % 4)));
            EXPECT_EQ(copy.DestinationRect.Y, sint32(32 * (slice / 4)));
        }
        // Each slice but the first is dimmed by the one above and takes its own density; refused copies are drawn.
        const size_t copyDraws = std::ranges::count_if(Driver.Draws, [&](const CRecordingDriver::CDraw &draw)
                                                       { return draw.Material.getTexture(0) == Targets.LightTexture; });
        // 31 dimming draws and 32 density draws make 63, or 95 when the 32 refused copies are
        // drawn as well.
        EXPECT_EQ(Driver.Draws.size(), 31 + 32 + copyDraws);
        EXPECT_EQ(copyDraws, refused ? 32u : 0u);
        if (!refused)
            continue;
        // The last draw fills slice 31, in column 3 of row 7. Its viewport is given in fractions
        // of the 4 x 8 grid: 3/4, 7/8 and a width of 1/4.
        const CRecordingDriver::CDraw &last = Driver.Draws.back();
        EXPECT_EQ(last.State.RenderTarget, Targets.LightSlicesTexture.get());
        EXPECT_EQ(last.State.TargetRect.X, 3 * 64);
        EXPECT_EQ(last.State.TargetRect.Y, 7 * 32);
        EXPECT_EQ(last.State.Viewport.OriginX, 0.75f);
        EXPECT_EQ(last.State.Viewport.OriginY, 0.875f);
        EXPECT_EQ(last.State.Viewport.SizeX, 0.25f);
    }
}

} // namespace
