/*
 * Exercises the tail dot, a trail drawn as lines, from its draw batches to its stored records. The
 * drawing tests bind a trail to a fixture, add particles and inspect what the recording driver
 * received. The record tests build streams by hand from the helpers below, which stack the
 * particle, ribbon-base and tail-dot parts in stream order, and expect either exact values or
 * EInvalidDataStream. Records that carry their owner in place make the reader create a located,
 * which the test then has to delete.
 */
#include "../kinds/fixed_maker.h"
#include "../kinds/stored_systems.h"
#include "support/bytes.h"
#include "support/expected_assertion.h"
#include "trail_fixture.h"
#include "wyx/3d/particle/kinds/ps_tail_dot.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <vector>

using namespace KV3D;
using KVMISC::CVector;
using KVTEST::CParticleFixture;

namespace
{

/// The bindable part of a trail whose owner is stored as `owner`: a null pointer unless given.
KVTEST::Bytes bindableRecord(const char *name, const KVTEST::Bytes &owner = KVTEST::CBytes().u64(0))
{
    // The leading byte is the version; the last word is the external id, which version 3 lacks.
    return KVTEST::CBytes().u8(4).append(owner).u32(0).str(name).u32(0);
}

/// A located of `capacity` particles, stored in place as the first pointer a stream meets.
KVTEST::Bytes storedOwner(uint32 capacity)
{
    // This located lives only for the call. What the stream yields later is a new object, reached
    // through the getOwner() of the trail read.
    CPSLocated located;
    located.resize(capacity);
    KVMISC::CMemStream out;
    CPSLocated *owner = &located;
    out.serialPlainPtr(owner);
    return {out.bytes().begin(), out.bytes().end()};
}

/// A tail dot of the oldest layout with `count` segments, whose owner is stored as `owner`: a null pointer, or the
/// owner itself the first time the stream meets it. Its bindable part of version 3 has no external id.
KVTEST::Bytes oldestTailDot(const KVTEST::Bytes &owner, uint32 count, uint8 bindableVersion = 4)
{
    // The version byte of this part is not in these bytes: it goes out below, right behind the
    // version of the particle part.
    KVTEST::CBytes bindable;
    bindable.append(owner).u32(0).str("old");
    if (bindableVersion >= 4)
        bindable.u32(0);
    return KVTEST::CBytes()
        .u8(1)
        .u8(2, bindableVersion) // particle, bindable
        .append(bindable.bytes())
        .u8(0) // auto-LOD opt-out
        .u8(1, 0, 1, 2, 3, 4)
        .u32(count)
        .u8(1, 0) // fading, ignored
        .u8(3)
        .u32(0)
        .u8(1);
}

/// The particle and ribbon-base parts of a default tail dot with `nbSegs` segments.
KVTEST::Bytes trailHead(uint32 nbSegs, const char *name = "", const KVTEST::Bytes &owner = KVTEST::CBytes().u64(0))
{
    // The colour, material, fading and final segment count are left to the caller, since this head
    // stops at the end of the ribbon base. Its three words are the ribbon mode, the interpolation
    // and the segment count.
    return KVTEST::CBytes()
        .u8(3)
        .append(bindableRecord(name, owner))
        .u8(0, 0) // global colour lighting, auto-LOD opt-out
        .u8(3)    // ribbon base
        .u32(0, 0, nbSegs)
        .f32(0.06f)
        .f32(1)  // length
        .f32(1)  // far ratio
        .u32(3); // samples in the owner's basis
}

} // namespace

TEST(PSTailDot, DrawsBatchesOf28TrailsOfLinesThatNeverJoinTwoTrails)
{
    CParticleFixture fixture(64);
    CPSTailDot &trail = fixture.bind(new CPSTailDot);
    trail.enableColorFading(true);
    fixture.add(60);
    fixture.draw(trail);

    // A trail of 8 segments has 9 vertices, so a full batch of 28 holds 252 vertices and 224
    // lines. The 60 trails split into 28 + 28 + 4.
    const auto &draws = fixture.Driver.Draws;
    ASSERT_EQ(draws.size(), 3u);
    const uint32 expected[] = {28, 28, 4};
    for (uint32 batch = 0; batch < 3; ++batch)
    {
        const auto &draw = draws[batch];
        EXPECT_EQ(draw.VerticesEach, 2u);
        EXPECT_EQ(draw.getPrimitiveCount(), 8 * expected[batch]);
        EXPECT_EQ(draw.BufferName, "CPSTailDot");
        for (uint32 k = 0; k < draw.Indexes.size(); k += 2)
        {
            EXPECT_EQ(draw.Indexes[k + 1], draw.Indexes[k] + 1);
            // Trail n owns the vertices 9n to 9n + 8. A line that ended on a multiple of 9 would
            // run from the tail of one trail to the head of the next.
            EXPECT_NE(draw.Indexes[k + 1] % 9, 0u) << "a line ends inside its own trail";
            EXPECT_LT(draw.Indexes[k + 1], 9 * expected[batch]);
        }
    }
    const auto &last = draws[2];
    // Each trail takes 16 indexes, two for each of its 8 lines, so entry 48 starts the fourth
    // trail. Two batches of 28 come before it, which makes it particle 56 + 3 = 59.
    EXPECT_EQ(last.Positions[16 * 3], CVector(59, 10, 0)) << "the head of the batch's fourth trail";
    EXPECT_EQ(last.Colors[0], CRGBA(255, 255, 255, 255)) << "fading: grey at the head";
    EXPECT_EQ(last.Colors[15], CRGBA(0, 0, 0, 0)) << "and nothing at the tail";
    // One line counts as one wanted triangle here: 60 trails of 8 segments give 480.
    EXPECT_EQ(trail.getNumWantedTris(), 480u);

    fixture.draw(trail, PSPassOpaque);
    EXPECT_TRUE(fixture.Driver.Draws.empty());
}

TEST(PSTailDot, FadingWithASchemeReadsTheGradientTexture)
{
    CParticleFixture fixture(8);
    CPSTailDot &trail = fixture.bind(new CPSTailDot);
    // With a scheme the vertex colour stays the scheme's own along the trail, and the fade comes
    // from the texture coordinate instead.
    trail.setColorScheme(std::make_unique<KVTEST::CFixedMaker<CRGBA>>(CRGBA(9, 8, 7, 6)));
    trail.enableColorFading(true);
    fixture.add(2);
    fixture.draw(trail);

    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    const auto &draw = fixture.Driver.Draws[0];
    ASSERT_EQ(draw.UVs.size(), draw.Indexes.size());
    EXPECT_FLOAT_EQ(draw.UVs[0].u, 0.5f) << "head";
    // Entry 15 is the second end of the eighth line, so it is the last point of the first trail.
    EXPECT_FLOAT_EQ(draw.UVs[15].u, 0.f) << "tail of the first trail";
    EXPECT_EQ(draw.Colors[0], CRGBA(9, 8, 7, 6));
    ITexture *gradient = draw.Material.getTexture(0);
    ASSERT_NE(gradient, nullptr);
    EXPECT_EQ(gradient->getShareName(), "#GradBW");
    // Clamping keeps filtering at u = 0 from mixing in the opposite edge of the gradient, which
    // would tint the tail.
    EXPECT_EQ(gradient->getWrapS(), ITexture::Clamp);
}

TEST(PSTailDot, FewerThanTwoDrawnSegmentsDrawNothing)
{
    CParticleFixture fixture(8);
    CPSTailDot &trail = fixture.bind(new CPSTailDot);
    // The setter takes a single segment; it is the draw that leaves such a trail out.
    trail.setTailNbSeg(1);
    fixture.add(2);
    fixture.draw(trail);
    EXPECT_TRUE(fixture.Driver.Draws.empty());
}

TEST(PSTailDot, RecordSpelledOut)
{
    CPSTailDot trail;
    trail.setTailNbSeg(5);
    trail.setColor(CRGBA(1, 2, 3, 4));
    // The segment count stands twice in the record, once in the ribbon base and once at its very
    // end, so both have to be 5.
    const KVTEST::Bytes stored = KVTEST::CBytes()
                                     .u8(3)
                                     .append(trailHead(5))
                                     .u8(1, 0)
                                     .u8(1, 2, 3, 4) // colour: no scheme, the constant
                                     .u8(3)
                                     .u32(0)
                                     .u8(1)   // material: additive, depth test
                                     .u8(0)   // fading
                                     .u32(5); // segment count
    KVMISC::CMemStream out;
    trail.serial(out);
    EXPECT_EQ(KVTEST::Bytes(out.bytes().begin(), out.bytes().end()), stored);

    CPSTailDot readBack;
    KVMISC::CMemStream in{std::span(stored)};
    readBack.serial(in);
    EXPECT_EQ(readBack.getTailNbSeg(), 5u);
    EXPECT_EQ(readBack.getColor(), CRGBA(1, 2, 3, 4));
    EXPECT_EQ(readBack.getInterpolationMode(), CPSRibbonBase::Linear);
}

TEST(PSTailDot, ReadingRefusesCountsAndModesOutOfRange)
{
    // Writes version 2 of the ribbon base, which has one float fewer than the head built by
    // trailHead: no far ratio stands between the length and the basis. The count goes into both of
    // its places.
    const auto record = [](uint32 ribbonMode, uint32 nbSegs, uint32 matrixMode, uint32 interpolation = 0)
    {
        return KVTEST::CBytes()
            .u8(3, 3)
            .append(bindableRecord(""))
            .u8(0, 0, 2)
            .u32(ribbonMode, interpolation, nbSegs)
            .f32(0.06f, 1)
            .u32(matrixMode)
            .u8(1, 0, 1, 2, 3, 4, 3)
            .u32(0)
            .u8(1, 0)
            .u32(nbSegs);
    };
    // A trail has one point more than it has segments, so a count of 0xffffffff would wrap to 0
    // points.
    const struct
    {
        KVTEST::Bytes Stored;
        const char *Why;
    } cases[] = {{record(0, 0, 3), "no segment"},
                 {record(0, 0xffffffff, 3), "a count that wraps"},
                 {record(0, CPSRibbonBase::MaxNbSegs + 1, 3), "rings too long for the index buffers"},
                 {record(2, 8, 3), "an unknown ribbon mode"},
                 {record(0, 8, 7), "an unknown basis"}};
    for (const auto &[stored, why] : cases)
    {
        // A fresh trail for each case, so that nothing read from a refused record reaches the next
        // one.
        CPSTailDot trail;
        KVMISC::CMemStream in{std::span(stored)};
        EXPECT_THROW(trail.serial(in), KVMISC::EInvalidDataStream) << why;
    }
    CPSTailDot trail;
    const KVTEST::Bytes fine = record(0, 8, 2);
    KVMISC::CMemStream in{std::span(fine)};
    trail.serial(in);
    EXPECT_EQ(trail.getSampleMatrixMode(), 2);

    // An interpolation that no trail knows is kept, and its walk reports and writes no point.
    for (const uint32 interpolation : {2u, 0xffffffffu})
    {
        CParticleFixture fixture(4);
        auto *unknown = new CPSTailDot;
        // The stored owner is null, which leaves the trail free to be bound to the fixture's
        // located once it is read.
        const KVTEST::Bytes stored = record(0, 8, 3, interpolation);
        KVMISC::CMemStream unknownIn{std::span(stored)};
        unknown->serial(unknownIn);
        EXPECT_EQ(uint32(unknown->getInterpolationMode()), interpolation);
        fixture.bind(unknown);
        fixture.add(1);
        KVTEST::CExpectedAssertion expected("0");
        // trailOf fills its points with -99 before the walk, so 9 untouched points, for 8
        // segments, show that nothing was written.
        const std::vector<CVector> points = KVTEST::trailOf(*unknown, 0);
        EXPECT_EQ(points, std::vector<CVector>(9, CVector(-99, -99, -99))) << "nothing written";
        EXPECT_EQ(expected.count(), 1);
    }
}

TEST(PSTailDot, EveryCountThatTheSetterTakesReadsBackAndTheRingsItUnfoldsToAreBounded)
{
    CPSTailDot refused;
    {
        // The expectation covers only the refused call and ends with this block, before the count
        // is checked.
        KVTEST::CExpectedAssertion expected("nbSegs <= MaxNbSegs");
        refused.setTailNbSeg(CPSRibbonBase::MaxNbSegs + 1);
    }
    EXPECT_EQ(refused.getTailNbSeg(), 8u) << "refused, as reading refuses it";

    for (const uint32 nbSegs : {300u, CPSRibbonBase::MaxNbSegs})
    {
        KVTEST::registerRecordClasses();
        CParticleFixture fixture(4);
        CPSTailDot &trail = fixture.bind(new CPSTailDot);
        trail.setTailNbSeg(nbSegs);
        fixture.add(2);
        const std::vector<uint8> stored = KVTEST::storedBytes(fixture.System);
        KVMISC::CMemStream in{std::span(stored)};
        std::unique_ptr<CParticleSystem> system;
        in.serialPlainPtr(system);
        auto &located = dynamic_cast<CPSLocated &>(*system->getProcess(0));
        auto &readBack = dynamic_cast<CPSTailDot &>(*located.getBoundObject(0));
        EXPECT_EQ(readBack.getTailNbSeg(), nbSegs);
        // No simulation step has run, so all the points of a trail lie on its particle: 301 of
        // them for 300 segments.
        EXPECT_EQ(KVTEST::trailOf(readBack, 1), std::vector<CVector>(nbSegs + 1, located.getPos()[1])) << nbSegs;
    }

    // No located of the largest room holds the longest trails.
    const KVTEST::Bytes stored = KVTEST::CBytes()
                                     .u8(3)
                                     .append(trailHead(CPSRibbonBase::MaxNbSegs, "", storedOwner(0xffff)))
                                     .u8(1, 0, 1, 2, 3, 4, 3)
                                     .u32(0)
                                     .u8(1, 0)
                                     .u32(CPSRibbonBase::MaxNbSegs);
    // The count alone is within its limit, as the loop above shows with a smaller room. It is the
    // product with the 0xffff particles of the stored owner that is refused.
    CPSTailDot trail;
    KVMISC::CMemStream in{std::span(stored)};
    EXPECT_THROW(trail.serial(in), KVMISC::EInvalidDataStream);
    // The owner was already created when the read threw, and the trail still points to it without
    // owning it.
    delete trail.getOwner();
}

TEST(PSTailDot, TheOldestLayoutIsRefusedWithoutOwner)
{
    CPSTailDot trail;
    // The newer layout reads with a null owner, as the spelled-out record shows; this one needs
    // the owner's capacity.
    const KVTEST::Bytes stored = oldestTailDot(KVTEST::CBytes().u64(0), 9);
    KVMISC::CMemStream in{std::span(stored)};
    EXPECT_THROW(trail.serial(in), KVMISC::EInvalidDataStream) << "a trail without owner has no capacity";
}

TEST(PSTailDot, TheOldestLayoutHalvesItsSegmentCountDownToTwo)
{
    // The owner is stored in place, the first time the stream meets it.
    const KVTEST::Bytes owner = storedOwner(5);
    // The halving rounds down and 2 is the floor: 17 gives 8, 5 gives 2, and 3 gives 1, which is
    // raised to 2.
    const struct
    {
        uint32 Stored;
        uint32 NbSegs;
    } cases[] = {{0, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 3}, {17, 8}};
    for (const auto &[stored, nbSegs] : cases)
    {
        CPSTailDot trail;
        const KVTEST::Bytes bytes = oldestTailDot(owner, stored);
        KVMISC::CMemStream in{std::span(bytes)};
        trail.serial(in);
        EXPECT_EQ(trail.getTailNbSeg(), nbSegs) << stored;
        EXPECT_TRUE(trail.isColorFadingEnabled()) << stored;
        EXPECT_EQ(trail.getInterpolationMode(), CPSRibbonBase::Linear) << stored;
        // The position must be the end of the bytes; a field skipped or read in the wrong width
        // would leave it elsewhere.
        EXPECT_EQ(in.getPosition(), sint64(bytes.size())) << stored;
        delete trail.getOwner();
    }

    CPSTailDot withoutId;
    // This record is four bytes shorter than its version 4 twin. Reading an external id anyway
    // would shift the fields behind it, and the count and position below would no longer fit.
    const KVTEST::Bytes bytes = oldestTailDot(owner, 17, 3);
    KVMISC::CMemStream in{std::span(bytes)};
    withoutId.serial(in);
    EXPECT_EQ(withoutId.getTailNbSeg(), 8u);
    EXPECT_EQ(in.getPosition(), sint64(bytes.size()));
    delete withoutId.getOwner();
}
