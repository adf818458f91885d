/*
 * Tests the tool that resamples animations into compact tracks and the one that gathers animations
 * into a set. Most packing tests build an animation in memory, send it through packed(), which
 * stores it, runs motion_packer and loads the result, and then compare values, key frames or
 * times. The set tests call addToSet() once for each animation and read the set file back. The
 * rest give bad or awkward input and check that files already there survive.
 */
#include "support/3d/tracks.h"
#include "support/records.h"
#include "support/run.h"
#include "support/temp_dir.h"
#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/animation/track_sampled.h"
#include "wyx/3d/scene/register_3d.h"
#include "wyx/misc/file/file_utils.h"

#include <gmock/gmock.h>

#include <cmath>

using namespace KV3D;
using namespace KVTEST;
using testing::ElementsAre;

namespace
{

std::unique_ptr<ITrack> line(float seconds, float metres)
{
    return keyedTrack<CTrackKeyFramerLinearVector>({{0, {}}, {seconds, {CVector::I * metres}}});
}

struct MotionPrograms : testing::Test
{
    MotionPrograms()
    {
        register3dSerialClasses();
        Folder.makeDir("out");
        // Every expected frame number below follows from this rate: 2 seconds make 60 samples,
        // numbered 0 to 59.
        Folder.write("motion.cfg", "anim_sample_rate = 30;\n");
    }

    CRunResult pack() const { return runTool("motion_packer", {"in", "out", "motion.cfg"}, Folder.path()); }

    CAnimation packed(const CAnimation &source) const
    {
        Folder.write("in/a.anim", storedBytes(source));
        const CRunResult run = pack();
        EXPECT_EQ(run.Status, 0) << run.Output;
        CAnimation result;
        loadFromBytes(result, Folder.readBytes("out/a.anim"));
        return result;
    }

    // The track name becomes a channel of the set and the file name gives the animation its name.
    // The set file stays between calls, so later calls update what earlier ones wrote.
    CRunResult addToSet(const std::string &file, const std::string &trackName,
                        const std::string &setName = "hero.animset") const
    {
        Folder.write(file, storedBytes(*animationOf(trackName, line(1, 1))));
        return runTool("motion_suite_packer", {setName, file}, Folder.path());
    }

    CTempDir Folder;
};

std::vector<uint16> framesOf(CAnimation &animation, const std::string &trackName)
{
    // The cast throws for a track that was not sampled, which fails the test at once.
    return dynamic_cast<CTrackSampledCommon &>(*animation.getTrackByName(trackName)).getKeyFrames();
}

TEST_F(MotionPrograms, KeptKeysLieOnTheTrueMotion)
{
    CAnimation source;
    // These keys describe x = t * t * t from 0 to 2 seconds: it ends at 8 with a slope of 12. The
    // incoming tangent points backwards in time, hence its minus sign.
    source.addTrack("cubic", keyedTrack<CTrackKeyFramerBezierVector>(
                                 {{0, {}}, {2, {{CVector::I * 8}, CVector::I * -12, CVector::I * 12}}}));
    // Each key turns on from the one before by its own angle, so 0, 1 and 1 radians give an angle
    // equal to the time.
    const CKeyTCB<KVMISC::CAngleAxis> rest{{{CVector::K, 0}}, {}};
    const CKeyTCB<KVMISC::CAngleAxis> step{{{CVector::K, 1}}, {}};
    source.addTrack("spin", keyedTrack<CTrackKeyFramerTCBQuat>({{0, rest}, {1, step}, {2, step}}));
    CAnimation result = packed(source);

    // Makes sure that the loop below checks many keys, as a curve cannot be thinned out like a
    // straight line.
    ASSERT_GT(framesOf(result, "cubic").size(), 30u);
    for (const uint16 frame : framesOf(result, "cubic"))
    {
        // The last frame, 59, falls exactly on the end at 2 seconds, so one frame lasts 2/59 of a
        // second and not 1/30.
        const float time = float(frame) * 2 / 59;
        EXPECT_NEAR(valueAt<CVector>(*result.getTrackByName("cubic"), time).x, time * time * time, 1e-3);
        // The dot product of two unit quaternions is 1 when they are the same rotation.
        EXPECT_NEAR(valueAt<CQuat>(*result.getTrackByName("spin"), time).dot(CQuat(CVector::K, time)), 1, 1e-6);
    }
}

TEST_F(MotionPrograms, TracksShrinkAsFarAsTheirKindAllows)
{
    CAnimation source;
    source.addTrack("straight", line(20, 1));
    source.addTrack("brief", line(0.01f, 1));
    source.addTrack("LeftFinger2", line(25, 0.0005f));
    source.addTrack("finger2", line(1, 0.0005f));
    source.addTrack("fade", keyedTrack<CTrackKeyFramerLinearFloat>({{0, {0}}, {1, {1}}}));
    const Bytes fade = storedBytes(*source.getTrackByName("fade"));
    CAnimation result = packed(source);

    // 20 seconds make frames 0 to 599. A straight line needs only its two ends, but keys stay at
    // most 255 frames apart, so 255 and 510 are kept too.
    EXPECT_THAT(framesOf(result, "straight"), ElementsAre(0, 255, 510, 599));
    // Far shorter than one sample period, the track still needs two frames to hold its start and
    // its end.
    EXPECT_THAT(framesOf(result, "brief"), ElementsAre(0, 1));
    // Both finger tracks move by the same half millimetre. Only the one named LeftFinger2 is
    // reduced to a constant; finger2 stays sampled.
    EXPECT_EQ(result.getTrackByName("LeftFinger2")->getClassName(), "CTrackDefaultVector");
    EXPECT_EQ(result.getTrackByName("finger2")->getClassName(), "CTrackSampledVector");
    EXPECT_EQ(storedBytes(*result.getTrackByName("fade")), fade);
    // The longest track was LeftFinger2, which is now a constant, yet the animation must keep its
    // length.
    EXPECT_EQ(result.getEndTime(), 25);
}

TEST_F(MotionPrograms, ATrackWithoutKeysIsCopiedAsItIs)
{
    CAnimation source;
    source.addTrack("move", line(1, 1));
    source.addTrack("bare spin", std::make_unique<CTrackKeyFramerTCBQuat>());
    source.addTrack("bare step", std::make_unique<CTrackKeyFramerLinearVector>());
    CAnimation result = packed(source);

    // It animates nothing: sampled, it held a rotation and a position of its own, which a player took over the
    // channel's default.
    for (const char *name : {"bare spin", "bare step"})
        EXPECT_EQ(storedBytes(*result.getTrackByName(name)), storedBytes(*source.getTrackByName(name))) << name;
}

TEST_F(MotionPrograms, ALongTrackKeepsToItsTime)
{
    // 1000 seconds make 30000 samples, which still fit the 16-bit frame numbers. The line covers
    // one metre a second, so position equals time and any drift shows directly.
    CAnimation result = packed(*animationOf("walk", line(1000, 1000)));
    for (const float time : {250.0f, 500.0f, 999.0f})
        EXPECT_NEAR(valueAt<CVector>(*result.getTrackByName("walk"), time).x, time, 1e-3) << time;
}

TEST_F(MotionPrograms, StillTracksKeepTheTimesOfAnAnimationThatDoesNotSpanZero)
{
    const CKey<CQuat> turned{CQuat(CVector::K, 1)};
    // The animations run from 1 to 3 and from -5 to -3. If a still track came back with times at
    // 0, the first would begin at 0 and the second would end there.
    for (const float begin : {1.0f, -5.0f})
    {
        CAnimation source;
        source.addTrack("move", keyedTrack<CTrackKeyFramerLinearVector>({{begin, {}}, {begin + 2, {CVector::I}}}));
        source.addTrack("still",
                        keyedTrack<CTrackKeyFramerLinearVector>({{begin, {CVector::J}}, {begin + 2, {CVector::J}}}));
        source.addTrack("turned", keyedTrack<CTrackKeyFramerLinearQuat>({{begin, turned}, {begin + 2, turned}}));
        CAnimation result = packed(source);

        EXPECT_EQ(result.getBeginTime(), begin);
        EXPECT_EQ(result.getEndTime(), begin + 2);
        EXPECT_EQ(valueAt<CVector>(*result.getTrackByName("still"), begin + 1), CVector::J);
        EXPECT_NEAR(valueAt<CQuat>(*result.getTrackByName("turned"), begin + 1).dot(turned.Value), 1, 1e-6);
    }
}

TEST_F(MotionPrograms, AStillTrackThatBeginsBeforeZeroKeepsTheBegin)
{
    CAnimation source;
    // Only this track begins before zero, so reducing it to a plain constant would lose the begin
    // of the animation. The track "rest" lies within the others and may be reduced.
    source.addTrack("still", keyedTrack<CTrackKeyFramerLinearVector>({{-1, {CVector::J}}, {3, {CVector::J}}}));
    source.addTrack("move", keyedTrack<CTrackKeyFramerLinearVector>({{0, {}}, {3, {CVector::I}}}));
    source.addTrack("rest", keyedTrack<CTrackKeyFramerLinearVector>({{0, {CVector::K}}, {2, {CVector::K}}}));
    CAnimation result = packed(source);

    EXPECT_EQ(result.getBeginTime(), -1);
    EXPECT_EQ(result.getEndTime(), 3);
    EXPECT_EQ(valueAt<CVector>(*result.getTrackByName("still"), 1), CVector::J);
    EXPECT_EQ(result.getTrackByName("rest")->getClassName(), "CTrackDefaultVector");
}

TEST_F(MotionPrograms, ALoopJumpsBackWhereItsTrackDoes)
{
    auto stride = keyedTrack<CTrackKeyFramerLinearVector>({{0, {}}, {1, {CVector::I}}});
    stride->setLoopMode(true);
    CAnimation result = packed(*animationOf("root", std::move(stride)));

    // 0.98 and 0.999 lie just before the jump, where blending the last sample with the first would
    // pull the value towards 0. The later times check that the second round repeats the first.
    for (const float time : {0.5f, 0.98f, 0.999f, 1.5f, 1.99f})
        EXPECT_NEAR(valueAt<CVector>(*result.getTrackByName("root"), time).x, time - std::floor(time), 1e-3) << time;
    // The end of one round is the start of the next, so time 1 gives the first key, not the last.
    EXPECT_EQ(valueAt<CVector>(*result.getTrackByName("root"), 1), CVector());
}

TEST_F(MotionPrograms, OnlyANewerOutputIsSkipped)
{
    packed(*animationOf("x", line(1, 1)));
    for (const auto &[outputDate, summary] : {std::pair{1001u, "Anim skipped:    1"}, {1000u, "Anim skipped:    0"}})
    {
        // Both dates are set on each pass, because a run that converts the animation gives the
        // output a new date. With equal dates the animation has to be converted again.
        KVMISC::CFile::setFileModificationDate(Folder / "in/a.anim", 1000);
        KVMISC::CFile::setFileModificationDate(Folder / "out/a.anim", outputDate);
        EXPECT_TRUE(pack().says(summary)) << outputDate;
    }
}

TEST_F(MotionPrograms, ABadInputIsNamedAndKeepsTheEarlierOutput)
{
    // The first input stops after its opening text. The second is well formed, but 3000 seconds
    // make 90000 samples, more than the 65535 that a 16-bit frame number can reach.
    for (const Bytes &input : {CBytes().text("WYX_ANIM").bytes(), storedBytes(*animationOf("x", line(3000, 1)))})
    {
        Folder.write("out/a.anim", "earlier");
        Folder.write("in/a.anim", input);
        const CRunResult run = pack();
        EXPECT_TRUE(run.failedCleanly() && run.says("a.anim")) << run.Output;
        EXPECT_EQ(Folder.readText("out/a.anim"), "earlier");
    }
    EXPECT_TRUE(runTool("motion_packer", {"in"}, Folder.path()).failedCleanly());
}

TEST_F(MotionPrograms, RefusesAnAnimationWhoseNameHoldsABackslash)
{
    // The file layer reads the name as ../victim.anim, beside the output folder.
    Folder.write("in/..\\victim.anim", storedBytes(*animationOf("x", line(1, 1))));
    Folder.write("victim.anim", "precious");
    const CRunResult run = pack();
    EXPECT_TRUE(run.failedCleanly() && run.says("..\\victim.anim")) << run.Output;
    EXPECT_EQ(Folder.readText("victim.anim"), "precious");
}

TEST_F(MotionPrograms, TheInputFolderIsNotTheOutput)
{
    const Bytes source = storedBytes(*animationOf("x", line(1, 1)));
    Folder.write("in/a.anim", source);
    // The two arguments are different strings for one folder, so comparing them as text would let
    // the run overwrite its own source.
    const CRunResult run = runTool("motion_packer", {"in", "./in/", "motion.cfg"}, Folder.path());
    EXPECT_TRUE(run.failedCleanly()) << run.Output;
    EXPECT_EQ(Folder.readBytes("in/a.anim"), source);
}

TEST_F(MotionPrograms, ReplacingAnAnimationKeepsItsIdAndDropsItsChannels)
{
    // An animation is named after its file without the folder and the last extension, so
    // data/walk.anim and walk.anim are both "walk", while run.fast.anim is "run.fast".
    EXPECT_TRUE(addToSet("data/walk.anim", "tail").says("File created."));
    EXPECT_EQ(addToSet("run.fast.anim", "legs").Status, 0);
    EXPECT_EQ(addToSet("walk.anim", "arms").Status, 0);

    CAnimationSet set;
    loadFromBytes(set, Folder.readBytes("hero.animset"));
    EXPECT_EQ(set.getAnimationIdByName("walk"), 0u);
    EXPECT_EQ(set.getAnimationIdByName("run.fast"), 1u);
    // The second walk replaced the first, so "tail" is gone and "arms" and "legs" remain.
    EXPECT_EQ(set.getChannelCount(), 2u);
    EXPECT_EQ(set.getChannelName(0), "arms");
}

TEST_F(MotionPrograms, TheSetReadInAnotherCaseIsTheOneUpdated)
{
    EXPECT_EQ(addToSet("walk.anim", "legs").Status, 0);
    EXPECT_EQ(addToSet("a@b.anim", "arms", "HERO.animset").Status, 0);

    // A second file under the new spelling would split the set in two, so the update must go to
    // the file that was read.
    EXPECT_FALSE(Folder.has("HERO.animset"));
    CAnimationSet set;
    loadFromBytes(set, Folder.readBytes("hero.animset"));
    EXPECT_EQ(set.getAnimationIdByName("walk"), 0u);
    EXPECT_EQ(set.getAnimationIdByName("a@b"), 1u);
}

TEST_F(MotionPrograms, AnUnreadableSetIsNotOverwritten)
{
    // An empty file and one that ends after its opening text both exist. Neither may be treated as
    // a set still to be created, which would replace its content.
    for (const char *content : {"", "WYX_ANIM_SET"})
    {
        Folder.write("hero.animset", content);
        const CRunResult run = addToSet("walk.anim", "arms");
        EXPECT_TRUE(run.failedCleanly() && run.says("hero.animset")) << run.Output;
        EXPECT_EQ(Folder.readText("hero.animset"), content);
    }
}

} // namespace
