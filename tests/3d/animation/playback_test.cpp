/*
 * Tests how animations are stored, gathered in sets, blended by channel mixers and driven by
 * playlists, then how lightmaps, morphs and materials take their values. The usual path through a
 * mixer test is to fill a set, build it, attach it to a mixer, register a puppet's values by name,
 * fill slots, evaluate, and read the puppet. Expected blends are weighted means worked out by
 * hand, and file formats are checked against records spelled out byte by byte.
 */
#include "support/3d/tracks.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "support/temp_dir.h"
#include "wyx/3d/animation/animated_lightmap.h"
#include "wyx/3d/animation/animated_material.h"
#include "wyx/3d/animation/animated_morph.h"
#include "wyx/3d/animation/animation_set.h"
#include "wyx/3d/animation/play_list_manager.h"
#include "wyx/3d/animation/track_sample_pack.h"
#include "wyx/3d/animation/track_sampled.h"
#include "wyx/3d/scene/register_3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using namespace KV3D;
using namespace KVTEST;

namespace
{

/// A float named "level" that defaults to -1, and a rotation named "turn".
class CPuppet final : public IAnimatable
{
public:
    CAnimatedValueBlendable<float> Level;
    CAnimatedValueBlendable<CQuat> Turn;

    IAnimatedValue *getValue(uint32 id) override { return id == 1 ? static_cast<IAnimatedValue *>(&Level) : &Turn; }
    const char *getValueName(uint32 id) const override { return id == 1 ? "level" : "turn"; }
    ITrack *getDefaultTrack(uint32 id) override { return id == 1 ? static_cast<ITrack *>(&_Level) : &_Turn; }
    void registerToChannelMixer(CChannelMixer *mixer, const std::string &prefix) override
    {
        addValue(mixer, 1, 0, prefix, false);
        addValue(mixer, 2, 0, prefix, false);
    }

private:
    CTrackDefaultFloat _Level{-1};
    CTrackDefaultQuat _Turn;
};

// An animation of one track that gives the same value at any time. The type of `value` picks the
// track class, so `4.f` makes a float track, and a string literal needs the type spelled out.
template <class T>
std::unique_ptr<CAnimation> constant(const std::string &trackName, T value)
{
    return animationOf(trackName, std::make_unique<CTrackDefault<T>>(value));
}

// Spells out an animation that holds one float track of value 4 under "level". Version 1 appends a
// minimum end time of 7 and version 2 a list of one shape name. `trackId` is the index that
// "level" refers to; with one track stored, 1 is out of range.
Bytes animationRecord(uint8 version, uint32 trackId = 0)
{
    CBytes bytes;
    bytes.text("WYX_ANIM").u8(version).str("").u32(1).str("level").u32(trackId);
    bytes.u32(1).u64(1).str("CTrackDefaultFloat").u8(0).f32(4);
    if (version >= 1)
        bytes.f32(7);
    if (version >= 2)
        bytes.u32(1).str("spark.shape");
    return bytes;
}

TEST(AnimationFile, EveryVersionIsReadAndTheLastWritten)
{
    register3dSerialClasses();
    for (const uint8 version : {0, 1, 2})
    {
        CAnimation animation;
        loadFromBytes(animation, animationRecord(version));
        EXPECT_EQ(valueAt<float>(*animation.getTrackByName("level"), 0), 4);
        EXPECT_EQ(animation.getEndTime(), version >= 1 ? 7 : 0);
    }

    const auto built = constant("level", 4.f);
    EXPECT_EQ(built->getEndTime(), 0);
    built->setMinimumEndTime(7);
    built->addSssShapeName("spark.shape");
    EXPECT_EQ(built->getEndTime(), 7);
    EXPECT_EQ(storedBytes(*built), animationRecord(2));
}

TEST(AnimationFile, ATimeThatIsNotANumberTakesNoPartInTheAnimationsTimes)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const auto rangedTrack = [](float start, float stop)
    {
        auto track = keyedTrack<CTrackKeyFramerLinearFloat>({{2, {2}}, {5, {5}}});
        track->setRange(start, stop);
        return track;
    };
    // The second track spans 1 to 6 in every case. In the third case the first start is unknown,
    // so the begin is 1, and the end is the largest of 5, 6 and 7. In the last, 6 beats a minimum
    // end of 5.5. A NaN that slipped through would fail, since it equals nothing.
    const struct
    {
        float FirstStart, FirstStop, MinimumEnd, Begin, End;
    } cases[] = {{2, 5, nan, 1, 6}, {nan, nan, nan, 1, 6}, {nan, 5, 7, 1, 7}, {2, nan, 5.5f, 1, 6}};
    for (const auto &[firstStart, firstStop, minimumEnd, begin, end] : cases)
    {
        CAnimation animation;
        animation.addTrack("first", rangedTrack(firstStart, firstStop));
        animation.addTrack("second", rangedTrack(1, 6));
        animation.setMinimumEndTime(minimumEnd);
        EXPECT_EQ(animation.getBeginTime(), begin) << firstStart << ' ' << minimumEnd;
        EXPECT_EQ(animation.getEndTime(), end) << firstStop << ' ' << minimumEnd;
    }

    CAnimation unknownTimes;
    unknownTimes.addTrack("only", rangedTrack(nan, nan));
    EXPECT_EQ(unknownTimes.getBeginTime(), 0);
    EXPECT_EQ(unknownTimes.getEndTime(), 0);
}

TEST(AnimationFile, DamageThrows)
{
    register3dSerialClasses();
    expectEveryCutThrows<CAnimation>(animationRecord(2));

    const auto header = [] { return CBytes().text("WYX_ANIM").u8(0).str("").u32(0); };
    // Object id 0 stands for a null track. Below, the second track repeats id 1, which would make
    // two entries share one object. The remaining record names track 1 where the only index is 0.
    const Bytes nullTrack = header().u32(1).u64(0);
    const Bytes repeatedTrack = header().u32(2).u64(1).str("CTrackDefaultBool").u8(0, 1).u64(1);
    for (const Bytes &bytes : {animationRecord(2, 1), nullTrack, repeatedTrack})
    {
        CAnimation animation;
        EXPECT_THROW(loadFromBytes(animation, bytes), KVMISC::EInvalidDataStream);
    }
}

TEST(AnimationSet, RecordIsSpelledOut)
{
    register3dSerialClasses();
    const auto record = [](uint8 version)
    {
        CBytes bytes;
        // Object ids run through the whole stream: the animation is 1, its track 2 and the
        // skeleton weight 3.
        bytes.text("WYX_ANIM_SET").u8(version).u32(1).u64(1).text("WYX_ANIM").u8(2).str("").u32(1).str("x").u32(0);
        bytes.u32(1).u64(2).str("CTrackDefaultBool").u8(0, 1).u32(0xFF7FFFFF, 0);
        bytes.u32(1).u64(3).text("SKWT").u8(0).u32(1).u8(0).str("x").f32(0.5);
        bytes.u32(1).str("walk").u32(1).str("arms");
        bytes.u32(1).str("x").u32(0).u32(1).str("walk").u32(0).u32(1).str("arms").u32(0);
        return version >= 1 ? bytes.u32(1).str("x").bytes() : bytes.bytes();
    };
    CAnimationSet set;
    loadFromBytes(set, record(0));
    // Version 0 lacks the closing list with "x", so the set has to work that list out from what it
    // read before it can store version 1.
    EXPECT_EQ(storedBytes(set), record(1));
    expectEveryCutThrows<CAnimationSet>(record(1));

    const auto header = [] { return CBytes().text("WYX_ANIM_SET").u8(1); };
    const Bytes nullAnimation = header().u32(1).u64(0).u32(0, 1).str("walk").u32(0, 0, 1).str("walk").u32(0, 0, 0);
    const Bytes nullWeight = header().u32(0, 1).u64(0).u32(0, 1).str("arms").u32(0, 0, 1).str("arms").u32(0, 0);
    for (const Bytes &bytes : {nullAnimation, nullWeight})
    {
        CAnimationSet damaged;
        EXPECT_THROW(loadFromBytes(damaged, bytes), KVMISC::EInvalidDataStream);
    }
}

TEST(AnimationSet, LoadsAFolderAndSkipsWhatIsDamaged)
{
    register3dSerialClasses();
    const CTempDir folder;
    folder.write("walk.anim", storedBytes(*constant("z", 1.f)));
    folder.write("run.anim", storedBytes(*constant("y", 1.f)));
    folder.write("torn.anim", "WYX_");
    folder.write("notes.txt", "hello");
    // A track of a class that no program registers.
    Bytes strange = storedBytes(*constant("x", 1.f));
    const std::string_view className = "CTrack";
    const auto at = std::search(strange.begin(), strange.end(), className.begin(), className.end());
    // The search must succeed before the write below. Changing the sixth letter spoils the class
    // name but keeps its length, so the record stays well formed apart from a class that cannot be
    // found.
    ASSERT_NE(at, strange.end());
    at[5] = '?';
    folder.write("strange.anim", strange);

    CAnimationSet set;
    // The result is false because of the damaged files, yet both good ones are kept. "run" has
    // index 0 though it was written second: the order follows the file names.
    EXPECT_FALSE(set.loadFromFiles(folder.path()));
    EXPECT_EQ(set.getAnimationCount(), 2u);
    EXPECT_EQ(set.getAnimationName(0), "run");
    EXPECT_EQ(set.getChannelIdByName("z"), 1u);

    // A folder that is not there, or is a file, holds nothing that was read.
    folder.write("file.anim", storedBytes(*constant("x", 1.f)));
    for (const std::string place : {"absent", "file.anim"})
    {
        CAnimationSet empty;
        EXPECT_FALSE(empty.loadFromFiles(folder / place)) << place;
        EXPECT_EQ(empty.getAnimationCount(), 0u);
    }
}

/// A puppet whose mixer plays, on slot 0, the one animation of a built set: "old", which holds "level" at 3.
struct CPlayedSet
{
    explicit CPlayedSet(bool optimised) : Set(optimised)
    {
        Set.addAnimation("old", constant("level", 3.f));
        Set.build();
        Mixer.setAnimationSet(&Set);
        Puppet.registerToChannelMixer(&Mixer, "");
        Mixer.setSlotAnimation(0, 0);
    }

    // Members are destroyed in reverse order, so the puppet and the mixer go before the set that
    // the mixer points to. That pointer also means the struct must stay where it was built.
    CAnimationSet Set;
    CChannelMixer Mixer;
    CPuppet Puppet;
};

TEST(AnimationSet, AClearedSetIsFilledAndBuiltAnewWhileAMixerPlaysWhatItHad)
{
    for (const bool optimised : {false, true})
    {
        CPlayedSet played(optimised);
        CAnimationSet &set = played.Set;
        CChannelMixer &mixer = played.Mixer;
        CPuppet &puppet = played.Puppet;

        // Slot 0 still plays the old animation after the clear, so what a slot plays must outlive
        // its place in the set. Ids then start again from 0.
        set.clear();
        mixer.eval(false);
        EXPECT_EQ(puppet.Level.Value, 3) << optimised;

        EXPECT_EQ(set.addAnimation("new", constant("turn", CQuat())), 0u) << optimised;
        set.build();
        EXPECT_EQ(set.getChannelIdByName("turn"), 0u) << optimised;
        EXPECT_EQ(set.getChannelIdByName("level"), CAnimationSet::NotFound) << optimised;
    }
}

TEST(AnimationSet, AMixerBindsItsChannelsByNameAfterTheSetIsBuiltAnew)
{
    for (const bool optimised : {false, true})
    {
        CPlayedSet played(optimised);
        CAnimationSet &set = played.Set;
        CChannelMixer &mixer = played.Mixer;
        CPuppet &puppet = played.Puppet;
        mixer.eval(false);
        ASSERT_EQ(puppet.Level.Value, 3) << optimised;

        // "alpha" now takes the id under which "level" was registered.
        set.clear();
        auto animation = constant("alpha", 5.f);
        animation->addTrack("level", std::make_unique<CTrackDefaultFloat>(7));
        set.addAnimation("new", std::move(animation));
        set.build();
        ASSERT_EQ(set.getChannelIdByName("alpha"), 0u);
        // "level" was channel 0 in the first build and is no longer. A puppet still bound by id
        // would read "alpha" and get 5 in place of 7.
        mixer.setSlotAnimation(0, 0);
        mixer.eval(false);
        EXPECT_EQ(puppet.Level.Value, 7) << optimised;
    }
}

TEST(AnimationSet, ASkeletonWeightReachesTheChannelsByNameAfterTheSetIsBuiltAnew)
{
    CAnimationSet set;
    auto old = constant("level", 3.f);
    old->addTrack("turn", std::make_unique<CTrackDefaultQuat>());
    set.addAnimation("old", std::move(old));
    set.build();
    CChannelMixer mixer;
    CPuppet puppet;
    mixer.setAnimationSet(&set);
    puppet.registerToChannelMixer(&mixer, "");

    // "level" now has the id under which "turn" was registered.
    set.clear();
    for (const float level : {0.f, 8.f})
    {
        auto animation = constant("alpha", 5.f);
        animation->addTrack("level", std::make_unique<CTrackDefaultFloat>(level));
        animation->addTrack("turn", std::make_unique<CTrackDefaultQuat>(CQuat(CVector::K, level / 8)));
        set.addAnimation(std::to_string(level), std::move(animation));
    }
    set.addSkeletonWeight("still", std::make_unique<CSkelWeightTable>(std::vector<CSkelWeightNode>{{"level", 0}}));
    set.build();
    // The ids are now "alpha" 0, "level" 1 and "turn" 2, while "turn" was 1 before. Were the
    // weight of 0 given by the old ids, it would land on the rotation, and the level would be the
    // mean of 0 and 8, which is 4. The rotation blends angles 0 and 1 into half a radian, whose z
    // is sin(0.25).
    ASSERT_EQ(set.getChannelIdByName("level"), 1u);
    mixer.setSlotAnimation(0, 0);
    mixer.setSlotAnimation(1, 1);
    mixer.applySkeletonWeight(1, 0);
    mixer.eval(false);
    EXPECT_EQ(puppet.Level.Value, 0);
    EXPECT_NEAR(puppet.Turn.Value.z, std::sin(0.25f), 1e-6f) << "both slots turn it halfway";
}

struct Mixer : testing::Test
{
    // Call it once the set is filled, since it builds the set before the mixer takes it and the
    // puppet registers by name.
    void start()
    {
        Set.build();
        Channels.setAnimationSet(&Set);
        Puppet->registerToChannelMixer(&Channels, "");
    }

    // An evaluation that leaves the channel alone returns the value from before, which some tests
    // use by planting 42 first.
    float level()
    {
        Channels.eval(false);
        return Puppet->Level.Value;
    }

    CAnimationSet Set;
    CChannelMixer Channels;
    // Held by pointer so that a test can destroy it while the mixer lives on.
    std::unique_ptr<CPuppet> Puppet = std::make_unique<CPuppet>();
};

TEST_F(Mixer, WeighsSlotsAndFallsBackToTheDefault)
{
    const uint32 low = Set.addAnimation("low", constant("level", 0.f));
    const uint32 high = Set.addAnimation("high", constant("level", 8.f));
    const uint32 wrongType = Set.addAnimation("text", constant<std::string>("level", "eight"));
    Set.addSkeletonWeight("none", std::make_unique<CSkelWeightTable>(std::vector<CSkelWeightNode>{{"level", 0}}));
    start();
    EXPECT_EQ(level(), -1);

    Channels.setSlotAnimation(1, high);
    Channels.setSlotWeight(1, 3);
    EXPECT_EQ(level(), 8);
    Channels.setSlotAnimation(0, low);
    // Slot 0 weighs 1 and slot 1 weighs 3, so the mean is (0 * 1 + 8 * 3) / 4 = 6.
    EXPECT_EQ(level(), 6);
    Channels.applySkeletonWeight(1, 0);
    EXPECT_EQ(level(), 0);

    // The slot weight of 3 survives the emptying, or the mean would be 4.
    Channels.emptySlot(1);
    Channels.setSlotAnimation(1, high);
    EXPECT_EQ(level(), 6) << "an emptied slot forgets its skeleton weight";

    Channels.emptyAllSlots();
    Channels.setSlotAnimation(0, wrongType);
    EXPECT_EQ(level(), -1);
}

TEST_F(Mixer, ASkeletonWeightOfNothingOrLessLeavesTheChannelToTheOtherSlots)
{
    const uint32 low = Set.addAnimation("low", constant("level", 0.f));
    const uint32 high = Set.addAnimation("high", constant("level", 8.f));
    // Inverting takes 1 minus the weight: 0 becomes 1 and blends to 4, while 2 becomes -1 and
    // counts as nothing. `Alone` is the level with slot 1 as the only filled slot; 42 means that
    // the channel was not written, not even with its default.
    const struct
    {
        float Weight;
        bool Invert;
        float Blended, Alone;
    } cases[] = {
        {0, true, 4, 8}, {2, true, 0, 42}, {-1, false, 0, 42}, {std::numeric_limits<float>::quiet_NaN(), false, 0, 42}};
    for (const auto &[weight, invert, blended, alone] : cases)
        Set.addSkeletonWeight("", std::make_unique<CSkelWeightTable>(std::vector<CSkelWeightNode>{{"level", weight}}));
    start();

    for (uint32 table = 0; table < std::size(cases); ++table)
    {
        const auto &[weight, invert, blended, alone] = cases[table];
        Channels.setSlotAnimation(0, low);
        Channels.setSlotAnimation(1, high);
        Channels.applySkeletonWeight(1, table, invert);
        EXPECT_EQ(level(), blended) << weight << ' ' << invert;
        Channels.emptySlot(0);
        Puppet->Level.Value = 42;
        EXPECT_EQ(level(), alone) << weight << ' ' << invert;
    }
}

TEST_F(Mixer, AChannelRegisteredAfterASkeletonWeightTakesItsWeight)
{
    Set.addAnimation("low", constant("level", 0.f));
    Set.addAnimation("high", constant("level", 8.f));
    Set.addSkeletonWeight("", std::make_unique<CSkelWeightTable>(std::vector<CSkelWeightNode>{{"level", 0.25f}}));
    start();
    CAnimationPlaylist playlist;
    playlist.setAnimation(0, 0);
    playlist.setAnimation(1, 1);
    for (const bool inverted : {false, true})
    {
        playlist.setSkeletonWeight(1, 0, inverted);
        // The weight of slot 1 is 0.25, giving 8 * 0.25 / 1.25 = 1.6, or 0.75 when inverted,
        // giving 6 / 1.75 = 24 / 7.
        const float expected = inverted ? 24 / 7.f : 1.6f;
        playlist.setupMixer(Channels, 0);
        EXPECT_FLOAT_EQ(level(), expected) << inverted;

        // The channel registered next is a new one, so it has to be given the table's weight even
        // though the playlist still asks for the same table.
        Channels.resetChannels();
        Puppet->registerToChannelMixer(&Channels, "");
        playlist.setupMixer(Channels, 1);
        EXPECT_FLOAT_EQ(level(), expected) << inverted << ", registered again";
    }
}

TEST_F(Mixer, AnotherSkeletonWeightLeavesNothingOfTheFormerOne)
{
    Set.addAnimation("low", constant("level", 0.f));
    Set.addAnimation("high", constant("level", 8.f));
    Set.addSkeletonWeight("", std::make_unique<CSkelWeightTable>(std::vector<CSkelWeightNode>{{"level", 0}}));
    Set.addSkeletonWeight("", std::make_unique<CSkelWeightTable>(std::vector<CSkelWeightNode>{{"turn", 0}}));
    start();
    Channels.setSlotAnimation(0, 0);
    Channels.setSlotAnimation(1, 1);
    Channels.applySkeletonWeight(1, 0);
    EXPECT_EQ(level(), 0);
    // Table 0 had set the level's weight in slot 1 to 0. Table 1 names the rotation alone, so the
    // level goes back to full weight and to the mean of 0 and 8.
    Channels.applySkeletonWeight(1, 1);
    EXPECT_EQ(level(), 4) << "the second table does not name the level";
}

TEST_F(Mixer, AnInfiniteWeightOutweighsTheFiniteOnes)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    Set.addAnimation("low", constant("level", 0.f));
    Set.addAnimation("high", constant("level", 8.f));
    for (const float bone : {2.f, infinity})
        Set.addSkeletonWeight("", std::make_unique<CSkelWeightTable>(std::vector<CSkelWeightNode>{{"level", bone}}));
    start();
    Channels.setSlotAnimation(0, 0);
    Channels.setSlotAnimation(1, 1);

    const struct
    {
        // Skeleton 2 has no table and stands for none. Table 0 weighs slot 1 by 2, giving 8 * 2 /
        // 3 = 16 / 3. Inverting infinity gives minus infinity, which counts as nothing. A plain
        // weighted mean would divide infinity by infinity and give NaN; here one infinite slot
        // decides the level alone, and two of them share it evenly and give 4.
        uint32 Skeleton;
        bool Inverted;
        float Weight0, Weight1, Level;
    } cases[] = {{0, false, 1, 1, 16 / 3.f}, {1, false, 1, 1, 8},        {1, true, 1, 1, 0},
                 {2, false, 1, infinity, 8}, {2, false, infinity, 1, 0}, {2, false, infinity, infinity, 4}};
    for (const auto &[skeleton, inverted, weight0, weight1, expected] : cases)
    {
        if (skeleton < 2)
            Channels.applySkeletonWeight(1, skeleton, inverted);
        else
            Channels.resetSkeletonWeight(1);
        Channels.setSlotWeight(0, weight0);
        Channels.setSlotWeight(1, weight1);
        EXPECT_FLOAT_EQ(level(), expected) << skeleton << inverted << " weights " << weight0 << ", " << weight1;
    }
}

TEST_F(Mixer, ATrackWithoutKeysLeavesTheChannelItsDefault)
{
    // The other puppet's channel comes first and leaves its value behind.
    auto animation = animationOf("a.level", std::make_unique<CTrackDefaultFloat>(5.f));
    animation->addTrack("level", std::make_unique<CTrackKeyFramerLinearFloat>());
    const uint32 empty = Set.addAnimation("empty", std::move(animation));
    const uint32 high = Set.addAnimation("high", constant("level", 8.f));
    CPuppet other;
    start();
    other.registerToChannelMixer(&Channels, "a.");

    Channels.setSlotAnimation(0, empty);
    // -1 shows that the empty track neither keeps the 5 that the other channel left nor writes a
    // value of its own.
    EXPECT_EQ(level(), -1);
    EXPECT_EQ(other.Level.Value, 5);
    Channels.setSlotAnimation(1, high);
    EXPECT_EQ(level(), 3.5f) << "the default blends in for the track that has nothing to give";
}

TEST_F(Mixer, AChannelAddedLateFindsItsTrackAndADisabledOneIsLeftAlone)
{
    Set.addAnimation("high", constant("level", 8.f));
    Set.build();
    Channels.setAnimationSet(&Set);
    Channels.setSlotAnimation(0, 0);
    Channels.eval(false);
    Puppet->registerToChannelMixer(&Channels, "");
    EXPECT_EQ(level(), 8) << "a channel added after its slot was filled";

    const uint32 channel = Set.getChannelIdByName("level");
    for (const bool lod : {false, true})
    {
        // Two separate switches stop a channel, and either one is enough. The planted 42 tells a
        // channel that was skipped from one that was evaluated to its default.
        lod ? Channels.lodEnableChannel(channel, false) : Channels.enableChannel(channel, false);
        Puppet->Level.Value = 42;
        EXPECT_EQ(level(), 42) << lod;
        lod ? Channels.lodEnableChannel(channel, true) : Channels.enableChannel(channel, true);
        EXPECT_EQ(level(), 8) << lod;
    }
}

TEST_F(Mixer, AlignsOppositeRotationsAndTouchesTheFathers)
{
    const CQuat turn(CVector::K, 1);
    Set.addAnimation("one", constant("turn", turn));
    // A quaternion and its negative are the same rotation, but added as they are they cancel out.
    // The blend has to flip one of them to agree with the first slot, hence the dot product of 1.
    Set.addAnimation("other", constant("turn", -turn));
    CPuppet father;
    Puppet->attachToFather(&father, 5);
    start();
    father.clearTouch(5);

    Channels.setSlotAnimation(0, 0);
    Channels.setSlotAnimation(1, 1);
    Channels.enableChannel(0, false);
    Channels.eval(false);
    EXPECT_FALSE(father.isTouched(5));

    // Channels named by id are evaluated even while disabled, and a negative id is skipped.
    Channels.evalChannels(std::array{-1, 0});
    EXPECT_NEAR(Puppet->Turn.Value.dot(turn), 1, 1e-6);
    EXPECT_TRUE(father.isTouched(5));

    // The puppet goes while its channel is still registered. Nothing is compared afterwards: the
    // evaluation has to run without reaching for the destroyed value.
    Puppet.reset();
    Channels.enableChannel(0, true);
    Channels.setSlotAnimation(2, 0);
    Channels.eval(false);
}

TEST_F(Mixer, AnOptimisedSetPlaysExactlyAsAPlainOne)
{
    const auto swing = []
    {
        auto track = std::make_unique<CTrackSampledQuat>();
        track->build(std::array<uint16, 3>{0, 1, 40}, std::array{CQuat(), CQuat(CVector::I, 1), CQuat(CVector::J, 2)},
                     1, 3);
        auto animation = animationOf("turn", std::move(track));
        animation->addTrack("level", std::make_unique<CTrackDefaultFloat>(3));
        // A track under a name already taken has none of its own, and still counts in the times.
        animation->addTrack("level", keyedTrack<CTrackKeyFramerLinearFloat>({{0, {0}}, {20, {1}}}));
        return animation;
    };
    Set.addAnimation("swing", swing());
    start();

    CAnimationSet optimised(true);
    optimised.addAnimation("swing", swing());
    optimised.build();
    // Makes sure that the track really was packed; otherwise the comparison would set two plain
    // tracks side by side.
    ASSERT_EQ(optimised.getAnimation(0)->getTrackByName("turn")->getClassName(), "CTrackSampledQuatSmallHeader");
    CChannelMixer twinChannels;
    CPuppet twin;
    twinChannels.setAnimationSet(&optimised);
    twin.registerToChannelMixer(&twinChannels, "");

    // Runs from before the track's start at 1 to well past its end at 3. The rotations must be
    // equal, not merely near.
    for (float time = -1; time < 6; time += 0.03f)
    {
        for (CChannelMixer *mixer : {&Channels, &twinChannels})
        {
            mixer->setSlotAnimation(0, 0);
            mixer->setSlotTime(0, time);
            mixer->eval(false);
        }
        ASSERT_EQ(twin.Turn.Value, Puppet->Turn.Value) << time;
    }
    EXPECT_EQ(twin.Level.Value, 3);
    EXPECT_EQ(optimised.getAnimation(0)->getEndTime(), 20);
}

TEST(TrackHeaderCompression, PacksUpTo256HeadersAndPlaysEachTrackAsBefore)
{
    // Each track starts a second after the one before, so that no two share a header.
    const auto track = [](uint32 n)
    {
        auto sampled = std::make_unique<CTrackSampledQuat>();
        sampled->build(std::array<uint16, 3>{0, 1, 2},
                       std::array{CQuat(CVector::I, 0.01f * float(n)), CQuat(CVector::J, 1), CQuat(CVector::K, 2)},
                       float(n), float(n) + 2);
        sampled->setLoopMode(false);
        return sampled;
    };
    // One track more than the pack has room for, so the last one must keep its own header and
    // class while the others are packed.
    constexpr uint32 Count = CTrackSamplePack::MaxHeaders + 1;
    CAnimation animation;
    for (uint32 n = 0; n < Count; ++n)
        animation.addTrack(std::to_string(n), track(n));
    animation.applyTrackQuatHeaderCompression();

    for (uint32 n = 0; n < Count; ++n)
    {
        const UTrack &packed = *animation.getTrackByName(std::to_string(n));
        EXPECT_EQ(packed.getClassName(), n < Count - 1 ? "CTrackSampledQuatSmallHeader" : "CTrackSampledQuat") << n;
        // Built afresh as the reference, since the one in the animation went through the packing.
        // The times reach from inside the track's two seconds, through its very end, to far beyond
        // it, where looping is off.
        const auto plain = track(n);
        for (const float after : {0.5f, 1.25f, 2.f, 7.f})
        {
            const float time = float(n) + after;
            EXPECT_EQ(valueAt<CQuat>(packed, time), valueAt<CQuat>(*plain, time)) << n << " at " << time;
        }
    }
}

TEST(TrackHeaderCompression, LeavesATrackWhoseKeysStartPastFrameZeroAsItIs)
{
    // Frames of a tenth of a second over 4 s; one block of keys at frames 10 and 20.
    CQuatPack turned;
    turned.pack(CQuat(CVector::I, 2));
    CBytes bytes;
    bytes.u8(1, 0, 0).f32(0, 4, 4, 0.25f, 0.1f, 10).u32(1).u8(0).u16(10).u32(0, 2).u8(0, 10).u32(2);
    bytes.u16(0, 0, 0, 32767).u16(uint16(turned.x), uint16(turned.y), uint16(turned.z), uint16(turned.w));
    auto plain = std::make_unique<CTrackSampledQuat>();
    loadFromBytes(*plain, bytes.bytes());
    auto read = std::make_unique<CTrackSampledQuat>();
    loadFromBytes(*read, bytes.bytes());

    CAnimation animation;
    animation.addTrack("turn", std::move(read));
    animation.applyTrackQuatHeaderCompression();
    const UTrack &packed = *animation.getTrackByName("turn");
    EXPECT_EQ(packed.getClassName(), "CTrackSampledQuat");
    // These times fall before the first key at frame 10, which is 1 s, between the two keys, and
    // after the last at frame 20, which is 2 s.
    for (const float time : {0.5f, 1.5f, 2.5f})
        EXPECT_EQ(valueAt<CQuat>(packed, time), valueAt<CQuat>(*plain, time)) << time;
}

TEST_F(Mixer, ABlendShapesWeightFollowsItsTrackOrItsDefault)
{
    Set.addAnimation("smile", constant("mouthMorphFactor", 40.f));
    start();
    CMorphDesc desc;
    desc.Name = "mouth";
    desc.DefaultFactor.setDefault(5);
    CAnimatedMorph morph(&desc);
    // The morph's name is the prefix, so its channel is "mouthMorphFactor" and matches the track.
    morph.registerToChannelMixer(&Channels, morph.getName());

    // A detail channel is evaluated once a date.
    Channels.eval(true, 1);
    EXPECT_EQ(morph.getFactor(), 5);
    Channels.setSlotAnimation(0, 0);
    Channels.eval(true, 2);
    EXPECT_EQ(morph.getFactor(), 40);
}

TEST_F(Mixer, PlaylistsWrapTimeAndRampWeights)
{
    Set.addAnimation("clock", animationOf("level", keyedTrack<CTrackKeyFramerLinearFloat>({{2, {2}}, {5, {5}}})));
    Set.addAnimation("still", constant("level", 9.f));
    start();
    CAnimationPlaylist playlist;
    playlist.setAnimation(0, 0);
    playlist.setTimeOrigin(0, 10);
    playlist.setSpeed(0, 2);
    CPlayListManager manager;
    manager.addPlaylist(&playlist, &Channels);

    using enum CAnimationPlaylist::TWrapMode;
    // The clock's level equals its local time, which runs from 2 to 5. Local time is 2 + (time -
    // 10) * 2: at 11 it is 4, and at 13 it is 8, clamped to 5. Repeating wraps by the length of 3,
    // so 6 at time 12 and 0 at time 9 both become 3. Disable still plays at exactly 5 and turns
    // the slot off at 7, leaving the default.
    const struct
    {
        CAnimationPlaylist::TWrapMode Mode;
        double Time;
        float Level;
    } cases[] = {{Clamp, 11, 4}, {Clamp, 13, 5},     {Repeat, 12, 3},
                 {Repeat, 9, 3}, {Disable, 11.5, 5}, {Disable, 12.5, -1}};
    for (const auto &[mode, time, expected] : cases)
    {
        playlist.setWrapMode(0, mode);
        manager.animate(time);
        EXPECT_FLOAT_EQ(Puppet->Level.Value, expected) << mode << " at " << time;
    }

    // Times past the largest float.
    const struct
    {
        CAnimationPlaylist::TWrapMode Mode;
        double Time;
        float Local;
    } farCases[] = {{Clamp, 1e39, 5}, {Clamp, -1e39, 2}, {Repeat, 1e39, 2}, {Repeat, -1e39, 2}, {Repeat, 1e300, 2}};
    // Clamping still picks the nearer end and repeating gives the start, rather than an infinity
    // or a NaN.
    for (const auto &[mode, time, expected] : farCases)
    {
        playlist.setWrapMode(0, mode);
        EXPECT_EQ(playlist.getLocalTime(0, time, Set), expected) << mode << " at " << time;
    }

    playlist.setAnimation(1, 1);
    playlist.setWrapMode(1, Repeat);
    // A constant track has no length to wrap by, so repeating it stays at 0.
    EXPECT_EQ(playlist.getLocalTime(1, 4, Set), 0);
    // A quarter of the way, the straight ramp gives 0.25 and the smooth curve 3t² - 2t³ gives
    // 0.15625; a smoothness of a half takes their mean, 0.203125.
    EXPECT_EQ(CAnimationPlaylist::computeBlendWeight(0, 10, 2.5, 0, 1, 0.5f), 0.203125f);
    EXPECT_EQ(storedBytes(playlist).size(), 1u + 8 * 53);
}

TEST_F(Mixer, APlaylistTimeThatIsNotANumberKeepsToTheAnimationOrTurnsTheSlotOff)
{
    Set.addAnimation("clock", animationOf("level", keyedTrack<CTrackKeyFramerLinearFloat>({{2, {2}}, {5, {5}}})));
    start();
    CAnimationPlaylist playlist;
    playlist.setAnimation(0, 0);
    playlist.setSpeed(0, std::numeric_limits<float>::quiet_NaN());
    CPlayListManager manager;
    manager.addPlaylist(&playlist, &Channels);

    using enum CAnimationPlaylist::TWrapMode;
    // The NaN speed makes the local time NaN. Clamp and Repeat then give the start at 2, and
    // Disable turns the slot off, which leaves the default of -1.
    const std::pair<CAnimationPlaylist::TWrapMode, float> cases[] = {{Clamp, 2}, {Repeat, 2}, {Disable, -1}};
    for (const auto &[mode, expected] : cases)
    {
        playlist.setWrapMode(0, mode);
        if (mode != Disable)
        {
            EXPECT_EQ(playlist.getLocalTime(0, 11, Set), 2) << mode;
        }
        manager.animate(11);
        EXPECT_EQ(Puppet->Level.Value, expected) << mode;
    }
}

TEST_F(Mixer, ThePlaylistManagerForgetsAPairOnceEitherIsDestroyed)
{
    Set.addAnimation("still", constant("level", 9.f));
    start();
    auto lostMixer = std::make_unique<CChannelMixer>();
    auto lostPlaylist = std::make_unique<CAnimationPlaylist>();
    CAnimationPlaylist orphan, kept;
    CChannelMixer spare;
    kept.setAnimation(0, 0);
    CPlayListManager manager;
    manager.addPlaylist(&orphan, lostMixer.get());
    manager.addPlaylist(lostPlaylist.get(), &spare);
    manager.addPlaylist(&kept, &Channels);
    // The first pair loses its mixer and the second its playlist. The manager has to drop both by
    // itself, or setup and animate would follow a pointer to a destroyed object; the third pair
    // must still play.
    lostMixer.reset();
    lostPlaylist.reset();

    manager.setup(1);
    manager.animate(1);
    EXPECT_EQ(Puppet->Level.Value, 9);
}

TEST(AnimatedLightmap, GivesEachGroupItsColourTimesTheFactorAndOtherGroupsTheFactor)
{
    CAnimatedLightmap lightmap(2);
    EXPECT_EQ(lightmap.getFactor(1), CRGBA::White);
    EXPECT_EQ(lightmap.getFactor(2), CRGBA(255, 0, 255, 255));

    const CRGBA groupColours[] = {{100, 200, 50, 255}};
    lightmap.updateGroupColors(groupColours);
    // Each component is multiplied and divided by 256, rounded down: 100 * 255 / 256 is 99 and 255
    // * 255 / 256 is 254. One colour was passed, so group 1 is now past the end and gets the bare
    // factor.
    EXPECT_EQ(lightmap.getFactor(0), CRGBA(99, 0, 49, 254));
    EXPECT_EQ(lightmap.getFactor(1), CRGBA(255, 0, 255, 255));
}

TEST(AnimatedMaterial, AnswersForItsValueIdsOneToTwentySevenOnly)
{
    CMaterialAnimBase base;
    CAnimatedMaterial animated(&base);
    EXPECT_STREQ(animated.getValueName(1), "ambient");
    EXPECT_STREQ(animated.getValueName(27), "WRot3");
    EXPECT_NE(animated.getValue(27), nullptr);
    EXPECT_EQ(animated.getDefaultTrack(27), &base.DefaultTexMats[3].Tracks[TexMatWRot]);
    for (const uint32 id : {uint32(CAnimatedMaterial::OwnerBit), uint32(CAnimatedMaterial::AnimValueCount)})
    {
        // The three calls below trip one assertion each and still return null or an empty name.
        const CExpectedAssertion stops("STOP");
        EXPECT_EQ(animated.getValue(id), nullptr) << id;
        EXPECT_STREQ(animated.getValueName(id), "") << id;
        EXPECT_EQ(animated.getDefaultTrack(id), nullptr) << id;
        EXPECT_EQ(stops.count(), 3) << id;
    }
}

TEST(AnimatedMaterial, DrivesColourAndTextureMatrix)
{
    CMaterial material;
    material.enableUserTexMat(1);
    CMaterialAnimBase base;
    base.DefaultDiffuse.setDefault({200, 100, 50});
    CAnimatedMaterial animated(&base);
    animated.setMaterial(&material);

    auto animation = constant("skin.opacity", 0.5f);
    animation->addTrack("skin.WRot1", std::make_unique<CTrackDefaultFloat>(std::numbers::pi_v<float> / 2));
    CAnimationSet set;
    set.addAnimation("fade", std::move(animation));
    set.build();
    CChannelMixer mixer;
    mixer.setAnimationSet(&set);
    animated.registerToChannelMixer(&mixer, "skin.");
    mixer.setSlotAnimation(0, 0);
    mixer.eval(true, 1);
    animated.update();

    // The animation has no diffuse track, so the colour is the default one, and the opacity of 0.5
    // gives 127, which is 127.5 rounded down.
    EXPECT_EQ(material.getColor(), CRGBA(200, 100, 50, 127));
    // A quarter turn about the centre of the texture, (0.5, 0.5), carries (1, 0.5) to (0.5, 0).
    EXPECT_LT((material.getUserTexMat(1).mulPoint({1, 0.5f, 0}) - CVector(0.5f, 0, 0)).norm(), 1e-6);
    EXPECT_FALSE(animated.isTouched(CAnimatedMaterial::OwnerBit));

    const std::array<float, 4> lastStage{3, 4, 5, 6};
    for (uint32 parameter = TexMatUTrans; parameter <= TexMatVScale; ++parameter)
        base.DefaultTexMats[3].Tracks[parameter].setDefault(lastStage[parameter]);
    CBytes expected;
    expected.u8(1).str("").u8(0, 64, 64, 64, 255, 0, 200, 100, 50, 255, 0, 0, 0, 0, 255, 0).f32(10);
    expected.u8(0, 128, 128, 128, 255, 0).f32(1).u8(0).u32(0x7FFFFFFF, 0);
    // The stages store four tracks each and no rotation: translations of 0, then scales of 1.
    for (int stage = 0; stage < 3; ++stage)
        expected.u8(0, 0).f32(0).u8(0).f32(0).u8(0).f32(1).u8(0).f32(1);
    expected.u8(0, 0).f32(3).u8(0).f32(4).u8(0).f32(5).u8(0).f32(6);
    EXPECT_EQ(storedBytes(base), expected.bytes());
}

} // namespace
