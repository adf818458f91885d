/*
 * Checks a float curve that is sampled into a table: control points go in, the curve is evaluated
 * at evenly spaced dates from 0 to 1, and a lookup reads the entry its ratio falls on. Two helpers
 * serve most of the checks, one building a curve and one reading its table back through the public
 * lookup. The later tests cover infinite dates and values, misuse reported by assertions, and
 * records, where a failed read has to leave the target curve as it was.
 */
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/functor_float_curve.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

using CCtrlPoint = CPSFloatCurveFunctor::CCtrlPoint;

CPSFloatCurveFunctor curveOf(std::vector<CCtrlPoint> points, uint32 numSamples, bool smoothing)
{
    CPSFloatCurveFunctor curve;
    curve.setSmoothing(smoothing);
    for (const CCtrlPoint &point : points)
        curve.addCtrlPoint(point);
    // The points go in while the curve still has its initial count of 0, so the full table is
    // built at the end.
    curve.setNumSamples(numSamples);
    return curve;
}

/// The samples, through lookups at the ratios that pick each one.
std::vector<float> samplesOf(const CPSFloatCurveFunctor &curve)
{
    std::vector<float> samples;
    const uint32 count = curve.getNumSamples();
    // A count of n means n intervals and n + 1 entries, hence the inclusive bound. A count of 0
    // leaves one entry, read at ratio 0 because 0 / 0 would be NaN.
    for (uint32 sample = 0; sample <= count; ++sample)
        samples.push_back(curve(count == 0 ? 0.f : float(sample) / float(count)));
    return samples;
}

} // namespace

TEST(FloatCurveFunctor, SampleStraightAndHermiteSegments)
{
    const struct
    {
        std::vector<CCtrlPoint> Points;
        bool Smoothing;
        std::vector<float> Samples;
        float Min, Max;
    } cases[] = {
        {{}, true, {0, 0, 0, 0, 0}, 0, 0},
        {{{0.3f, 7}}, true, {7, 7, 7, 7, 7}, 7, 7},
        // Tangents equal to the chord make the Hermite segment straight.
        {{{0, 0}, {1, 1}}, true, {0, 0.25f, 0.5f, 0.75f, 1}, 0, 1},
        {{{0, 0}, {0.5f, 1}, {1, 0}}, false, {0, 0.5f, 1, 0.5f, 0}, 0, 1},
        // Constant before the first point and after the last.
        {{{0.5f, 2}, {0.75f, 4}}, false, {2, 2, 2, 4, 4}, 2, 4},
    };
    for (const auto &[points, smoothing, samples, min, max] : cases)
    {
        const auto curve = curveOf(points, 4, smoothing);
        EXPECT_EQ(samplesOf(curve), samples) << points.size() << " points";
        EXPECT_EQ(curve.getMinValue(), min);
        EXPECT_EQ(curve.getMaxValue(), max);
    }

    // The middle of a smooth rise and fall: slopes 2, 0 and −2 at the points.
    const auto hill = curveOf({{0, 0}, {0.5f, 1}, {1, 0}}, 4, true);
    // A quarter is the middle of the first segment, where the Hermite weights are 0.5 for both
    // values and 0.125 for the start tangent: 0.5 * 1 + 0.125 * (2 * 0.5) = 0.625, the slope being
    // scaled by the segment's length of 0.5.
    EXPECT_FLOAT_EQ(hill.getValue(0.25f), 0.625f);
    EXPECT_EQ(hill.getTangentSlope(0), 2);
    EXPECT_EQ(hill.getTangentSlope(1), 0);
    EXPECT_EQ(hill.getTangentSlope(2), -2);
}

TEST(FloatCurveFunctor, KeepPointsSortedByDate)
{
    CPSFloatCurveFunctor curve;
    curve.setSmoothing(false);
    // With the count set before the first point, the checks below hold only if the table is
    // rebuilt by each change of the points.
    curve.setNumSamples(4);
    curve.addCtrlPoint({0.5f, 1});
    EXPECT_EQ(samplesOf(curve), (std::vector<float>{1, 1, 1, 1, 1}));
    curve.addCtrlPoint({1, 3});
    curve.addCtrlPoint({0.25f, 5});
    EXPECT_EQ(curve.getCtrlPoint(0).Date, 0.25f);
    EXPECT_EQ(samplesOf(curve), (std::vector<float>{5, 5, 1, 2, 3}));

    // Moving a point may change its index: at date 0.75 the former first point sorts second, and
    // (0.5, 1) becomes point 0, which the removal below then takes away.
    curve.setCtrlPoint(0, {0.75f, 5});
    EXPECT_EQ(curve.getCtrlPoint(2).Value, 3);
    EXPECT_EQ(samplesOf(curve), (std::vector<float>{1, 1, 1, 5, 3}));

    curve.removeCtrlPoint(0);
    EXPECT_EQ(curve.getNumCtrlPoints(), 2u);
    EXPECT_EQ(samplesOf(curve), (std::vector<float>{5, 5, 5, 5, 3}));
}

TEST(FloatCurveFunctor, LookUpTheSampleAtOrBelowTheRoundedProduct)
{
    // Sample i is i.
    const auto rising = curveOf({{0, 0}, {1, 10}}, 10, false);
    const struct
    {
        float Ratio;
        float Sample;
    } cases[] = {{0, 0},  {0.7f, 7}, {0.9f, 9}, {0.99999994f, 9},
                 {1, 10}, {-1, 0},   {2, 10},   {std::numeric_limits<float>::quiet_NaN(), 0}};
    // Tenths have no exact float, so the samples are compared with a tolerance. The ratio 0.7f
    // gives 6.99999988, which rounds to 7 as a float, whereas 0.99999994f gives a product that
    // stays below 10 and reads sample 9.
    for (const auto &[ratio, sample] : cases)
        EXPECT_NEAR(rising(ratio), sample, 1e-5) << ratio;

    const auto three = curveOf({{0, 0}, {1, 3}}, 3, false);
    EXPECT_NEAR(three(0.99999994f), 2, 1e-5);
    const auto one = curveOf({{0, 0}, {1, 1}}, 1, false);
    EXPECT_EQ(one(0.99999994f), 0);
    EXPECT_EQ(one(1), 1);
}

TEST(FloatCurveFunctor, SamplesAreTheCurveAtTheirDates)
{
    // Points at dates that are not evenly spread, some of them equal.
    for (const bool smoothing : {false, true})
    {
        CPSFloatCurveFunctor curve;
        curve.setSmoothing(smoothing);
        for (uint32 point = 0; point < 40; ++point)
            curve.addCtrlPoint({float((point * 37) % 41) / 41.f, float((point * 13) % 7) - 3.f});
        curve.addCtrlPoint({0.5f, 10});
        // 1024 is a power of two, so the dates are exact floats and the table can be compared with
        // the curve for equality.
        curve.setNumSamples(1024);
        for (uint32 sample = 0; sample <= 1024; ++sample)
        {
            const float date = float(sample) / 1024;
            EXPECT_EQ(curve(date), curve.getValue(date)) << "sample " << sample;
        }
    }
}

TEST(FloatCurveFunctor, PointsBesideInfinitiesKeepTheirValues)
{
    constexpr float infinity = std::numeric_limits<float>::infinity();
    for (const bool smoothing : {false, true})
    {
        // A point of an infinite value, or one dated so far on that its segment's length is infinite, times 0.
        const auto towardsInfinity = curveOf({{0, 1}, {1, infinity}}, 2, smoothing);
        EXPECT_EQ(towardsInfinity(0), 1) << smoothing;
        EXPECT_EQ(towardsInfinity(1), infinity) << smoothing;
        // Dates from 0 to 1 lie at ratio 0 of an endless segment, so its start value holds
        // throughout. The maximum is 1 because it covers the samples, not the point at infinity
        // with its 2.
        const auto farOn = curveOf({{0, 1}, {infinity, 2}}, 2, smoothing);
        EXPECT_EQ(samplesOf(farOn), (std::vector<float>{1, 1, 1})) << smoothing;
        EXPECT_EQ(farOn.getMaxValue(), 1) << smoothing;
        // Here the endless segment lies before 0.5 and the later point's value holds, so the 2 is
        // left out of the minimum.
        const auto longBefore = curveOf({{-infinity, 2}, {0.5f, 3}, {1, 5}}, 2, smoothing);
        EXPECT_EQ(samplesOf(longBefore)[0], 3) << smoothing;
        EXPECT_EQ(longBefore.getValue(0.25f), 3) << smoothing;
        EXPECT_EQ(longBefore.getMinValue(), 3) << smoothing;
        // Both dates are finite, yet their distance of 6e38 overflows a float to infinity.
        const auto wide = curveOf({{-3e38f, 5}, {3e38f, 5}}, 2, smoothing);
        EXPECT_EQ(samplesOf(wide), (std::vector<float>{5, 5, 5})) << smoothing;
    }
}

TEST(FloatCurveFunctor, ReportMisuseAndStayWithinThePoints)
{
    CPSFloatCurveFunctor fresh;
    fresh.addCtrlPoint({0.4f, 6});
    EXPECT_EQ(samplesOf(fresh), std::vector<float>{6});
    EXPECT_EQ(fresh(0.9f), 6);

    auto curve = curveOf({{0, 1}, {1, 2}}, 4, false);
    {
        CExpectedAssertion expected("index < _CtrlPoints.size()");
        curve.setCtrlPoint(2, {0.5f, 9});
    }
    {
        CExpectedAssertion expected("index < _CtrlPoints.size()");
        curve.removeCtrlPoint(5);
    }
    {
        CExpectedAssertion expected("numSamples <= MaxTableIndex");
        curve.setNumSamples(MaxTableIndex + 1);
    }
    // The three calls reported so far have changed nothing; those reported below take effect all
    // the same.
    EXPECT_EQ(curve.getNumCtrlPoints(), 2u);
    EXPECT_EQ(curve.getNumSamples(), 4u);
    {
        CExpectedAssertion expected("ctrlPoint.Date >= 0 && ctrlPoint.Date <= 1");
        curve.setCtrlPoint(1, {1.5f, 4});
    }
    // The line from (0, 1) to (1.5, 4) passes 1 + 3 * (1 / 1.5) = 3 at date 1.
    EXPECT_NEAR(curve(1), 3, 1e-5);

    curve.removeCtrlPoint(0);
    {
        CExpectedAssertion expected("_CtrlPoints.size() > 1");
        curve.removeCtrlPoint(0);
    }
    EXPECT_EQ(samplesOf(curve), (std::vector<float>{0, 0, 0, 0, 0}));
    {
        CExpectedAssertion expected("numSamples > 0");
        curve.setNumSamples(0);
    }
    EXPECT_EQ(samplesOf(curve), std::vector<float>{0});
}

TEST(FloatCurveFunctor, RecordsHoldCountSmoothingAndPoints)
{
    // Version 1, four samples, smoothing off, two points as date and value. The table is not
    // stored, so reading has to rebuild it.
    const Bytes record = CBytes().u8(1).u32(4).u8(0).u32(2).f32(0, 0, 1, 8);
    EXPECT_EQ(storedBytes(curveOf({{0, 0}, {1, 8}}, 4, false)), record);
    const auto curve = readStored<CPSFloatCurveFunctor>(record);
    EXPECT_EQ(samplesOf(curve), (std::vector<float>{0, 2, 4, 6, 8}));
    EXPECT_EQ(curve.getMaxValue(), 8);
    expectEveryCutThrows<CPSFloatCurveFunctor>(record);

    // Points out of order are sorted when read.
    const auto unsorted = readStored<CPSFloatCurveFunctor>(CBytes().u8(1).u32(4).u8(0).u32(2).f32(1, 8, 0, 0));
    EXPECT_EQ(unsorted.getCtrlPoint(0).Date, 0);
    EXPECT_EQ(samplesOf(unsorted), (std::vector<float>{0, 2, 4, 6, 8}));

    // A count whose + 1 wraps to 0, a count one above the limit, and 2^28 points announced where
    // the bytes hold one.
    const Bytes damaged[] = {
        CBytes().u8(1).u32(0xFFFFFFFF).u8(0).u32(0),
        CBytes().u8(1).u32(MaxTableIndex + 1).u8(1).u32(0),
        CBytes().u8(1).u32(4).u8(1).u32(0x10000000).f32(0, 0),
    };
    for (const Bytes &bytes : damaged)
    {
        auto kept = curveOf({{0, 0}, {1, 8}}, 4, false);
        CMemStream stream{std::span(bytes)};
        EXPECT_THROW(stream.serial(kept), EStream);
        EXPECT_EQ(samplesOf(kept), (std::vector<float>{0, 2, 4, 6, 8}));
    }

    // The most samples the setter takes read back from their record, and so do sixteen in one stream; one more unfolds
    // to more than a stream grants, and is refused before its samples are built.
    const Bytes most = storedBytes(curveOf({{0, 0}, {1, 8}}, MaxTableIndexOf<float>, false));
    EXPECT_EQ(readStored<CPSFloatCurveFunctor>(most).getNumSamples(), MaxTableIndexOf<float>);
    constexpr uint64 fitting = IStream::UnstoredBytesGranted / MaxTableBytes;
    CBytes records;
    for (uint64 k = 0; k <= fitting; ++k)
        records.append(most);
    const Bytes all = records.bytes();
    CMemStream stream{std::span(all)};
    auto first = curveOf({{0, 0}, {1, 8}}, 4, false);
    auto refused = first;
    // Reading into the same curve again still uses up the grant, which belongs to the stream and
    // not to the object.
    for (uint64 k = 0; k < fitting; ++k)
        stream.serial(first);
    EXPECT_THROW(stream.serial(refused), EStreamOverflow);
    EXPECT_EQ(samplesOf(refused), (std::vector<float>{0, 2, 4, 6, 8}));
}
