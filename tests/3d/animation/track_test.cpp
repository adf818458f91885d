/*
 * Exercises animation tracks from key insertion to evaluated value. Most tests build a track from
 * a short list of time and value pairs, ask for its value at chosen dates and compare it with a
 * number worked out by hand. Others compare the stored bytes with a record spelled out field by
 * field, or load such a record and expect either a working track or EInvalidDataStream. Setting
 * the range or the loop mode changes later evaluations of the same track, so the order of
 * statements within a test matters.
 */
#include "support/3d/tracks.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/animation/track_sampled.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>

using namespace KV3D;
using namespace KVTEST;
using testing::ElementsAre;

namespace
{

constexpr float Pi = std::numbers::pi_v<float>;

// A unit quaternion and its negation are the same rotation, and their dot product is -1. Taking
// the absolute value accepts either sign, which a comparison by component would not.
void expectSameRotation(const CQuat &a, const CQuat &b)
{
    EXPECT_NEAR(std::abs(a.dot(b)), 1, 1e-5);
}

TEST(AnimatedValue, BlendsEachTypeInItsOwnWay)
{
    // The holder comes in by value, so the members of the set only supply types and are not
    // changed. The factor is the weight of the holder's own value: 8 and 0 at 0.25 give 8 * 0.25 +
    // 0 * 0.75 = 2.
    const auto blended =
        []<class Holder>(Holder value, decltype(Holder::Value) mine, decltype(Holder::Value) theirs, float factor)
    {
        Holder other;
        value.Value = mine;
        other.Value = theirs;
        value.blend(other, factor);
        return value.Value;
    };
    const CAnimValueSet set;
    EXPECT_EQ(blended(set.FloatValue, 8, 0, 0.25f), 2);
    // The blend is -3.5 and comes out as -3, so the half is not rounded away from zero.
    EXPECT_EQ(blended(set.IntValue, -3, -4, 0.5f), -3);
    // Colours drop the fraction: 255 * 0.999 is 254.7, which becomes 254 and not 255.
    EXPECT_EQ(blended(set.ColorValue, CRGBA::White, CRGBA(0, 0, 0, 0), 0.999f), CRGBA(254, 254, 254, 254));
    // Strings cannot be mixed, so one is picked whole. The holder's own wins from a factor of
    // exactly 0.5 upwards.
    EXPECT_EQ(blended(set.StringValue, "mine", "theirs", 0.5f), "mine");
    EXPECT_EQ(blended(set.StringValue, "mine", "theirs", 0.49f), "theirs");

    // A factor of 1 or 0 keeps one value whole, also where the other is infinite.
    constexpr float infinity = std::numeric_limits<float>::infinity();
    EXPECT_EQ(blended(set.FloatValue, 8, infinity, 1), 8);
    EXPECT_EQ(blended(set.FloatValue, -infinity, 8, 0), 8);
    EXPECT_EQ(blended(set.VectorValue, CVector(1, 2, 3), CVector(infinity, 0, 0), 1), CVector(1, 2, 3));
}

TEST(DefaultTrack, AnswersOnlyForItsOwnType)
{
    const CTrackDefaultRGBA track(CRGBA(10, 20, 30, 40));
    // The 7 is a marker: a track asked for the wrong type must return false and also leave the
    // caller's variable as it was.
    float number = 7;
    EXPECT_FALSE(track.interpolate(0, number));
    EXPECT_EQ(number, 7);
    EXPECT_EQ(valueAt<CRGBA>(track, 1e9f), CRGBA(10, 20, 30, 40));
    EXPECT_EQ(storedBytes(track), (Bytes{0, 10, 20, 30, 40}));
}

TEST(KeyFramer, ClampsOrLoopsOutsideItsKeys)
{
    // The keys are given out of order and the time 1 twice. The track must sort them and keep the
    // 10, not the 99. Date 1.5 is a quarter of the way from 1 to 3, hence 10 + 0.25 * 20 = 15.
    const auto track = keyedTrack<CTrackKeyFramerLinearFloat>({{3, {30}}, {1, {10}}, {1, {99}}});
    for (const auto &[date, value] : {std::pair{0.f, 10.f}, {1, 10}, {1.5f, 15}, {5, 30}})
        EXPECT_EQ(valueAt<float>(*track, date), value) << date;

    // The loop runs over the keys, from 1 to 3, so its length is 2. Date 3 wraps to 1, date 4 to
    // 2, and -0.5 to 1.5.
    track->setLoopMode(true);
    for (const auto &[date, value] : {std::pair{3.f, 10.f}, {4, 20}, {-0.5f, 15}})
        EXPECT_EQ(valueAt<float>(*track, date), value) << date;

    // The range lends the loop its length of 4 but not its place: the loop runs from the first key
    // at 1 to 5. Date 4 is halfway between the 30 at time 3 and the return to 10 at time 5, which
    // gives 20.
    track->setRange(10, 14);
    EXPECT_EQ(track->getBeginTime(), 10);
    EXPECT_EQ(valueAt<float>(*track, 4), 20) << "the loop starts at the first key and returns to it";
    EXPECT_EQ(valueAt<float>(*track, 5), 10);

    // The 8 put in beforehand must be gone afterwards, since the call replaces the contents of the
    // vector and does not append to them.
    std::vector<float> times{8};
    track->getKeysInRange(1, 2, times);
    EXPECT_THAT(times, ElementsAre(1));
    track->getKeysInRange(1, 3, times);
    EXPECT_THAT(times, ElementsAre(1, 3)) << "both ends of the range are in it";
}

TEST(KeyFramer, EachMakerMakesItsOwnKind)
{
    const std::unique_ptr<UTrackKeyframer> linear = UTrackKeyframer::newLinearFloatKeyframer();
    const std::unique_ptr<UTrackKeyframer> bezier = UTrackKeyframer::newBezierFloatKeyframer();
    const std::unique_ptr<UTrackKeyframer> tcb = UTrackKeyframer::newTCBFloatKeyframer();
    EXPECT_TRUE(linear->insertLinearFloatKey({}));
    // A key of another kind is refused through the return value. Both calls must return false for
    // the combined expression to be false.
    EXPECT_FALSE(linear->insertBezierFloatKey({}) || linear->insertTCBFloatKey({}));
    EXPECT_TRUE(bezier->insertBezierFloatKey({}));
    EXPECT_FALSE(bezier->insertLinearFloatKey({}) || bezier->insertTCBFloatKey({}));
    EXPECT_TRUE(tcb->insertTCBFloatKey({}));
    EXPECT_FALSE(tcb->insertLinearFloatKey({}) || tcb->insertBezierFloatKey({}));
}

TEST(KeyFramer, RefusesAKeyAtATimeThatIsNotFinite)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    CTrackKeyFramerLinearFloat linear;
    CTrackKeyFramerBezierFloat bezier;
    CTrackKeyFramerTCBFloat tcb;
    // Each closure inserts through the concrete track, with a key whose value equals its time. The
    // base pointer beside it serves the query that all three kinds share.
    const std::pair<UTrackKeyframer *, std::function<bool(float time)>> tracks[] = {
        {&linear,
         [&](float time) {
             return linear.insertLinearFloatKey({time, time});
         }},
        {&bezier,
         [&](float time) {
             return bezier.insertBezierFloatKey({time, time});
         }},
        {&tcb, [&](float time) {
             return tcb.insertTCBFloatKey({time, time});
         }}};
    for (const auto &[track, insert] : tracks)
    {
        EXPECT_TRUE(insert(0) && insert(2));
        // NaN compares false with every time, so a key at NaN would have no place in the sorted
        // order of keys.
        for (const float time : {std::numeric_limits<float>::quiet_NaN(), infinity, -infinity})
            EXPECT_FALSE(insert(time)) << time;
        std::vector<float> times;
        track->getKeysInRange(-10, 10, times);
        EXPECT_THAT(times, ElementsAre(0, 2));
    }

    EXPECT_EQ(valueAt<float>(linear, 1), 1);
    const auto copy = readStored<CTrackKeyFramerLinearFloat>(storedBytes(linear));
    EXPECT_EQ(valueAt<float>(copy, 2), 2) << "the stored track reads back whole";

    // A loop from minus infinity has no end: every value came out as no number.
    const Bytes fromMinusInfinity =
        CBytes().u8(0).u32(2).f32(-infinity).u8(0).f32(1).f32(0).u8(0).f32(5).u8(1).f32(0, 0).u8(1);
    EXPECT_THROW(readStored<CTrackKeyFramerLinearFloat>(fromMinusInfinity), KVMISC::EInvalidDataStream);
}

TEST(KeyFramer, ALoopOfInfiniteLengthPlaysItsKeysOnceAndHoldsTheLast)
{
    const auto expectKeysOnce = [](const auto &track)
    {
        constexpr float infinity = std::numeric_limits<float>::infinity();
        track->setLoopMode(true);
        // One range is open at its end and the other at its start. Both have an infinite length,
        // so no date ever wraps, and 2 and 1e30 hold the last key's value.
        for (const auto &[start, stop] : {std::pair{0.f, infinity}, {-infinity, 1}})
        {
            track->setRange(start, stop);
            for (const auto &[date, value] : {std::pair{0.5f, 0.5f}, {1, 1}, {2, 1}, {1e30f, 1}})
                EXPECT_FLOAT_EQ(valueAt<float>(*track, date), value) << track->getClassName() << ' ' << date;
        }
    };
    expectKeysOnce(keyedTrack<CTrackKeyFramerBezierFloat>({{0, {{0}}}, {1, {{1}}}}));
    expectKeysOnce(keyedTrack<CTrackKeyFramerTCBFloat>({{0, {{0}, {}}}, {1, {{1}, {}}}}));
    expectKeysOnce(keyedTrack<CTrackKeyFramerLinearFloat>({{0, {0}}, {1, {1}}}));
}

TEST(KeyFramer, AKeyGivesItsOwnValueHoweverCloseTheNextKey)
{
    // The reciprocal of the smallest denormal overflows to infinity. An interpolation that
    // multiplied a zero distance by it would give NaN where the key's own value is due.
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    const auto linear = keyedTrack<CTrackKeyFramerLinearFloat>({{0, {4}}, {tiny, {8}}, {1, {9}}});
    const auto bezier = keyedTrack<CTrackKeyFramerBezierFloat>({{0, {{4}}}, {tiny, {{8}}}, {1, {{9}}}});
    // The element type is spelled out because the two pointers have different types, from which no
    // common one would be deduced.
    for (const ITrack *track : std::initializer_list<const ITrack *>{linear.get(), bezier.get()})
        for (const auto &[date, value] : {std::pair{0.f, 4.f}, {tiny, 8}, {1, 9}})
            EXPECT_EQ(valueAt<float>(*track, date), value) << track->getClassName() << ' ' << date;
}

TEST(KeyFramer, AKeyGivesItsOwnValueBesideAKeyOfInfiniteValue)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    // At the first key the second one has a weight of 0, and 0 times infinity is NaN. The finite
    // component in the middle checks that the components are handled alike.
    const CVector far(infinity, 0, -infinity);
    const auto linear = keyedTrack<CTrackKeyFramerLinearFloat>({{0, {4}}, {1, {infinity}}});
    const auto tcb = keyedTrack<CTrackKeyFramerTCBFloat>({{0, {{4}, {}}}, {1, {{infinity}, {}}}});
    const auto bezier = keyedTrack<CTrackKeyFramerBezierFloat>({{0, {{4}}}, {1, {{infinity}}}});
    for (const ITrack *track : std::initializer_list<const ITrack *>{linear.get(), tcb.get(), bezier.get()})
        EXPECT_EQ(valueAt<float>(*track, 0), 4) << track->getClassName();

    const auto vectors = keyedTrack<CTrackKeyFramerLinearVector>({{0, {CVector(1, 2, 3)}}, {1, {far}}});
    const auto curved = keyedTrack<CTrackKeyFramerBezierVector>({{0, {{CVector(1, 2, 3)}}}, {1, {{far}}}});
    for (const ITrack *track : std::initializer_list<const ITrack *>{vectors.get(), curved.get()})
        EXPECT_EQ(valueAt<CVector>(*track, 0), CVector(1, 2, 3)) << track->getClassName();
}

TEST(KeyFramer, RecordsAreSpelledOut)
{
    // The record holds the two ease values in the opposite order to the key: the key below is
    // built with .4 before .5, while .5 is stored first.
    const Bytes tcb = CBytes().u8(0).u32(1).f32(2).u8(0).f32(5, .1, .2, .3, .5, .4).u8(1).f32(0, 0).u8(0);
    CTrackKeyFramerTCBFloat track;
    EXPECT_FALSE(track.insertLinearFloatKey({}));
    EXPECT_TRUE(track.insertTCBFloatKey({2, 5, .1f, .2f, .3f, /* out */ .4f, /* in */ .5f}));
    EXPECT_EQ(storedBytes(track), tcb);
    expectEveryCutThrows<CTrackKeyFramerTCBFloat>(tcb);

    // The extra key at 9 lies inside the range queried below, so it would show up if reading
    // merged keys and did not replace them.
    EXPECT_TRUE(track.insertTCBFloatKey({9, 1, 0, 0, 0, 0, 0}));
    loadFromBytes(track, tcb);
    std::vector<float> times;
    track.getKeysInRange(0, 10, times);
    EXPECT_THAT(times, ElementsAre(2)) << "reading replaces the keys a track held";

    const Bytes bezier =
        CBytes().u8(0).u32(1).f32(0).u8(0).f32(1, 2, 3, 4, 5, 6, 7, 8, 9).u8(1).u8(0).f32(10, 20).u8(1);
    CTrackKeyFramerBezierVector loaded;
    loadFromBytes(loaded, bezier);
    EXPECT_EQ(valueAt<CVector>(loaded, 3), CVector(1, 2, 3));
    // The end time comes from the stored range of 10 to 20, not from the only key, which is at 0.
    EXPECT_EQ(loaded.getEndTime(), 20);
    EXPECT_EQ(storedBytes(loaded), bezier);
}

TEST(KeyInterpolation, RoundsIntegersAndColours)
{
    // The halfway value is 1.5 and gives 2, so integers are rounded here and not cut off.
    EXPECT_EQ(valueAt<sint32>(*keyedTrack<CTrackKeyFramerLinearInt>({{0, {0}}, {1, {3}}}), 0.5f), 2);
    // Colours are cut off instead: 127.5 gives 127.
    EXPECT_EQ(valueAt<CRGBA>(*keyedTrack<CTrackKeyFramerLinearRGBA>({{0, {}}, {1, {CRGBA::White}}}), 0.5f),
              CRGBA(127, 127, 127, 127));
    // This key holds a colour as three floats. 1.2 is clamped to 255, 0.5 gives 127 and -0.1 is
    // clamped to 0. There is no fourth component, and alpha comes out as 255.
    EXPECT_EQ(valueAt<CRGBA>(*keyedTrack<CTrackKeyFramerTCBRGBA>({{0, {{{1.2f, 0.5f, -0.1f}}, {}}}}), 0),
              CRGBA(255, 127, 0, 255));
    // Constant strings do not switch halfway, as blended ones do: the first key lasts until the
    // next one is reached.
    EXPECT_EQ(valueAt<std::string>(*keyedTrack<CTrackKeyFramerConstString>({{0, {"a"}}, {1, {"b"}}}), 0.99f), "a");
}

TEST(KeyInterpolation, BezierInTangentsPointBackwards)
{
    // The curve rises from 0 to 1 with an out tangent of 1, and its inner control points lie a
    // third of a tangent from their keys. An in tangent of -1 puts them at 1/3 and 2/3, so the
    // middle is (0 + 1 + 2 + 1) / 8 = 0.5. With +1 the second moves to 4/3 and the middle to 0.75.
    // A held key ignores the tangents and keeps its 0.
    const auto middle = [](float inTangent, bool hold)
    {
        return valueAt<float>(
            *keyedTrack<CTrackKeyFramerBezierFloat>({{0, {{0}, 0, 1, hold}}, {1, {{1}, inTangent, 0}}}), 0.5f);
    };
    EXPECT_FLOAT_EQ(middle(-1, false), 0.5f);
    EXPECT_FLOAT_EQ(middle(1, false), 0.75f);
    EXPECT_EQ(middle(1, true), 0);
}

TEST(KeyInterpolation, TcbFollowsAParabolaAndItsEase)
{
    // The values are the squares of the times. The slopes at the inner keys come from their
    // neighbours: (4 - 0) / 2 = 2 at time 1 and (9 - 1) / 2 = 4 at time 2. Halfway this gives 2.5
    // + (2 - 4) / 8 = 2.25, exactly on the parabola.
    const auto parabola =
        keyedTrack<CTrackKeyFramerTCBFloat>({{0, {{0}, {}}}, {1, {{1}, {}}}, {2, {{4}, {}}}, {3, {{9}, {}}}});
    EXPECT_FLOAT_EQ(valueAt<float>(*parabola, 1.5f), 2.25f);
    // Without looping, a longer range does not stretch the keys. Date 6 is inside the range but
    // past the last key at 3, so it holds 9.
    parabola->setRange(0, 10);
    EXPECT_EQ(valueAt<float>(*parabola, 6), 9);

    // Eased all the way out of the first key, or into the second: a parabola from the eased end.
    const struct
    {
        float EaseOut, EaseIn, Time, Value;
    } eases[] = {{1, 0, 0.3f, 0.09f}, {0, 1, 0.7f, 0.91f}};
    for (const auto &[easeOut, easeIn, time, value] : eases)
    {
        // Two keys from 0 to 1 without eases give a straight line, so the value is the eased time
        // itself: 0.3² = 0.09 when easing out of the first key, and 1 - 0.3² = 0.91 when easing
        // into the second.
        const auto eased =
            keyedTrack<CTrackKeyFramerTCBFloat>({{0, {{0}, {.EaseOut = easeOut}}}, {1, {{1}, {.EaseIn = easeIn}}}});
        EXPECT_FLOAT_EQ(valueAt<float>(*eased, time), value) << easeOut << ' ' << easeIn;
    }
}

TEST(KeyInterpolation, TcbLoopsThatLeaveNoTimeAroundAKeyStillGiveNumbers)
{
    // The loop from 0 to 2 ends a second after the key at 1, as long before the key at 3 as the first key is before
    // the second: the first key has no time around it.
    const auto wave = keyedTrack<CTrackKeyFramerTCBFloat>({{0, {{0}, {}}}, {1, {{1}, {}}}, {3, {{0}, {}}}});
    const auto spin = keyedTrack<CTrackKeyFramerTCBQuat>(
        {{0, {{{CVector::K, 0}}, {}}}, {1, {{{CVector::K, 1}}, {}}}, {3, {{{CVector::K, 1}}, {}}}});
    wave->setLoopMode(true);
    spin->setLoopMode(true);
    wave->setRange(0, 2);
    spin->setRange(0, 2);
    // Shaped as an open end, the first key leaves at half the rise to the second, where the curve tops out.
    EXPECT_FLOAT_EQ(valueAt<float>(*wave, 0.5f), 0.5f + 0.5f * 0.125f);
    for (const float date : {0.f, 0.5f, 1.f, 1.5f, 2.5f})
    {
        EXPECT_TRUE(std::isfinite(valueAt<float>(*wave, date))) << date;
        const CQuat rotation = valueAt<CQuat>(*spin, date);
        // One NaN or infinity among the components keeps the sum from being finite, so a single
        // check covers all four.
        EXPECT_TRUE(std::isfinite(rotation.x + rotation.y + rotation.z + rotation.w)) << date;
    }

    // A range that is no number gives a loop of no length: the first key's value.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    wave->setRange(nan, nan);
    // Every comparison with NaN is false, so the condition named here fails while the track is
    // evaluated. The object has to exist before the loop below for the assertion to count as
    // expected.
    const KVTEST::CExpectedAssertion noLength("_LoopEnd > _LoopStart");
    for (const float date : {0.f, 0.5f, 2.5f})
        EXPECT_EQ(valueAt<float>(*wave, date), 0) << date;
}

TEST(KeyInterpolation, RotationsKeepTheirArcAndTheirTurns)
{
    // The half angle has a cosine of -0.707, so this is a turn of 270 degrees about K. Halfway
    // from no rotation is 135 degrees: the linear track follows the long arc as written and does
    // not flip the sign to take the short one.
    const CQuat farSide(0, 0, 0.7071068f, -0.7071068f);
    expectSameRotation(valueAt<CQuat>(*keyedTrack<CTrackKeyFramerLinearQuat>({{0, {}}, {1, {farSide}}}), 0.5f),
                       CQuat(CVector::K, 0.75f * Pi));
    // Opposite quaternions cancel out at equal weights, yet the rotation they share has to come
    // back.
    EXPECT_EQ(valueAt<CQuat>(*keyedTrack<CTrackKeyFramerLinearQuat>({{0, {farSide}}, {1, {-farSide}}}), 0.5f), farSide);

    // One and a half turns either way, of which a third is half a turn.
    for (const float sign : {1.f, -1.f})
    {
        // The angle is kept as a number, since a quaternion cannot hold whole turns. 3 Pi over 3
        // seconds is Pi a second, so 0.5 gives a quarter turn in the direction of the sign. At 1
        // the direction no longer shows, as Pi and -Pi are the same rotation.
        const auto spin = keyedTrack<CTrackKeyFramerTCBQuat>(
            {{0, {{{CVector::K, 0}}, {}}}, {3, {{{CVector::K, sign * 3 * Pi}}, {}}}});
        expectSameRotation(valueAt<CQuat>(*spin, 0.5f), CQuat(CVector::K, sign * Pi / 2));
        expectSameRotation(valueAt<CQuat>(*spin, 1), CQuat(CVector::K, Pi));
    }
    // Each key turns on from the one before, about an axis of the track's frame.
    const auto tilted =
        keyedTrack<CTrackKeyFramerTCBQuat>({{0, {{{CVector::I, Pi / 2}}, {}}}, {1, {{{CVector::K, Pi / 2}}, {}}}});
    // The later rotation is multiplied on the left, which is what makes its axis one of the
    // track's frame. The other order would turn about an axis already tilted by the first key.
    expectSameRotation(valueAt<CQuat>(*tilted, 1), CQuat(CVector::K, Pi / 2) * CQuat(CVector::I, Pi / 2));

    const auto quarter = [](float turns) { return CKeyBezier<CQuat>{{CQuat(CVector::I, turns * Pi / 2)}, {}}; };
    const auto bezier =
        keyedTrack<CTrackKeyFramerBezierQuat>({{0, quarter(0)}, {1, quarter(1)}, {2, quarter(2)}, {3, quarter(3)}});
    expectSameRotation(valueAt<CQuat>(*bezier, 1.5f), CQuat(CVector::I, 0.75f * Pi));
}

// The key at frame n holds n along the x axis, and the range makes a frame last one unit of time.
// An interpolated x therefore equals the date asked for. The frames must be in ascending order and
// not empty, because the last one ends the range.
CTrackSampledVector rampOver(const std::vector<uint16> &frames)
{
    std::vector<CVector> keys;
    for (const uint16 frame : frames)
        keys.push_back(CVector::I * frame);
    CTrackSampledVector track;
    track.build(frames, keys, 0, frames.back());
    return track;
}

TEST(SampledTrack, SpansTimeBlocks)
{
    CTrackSampledVector track = rampOver({0, 200, 255, 300, 500});
    CBytes expected;
    // The floats are the start, end and length of the range, the reciprocal of the length, then
    // the time per frame and its reciprocal. The 2 that follows is the number of blocks.
    expected.u8(0, 0, 1).f32(0, 500, 500, 1 / 500.f, 1, 1).u32(2);
    // Frames are stored as one-byte offsets from the first frame of their block. 255 is the last
    // to fit in the block starting at 0, so 300 opens a new one and 500 becomes offset 200. Each
    // block also gives the index of its first key, here 0 and 3, and its number of keys.
    expected.u8(0).u16(0).u32(0, 3).u8(0, 200, 255).u8(0).u16(300).u32(3, 2).u8(0, 200);
    // The copy is taken before the key values are added, so its blocks still announce five keys
    // while only four values follow.
    CBytes oneKeyShort = expected;
    expected.u32(5).f32(0, 0, 0, 200, 0, 0, 255, 0, 0, 300, 0, 0, 500, 0, 0);
    EXPECT_EQ(storedBytes(track), expected.bytes());
    EXPECT_THAT(track.getKeyFrames(), ElementsAre(0, 200, 255, 300, 500));
    oneKeyShort.u32(4).f32(0, 0, 0, 200, 0, 0, 255, 0, 0, 300, 0, 0);
    CTrackSampledVector shortTrack;
    EXPECT_THROW(loadFromBytes(shortTrack, oneKeyShort.bytes()), KVMISC::EInvalidDataStream);

    // The neighbours, 255 and 300, are in different blocks, so this interpolates across the border
    // between them.
    EXPECT_FLOAT_EQ(valueAt<CVector>(track, 280).x, 280);
    // The built track loops over 500, so -125 wraps to 375.
    EXPECT_FLOAT_EQ(valueAt<CVector>(track, -125).x, 375);
    track.setLoopMode(false);
    // Once the loop is off, dates past the end hold the last key. A date this large does not fit
    // in an integer frame number, so it has to be clamped first.
    EXPECT_EQ(valueAt<CVector>(track, 1e30f).x, 500);
    EXPECT_EQ(valueAt<CVector>(track, std::numeric_limits<float>::quiet_NaN()).x, 0) << "a date that is not one";
}

TEST(SampledTrack, AKeyGivesItsOwnValueBesideAKeyOfInfiniteValue)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const std::vector<uint16> frames{0, 1, 2};
    // The infinite key sits between two finite ones, so it is the next key for date 0 and the
    // previous one for date 2.
    const std::vector<CVector> keys{CVector(1, 2, 3), CVector(infinity, 0, -infinity), CVector(4, 5, 6)};
    CTrackSampledVector track;
    track.build(frames, keys, 0, 2);
    track.setLoopMode(false);
    EXPECT_EQ(valueAt<CVector>(track, 0), CVector(1, 2, 3));
    EXPECT_EQ(valueAt<CVector>(track, 2), CVector(4, 5, 6));
}

TEST(SampledTrack, ThinningKeepsTheEnds)
{
    CTrackSampledVector track = rampOver({0, 1, 2, 3, 4, 5});
    // Every third frame stays, 0 and 3, and the last one as well, though 5 is not a multiple of 3.
    // Dropping it would shorten the motion. On a straight ramp the values between the remaining
    // keys do not change.
    track.applySampleDivisor(3);
    EXPECT_THAT(track.getKeyFrames(), ElementsAre(0, 3, 5));
    EXPECT_FLOAT_EQ(valueAt<CVector>(track, 4).x, 4);
}

TEST(QuatPack, RoundsEachComponentOfTheUnitQuaternionToTheNearestStep)
{
    // A step is 1 / 32767. Cutting off would turn 26213.6 into 26213, so the 26214 shows rounding.
    // The last rotation has a length of 2 and must be scaled to unit length before it is packed.
    const struct
    {
        CQuat Rotation;
        CQuatPack Packed;
    } cases[] = {// 0.6 and 0.8 are 19660.2 and 26213.6 steps.
                 {{0, -0.6f, 0, 0.8f}, {0, -19660, 0, 26214}},
                 {{0.8f, 0, 0.6f, 0}, {26214, 0, 19660, 0}},
                 {{0, 0, 0, -2}, {0, 0, 0, -32767}}};
    for (const auto &[rotation, expected] : cases)
    {
        CQuatPack packed;
        packed.pack(rotation);
        EXPECT_EQ(packed, expected) << rotation.x << ' ' << rotation.y << ' ' << rotation.z << ' ' << rotation.w;
    }
}

TEST(SampledTrack, HoldsOppositeKeysAsTheOneRotationTheyAre)
{
    const CQuat farSide(0, 0, 0.6f, -0.8f);
    const uint16 frames[] = {0, 1};
    // Both keys are the same rotation with opposite signs. A plain blend would shrink to nothing
    // at 0.5, so one sign must be turned before mixing.
    const CQuat keys[] = {farSide, -farSide};
    CTrackSampledQuat track;
    track.setLoopMode(false);
    track.build(frames, keys, 0, 1);
    for (const float date : {0.25f, 0.5f, 0.75f})
        expectSameRotation(valueAt<CQuat>(track, date), farSide);
}

TEST(SampledTrack, ReadsTheFirstVersionAndChecksItsBlocks)
{
    // The only block announces one key, while the argument sets how many packed values follow. The
    // record starts with two bytes, not the three of the other sampled records here, and its range
    // of zero length is accepted.
    const auto record = [](uint32 keyCount)
    {
        CBytes bytes;
        bytes.u8(0, 0).f32(0, 0, 0, 0, 0, 0).u32(1).u8(0).u16(0).u32(0, 1).u8(0).u32(keyCount);
        for (uint32 key = 0; key < keyCount; ++key)
            bytes.u16(16384, 16384, 16384, 16384);
        return bytes.bytes();
    };
    CTrackSampledQuat track;
    loadFromBytes(track, record(1));
    // 16384 / 32767 is slightly more than a half. Four equal components at unit length are exactly
    // 0.5 each.
    EXPECT_EQ(valueAt<CQuat>(track, 5), CQuat(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_THROW(loadFromBytes(track, record(2)), KVMISC::EInvalidDataStream);
}

TEST(SampledTrack, RefusesALoopWithoutLength)
{
    // Two keys, at frames 0 and 1, span the whole range, so the time per frame equals the length
    // of the range.
    const auto record = [](float totalRange)
    {
        CBytes bytes;
        bytes.u8(0, 0, 1).f32(0, totalRange, totalRange, 1 / totalRange, totalRange, 1 / totalRange);
        bytes.u32(1).u8(0).u16(0).u32(0, 2).u8(0, 1).u32(2).f32(0, 0, 0, 1, 0, 0);
        return bytes.bytes();
    };
    CTrackSampledVector track;
    loadFromBytes(track, record(2));
    // With a length of 2, date 3 wraps to 1, halfway between x = 0 and x = 1.
    EXPECT_FLOAT_EQ(valueAt<CVector>(track, 3).x, 0.5f);
    // Zero has an infinite reciprocal, and NaN is neither above nor below zero. A check that only
    // looks for lengths of zero or less would let NaN through.
    for (const float totalRange : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_THROW(loadFromBytes(track, record(totalRange)), KVMISC::EInvalidDataStream) << totalRange;
}

} // namespace
