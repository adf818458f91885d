/*
 * Checks the parts of the terrain lighting one at a time: the worker team, the triangles taken
 * from a landscape, the sun's depth buffers, the sky's horizons, and the positions and normals of
 * lumels. The team tests count the jobs and let some wait on atomics, so a wrong order of work may
 * show as a hang instead of a failed comparison. Most shadow tests go through shadowsOf, which
 * makes the planes, clears the buffers and renders before visibility is asked for. Expected values
 * come from geometry or from a plainer run of the same work.
 */
#include "support/3d/meshes.h"
#include "support/3d/progressive_meshes.h"
#include "support/3d/zones.h"
#include "support/pictures.h"
#include "support/temp_dir.h"
#include "wyx/3d/bake/landscape_triangles.h"
#include "wyx/3d/bake/terrain/patch_lumels.h"
#include "wyx/3d/bake/terrain/sky_light.h"
#include "wyx/3d/bake/terrain/sun_shadows.h"
#include "wyx/3d/bake/terrain/worker_team.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

using TObstacle = CTerrainIlluminator::CTriangle;
using TDescription = CTerrainIlluminator::CLightDesc;

void ignoreProgress(const char *, float) {}

// Takes the obstacles by value because it fills in their planes. The order matters: the
// constructor sets up for a zone of 40 by 40 around the origin, layOutBuffers tells how many
// buffers there are to clear, and render draws into the cleared ones. The team has two workers
// whatever description.CpuNum says.
std::unique_ptr<CSunShadows> shadowsOf(std::vector<TObstacle> obstacles, const TDescription &description)
{
    for (TObstacle &obstacle : obstacles)
        obstacle.Plane.make(obstacle.Triangle.V0, obstacle.Triangle.V1, obstacle.Triangle.V2);
    CAxisBox zoneBox;
    zoneBox.setFromMinMax({-20, -20, -1}, {20, 20, 1});
    auto shadows = std::make_unique<CSunShadows>(description, zoneBox);
    const CWorkerTeam team(2, ignoreProgress);
    team.run(nullptr, shadows->layOutBuffers(), [&](size_t buffer) { shadows->clearBuffer(buffer); });
    shadows->render(obstacles, team);
    return shadows;
}

/// A square roof of side 16 over the origin, under a noon sun: '#' or '.' for each quarter of it along x.
std::string shadeUnder(const IShape &roof, bool upsideDown = false)
{
    // translate follows rotateX and so acts along the turned axes. Half a turn about x flips y and
    // z, so (-8, -8, -10) still puts the roof at height 10 over the origin, with its faces the
    // other way up.
    CMatrix matrix;
    matrix.rotateX(upsideDown ? std::numbers::pi_v<float> : 0);
    matrix.translate({-8, -8, upsideDown ? -10.f : 10.f});
    CTerrainIlluminator illuminator;
    std::vector<TObstacle> obstacles;
    illuminator.addTriangles(roof, matrix, obstacles);

    const auto shadows = shadowsOf(obstacles, {.SunDirection = {0, 0, -1}, .SoftShadowSamplesSqrt = 1});
    std::string shade;
    CRandom jitter;
    // The middles of the four quarters between -8 and 8, each 4 wide.
    for (const float x : {-6, -2, 2, 6})
        shade += shadows->computeSunVisibility({x, 1, 0}, jitter) < 0.5f ? '#' : '.';
    // A lookup outside the buffer counts as lit whatever the roof does, so the dots mean something
    // only without an overflow.
    EXPECT_FALSE(shadows->hasOverflowed());
    return shade;
}

CMaterial doubleSided(const std::string &texture = {})
{
    CMaterial material = makeMaterial(texture);
    material.setDoubleSided(true);
    return material;
}

// Positions and normals come from two tessellations, and each is accumulated while its own is in
// place. The second call changes the landscape, so the positions have to be finished before it.
std::vector<CPatchLumels> lumelsOf(CLandscape &landscape)
{
    std::vector<CPatchLumels> patches;
    for (const CPatch &patch : landscape.findZone(0)->Patchs)
        patches.emplace_back(patch);
    tessellate(landscape, 0);
    for (CPatchLumels &patch : patches)
    {
        patch.accumulatePositions();
        patch.finalizePositions();
    }
    tessellate(landscape, 4);
    for (CPatchLumels &patch : patches)
    {
        patch.accumulateNormals();
        patch.finalizeNormals();
    }
    return patches;
}

} // namespace

TEST(WorkerTeam, RunsEachJobOnceReportsOnTheCallerRunsAsidesInOrderAndPassesExceptionsOn)
{
    const std::thread::id caller = std::this_thread::get_id();
    // Asks for 16 workers; the count expected below shows that the team caps it at 10.
    CWorkerTeam team(16,
                     [&](const char *, float fraction)
                     {
                         EXPECT_EQ(std::this_thread::get_id(), caller);
                         EXPECT_TRUE(fraction >= 0 && fraction <= 1);
                     });
    EXPECT_EQ(team.getWorkerCount(), 10u);
    // 0 of 0 must still give a fraction from 0 to 1. A NaN would fail the comparisons in the
    // callback.
    team.report("", 0, 0);

    std::vector<int> runs(1000);
    std::vector<int> asides;
    // The tasks run one after another, so a plain vector will do. The second notes itself and
    // throws, and the third must then be dropped, which leaves {1, 2}. The exception is held for
    // finishAside and does not disturb the run in between.
    team.startAside([&] { asides.push_back(1); });
    team.startAside(
        [&]
        {
            asides.push_back(2);
            throw std::length_error("");
        });
    team.startAside([&] { asides.push_back(3); });
    team.run("", runs.size(), [&](size_t job) { ++runs[job]; });
    EXPECT_EQ(runs, std::vector<int>(1000, 1));
    EXPECT_THROW(team.finishAside(), std::length_error);
    EXPECT_EQ(asides, (std::vector<int>{1, 2}));
    // Job 999 asks for element 1000 of 1000 and throws on whichever thread has it; run must pass
    // that on to the caller.
    EXPECT_THROW(team.run("", runs.size(), [&](size_t job) { runs.at(job + 1); }), std::out_of_range);
}

TEST(WorkerTeam, GoesOnToTheJobsAfterTheTasksAsideOnceTheyAreFinished)
{
    for (const uint32 workers : {1u, 4u})
    {
        SCOPED_TRACE(workers);
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<std::pair<std::string, float>> reports;
        CWorkerTeam team(workers,
                         [&](const char *step, float fraction)
                         {
                             EXPECT_EQ(std::this_thread::get_id(), caller);
                             reports.emplace_back(step, fraction);
                         });
        std::atomic<bool> asideDone = false;
        team.startAside(
            [&]
            {
                // Gives the 200 quick jobs time to run out before the task is over, so that a
                // later job started too early would find asideDone still false.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                asideDone = true;
            });
        std::vector<int> first(200);
        std::vector<int> later(30);
        std::atomic<int> laterBeforeAside = 0;
        team.runThenAfterAside(
            "first", first.size(), [&](size_t job) { ++first[job]; }, "later", later.size(),
            [&](size_t job)
            {
                laterBeforeAside += !asideDone;
                ++later[job];
            });
        EXPECT_TRUE(asideDone);
        EXPECT_EQ(laterBeforeAside, 0);
        EXPECT_EQ(first, std::vector<int>(first.size(), 1));
        EXPECT_EQ(later, std::vector<int>(later.size(), 1));
        // The caller reports the jobs that it takes, each under its own step; alone, it takes them all in order.
        if (workers == 1)
        {
            EXPECT_EQ(reports.front(), std::make_pair(std::string("first"), 0.f));
            EXPECT_EQ(reports.back(), std::make_pair(std::string("later"), 29.f / 30));
        }

        // The exception of a task aside stops the later jobs and is passed on once. A single worker runs the task
        // at once, so that it throws there.
        if (workers > 1)
        {
            team.startAside([] { throw std::length_error(""); });
            EXPECT_THROW(team.runThenAfterAside(
                             nullptr, first.size(), [&](size_t job) { ++first[job]; }, nullptr, later.size(),
                             [&](size_t job) { ++later[job]; }),
                         std::length_error);
            // The first jobs do not depend on the task aside, so they all run again and reach 2,
            // while the later ones stay at 1.
            EXPECT_EQ(first, std::vector<int>(first.size(), 2));
            EXPECT_EQ(later, std::vector<int>(later.size(), 1));
            // Would throw here if the team still held the exception.
            team.finishAside();
        }

        // With no later job, the tasks aside are still finished before it returns.
        asideDone = false;
        team.startAside(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                asideDone = true;
            });
        team.runThenAfterAside(
            nullptr, 0, [](size_t) {}, nullptr, 0, [](size_t) {});
        EXPECT_TRUE(asideDone);
    }
}

TEST(WorkerTeam, HandsStepsOutInTheirOrderSoThatAJobMayWaitForOneOfAnEarlierStep)
{
    for (const uint32 workers : {1u, 4u})
    {
        SCOPED_TRACE(workers);
        std::vector<std::pair<std::string, float>> reports;
        CWorkerTeam team(workers, [&](const char *step, float fraction) { reports.emplace_back(step, fraction); });
        std::vector<std::atomic<int>> made(6);
        std::vector<int> used(40);
        const auto make = [&](size_t job)
        {
            // Stores job + 1, because 0 means that the value is not made yet.
            made[job] = int(job) + 1;
            made[job].notify_all();
        };
        const auto use = [&](size_t job)
        {
            // Job 39, for example, waits for value 39 % 6 = 3 and reads 4. If jobs of this step
            // were handed out before those of the first, the workers could all be waiting with
            // none left to make the values. Adding to used, not assigning, would reveal a job that
            // ran twice.
            std::atomic<int> &source = made[job % made.size()];
            source.wait(0);
            used[job] += source;
        };
        // The step without jobs must be passed over: its function fails the test, and the reports
        // expected below do not mention it.
        const CWorkerTeam::CStep steps[] = {
            {"make", made.size(), make}, {"none", 0, [](size_t) { ADD_FAILURE(); }}, {"use", used.size(), use}};
        team.run(steps);
        for (size_t job = 0; job < used.size(); ++job)
            EXPECT_EQ(used[job], int(job % made.size()) + 1) << job;

        // Alone, the caller takes every job in order and reports each under its step.
        if (workers == 1)
        {
            std::vector<std::pair<std::string, float>> expected;
            for (size_t job = 0; job < made.size(); ++job)
                expected.emplace_back("make", float(job) / float(made.size()));
            for (size_t job = 0; job < used.size(); ++job)
                expected.emplace_back("use", float(job) / float(used.size()));
            EXPECT_EQ(reports, expected);
        }
    }
}

TEST(WorkerTeam, TakesTheJobsOfAStepInRunsWithinItThatShortenTowardItsEnd)
{
    for (const uint32 workers : {1u, 4u})
    {
        SCOPED_TRACE(workers);
        std::vector<std::pair<std::string, float>> reports;
        CWorkerTeam team(workers, [&](const char *step, float fraction) { reports.emplace_back(step, fraction); });
        // Thread and Order show whether jobs ran back to back on one thread, Times whether each
        // ran once.
        struct CRan
        {
            std::thread::id Thread;
            size_t Order = 0;
            int Times = 0;
        };
        std::vector<CRan> ran(400);
        // The first run is an eighth of the step for four workers. Its first job waits until another worker has begun
        // a later run, so that the others would take its next jobs if the runs were single jobs.
        const size_t firstRun = workers == 1 ? ran.size() : ran.size() / (2 * workers);
        std::atomic<bool> laterRunBegun = false;
        const auto runJob = [&](size_t job)
        {
            if (job >= firstRun)
            {
                laterRunBegun = true;
                laterRunBegun.notify_all();
            }
            if (job == 0 && workers > 1)
                laterRunBegun.wait(false);
            // Counts the jobs that its thread has run.
            thread_local size_t order = 0;
            // order lives as long as its thread, so the caller's goes on counting from the pass
            // with one worker into the next. The check below therefore compares it with the order
            // of job 0, not with zero.
            ran[job] = {std::this_thread::get_id(), order++, ran[job].Times + 1};
        };
        // The true asks for the middle step to be taken in runs. It stands between two short
        // steps, whose jobs must not be mixed into its own.
        const CWorkerTeam::CStep steps[] = {
            {"first", 2, [](size_t) {}}, {"runs", ran.size(), runJob, true}, {"after", 3, [](size_t) {}}};
        team.run(steps);
        EXPECT_TRUE(std::ranges::all_of(ran, [](const CRan &job) { return job.Times == 1; }));
        for (size_t job = 1; job < firstRun; ++job)
        {
            EXPECT_EQ(ran[job].Thread, ran[0].Thread) << job;
            EXPECT_EQ(ran[job].Order, ran[0].Order + job) << job;
        }

        // Alone, the caller takes every job in order and reports each under its step.
        if (workers == 1)
        {
            std::vector<std::pair<std::string, float>> expected = {{"first", 0.f}, {"first", 0.5f}};
            for (size_t job = 0; job < ran.size(); ++job)
                expected.emplace_back("runs", float(job) / float(ran.size()));
            for (size_t job = 0; job < 3; ++job)
                expected.emplace_back("after", float(job) / 3.f);
            EXPECT_EQ(reports, expected);
        }
    }
}

TEST(WorkerTeam, RunsAJobWhoseReportThrewSoThatNoJobOfALaterStepWaitsForItForEver)
{
    for (const uint32 workers : {1u, 4u})
    {
        SCOPED_TRACE(workers);
        // A plain bool will do, because the team reports on the calling thread alone.
        bool stopped = false;
        const auto stopAtFirstMake = [&](const char *step, float)
        {
            if (!stopped && std::string(step) == "make")
            {
                stopped = true;
                throw std::runtime_error("stop");
            }
        };
        CWorkerTeam team(workers, stopAtFirstMake);
        std::vector<std::atomic<int>> made(4);
        std::vector<std::atomic<int>> used(40);
        const auto make = [&](size_t job)
        {
            made[job] = 1;
            made[job].notify_all();
        };
        const auto use = [&](size_t job)
        {
            // Would wait for ever if the make job whose report threw had been given up.
            made[job % made.size()].wait(0);
            used[job] = 1;
        };
        const CWorkerTeam::CStep steps[] = {{"make", made.size(), make}, {"use", used.size(), use}};
        bool caught = false;
        try
        {
            team.run(steps);
        }
        catch (const std::runtime_error &)
        {
            caught = true;
        }
        // With four workers, the others may take the make jobs before the caller gets one. Then
        // nothing throws, so the test asks for an exception only if the callback threw.
        EXPECT_EQ(caught, stopped);

        // Alone, the caller reports the first job, which fails, and still makes it, but starts no other.
        if (workers == 1)
        {
            EXPECT_TRUE(stopped);
            EXPECT_EQ(made[0], 1);
            const auto ran = [](const std::vector<std::atomic<int>> &jobs)
            { return std::ranges::count_if(jobs, [](const std::atomic<int> &job) { return job == 1; }); };
            EXPECT_EQ(ran(made), 1);
            EXPECT_EQ(ran(used), 0);
        }
    }
}

TEST(WorkerTeam, WorksInTheBackgroundOnTheOtherThreadsAndTheCallerTakesWhatIsLeftWhenItWaits)
{
    const std::thread::id caller = std::this_thread::get_id();
    CWorkerTeam team(4, ignoreProgress);
    std::vector<int> runs(100);
    std::vector<std::thread::id> threads(runs.size());
    std::atomic<size_t> done = 0;
    team.startInBackground(runs.size(),
                           [&](size_t job)
                           {
                               ++runs[job];
                               threads[job] = std::this_thread::get_id();
                               // Raised last, so that the caller, once it reads 100, also sees
                               // what the jobs wrote before.
                               ++done;
                               done.notify_all();
                           });
    // Waits on the test's own counter without calling the team, so the caller has no occasion to
    // take a job. The run that follows must not repeat one.
    for (size_t seen = 0; (seen = done) < runs.size();)
        done.wait(seen);
    team.run("", 1, [](size_t) {});
    EXPECT_EQ(runs, std::vector<int>(runs.size(), 1));
    EXPECT_EQ(std::ranges::count(threads, caller), 0);

    // The other workers hold their first jobs until the caller has made one, which it can only do by taking those
    // that are left when it waits for them.
    std::atomic<bool> callerMadeOne = false;
    team.startInBackground(runs.size(),
                           [&](size_t job)
                           {
                               threads[job] = std::this_thread::get_id();
                               // Jobs on other threads are held here, and the exchange lets only
                               // the first job on the caller wake them. If finishBackground merely
                               // waited, they would stay held and the test would hang.
                               if (threads[job] != caller)
                                   callerMadeOne.wait(false);
                               else if (!callerMadeOne.exchange(true))
                                   callerMadeOne.notify_all();
                               ++runs[job];
                           });
    team.finishBackground();
    EXPECT_EQ(runs, std::vector<int>(runs.size(), 2));
    EXPECT_GT(std::ranges::count(threads, caller), 0);

    // Job 99 asks for element 100 of 100. The first finishBackground passes the exception on, and
    // the second must find it gone.
    team.startInBackground(runs.size(), [&](size_t job) { runs.at(job + 1); });
    EXPECT_THROW(team.finishBackground(), std::out_of_range);
    team.finishBackground();

    CWorkerTeam alone(1, ignoreProgress);
    // With one worker the jobs are over when startInBackground returns: the counts are read with
    // no finish in between.
    alone.startInBackground(runs.size(), [&](size_t job) { ++runs[job]; });
    EXPECT_EQ(runs, std::vector<int>(runs.size(), 3));
}

TEST(LandscapeTriangles, GrowOneListPatchByPatchWithFewCopies)
{
    // 16 cells of 16 patches: a list that is copied for each patch it takes costs the square of its length.
    const auto landscape = landscapeOf({describeZone(0, {.Cells = 4, .Cell = {.Division = 4}})});
    // The patches are read while the landscape is refined. It is merged back before
    // collectLandscapeTriangles, which refines for itself, gives the list to compare with.
    refineForTriangles(*landscape, {0}, 0);
    std::vector<KVMISC::CTriangle> triangles;
    uint32 patches = 0;
    uint32 copies = 0;
    for (const auto &[zoneId, zone] : landscape->getZones())
        for (const CPatch &patch : zone->Patchs)
        {
            // A changed data() means that the list moved to a larger block. The first patch is not
            // counted, since it has to allocate anyway.
            const KVMISC::CTriangle *before = triangles.data();
            appendPatchTriangles(patch, triangles);
            copies += patches++ != 0 && triangles.data() != before;
        }
    coarsenLandscape(*landscape);

    ASSERT_EQ(patches, 256u);
    const std::vector<KVMISC::CTriangle> whole = collectLandscapeTriangles(*landscape, {0}, 0);
    ASSERT_EQ(triangles.size(), whole.size());
    for (size_t face = 0; face < whole.size(); ++face)
        ASSERT_TRUE(triangles[face].V0 == whole[face].V0 && triangles[face].V1 == whole[face].V1 &&
                    triangles[face].V2 == whole[face].V2)
            << face;
    // A capacity that doubles grows 256-fold in 8 moves, so 12 leaves some room. Growing to the
    // exact size each time would move the list for about 255 patches.
    EXPECT_LE(copies, 12u) << triangles.size() << " faces";
}

TEST(SunShadows, ComeFromOpaqueFacesThatLookAwayFromTheSun)
{
    const CMeshBuildData roof = describeGrid(1, 1, 16);
    CMaterial blended = doubleSided();
    blended.setBlend(true);

    // The noon light falls on the top of the roof. A face that looks at the sun casts nothing, the
    // same face turned over does, and a double-sided one casts even when it looks at the sun.
    // Blending takes the shadow away although the material is double-sided.
    EXPECT_EQ(shadeUnder(*makeMesh(roof)), "....");
    EXPECT_EQ(shadeUnder(*makeMesh(roof), true), "####");
    EXPECT_EQ(shadeUnder(*makeMesh(roof, {doubleSided()})), "####");
    EXPECT_EQ(shadeUnder(*makeMesh(roof, {blended})), "....");
    // The first level is a strip 8 wide, half of the roof, and the second is the whole roof. Only
    // the left half is dark, so the first level alone casts the shadow.
    EXPECT_EQ(shadeUnder(*makeMultiLod({{describeGrid(1, 2, 8), 10}, {roof, 20}}, {doubleSided()})), "##..");
    EXPECT_EQ(shadeUnder(*makeProgressiveMesh(describeGrid(4, 4, 4), {.NumLods = 2, .Divisor = 2}), true), "####");
}

TEST(SunShadows, PassThroughTexelsBelowTheAlphaThreshold)
{
    const CTempDir dir;
    // The two texels bracket the threshold: alpha 127 still casts a shadow, 126 does not.
    const auto alphaAt = [](uint32 x, uint32) { return CRGBA(0, 0, 0, x == 0 ? 127 : 126); };
    CMaterial leaves = doubleSided(dir.write("leaves.tga", tgaFileOf(paintPicture(2, 1, alphaAt))));
    CMeshBuildData roof = describeGrid(1, 1, 16);
    // Lays the picture across the roof twice, so that each quarter gets one texel, in the order 0
    // 1 0 1. The alpha test therefore leaves "#.#.". With Clamp, the right half repeats the edge
    // texel 1, which is cut, and only the first quarter stays dark.
    for (CMesh::CFace &face : roof.Faces)
        for (CMesh::CCorner &corner : face.Corner)
            corner.Uvws[0].x *= 2;

    EXPECT_EQ(shadeUnder(*makeMesh(roof, {leaves})), "####");
    leaves.setAlphaTest(true);
    EXPECT_EQ(shadeUnder(*makeMesh(roof, {leaves})), "#.#.");
    leaves.getTexture(0)->setWrapS(ITexture::Clamp);
    EXPECT_EQ(shadeUnder(*makeMesh(roof, {leaves})), "#...");
}

TEST(SunShadows, DrawAFaceFarLargerThanTheWindowInItsRowsOnly)
{
    CVector noon(0, 0, -1);
    CAxisBox zoneBox;
    zoneBox.setFromMinMax({-20, -20, -1}, {20, 20, 1});
    CDepthBuffer buffer;
    // The centre is 50000 up, so the face drawn at height 10 must come out 49990 deep.
    buffer.initDepthBuffer(CSunShadows::buildLightBasis(noon), {0, 0, 50000}, zoneBox, 98304, {});
    // The test owns the storage. The buffer goes on drawing into it after clear, so it must live
    // as long as the drawing does.
    std::vector<float> pixels(buffer.countPixels());
    buffer.clear(pixels);

    // Thousands of kilometres across, which is millions of the buffer's rows.
    CDepthBuffer::CScratch scratch;
    buffer.renderTriangle({{-1e6f, -1e6f, 10}, {1e6f, -1e6f, 10}, {0, 1e6f, 10}}, scratch, {0, buffer.Height});
    // The work space must stay within the window's rows; sized by the face, it would take millions
    // of entries.
    EXPECT_LE(scratch.Rows.size(), size_t(buffer.Height));
    EXPECT_TRUE(std::ranges::all_of(pixels, [](float depth) { return std::abs(depth - 49990) < 1; }));
}

TEST(SunShadows, WeighTheSamplesOfAPenumbraByThePointsPlaceInOneSequence)
{
    // Of the four suns, those at negative x are behind this overhang.
    const TObstacle overhang({.Flags = TObstacle::Landscape | TObstacle::DoubleSided},
                             {{0, -900, 400}, {0, 900, 400}, {-900, 0, 400}});
    const auto shadows =
        shadowsOf({overhang}, {.SunDirection = {0, 0, -1}, .SoftShadowSamplesSqrt = 2, .SoftShadowJitter = 0.75f});

    // One sequence read on from point to point, four draws each. getJitter(point) must start where
    // 4 * point draws end, so the weights of a point do not depend on which points were computed
    // before it.
    CRandom sequence(1);
    for (uint32 point = 0; point < 300; ++point)
    {
        float weights[4];
        // SoftShadowJitter is the share that varies: at 0.75, a quarter of 32767 is fixed, which
        // keeps the sum below from being zero.
        for (float &weight : weights)
            weight = float(sequence.next()) * 0.75f + 0.25f * 32767;
        CRandom jitter = shadows->getJitter(point);
        // Suns 1 and 3 are the visible ones, so equal weights would give 0.5.
        ASSERT_NEAR(shadows->computeSunVisibility({}, jitter),
                    (weights[1] + weights[3]) / (weights[0] + weights[1] + weights[2] + weights[3]), 1e-5);
    }

    EXPECT_FALSE(shadows->hasOverflowed());
    // Right under the overhang, yet far outside the zone box, which ends at -20. The lookup misses
    // the buffer, counts as lit and sets the flag that was still clear on the line before.
    EXPECT_EQ(shadows->computeSunVisibility({-300, 0, 0}, sequence), 1);
    EXPECT_TRUE(shadows->hasOverflowed());
}

TEST(SunShadows, DrawTheShapesAlikeInOneBandAndInTheManyBandsOfSeveralWorkers)
{
    // Specks of shapes a pixel or two across, strewn over the zone, so that many lie across the edges of the bands.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> across(-18, 18);
    std::vector<TObstacle> specks;
    for (int speck = 0; speck < 3000; ++speck)
    {
        // The heights lie between 0 and 4, as 18 / 9 = 2 is added or taken away at most.
        const CVector corner(across(random), across(random), 2 + across(random) / 9);
        specks.emplace_back(TObstacle({.Flags = TObstacle::DoubleSided},
                                      {corner, corner + CVector(0.3f, 0, 0.1f), corner + CVector(0, 0.2f, 0.05f)}));
    }
    const TDescription light{.SunDirection = {1, 0.5f, -1}, .SoftShadowSamplesSqrt = 1};
    // The two descriptions differ in CpuNum alone, which decides the bands; shadowsOf draws both
    // with a team of two.
    TDescription alone = light;
    alone.CpuNum = 1;
    TDescription shared = light;
    shared.CpuNum = 8;
    const auto inOneBand = shadowsOf(specks, alone);
    const auto inBands = shadowsOf(specks, shared);

    size_t shaded = 0;
    for (float x = -20; x < 20; x += 0.1f)
        for (float y = -20; y < 20; y += 0.1f)
        {
            CRandom jitter;
            CRandom sameJitter;
            const float visibility = inOneBand->computeSunVisibility({x, y, 0}, jitter);
            // Equality must be exact: a speck across the edge of two bands has to come out as if
            // it were drawn in one piece, with no pixel missing or shifted.
            ASSERT_EQ(inBands->computeSunVisibility({x, y, 0}, sameJitter), visibility) << x << ' ' << y;
            shaded += visibility < 1;
        }
    // Of roughly 160000 points, 400 by 400, enough must be shaded for the comparison to say
    // something about the specks.
    EXPECT_GT(shaded, 20000u);
}

TEST(SkyLight, InABowlIsTheMeanSquaredCosineOfTheEightHorizons)
{
    CSkyLight sky({.GlobalIlluminationLength = 210, .GlobalIlluminationCellSize = 10, .SkyIntensity = 0.8f}, {});
    // Raises a small triangle around the given point. One corner is 1 lower, so the highest point
    // is still the height of top.
    const auto raise = [&](const CVector &top, uint8 flags) {
        sky.addObstacle(
            {{.Flags = flags}, {top + CVector(-4, -4, 0), top + CVector(4, -4, -1), top + CVector(0, 4, 0)}});
    };

    float expected = 0;
    float angle = 0;
    for (const CVector &step :
         {CVector(1, 0, 0), {1, 1, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}, {0, -1, 0}, {1, -1, 0}})
    {
        // The horizons rise from 0.13 to 1.04 radians, a different one for each direction, so that
        // mixing two up would change the sum. Each direction adds an eighth of the intensity 0.8
        // times its squared cosine. step.norm() keeps the angle right on the diagonals, where a
        // step is sqrt(2) long and the hill has to be higher by as much.
        angle += 0.13f;
        expected += 0.8f * std::cos(angle) * std::cos(angle) / 8;
        // The horizon is neither the nearest hill nor the highest.
        for (const auto &[distance, share] : {std::pair{20.f, 0.9f}, {60.f, 1.f}, {90.f, 0.9f}})
            raise((step + CVector::K * (step.norm() * std::tan(angle) * share)) * distance, TObstacle::Landscape);
    }
    // Towers over the hills but is not flagged as Landscape, so the sky must ignore it.
    raise({10, 0, 500}, 0);

    EXPECT_NEAR(sky.getSkyContribution(sky.lookFrom({}), CVector::K), expected, 0.005);
    // Seen from far outside the field, the sky is fully open. Divided by the cell size, 1e12 is
    // 1e11, more than a 32-bit cell index could hold.
    EXPECT_NEAR(sky.getSkyContribution(sky.lookFrom({1e12f, 0, 0}), CVector::K), 0.8, 0.001);
}

TEST(SkyLight, RaisedByFacesFromSeveralThreadsAtOnceIsTheFieldThatOneThreadRaises)
{
    const TDescription description{.GlobalIlluminationLength = 200, .GlobalIlluminationCellSize = 2};
    std::minstd_rand random(7);
    std::uniform_real_distribution<float> across(-110, 110);
    std::uniform_real_distribution<float> up(-5, 40);
    std::vector<TObstacle> faces;
    for (int face = 0; face < 4000; ++face)
    {
        const CVector corner(across(random), across(random), up(random));
        faces.push_back(
            {{.Flags = TObstacle::Landscape},
             {corner, corner + CVector(across(random) / 20, 3, up(random) / 4), corner + CVector(4, 0, 1)}});
    }

    CSkyLight alone(description, {});
    for (const TObstacle &face : faces)
        alone.addObstacle(face);
    CSkyLight shared(description, {});
    {
        // A jthread joins when it is destroyed, so the end of this scope makes the field complete
        // before it is read.
        std::vector<std::jthread> threads;
        for (size_t first = 0; first < 4; ++first)
            threads.emplace_back(
                [&, first]
                {
                    // Each thread takes every fourth face, so the order in which faces arrive
                    // changes from run to run. The field must not depend on it, even when two
                    // threads raise the same cell at once.
                    for (size_t face = first; face < faces.size(); face += 4)
                        shared.addObstacle(faces[face]);
                });
    }

    size_t closed = 0;
    for (float x = -105; x < 105; x += 7.5f)
        for (float y = -105; y < 105; y += 7.5f)
            for (const float z : {0.f, 20.f, 39.f, 50.f})
            {
                const CSkyLight::CView expected = alone.lookFrom({x, y, z});
                const CSkyLight::CView view = shared.lookFrom({x, y, z});
                // Counts the horizons that faces have raised, so that two empty fields could not
                // pass as equal.
                closed += std::ranges::count_if(expected.Horizons[0][0], [](uint8 phi) { return phi < 255; });
                for (const uint32 row : {0, 1})
                    for (const uint32 column : {0, 1})
                        ASSERT_EQ(view.Horizons[row][column], expected.Horizons[row][column])
                            << x << ' ' << y << ' ' << z;
            }
    EXPECT_GT(closed, 1000u);
}

TEST(PatchLumels, SitAtTheirCentresButOnTheEdgesOfThePatch)
{
    const auto landscape = landscapeOf({describeZone(0, {.Cells = 1, .Cell = {.OrderS = 8, .OrderT = 2}})});
    // The records are copied, because the patches they come from die at the end of the statement.
    const std::vector<CLumelRecord> lumels = lumelsOf(*landscape)[0].getRecords();
    ASSERT_EQ(lumels.size(), 32u * 8);

    // The outermost lumels are moved to the patch's edges, the others sit at their centres: of 32,
    // lumel 0 is at 0, lumel 1 at 1.5 / 32 of ZoneSize and lumel 31 at ZoneSize. S and T keep the
    // plain centres even on the edges.
    const auto place = [](uint32 lumel, uint32 count) {
        return lumel == 0 ? 0 : lumel == count - 1 ? ZoneSize : (lumel + 0.5f) * ZoneSize / count;
    };
    for (uint32 index = 0; index < lumels.size(); ++index)
    {
        const uint32 s = index % 32;
        const uint32 t = index / 32;
        EXPECT_FLOAT_EQ(lumels[index].S, (s + 0.5f) / 32);
        EXPECT_FLOAT_EQ(lumels[index].T, (t + 0.5f) / 8);
        EXPECT_NEAR(lumels[index].Normal.z, 1, 1e-5);
        // Where a diagonal ends on an edge, only one of the two faces that share the lumel has a side there.
        const bool onEdge = s == 0 || s == 31 || t == 0 || t == 7;
        const bool onCorner = (s == 0 || s == 31) && (t == 0 || t == 7);
        // Takes in s = 3 with t = 0, for example, but not the corners. These lumels skip the check
        // of the position alone; S, T and the normal were checked above.
        const bool mayBeShared = onEdge && !onCorner && (s % 4 == 0 || s % 4 == 3) && (t % 4 == 0 || t % 4 == 3);
        if (mayBeShared)
            continue;
        EXPECT_NEAR(lumels[index].Position.x, place(s, 32), 0.01) << s << ' ' << t;
        EXPECT_NEAR(lumels[index].Position.y, -place(t, 8), 0.01) << s << ' ' << t;
    }
}

TEST(PatchLumels, EaseTheirNormalsOverASmoothCreaseHoweverThePatchesAreTurned)
{
    // The normal where the ground rises toward the crease. Beyond it x changes sign, but only y
    // and z are compared, so one vector serves both sides.
    const CVector slope = CVector(-0.5f, 0, 1).normalized();
    for (const bool smooth : {true, false})
    {
        for (uint32 turns = 0; turns < 4; ++turns)
        {
            CZoneLayout ridge{.Height = [](float x, float) { return -std::abs(x - 80) / 2; }, .Smooth = smooth};
            // With turns 0 the cells on both sides of the crease are turned alike; with 1 to 3
            // they differ by that many quarter turns, so normals have to match across edges that
            // run differently in the two patches.
            ridge.CellAt = [=](uint32 column, uint32 row) { return CCellLayout{.Turns = (column * turns + row) % 4}; };
            const auto landscape = landscapeOf({describeZone(0, ridge)});

            for (const CPatchLumels &patch : lumelsOf(*landscape))
            {
                for (const CLumelRecord &lumel : patch.getRecords())
                {
                    // Lumels are 5 m wide. The first is eased as from half a lumel away, though it lies on the crease.
                    const float fromCrease = std::abs(lumel.Position.x - 80);
                    // The normal eases from upright to the slope over 20. At 7.5 from the crease,
                    // x = 0.375 and the weight 3x^2 - 2x^3 is about 0.32. From 20 on, and
                    // throughout when the crease is not smooth, x = 1 gives weight 1, the plain
                    // slope.
                    const float x = smooth ? std::min(std::max(fromCrease, 2.5f) / 20, 1.f) : 1;
                    const CVector eased = blendVector(CVector::K, slope, 3 * x * x - 2 * x * x * x).normalized();
                    ASSERT_NEAR(lumel.Normal.z, eased.z, 0.02) << lumel.Position.toString() << " turns " << turns;
                    ASSERT_NEAR(lumel.Normal.y, 0, 0.002);
                }
            }
        }
    }
}
