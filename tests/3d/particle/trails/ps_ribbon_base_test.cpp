/*
 * Checks the trails that CPSRibbonBase keeps behind particles, through the tail dot, ribbon and
 * look-at ribbon kinds. A typical case binds a trail to the fixture's located, adds particles,
 * feeds positions at given dates into the trail's rings, then reads the points walked back from
 * the head or the draws recorded by the fixture's driver. Sampled trails depend on that order,
 * while trails of a located in closed-form motion get their points from the system date alone. The
 * remaining cases cover changes of owner, system or basis, the limits on ring size, and the vertex
 * caches, whose count is static and so outlives a single fixture.
 */
#include "support/expected_assertion.h"
#include "trail_fixture.h"
#include "wyx/3d/particle/kinds/ps_ribbon.h"
#include "wyx/3d/particle/kinds/ps_ribbon_look_at.h"
#include "wyx/3d/particle/kinds/ps_tail_dot.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

using namespace KV3D;
using KVMISC::CVector;
using KVTEST::CParticleFixture;
using KVTEST::datesUpTo;
using KVTEST::sampleAlong;
using KVTEST::trailOf;

namespace
{

// Compares exactly, with no tolerance, so it accepts only a matrix that was set to identity, not
// one that a chain of products brought close to it.
bool isIdentity(const KVMISC::CMatrix &matrix)
{
    return matrix.getI() == CVector::I && matrix.getJ() == CVector::J && matrix.getK() == CVector::K &&
           matrix.getPos() == CVector::Null;
}

// The speed is 10 along x, so a distance in these tests is ten times a time: 0.1 s between samples
// is 1 unit. The index is ignored, so all particles given this path coincide.
CVector straight(uint32, float date)
{
    return CVector(10 * date, 5, 0);
}

} // namespace

TEST(PSRibbonBase, WalksOnStraightConstantMotionGiveEvenlySpacedPoints)
{
    const struct
    {
        CPSRibbonBase::TInterpolationMode Interpolation;
        CPSRibbonBase::TRibbonMode Mode;
        float Spacing;
    } cases[] = {{CPSRibbonBase::Linear, CPSRibbonBase::VariableLength, 1.f},
                 {CPSRibbonBase::Hermitte, CPSRibbonBase::VariableLength, 1.f},
                 {CPSRibbonBase::Linear, CPSRibbonBase::FixedLength, 0.5f},
                 {CPSRibbonBase::Hermitte, CPSRibbonBase::FixedLength, 0.5f}};
    for (const auto &[interpolation, mode, spacing] : cases)
    {
        CParticleFixture fixture(4);
        CPSTailDot &trail = fixture.bind(new CPSTailDot);
        trail.setInterpolationMode(interpolation);
        trail.setRibbonMode(mode);
        trail.setSegDuration(0.1f); // 1 m between samples
        trail.setRibbonLength(4);   // 0.5 m a segment in fixed length
        fixture.add(1, [](uint32) { return straight(0, 0); });
        sampleAlong(fixture, trail, datesUpTo(2, 0.05f), straight);

        const std::vector<CVector> points = trailOf(trail, 0);
        ASSERT_EQ(points.size(), 9u);
        for (uint32 k = 0; k < points.size(); ++k)
        {
            // Only the linear walk is held to even spacing. The points of a Hermite curve may
            // bunch between samples even when the motion is constant, so for them the test asks
            // just that x falls strictly from the head to the tail.
            if (interpolation == CPSRibbonBase::Linear)
            {
                EXPECT_NEAR(points[k].x, 20 - spacing * float(k), 1e-3) << mode << " point " << k;
            }
            else if (k != 0)
            {
                EXPECT_LT(points[k].x, points[k - 1].x) << mode << " point " << k;
            }
            EXPECT_NEAR(points[k].y, 5, 1e-5) << "collinear samples keep the curve on the line";
            EXPECT_NEAR(points[k].z, 0, 1e-5);
        }
    }
}

// The requested length is in the located's units, but the walk measures distances between samples
// in the basis they are kept in. World samples here lie twice as far apart as system ones, so a
// walk that used 4 unscaled on them would give 4 world units instead of 8.
TEST(PSRibbonBase, AFixedLengthTrailIsAsLongInTheWorldWhateverBasisItsSamplesAreKeptIn)
{
    // A trail 4 units of its located long, on a system scaled by 2: 8 units in the world.
    const auto worldLength = [](sint32 sampleMode, CPSRibbonBase::TInterpolationMode interpolation)
    {
        CParticleFixture fixture(4);
        KVMISC::CMatrix system;
        system.scale(2.f);
        fixture.System.setSysMat(&system);
        CPSTailDot &trail = fixture.bind(new CPSTailDot);
        trail.setSampleMatrixMode(sampleMode);
        trail.setInterpolationMode(interpolation);
        trail.setRibbonMode(CPSRibbonBase::FixedLength);
        trail.setRibbonLength(4);
        trail.setSegDuration(0.05f);
        fixture.add(1, [](uint32) { return straight(0, 0); });
        sampleAlong(fixture, trail, datesUpTo(2, 0.05f), straight);
        const std::vector<CVector> points = trailOf(trail, 0);
        const KVMISC::CMatrix &toWorld = trail.getSampleToWorldMatrix();
        float length = 0;
        // Summing the chords gives the true length because the path is straight. Both ends go
        // through the sample-to-world matrix first, so the sums of the different bases can be
        // compared.
        for (uint32 k = 1; k < points.size(); ++k)
            length += (toWorld.mulPoint(points[k]) - toWorld.mulPoint(points[k - 1])).norm();
        return length;
    };
    for (const auto interpolation : {CPSRibbonBase::Linear, CPSRibbonBase::Hermitte})
        for (const sint32 mode : {PSSystemBasis, PSWorldBasis, PSUserBasis, PSMatrixModeCount})
            EXPECT_NEAR(worldLength(mode, interpolation), 8, 1e-3)
                << "interpolation " << interpolation << ", basis " << mode;
}

// Samples that all lie in one place have no distance between them, which a fixed length walk must
// survive without dividing by it. A ring that has just been created must already hold the
// particle's position in each slot, or the first draw would stretch to some other place.
TEST(PSRibbonBase, AStillOrFreshTrailIsItsHeadEverywhere)
{
    for (const auto mode : {CPSRibbonBase::VariableLength, CPSRibbonBase::FixedLength})
    {
        CParticleFixture fixture(4);
        CPSTailDot &trail = fixture.bind(new CPSTailDot);
        trail.setRibbonMode(mode);
        fixture.add(1, [](uint32) { return CVector(1, 2, 3); });
        for (const CVector &point : trailOf(trail, 0))
            EXPECT_EQ(point, CVector(1, 2, 3)) << "fresh ring, mode " << mode;

        sampleAlong(fixture, trail, datesUpTo(1, 0.05f), [](uint32, float) { return CVector(1, 2, 3); });
        for (const CVector &point : trailOf(trail, 0))
            EXPECT_EQ(point, CVector(1, 2, 3)) << "still particle, mode " << mode;
    }
}

TEST(PSRibbonBase, ASystemSteppedByUnevenFramesSpacesTheTrailEvenlyInTime)
{
    // The particle moves at 10 along x; points 0.06 s apart lie 0.6 apart, whatever the length of each frame.
    for (const float longFrame : {0.01f, 0.05f})
    {
        CParticleFixture fixture(4);
        KV3D::CParticleSystemShape shape;
        // The life is far longer than the run, so the particle cannot die and take its ring with
        // it.
        fixture.Located->setInitialLife(1000);
        CPSTailDot &trail = fixture.bind(new CPSTailDot);
        fixture.Located->newElement(CVector(0, 10, 0), CVector(10, 0, 0), nullptr, 0, PSSystemBasis);
        // Odd frames take longFrame and even ones 0.01 s. The shorter run lasts 60 * 0.01 = 0.6 s,
        // which covers the 8 * 0.06 = 0.48 s the trail spans, so no point falls back on the
        // position at birth.
        for (uint32 frame = 0; frame < 60; ++frame)
            fixture.System.step(PSPassSimulate, frame % 2 ? longFrame : 0.01f, shape, nullptr);
        const std::vector<CVector> points = trailOf(trail, 0);
        EXPECT_NEAR(points[0].x, fixture.Located->getPos()[0].x, 1e-4f) << longFrame;
        for (size_t k = 0; k + 1 < points.size(); ++k)
            EXPECT_NEAR(points[k].x - points[k + 1].x, 10 * trail.getSegDuration(), 1e-3f)
                << "frames of 0.01 s and " << longFrame << " s, point " << k;
    }
}

// With steps at 0.05, 0.1 and 0.15 the slot opens at 0.1, once the 0.1 s interval has passed. The
// head of the step before, dated 0.05, is pushed into slot 1, and the step at 0.15 then only moves
// the head.
TEST(PSRibbonBase, SamplingOpensASlotOnlyAfterTheSampleInterval)
{
    CParticleFixture fixture(4);
    CPSTailDot &trail = fixture.bind(new CPSTailDot);
    trail.setSegDuration(0.1f);
    sampleAlong(fixture, trail, {0.05f}, straight);
    // The ring has two samples more than the trail has segments, so the default 8 segments give 10
    // dates.
    EXPECT_EQ(trail.getSampleDates(), std::vector<float>(10, 0.f)) << "no particle: nothing changes";

    fixture.add(1);
    sampleAlong(fixture, trail, {0.05f, 0.1f, 0.15f}, straight);
    ASSERT_EQ(trail.getSampleDates().size(), 10u);
    EXPECT_FLOAT_EQ(trail.getSampleDates()[0], 0.15f) << "the head follows every step";
    EXPECT_FLOAT_EQ(trail.getSampleDates()[1], 0.05f) << "frozen at the last step before a slot opened";
    EXPECT_FLOAT_EQ(trail.getSampleDates()[2], 0.f);
}

// The time since the last slot opened is a difference of two dates of the system's clock. A date
// kept from a clock that was ahead would make it negative, and no slot would open until the new
// clock caught up, leaving only the head to move.
TEST(PSRibbonBase, ATrailWhoseLocatedJoinsASystemAtAnEarlierDateGoesOnSampling)
{
    CParticleFixture fixture(4);
    fixture.System.setSystemDate(10);
    CPSTailDot &trail = fixture.bind(new CPSTailDot);
    trail.setSegDuration(0.1f);
    fixture.add(1);
    sampleAlong(fixture, trail, {0.05f, 0.1f, 0.15f}, straight);

    CParticleSystem other;
    other.setSysMat(&KVMISC::CMatrix::Identity);
    // Detaching hands over ownership and attaching takes it from the released pointer, so the
    // located, with its trail and particle, lives on inside the other system.
    other.attach(fixture.System.detach(0).release());
    sampleAlong(fixture, trail, datesUpTo(0.5f, 0.05f), straight);
    ASSERT_EQ(trail.getSampleDates().size(), 10u);
    EXPECT_FLOAT_EQ(trail.getSampleDates()[0], 0.5f);
    EXPECT_GE(trail.getSampleDates()[1], 0.4f) << "a slot opens at least every 0.1 s";
    EXPECT_LT(trail.getSampleDates()[1], 0.5f);
}

// In the first system's basis the particle's samples are (-100, 5, 0). Read through the second
// system's identity matrix they would lie at x = -100 in the world, a streak of 100 units behind a
// particle that never moved. The samples taken before the move therefore must not be read
// unchanged in the new basis.
TEST(PSRibbonBase, ATrailKeptInItsSystemsBasisStaysWhereItsParticleWasWhenItsLocatedMovesToAnotherSystem)
{
    // A particle of a located in the world stands still at (0, 5, 0) while the located moves from a system at x = 100
    // to one at 0.
    for (const auto mode : {CPSRibbonBase::VariableLength, CPSRibbonBase::FixedLength})
    {
        CParticleFixture fixture(4);
        KVMISC::CMatrix first;
        first.setPos(CVector(100, 0, 0));
        fixture.System.setSysMat(&first);
        fixture.Located->setMatrixMode(PSWorldBasis);
        CPSTailDot &trail = fixture.bind(new CPSTailDot);
        trail.setSampleMatrixMode(PSSystemBasis);
        trail.setRibbonMode(mode);
        trail.setSegDuration(0.05f);
        const auto still = [](uint32, float) { return CVector(0, 5, 0); };
        fixture.add(1, [](uint32) { return CVector(0, 5, 0); });
        sampleAlong(fixture, trail, datesUpTo(1, 0.05f), still);

        CParticleSystem other;
        other.setSysMat(&KVMISC::CMatrix::Identity);
        other.attach(fixture.System.detach(0).release());
        sampleAlong(fixture, trail, {0.05f}, still);
        const KVMISC::CMatrix &toWorld = trail.getSampleToWorldMatrix();
        for (const CVector &point : trailOf(trail, 0))
        {
            const CVector world = toWorld.mulPoint(point);
            EXPECT_NEAR((world - CVector(0, 5, 0)).norm(), 0, 1e-4)
                << "mode " << mode << ": " << world.x << ", " << world.y << ", " << world.z;
        }
    }
}

// Here the trail itself changes owner, not its located. The new located has a clock and particles
// of its own, so neither the old dates nor the old rings can carry over as they are.
TEST(PSRibbonBase, ATrailBoundToALocatedOfASystemAtAnEarlierDateGoesOnSampling)
{
    CParticleFixture first(4);
    first.System.setSystemDate(10);
    CPSTailDot &trail = first.bind(new CPSTailDot);
    trail.setSegDuration(0.1f);
    first.add(1);
    sampleAlong(first, trail, {0.05f, 0.1f, 0.15f}, straight);

    CParticleFixture second(4);
    second.add(1);
    second.bind(first.Located->unbind(first.Located->getIndexOf(&trail)).release());
    sampleAlong(second, trail, datesUpTo(0.5f, 0.05f), straight);
    ASSERT_EQ(trail.getSampleDates().size(), 10u);
    EXPECT_FLOAT_EQ(trail.getSampleDates()[0], 0.5f);
    EXPECT_GE(trail.getSampleDates()[1], 0.4f) << "a slot opens at least every 0.1 s";
    EXPECT_LT(trail.getSampleDates()[1], 0.5f);
}

// Deletion fills the gap with the last particle, so particle 2 becomes particle 0 and its ring has
// to move along. Each path has its own y, equal to the particle's index, so a ring left behind
// would show y = 0 where 2 is expected.
TEST(PSRibbonBase, DeletingAParticleMovesTheLastRingIntoItsPlace)
{
    CParticleFixture fixture(4);
    CPSTailDot &trail = fixture.bind(new CPSTailDot);
    fixture.add(3);
    sampleAlong(fixture, trail, datesUpTo(1, 0.05f), [](uint32 k, float date) { return CVector(date, float(k), 0); });
    const std::vector<CVector> last = trailOf(trail, 2);
    fixture.Located->deleteElement(0);
    EXPECT_EQ(trailOf(trail, 0), last);
}

// An interval that is zero, negative, infinite or no number gives a walk by time no usable step,
// and a length of -1 or infinity does the same to a walk by length. Whatever the points between
// turn out to be, the head must match the particle exactly and the others must stay within the
// sampled path.
TEST(PSRibbonBase, AnUnusableSampleIntervalOrLengthStillStartsAtTheHeadAndWritesEveryPointInsideTheRing)
{
    const float infinite = std::numeric_limits<float>::infinity();
    const struct
    {
        CPSRibbonBase::TRibbonMode Mode;
        float Duration;
        float Length;
    } cases[] = {{CPSRibbonBase::VariableLength, std::numeric_limits<float>::quiet_NaN(), 1},
                 {CPSRibbonBase::VariableLength, 0, 1},
                 {CPSRibbonBase::VariableLength, -1, 1},
                 {CPSRibbonBase::VariableLength, infinite, 1},
                 {CPSRibbonBase::FixedLength, 0.06f, infinite},
                 {CPSRibbonBase::FixedLength, 0.06f, -1}};
    for (const auto &[mode, duration, length] : cases)
    {
        for (const auto interpolation : {CPSRibbonBase::Linear, CPSRibbonBase::Hermitte})
        {
            CParticleFixture fixture(4);
            CPSTailDot &trail = fixture.bind(new CPSTailDot);
            trail.setInterpolationMode(interpolation);
            trail.setRibbonMode(mode);
            trail.setSegDuration(duration);
            {
                // The setter reports a length that is not positive, and keeps it.
                std::optional<KVTEST::CExpectedAssertion> expected;
                // Only the length of -1 is reported. Infinity passes the setter's check, since it
                // is greater than zero, and reaches the walk without a report.
                if (!(length > 0))
                    expected.emplace("length > 0.f");
                trail.setRibbonLength(length);
            }
            fixture.add(1, [](uint32) { return straight(0, 0); });
            sampleAlong(fixture, trail, datesUpTo(1, 0.05f), straight);
            const std::vector<CVector> points = trailOf(trail, 0);
            const CVector head = fixture.Located->getPos()[0];
            EXPECT_EQ(points[0], head) << duration << " " << length << " " << interpolation;
            // The samples lie from x = 0, the first, to the head.
            for (const CVector &point : points)
                EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && point.x >= 0 && point.x <= head.x)
                    << duration << " " << length << " " << interpolation << ": " << point.x;
        }
    }
    // A located in closed-form motion gives no position after the date drawn, nor at a date that is no number.
    for (const float duration : {0.f, -1.f, std::numeric_limits<float>::quiet_NaN()})
    {
        CParticleFixture fixture(4);
        CPSTailDot &trail = fixture.bind(new CPSTailDot);
        trail.setSegDuration(duration);
        fixture.Located->enableParametricMotion(true);
        fixture.Located->newElement(CVector(0, 10, 0), CVector(10, 0, 0), nullptr, 0, PSSystemBasis);
        // At date 1 the particle is at x = 10. An interval of -1 would place the first older point
        // at date 2, where x = 20, so all the points are expected on the particle instead.
        fixture.System.setSystemDate(1);
        fixture.draw(trail);
        ASSERT_EQ(fixture.Driver.Draws.size(), 1u) << duration;
        for (const CVector &position : fixture.Driver.Draws[0].Positions)
            EXPECT_NEAR(position.x, 10, 1e-4f) << duration;
    }
    // An endless one leaves the trail's older points where the particle was born, and its head on the particle.
    CParticleFixture fixture(4);
    CPSTailDot &trail = fixture.bind(new CPSTailDot);
    trail.setSegDuration(infinite);
    fixture.Located->enableParametricMotion(true);
    fixture.Located->newElement(CVector(0, 10, 0), CVector(10, 0, 0), nullptr, 0, PSSystemBasis);
    fixture.System.setSystemDate(1);
    fixture.draw(trail);
    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    // Vertex 0 is the particle at date 1. Going back by an endless interval leads before the birth
    // at date 0, so the other vertices stop at x = 0. Zero times infinity is no number, so the
    // head's date cannot come from that product.
    for (const auto &[vertex, position] : KVTEST::verticesOf(fixture.Driver.Draws[0]))
        EXPECT_EQ(position, CVector(vertex == 0 ? 10.f : 0.f, 10, 0)) << vertex;
}

TEST(PSRibbonBase, FarAwayTheTrailKeepsItsSpanWithFewerSegments)
{
    CParticleFixture fixture(4);
    CPSTailDot &trail = fixture.bind(new CPSTailDot);
    trail.setSegsRatioAtFar(0.5f);
    fixture.add(1);
    trail.updateLOD();
    EXPECT_EQ(trail.getLODNbSegs(), 4u) << "the fixture's system is at the far end";
    EXPECT_FLOAT_EQ(trail.getLODSegDuration(), 0.12f);
    trail.setSegsRatioAtFar(-3);
    trail.updateLOD();
    EXPECT_EQ(trail.getLODNbSegs(), 0u);
    EXPECT_EQ(trailOf(trail, 0).size(), 1u) << "the head only";
}

// Repeats the walk by hand and compares the points exactly, so the order of the floating point
// operations matters as much as the formula. Writing the weight as one minus the share at each
// point would be equal on paper but could differ in the last bit.
TEST(PSRibbonBase, ALinearTimeWalkTracksTheWeightOfTheNewerSampleBesideItsShare)
{
    // A curved path sampled at steps that do not divide the sample interval, so that the shares are not round.
    const auto curved = [](uint32, float date) { return CVector(3.7f * date, std::sin(5 * date), 0.3f * date * date); };
    CParticleFixture fixture(4);
    CPSTailDot &trail = fixture.bind(new CPSTailDot);
    trail.setSegDuration(0.05f);
    fixture.add(1, [&](uint32) { return curved(0, 0); });
    sampleAlong(fixture, trail, datesUpTo(1.2f, 0.037f), curved);
    const std::vector<CVector> points = trailOf(trail, 0);

    // The walk as written out: the share is rescaled left to right, and the weight of the newer sample starts at
    // one minus the share and goes down by the same step.
    const std::vector<float> &dates = trail.getSampleDates();
    // The path function at a stored date gives the same floats as the sample taken then, so the
    // stored positions need not be read from the ring.
    std::vector<CVector> expected;
    const float duration = trail.getLODSegDuration();
    float share = 0;
    float previousStep = 1;
    uint32 interval = 0;
    for (; interval + 1 < dates.size() && expected.size() < points.size(); ++interval)
    {
        // The step below divides by this time, so two samples with nearly the same date would need
        // a case that the loop written here does not have.
        const float elapsed = dates[interval] - dates[interval + 1];
        ASSERT_GE(elapsed, 0.00001f);
        // The step is the part of this interval that one segment covers. With 0.05 s a segment and
        // samples 0.074 s apart it is about 0.676, so points fall at shares 0 and 0.676, and the
        // next, 1.351, belongs to the following interval.
        const float step = duration / elapsed;
        // The share left over is measured in the previous interval's length, and the ratio of the
        // steps converts it to this one's. In the first interval the share is 0, so the starting
        // value of previousStep has no effect.
        share = share * step / previousStep;
        previousStep = step;
        const CVector newer = curved(0, dates[interval]);
        const CVector older = curved(0, dates[interval + 1]);
        for (float weight = 1 - share; share < 1 && expected.size() < points.size(); share += step, weight -= step)
            expected.push_back(newer * weight + older * share);
        // Carries the overshoot past the older sample: a share of 1.351 becomes 0.351, which is
        // 0.026 s of a 0.074 s interval. Without it each interval would start a point on its newer
        // sample and the even spacing in time would be lost.
        share -= 1;
    }
    ASSERT_EQ(expected.size(), points.size());
    uint32 differing = 0;
    for (uint32 k = 0; k < points.size(); ++k)
        differing += points[k] == expected[k] ? 0 : 1;
    EXPECT_EQ(differing, 0u);
}

// The particle is added while samples are still kept in the located's basis, as (1, 10, 0). In the
// world it is at (101, 10, 0). Rings that were not restarted would mix both and draw a streak 100
// units long.
TEST(PSRibbonBase, ANewSampleBasisRestartsTheRingsInIt)
{
    CParticleFixture fixture(4);
    KVMISC::CMatrix moved;
    moved.setPos(CVector(100, 0, 0));
    fixture.System.setSysMat(&moved);
    CPSTailDot &trail = fixture.bind(new CPSTailDot);
    fixture.add(1, [](uint32) { return CVector(1, 10, 0); });
    trail.setSampleMatrixMode(PSWorldBasis);
    sampleAlong(fixture, trail, {0.1f}, [](uint32, float) { return CVector(1, 10, 0); });
    for (const CVector &point : trailOf(trail, 0))
        EXPECT_EQ(point, CVector(101, 10, 0)) << "a still particle draws no streak";

    // These are the values just outside the range on either side. PSMatrixModeCount itself is
    // accepted and stands for the owner's basis. A refused value leaves the former mode in force.
    for (const sint32 mode : {-1, PSMatrixModeCount + 1})
    {
        KVTEST::CExpectedAssertion expected("mode >= PSSystemBasis");
        trail.setSampleMatrixMode(mode);
        EXPECT_EQ(trail.getSampleMatrixMode(), PSWorldBasis) << "no file holds " << mode;
    }
}

// The system has user matrix information only while something counts as its user. A trail counts
// when it keeps samples in the user basis and is bound to a located that the system holds.
// Binding, detaching and changing the mode must each keep the count in step, or the information
// would go too early or stay for good.
TEST(PSRibbonBase, ATrailCountsAsAUserOfTheUserMatrixWhileItKeepsItsSamplesInTheUserBasis)
{
    CParticleFixture fixture(4);
    KVMISC::CMatrix user;
    user.setPos(CVector(100, 0, 0));
    auto *trail = new CPSTailDot;
    trail->setSampleMatrixMode(PSUserBasis);
    fixture.bind(trail);
    EXPECT_NE(fixture.System.getUserCoordSystemInfo(), nullptr) << "bound";
    fixture.System.setUserMatrix(&user);
    fixture.add(1, [](uint32) { return CVector(1, 10, 0); });
    fixture.draw(*trail);
    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    const auto &draw = fixture.Driver.Draws[0];
    EXPECT_EQ(draw.State.Model.getPos(), CVector(100, 0, 0));
    EXPECT_EQ(draw.Positions[0], CVector(-99, 10, 0)) << "the particle's place in the user basis";

    // These hold the trail and the located between the steps that take them out and the steps that
    // put them back. They are declared before the table because its functions capture them by
    // reference.
    std::unique_ptr<CPSLocatedBindable> unbound;
    std::unique_ptr<CParticleSystemProcess> detached;
    const struct
    {
        const char *Change;
        std::function<void()> Apply;
        bool Counted;
    } changes[] = {{"back to the owner's basis", [&] { trail->setSampleMatrixMode(PSMatrixModeCount); }, false},
                   {"to the user basis again", [&] { trail->setSampleMatrixMode(PSUserBasis); }, true},
                   {"unbound", [&] { unbound = fixture.Located->unbind(fixture.Located->getIndexOf(trail)); }, false},
                   {"changed while unbound", [&] { trail->setSampleMatrixMode(PSWorldBasis); }, false},
                   {"changed back while unbound", [&] { trail->setSampleMatrixMode(PSUserBasis); }, false},
                   {"bound again", [&] { fixture.bind(unbound.release()); }, true},
                   {"its located detached", [&] { detached = fixture.System.detach(0); }, false},
                   {"its located attached again", [&] { fixture.System.attach(detached.release()); }, true},
                   {"removed", [&] { fixture.Located->remove(trail); }, false}};
    for (const auto &[change, apply, counted] : changes)
    {
        apply();
        EXPECT_EQ(fixture.System.getUserCoordSystemInfo() != nullptr, counted) << change;
        fixture.System.checkIntegrity();
    }
}

// Without an owner, or with an owner that no system holds, there is no system matrix or date to
// use. The calls must then report an assertion and still return, with the identity as the
// sample-to-world matrix.
TEST(PSRibbonBase, AnUnboundOrUnplacedTrailReportsAndAnswers)
{
    {
        CPSTailDot unbound;
        KVTEST::CExpectedAssertion expected;
        EXPECT_TRUE(isIdentity(unbound.getSampleToWorldMatrix()));
        unbound.systemDateChanged();
        unbound.updateGlobals();
        EXPECT_GT(expected.count(), 0);
    }
    // A located that no system holds.
    CPSLocated located;
    located.resize(4);
    auto *trail = new CPSTailDot;
    located.bind(trail);
    located.newElement(CVector(1, 2, 3), CVector::Null, nullptr, 0, PSSystemBasis);
    KVTEST::CExpectedAssertion expected;
    trail->setSampleMatrixMode(PSWorldBasis);
    EXPECT_TRUE(isIdentity(trail->getSampleToWorldMatrix()));
    trail->systemDateChanged();
    trail->updateGlobals();
    trail->step(PSPassTransparent);
    EXPECT_GT(expected.count(), 0);
}

// Whether a trail is parametric follows from its current owner. Once bound to the sampled located
// it must have rings ready for the particle created there, and after one step the trail lies
// wholly on that particle.
TEST(PSRibbonBase, ATrailMovedFromALocatedInClosedFormMotionToASampledOneSamples)
{
    CParticleFixture fixture(4);
    fixture.Located->enableParametricMotion(true);
    auto *trail = new CPSTailDot;
    fixture.bind(trail);
    EXPECT_TRUE(trail->isParametric());
    auto *sampled = new CPSLocated;
    fixture.System.attach(sampled);
    sampled->resize(4);
    sampled->bind(fixture.Located->unbind(fixture.Located->getIndexOf(trail)).release());
    EXPECT_FALSE(trail->isParametric());
    sampled->newElement(CVector(1, 2, 3), CVector::Null, nullptr, 0, PSSystemBasis);
    trail->step(PSPassSimulate);
    for (const CVector &point : trailOf(*trail, 0))
        EXPECT_EQ(point, CVector(1, 2, 3));
}

// If each count from 2 to 1000 kept a buffer of its own, they would hold about half a million
// points together, so the cache has to drop old entries. It must do so without losing the draw
// being made, which the check on the recorded draws covers.
TEST(PSRibbonBase, TheDrawCachesKeepTheirLimitWhateverCountsTheLevelOfDetailGives)
{
    // Far segments drawn at no ratio give a count for nearly every distance the viewer passes.
    const std::function<CPSRibbonBase *()> kinds[] = {[] { return new CPSTailDot; }, [] { return new CPSRibbon; },
                                                      [] { return new CPSRibbonLookAt; }};
    for (const auto &make : kinds)
    {
        CParticleFixture fixture(4);
        CPSRibbonBase &trail = fixture.bind(make());
        trail.setTailNbSeg(1000);
        trail.setSegsRatioAtFar(0);
        fixture.System.setMaxViewDist(100);
        fixture.add(1);
        // The count is static and may include vertices cached by earlier tests or by the kinds
        // tried before, so the limit is checked as growth from here.
        const uint64 before = CPSRibbonBase::getNumCachedVertices();
        std::set<uint32> counts;
        for (uint32 k = 0; k < 2000; ++k)
        {
            KVMISC::CMatrix view;
            // The viewer backs away 0.05 a pass and ends at 99.95, just short of the greatest view
            // distance of 100. The far ratio of 0 brings the segment count down from 1000 towards
            // none along the way.
            view.setPos(CVector(0, -0.05f * float(k), 0));
            fixture.System.setViewMat(view);
            fixture.System.updateNearness();
            fixture.draw(trail);
            if (trail.getLODNbSegs() >= 2)
            {
                counts.insert(trail.getLODNbSegs());
                ASSERT_FALSE(fixture.Driver.Draws.empty()) << trail.getClassName() << " " << k;
            }
        }
        EXPECT_GT(counts.size(), 500u) << trail.getClassName();
        EXPECT_LE(CPSRibbonBase::getNumCachedVertices(), before + CPSRibbonBase::CVBCache::MaxVertices)
            << trail.getClassName();
    }
}

TEST(PSRibbonBase, ATrailOfALocatedInClosedFormMotionStartsAtItsParticle)
{
    // A particle born at date 0 at (0, 10, 0), moving at 10 along x, is at x = 50 at date 5; its trail spans the
    // segments that end there.
    const std::function<CPSRibbonBase *()> kinds[] = {[] { return new CPSTailDot; },
                                                      []
                                                      {
                                                          // A cross-section of two points gives this kind a
                                                          // pair of vertices about each trail point, as the
                                                          // look-at ribbon has, so that the midpoint of the
                                                          // pair is the point itself.
                                                          auto *ribbon = new CPSRibbon;
                                                          ribbon->setShape(CPSRibbon::SegmentX, 2, true);
                                                          ribbon->setOrientation(CPSRibbon::FixedAxes);
                                                          return ribbon;
                                                      },
                                                      [] { return new CPSRibbonLookAt; }};
    for (const auto &make : kinds)
    {
        CParticleFixture fixture(4);
        CPSRibbonBase &trail = fixture.bind(make());
        fixture.Located->enableParametricMotion(true);
        fixture.Located->newElement(CVector(0, 10, 0), CVector(10, 0, 0), nullptr, 0, PSSystemBasis);
        fixture.System.setSystemDate(5);
        fixture.Located->performParametricMotion(5);
        ASSERT_EQ(fixture.Located->getPos()[0], CVector(50, 10, 0));
        fixture.draw(trail);
        ASSERT_EQ(fixture.Driver.Draws.size(), 1u) << trail.getClassName();
        const auto vertices = KVTEST::verticesOf(fixture.Driver.Draws[0]);
        // The tail dots' points are their vertices; the other kinds set a pair of vertices about each point.
        const bool line = trail.getClassName() == "CPSTailDot";
        const uint32 perPoint = line ? 1 : 2;
        const auto pointAt = [&](uint32 k)
        { return line ? vertices.at(k) : 0.5f * (vertices.at(2 * k) + vertices.at(2 * k + 1)); };
        // With 8 segments of 0.06 s the span is 10 * 0.48 = 4.8, so the tail is expected at x =
        // 45.2. Reading the counts in force keeps the check right if the level of detail changes
        // them.
        const float span = 10 * float(trail.getLODNbSegs()) * trail.getLODSegDuration();
        const CVector head = pointAt(0);
        const CVector tail = pointAt(trail.getLODNbSegs());
        EXPECT_NEAR((head - CVector(50, 10, 0)).norm(), 0, 1e-3f) << trail.getClassName() << " " << head.x;
        EXPECT_NEAR((tail - CVector(50 - span, 10, 0)).norm(), 0, 1e-3f) << trail.getClassName() << " " << tail.x;
        EXPECT_EQ(vertices.size(), perPoint * (trail.getLODNbSegs() + 1)) << trail.getClassName();
    }
}

// The drawn positions differ from basis to basis, and only their product with the model matrix is
// fixed. In the user basis, for example, the particle is at (101, -40, 0) and the matrix adds 50
// in y to give (101, 10, 0).
TEST(PSRibbonBase, ATrailOfALocatedInClosedFormMotionIsDrawnWhereItsParticleIsInEveryBasis)
{
    CParticleFixture fixture(4);
    KVMISC::CMatrix moved;
    moved.setPos(CVector(100, 0, 0));
    fixture.System.setSysMat(&moved);
    KVMISC::CMatrix user;
    user.setPos(CVector(0, 50, 0));
    fixture.System.setUserMatrix(&user);
    fixture.Located->enableParametricMotion(true);
    CPSTailDot &trail = fixture.bind(new CPSTailDot);
    fixture.add(1, [](uint32) { return CVector(1, 10, 0); });
    ASSERT_TRUE(trail.isParametric());
    for (const sint32 mode : {PSSystemBasis, PSWorldBasis, PSUserBasis, PSMatrixModeCount})
    {
        trail.setSampleMatrixMode(mode);
        // The system keeps user matrix information only while it counts a user, so the matrix is
        // given again after each change of mode.
        fixture.System.setUserMatrix(&user);
        fixture.draw(trail);
        ASSERT_EQ(fixture.Driver.Draws.size(), 1u) << mode;
        const auto &draw = fixture.Driver.Draws[0];
        for (const CVector &position : draw.Positions)
            EXPECT_EQ(draw.State.Model.mulPoint(position), CVector(101, 10, 0)) << "basis " << mode;
    }
}

// A ring takes the segment count plus two samples, and the room for particles times that must not
// exceed MaxRingSamples. Any of three calls can break the limit: setting the segments, resizing
// the located, or binding. Each must refuse and leave the former state.
TEST(PSRibbonBase, TheSegmentCountTheLocatedsRoomAndBindingShareOneLimitOnTheRings)
{
    const uint32 mostOnLargest = uint32(CPSRibbonBase::MaxRingSamples / 0xffff) - 2;
    CParticleFixture fixture(0xffff);
    CPSTailDot &trail = fixture.bind(new CPSTailDot);
    trail.setTailNbSeg(mostOnLargest);
    {
        KVTEST::CExpectedAssertion expected("fitsRings");
        trail.setTailNbSeg(mostOnLargest + 1);
    }
    EXPECT_EQ(trail.getTailNbSeg(), mostOnLargest);

    fixture.Located->resize(1000);
    trail.setTailNbSeg(300);
    // 300 segments need 302 samples a particle: 302,000 for 1000 particles, but 19,791,570 for
    // 65,535. The resize is refused as a whole rather than cut down to what would fit.
    fixture.Located->resize(0xffff);
    EXPECT_EQ(fixture.Located->getMaxSize(), 1000u) << "the trail has no room for its rings";
    fixture.Located->resize(trail.getMaxOwnerSize());
    EXPECT_EQ(fixture.Located->getMaxSize(), trail.getMaxOwnerSize());

    auto *large = new CPSLocated;
    fixture.System.attach(large);
    large->resize(0xffff);
    auto unbound = std::make_unique<CPSTailDot>();
    unbound->setTailNbSeg(300);
    // A refused bind does not take ownership, so the pointer is lent with get and the trail is
    // still freed here.
    EXPECT_FALSE(large->bind(unbound.get()));
    EXPECT_EQ(unbound->getOwner(), nullptr);
    fixture.System.checkIntegrity();
}

// The interpolation mode is read from a stream, so it can hold a value that is neither linear nor
// Hermite. The walk then writes no points, and a draw that went ahead would show whatever the
// shared buffers last held.
TEST(PSRibbonBase, ATrailWhoseStoredInterpolationNoWalkKnowsDrawsNothing)
{
    const struct
    {
        const char *Kind;
        std::function<CPSRibbonBase *()> Make;
    } kinds[] = {{"tail dot", [] { return new CPSTailDot; }},
                 {"ribbon", [] { return new CPSRibbon; }},
                 {"look-at ribbon", [] { return new CPSRibbonLookAt; }}};
    for (const auto &[kind, make] : kinds)
    {
        // Another system's trail of the same kind fills the buffers and tables that all trails share.
        CParticleFixture other(4);
        CPSRibbonBase &painted = other.bind(make());
        other.add(3, [](uint32) { return CVector(100, 100, 100); });
        other.draw(painted);
        ASSERT_FALSE(other.Driver.Draws.empty()) << kind;

        // The sample interval marks where the record keeps the interpolation, two fields before it.
        std::unique_ptr<CPSRibbonBase> written(make());
        constexpr float Marker = 0.0123f;
        written->setSegDuration(Marker);
        KVMISC::CMemStream out;
        written->serial(out);
        std::vector<uint8> stored(out.bytes().begin(), out.bytes().end());
        uint8 marker[4];
        std::memcpy(marker, &Marker, 4);
        const auto found = std::search(stored.begin(), stored.end(), marker, marker + 4);
        ASSERT_NE(found, stored.end()) << kind;
        // The two fields are 4 bytes each, so the mode starts 8 bytes before the marker. The check
        // that follows compares its first byte with the mode in force before anything is
        // overwritten, so a change in the record's layout fails the test there.
        const std::ptrdiff_t interpolation = found - stored.begin() - 8;
        ASSERT_EQ(stored[size_t(interpolation)], uint8(written->getInterpolationMode())) << kind;
        stored[size_t(interpolation)] = 2;

        CParticleFixture fixture(4);
        CPSRibbonBase *unknown = make();
        KVMISC::CMemStream in{std::span<const uint8>(stored)};
        unknown->serial(in);
        // Confirms that reading keeps the unknown value as it is. If it were replaced with a known
        // mode, the rest of the test would draw normally and prove nothing.
        ASSERT_EQ(uint32(unknown->getInterpolationMode()), 2u) << kind;
        fixture.bind(unknown);
        fixture.add(3);
        // The count is shared by all locateds and already includes the first system's particles,
        // so only its change across this draw matters. A trail that draws nothing must not add its
        // three particles.
        const uint64 drawnBefore = CPSLocated::getDrawnParticleCount();
        fixture.draw(*unknown);
        EXPECT_TRUE(fixture.Driver.Draws.empty()) << kind << ": its trails take no point";
        EXPECT_EQ(CPSLocated::getDrawnParticleCount(), drawnBefore) << kind;
    }
}
