#include "support/3d/recording_driver.h"
#include "support/expected_assertion.h"
#include "support/log_capture.h"
#include "wyx/3d/cloud/cloud_scape.h"
#include "wyx/3d/scene/camera.h"
#include "wyx/3d/texture/texture_blank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// Also keeps the polygon mode of each draw.
struct CModeRecordingDriver : CRecordingDriver
{
    bool drawQuads(CMaterial &material, uint32 first, uint32 count) override
    {
        Modes.push_back(getPolygonMode());
        return CRecordingDriver::drawQuads(material, first, count);
    }

    std::vector<TPolygonMode> Modes;
};

struct CloudScape : testing::Test
{
    /// Records nothing: a scape makes hundreds of draws a step.
    void anim(double dt)
    {
        Scape.anim(dt, Camera);
        Driver.Draws.clear();
        Driver.TargetChanges.clear();
        Driver.Copies.clear();
    }

    void init(const CCloudScapeParams &params)
    {
        Scape.init(&params, Camera);
        Driver.Draws.clear();
        Driver.TargetChanges.clear();
        Driver.Copies.clear();
    }

    bool positionsAreFinite() const
    {
        for (uint32 slot = 0; slot < CCloudScape::MaxClouds; ++slot)
        {
            const CVector &position = Scape.getCloud(slot).Position;
            if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
                return false;
        }
        return true;
    }

    /// Each entry of a cloud knows how many frames its next one comes after, and the last knows none.
    bool scheduleIsConsistent() const
    {
        std::array<sint32, CCloudScape::MaxClouds> nextFrame;
        nextFrame.fill(-1);
        for (uint32 index = Scape.getScheduleSize(); index-- > 0;)
        {
            const CCloudScape::CScheduleEntry &entry = Scape.getScheduleEntry(index);
            if (entry.CloudIndex == -1)
            {
                if (entry.FramesToNext != -1)
                    return false;
                continue;
            }
            sint32 &next = nextFrame.at(uint32(entry.CloudIndex));
            if (entry.FramesToNext != (next == -1 ? -1 : next - entry.Frame))
                return false;
            next = entry.Frame;
        }
        return true;
    }

    CModeRecordingDriver Driver;
    CCountedPtr<CCamera> Camera = new CCamera;
    CCloudScape Scape{&Driver};
};

TEST_F(CloudScape, TenMoreCloudsFadeInOneEvery3SecondsOver90Seconds)
{
    init({});
    CCloudScapeParams more;
    more.CloudCount = 35;
    Scape.setParams(more);
    anim(0.04);
    ASSERT_EQ(Scape.getTargetParams().CloudCount, 35u);
    EXPECT_EQ(Scape.getCloudAlphaTarget(25), 0);

    while (Scape.getTransitionClock() < 119)
    {
        const auto clock = float(Scape.getTransitionClock());
        anim(0.075);
        ASSERT_EQ(Scape.getScheduleSize(), CCloudScape::ScheduleSize);
        EXPECT_EQ(Scape.getCurrentParams().CloudCount, std::min(35u, uint32(clock / 3) + 26)) << clock;
        EXPECT_EQ(Scape.getCloudAlphaTarget(25), clock > 90 ? 255 : uint8(clock * 255 / 90)) << clock;
        const uint8 lastAlpha = clock < 27 ? 1 : clock > 117 ? 255 : uint8((clock - 27) * 255 / 90);
        EXPECT_EQ(Scape.getCloudAlphaTarget(34), lastAlpha) << clock;
        // Only an entry made with a target of 0, as at the first moments of its fade, lets a slot go until the next
        // step.
        EXPECT_TRUE(lastAlpha == 0 || Scape.isActive(34)) << clock;
    }
    EXPECT_TRUE(positionsAreFinite());
}

TEST_F(CloudScape, InstantTransitionsEmptyTheSkyAndFillItAgain)
{
    init({});
    CCloudScapeParams none;
    none.TransitionTime = 0;
    none.CloudCount = 0;
    Scape.setParams(none);
    // Each cloud leaves once its entry of the schedule comes round: 512 first halves, 41 s, at most. The entry that
    // let it go comes round as long again, and then the cloud has no entry left.
    anim(0.04);
    while (Scape.getTransitionClock() < 90)
    {
        anim(0.075);
        ASSERT_TRUE(scheduleIsConsistent()) << Scape.getTransitionClock();
    }
    EXPECT_EQ(Scape.getCurrentParams().CloudCount, 0u);
    for (uint32 slot = 0; slot < CCloudScape::MaxClouds; ++slot)
        EXPECT_FALSE(Scape.isActive(slot)) << slot;

    CCloudScapeParams again = none;
    again.CloudCount = 25;
    Scape.setParams(again);
    // A cloud is shown once its entry of the schedule comes round, 512 first halves after it was made.
    anim(0.04);
    while (Scape.getTransitionClock() < 45)
    {
        anim(0.075);
        ASSERT_EQ(Scape.getScheduleSize(), CCloudScape::ScheduleSize);
        ASSERT_TRUE(scheduleIsConsistent()) << Scape.getTransitionClock();
    }
    EXPECT_EQ(Scape.getCurrentParams().CloudCount, 25u);
    for (uint32 slot = 0; slot < 25; ++slot)
    {
        EXPECT_TRUE(Scape.isActive(slot)) << slot;
        EXPECT_EQ(Scape.getCloud(slot).Alpha, 255) << slot;
    }
    EXPECT_TRUE(positionsAreFinite());
}

TEST_F(CloudScape, AFadeToAnEmptySkyLetsItsLastCloudGoBeforeItsEnd)
{
    // The cloud's target is 0 from 3.75 s, and it leaves the schedule at its next update, while the count stays 1
    // until 5 s: the first halves between find no cloud to add.
    CCloudScapeParams one;
    one.CloudCount = 1;
    init(one);
    CCloudScapeParams none;
    none.CloudCount = 0;
    none.TransitionTime = 5;
    Scape.setParams(none);
    anim(0.04);
    while (Scape.getTransitionClock() < 7)
    {
        anim(0.075);
        ASSERT_TRUE(scheduleIsConsistent()) << Scape.getTransitionClock();
    }
    EXPECT_EQ(Scape.getCurrentParams().CloudCount, 0u);
    EXPECT_FALSE(Scape.isActive(0));
}

TEST_F(CloudScape, ATransitionShorterThanItsStepsEndsWithEveryFadeDone)
{
    // Fades are looked at once a step of 0.075 s; the last of ten clouds ends its fade 0.025 s before a transition
    // of 1 s.
    const struct
    {
        float TransitionTime;
        uint32 CloudCount;
    } cases[] = {{0.01f, 35}, {0.01f, 15}, {1, 35}, {1, 15}};
    for (const auto &[transition, count] : cases)
    {
        init({});
        CCloudScapeParams next;
        next.TransitionTime = transition;
        next.CloudCount = count;
        Scape.setParams(next);
        anim(0.04);
        while (Scape.getTransitionClock() < transition + 1)
            anim(0.075);
        EXPECT_EQ(Scape.getCurrentParams().CloudCount, count);
        for (uint32 slot = 0; slot < 35; ++slot)
        {
            const bool shown = slot < count;
            EXPECT_EQ(Scape.getCloudAlphaTarget(slot), shown ? 255 : 0) << transition << " " << count << " " << slot;
            EXPECT_TRUE(!shown || Scape.isActive(slot)) << transition << " " << count << " " << slot;
        }
    }
}

TEST_F(CloudScape, ATransitionTooShortToSpaceItsFadesIsOverAtOnce)
{
    // Held by a rate of 0, the transition's clock stays at 0; a quarter of 1e-44 s shared among the clouds is 0 s.
    for (const uint32 count : {35u, 15u})
    {
        init({});
        Scape.HalfCloudRate = 0;
        CCloudScapeParams next;
        next.TransitionTime = 1e-44f;
        next.CloudCount = count;
        Scape.setParams(next);
        anim(0.04);
        anim(0.04);
        EXPECT_EQ(Scape.getCurrentParams().CloudCount, count);
        for (uint32 slot = 0; slot < 35; ++slot)
            EXPECT_EQ(Scape.getCloudAlphaTarget(slot), slot < count ? 255 : 0) << count << " " << slot;
        Scape.HalfCloudRate = 1;
    }
}

TEST_F(CloudScape, AnEmptySkyKeeps512EmptyEntriesAndAStepOfZeroStillMoves)
{
    CCloudScapeParams none;
    none.CloudCount = 0;
    init(none);
    const double before = Scape.getGlobalTime();
    anim(0);
    EXPECT_NEAR(Scape.getGlobalTime() - before, 0.005, 1e-9);
    ASSERT_EQ(Scape.getScheduleSize(), CCloudScape::ScheduleSize);
    for (uint32 index = 0; index < CCloudScape::ScheduleSize; ++index)
        ASSERT_EQ(Scape.getScheduleEntry(index).CloudIndex, -1) << index;
    EXPECT_EQ(Scape.computeMemorySize(), 0u);
}

TEST_F(CloudScape, AStepThatIsNotANumberMovesAsAStepOfZeroAndTheSkyGoesOn)
{
    init({});
    const double before = Scape.getGlobalTime();
    anim(std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR(Scape.getGlobalTime() - before, 0.005, 1e-9);
    const double clock = Scape.getTransitionClock();
    for (int frame = 0; frame < 10; ++frame)
        anim(0.04);
    EXPECT_GT(Scape.getTransitionClock(), clock);
    EXPECT_TRUE(positionsAreFinite());
}

TEST_F(CloudScape, EveryShownCloudHasTwoBillboardsAndTheFarthestIsDrawnFirst)
{
    init({});
    // However short the steps of `init` were, the schedule takes the 25 clouds in turn: 4 s update each twice.
    const double start = Scape.getGlobalTime();
    while (Scape.getGlobalTime() < start + 5)
        anim(0.075);
    for (uint32 slot = 0; slot < 25; ++slot)
        ASSERT_TRUE(Scape.getCloud(slot).holdsDriverData()) << slot;
    EXPECT_FALSE(Scape.getCloud(25).holdsDriverData());
    EXPECT_GT(Scape.computeMemorySize(), 25u * 2 * 4 * 16);

    Scape.render();
    std::vector<float> distances;
    for (const CRecordingDriver::CDraw &draw : Driver.Draws)
    {
        ASSERT_EQ(draw.BufferName, "CloudScape");
        for (uint32 slot = 0; slot < CCloudScape::MaxClouds; ++slot)
            if (Scape.getCloud(slot).getBillboardTexture(0) == draw.Material.getTexture(1))
                distances.push_back(Scape.getCloud(slot).getCentre().norm());
    }
    EXPECT_EQ(distances.size(), Driver.Draws.size());
    EXPECT_LE(Driver.Draws.size(), 25u);
    EXPECT_GE(Driver.Draws.size(), 20u) << "only a cloud that has just wrapped is hidden";
    EXPECT_TRUE(std::ranges::is_sorted(distances, std::greater<>()));
}

TEST_F(CloudScape, ACloudIsDrawnWhileItFadesFromOrToNothing)
{
    // The 26th cloud of a fuller sky at the first step of its fade in, and the 25th of an emptier one at the last of
    // its fade out, which its schedule lets it reach some 40 s after its target: each time one of its two alphas is 0.
    for (const uint32 count : {26u, 24u})
    {
        init({});
        CCloudScapeParams params;
        params.CloudCount = count;
        Scape.setParams(params);
        const bool fadesIn = count == 26;
        const CCloudVolume &cloud = Scape.getCloud(fadesIn ? 25 : 24);
        anim(0.04);
        while (
            (fadesIn ? cloud.PreviousAlpha != 0 || cloud.Alpha == 0 : cloud.PreviousAlpha == 0 || cloud.Alpha != 0) &&
            Scape.getTransitionClock() < 180)
            anim(0.075);
        ASSERT_NE(std::max(cloud.PreviousAlpha, cloud.Alpha), 0) << count;
        ASSERT_EQ(std::min(cloud.PreviousAlpha, cloud.Alpha), 0) << count;

        Scape.render();
        EXPECT_TRUE(std::ranges::any_of(Driver.Draws, [&](const CRecordingDriver::CDraw &draw)
                                        { return draw.Material.getTexture(1) == cloud.getBillboardTexture(0); }))
            << count;
    }
}

TEST_F(CloudScape, BillboardsLostWithTheDevicesResourcesAreMadeAgain)
{
    // In a full sky the farthest clouds have one entry of the schedule each, and come round once a round of it.
    for (const uint32 count : {25u, CCloudScape::MaxClouds})
    {
        CCloudScapeParams params;
        params.CloudCount = count;
        init(params);
        const auto allHoldTheirs = [&]
        {
            for (uint32 slot = 0; slot < count; ++slot)
                if (!Scape.getCloud(slot).holdsDriverData())
                    return false;
            return true;
        };
        for (int frame = 0; frame < 5000 && !allHoldTheirs(); ++frame)
            anim(0.075);
        ASSERT_TRUE(allHoldTheirs()) << count;

        Driver.release();
        EXPECT_FALSE(Scape.getCloud(0).holdsDriverData());
        ++Driver.ResetCounter;
        const CLogCapture warnings(*WarningLog);
        anim(0.04);
        EXPECT_TRUE(allHoldTheirs()) << count;
        EXPECT_TRUE(warnings.lines().empty()) << warnings.text();
    }
}

TEST_F(CloudScape, BillboardsThatCanNeverBeMadeAgainEndTheRefillWithAWarning)
{
    init({});
    Driver.release();
    ++Driver.ResetCounter;
    // No half step ever runs: every billboard stays without the driver's data.
    Scape.HalfCloudRate = 0;
    const CLogCapture warnings(*WarningLog);
    anim(0.04);
    EXPECT_EQ(warnings.count("could not make their billboards again in 3 rounds of their schedule"), 1);
    EXPECT_FALSE(Scape.getCloud(0).holdsDriverData());
}

TEST_F(CloudScape, ARateOfZeroHoldsTheCloudsAndTheyOweNothingForThePause)
{
    init({});
    Scape.HalfCloudRate = 0;
    const double clock = Scape.getTransitionClock();
    // Ten seconds at 60 frames a second.
    for (int frame = 0; frame < 600; ++frame)
        anim(1.0 / 60);
    EXPECT_EQ(Scape.getTransitionClock(), clock) << "no half cloud while held";

    // The transition clock moves by 0.04 s with each half cloud: a frame of 1/60 s makes one at most.
    Scape.HalfCloudRate = 1;
    anim(1.0 / 60);
    EXPECT_LE(Scape.getTransitionClock() - clock, 0.04 + 1e-9);
}

TEST_F(CloudScape, HalfCloudsLeaveTheCallerDrawingWhereItDrew)
{
    init({});
    const CCountedPtr<ITexture> view = new CTextureBlank;
    Driver.setRenderTarget(view, 0, 0, 8, 8);
    // With a mask that keeps the view's alpha.
    Driver.setColorWriteMask(true, true, true, false);
    Scape.anim(0.1, Camera);
    ASSERT_GT(Driver.TargetChanges.size(), 1u) << "half clouds were made";
    EXPECT_EQ(Driver.State.RenderTarget, view);
    EXPECT_EQ(Driver.State.TargetRect, CIntRect(0, 0, 8, 8));
    EXPECT_EQ(Driver.State.ColorMask, (std::array<bool, 4>{true, true, true, false}));
}

TEST_F(CloudScape, HalfCloudsWriteEveryChannelWhateverMaskTheView)
{
    init({});
    // A view that keeps its alpha: the density of a cloud is nothing but alpha.
    Driver.setColorWriteMask(true, true, true, false);
    for (int frame = 0; frame < 20; ++frame)
        Scape.anim(0.075, Camera);
    ASSERT_FALSE(Driver.Draws.empty());
    uint32 masked = 0;
    for (const CRecordingDriver::CDraw &draw : Driver.Draws)
    {
        // Lighting masks the light texture's channels itself, one after the other.
        const ITexture *target = draw.State.RenderTarget;
        const bool lightTexture = target && target->getWidth() == 64 && target->getHeight() == 32;
        masked += !lightTexture && draw.State.ColorMask != std::array{true, true, true, true};
    }
    EXPECT_EQ(masked, 0u) << "draws of the density or the billboards with a channel masked";
    EXPECT_EQ(Driver.State.ColorMask, (std::array{true, true, true, false})) << "the view's mask is its own again";
}

TEST_F(CloudScape, HalfCloudsAreFilledInAWireframeView)
{
    init({});
    Driver.setPolygonMode(IDriver::Line);
    Driver.Modes.clear();
    for (int frame = 0; frame < 20; ++frame)
        Scape.anim(0.075, Camera);
    ASSERT_FALSE(Driver.Modes.empty());
    EXPECT_EQ(std::ranges::count(Driver.Modes, IDriver::Line), 0) << "passes of the half clouds drawn as outlines";
    EXPECT_EQ(Driver.getPolygonMode(), IDriver::Line) << "the view goes on in wireframe";
}

TEST_F(CloudScape, OutlinedBillboardsLeaveTheViewInItsPolygonMode)
{
    init({});
    Scape.DebugWireframe = true;
    for (const IDriver::TPolygonMode mode : {IDriver::Line, IDriver::Point, IDriver::Filled})
    {
        Driver.setPolygonMode(mode);
        Driver.Modes.clear();
        Scape.render();
        ASSERT_FALSE(Driver.Modes.empty());
        EXPECT_GT(std::ranges::count(Driver.Modes, IDriver::Line), 0) << "the outlines";
        EXPECT_EQ(Driver.getPolygonMode(), mode);
    }
}

TEST_F(CloudScape, NothingIsDrawnOnceTheCameraIsGone)
{
    init({});
    Camera = nullptr;
    Scape.render();
    EXPECT_TRUE(Driver.Draws.empty());
}

TEST_F(CloudScape, ATimeOrASpeedThatIsNotAFiniteNumberWarnsAndKeepsTheFormerOne)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    CCloudScapeParams bad;
    bad.DriftSpeed = infinity;
    {
        const CLogCapture warnings(*WarningLog);
        init(bad);
        EXPECT_EQ(warnings.count("DriftSpeed of inf is not a finite number; it stays 2"), 1);
    }
    EXPECT_EQ(Scape.getCurrentParams().DriftSpeed, 2);

    CCloudScapeParams wanted;
    wanted.CloudCount = 35;
    wanted.TransitionTime = 10;
    wanted.DriftSpeed = 4;
    wanted.ShapeSpeed = 7;
    Scape.setParams(wanted);
    bad = wanted;
    bad.TransitionTime = nan;
    bad.DriftSpeed = nan;
    bad.ShapeSpeed = -infinity;
    {
        const CLogCapture warnings(*WarningLog);
        Scape.setParams(bad);
        EXPECT_EQ(warnings.lines().size(), 3u) << warnings.text();
    }
    for (int frame = 0; frame < 400; ++frame)
        anim(0.075);
    const CCloudScapeParams &taken = Scape.getCurrentParams();
    EXPECT_EQ(taken.CloudCount, 35u);
    EXPECT_EQ(taken.TransitionTime, 10);
    EXPECT_EQ(taken.DriftSpeed, 4);
    EXPECT_EQ(taken.ShapeSpeed, 7);
    EXPECT_TRUE(positionsAreFinite());
}

TEST_F(CloudScape, SpeedsOfOppositeSignsNearTheLargestFloatMixIntoSpeedsBetweenThem)
{
    // Their difference lies beyond any float.
    CCloudScapeParams from;
    from.DriftSpeed = -3e38f;
    from.ShapeSpeed = -3e38f;
    init(from);
    CCloudScapeParams to = from;
    to.DriftSpeed = 3e38f;
    to.ShapeSpeed = 3e38f;
    to.TransitionTime = 10;
    Scape.setParams(to);
    anim(0.04);
    while (Scape.getTransitionClock() < 5)
        anim(0.075);
    EXPECT_GT(Scape.getCurrentParams().DriftSpeed, -3e38f);
    EXPECT_LT(Scape.getCurrentParams().DriftSpeed, 3e38f);
    while (Scape.getTransitionClock() < 15)
        anim(0.075);
    EXPECT_TRUE(positionsAreFinite());
    for (uint32 slot = 0; slot < from.CloudCount; ++slot)
        for (uint32 axis = 0; axis < 3; ++axis)
            for (const double start : Scape.getCloud(slot).getNoiseStart(axis))
                ASSERT_TRUE(std::isfinite(start)) << slot << " " << axis;
}

TEST_F(CloudScape, CloudsBlownOutOfTheSkyOnEitherSideComeBackFromTheOther)
{
    // 75 s of wind take every cloud out of the sky; at most the one between its two halves is still outside.
    for (const float drift : {-40.f, 1000.f, std::numeric_limits<float>::max()})
    {
        CCloudScapeParams wind;
        wind.DriftSpeed = drift;
        init(wind);
        for (int frame = 0; frame < 1000; ++frame)
            anim(0.075);
        uint32 outside = 0;
        for (uint32 slot = 0; slot < wind.CloudCount; ++slot)
        {
            const CCloudVolume &cloud = Scape.getCloud(slot);
            outside += cloud.Position.x > 400 || cloud.Position.x + cloud.Size.x < -400;
        }
        EXPECT_LE(outside, 1u) << drift;
    }
}

TEST_F(CloudScape, CloudsBlownBeyondAnyFloatsReachKeepTheirPlaceInTheSchedule)
{
    CCloudScapeParams gale;
    gale.DriftSpeed = 1e30f;
    init(gale);
    for (int frame = 0; frame < 100; ++frame)
        anim(0.075);
    EXPECT_EQ(Scape.getScheduleSize(), CCloudScape::ScheduleSize);
    EXPECT_TRUE(scheduleIsConsistent());
}

TEST_F(CloudScape, ACountBeyondTheSlotsIsTakenAsAllOfThem)
{
    CCloudScapeParams many;
    many.CloudCount = 300;
    {
        const CExpectedAssertion expected("MaxClouds");
        init(many);
    }
    EXPECT_EQ(Scape.getCurrentParams().CloudCount, CCloudScape::MaxClouds);
    EXPECT_TRUE(Scape.isActive(255));

    {
        const CExpectedAssertion expected("MaxClouds");
        Scape.setParams(many);
    }
    anim(0.04);
    EXPECT_EQ(Scape.getTargetParams().CloudCount, CCloudScape::MaxClouds);
}

} // namespace
