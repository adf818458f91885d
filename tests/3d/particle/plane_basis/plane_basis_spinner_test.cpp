/*
 * Checks the functor that looks a ratio up in a table of bases turned about an axis: the table's
 * content and size, the lookup, the stored record and the limits on the sample count. A table
 * holds one entry more than its count, the last repeating the first to close the turn. The record
 * holds just a version, the axis and the count, so reading has to rebuild the table, and a few
 * bytes can ask for a large one. Refused counts are therefore tried through both the setter and
 * the reader, each time checking that the functor keeps its former state.
 */
#include "plane_basis_expect.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/plane_basis_spinner.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

// The axis is set while the count is still 0; setting the count then builds the table about that
// axis.
CSpinnerFunctor spinner(const CVector &axis, uint32 nbSamples)
{
    CSpinnerFunctor functor;
    functor.setAxis(axis);
    functor.setNumSamples(nbSamples);
    return functor;
}

// Copies the table, so that a snapshot taken before a setter call can be compared with the table
// after it.
std::vector<CPlaneBasis> samplesOf(const CSpinnerFunctor &functor)
{
    return {functor.getSamples().begin(), functor.getSamples().end()};
}

TEST(BasisSpinner, StartsWithoutSamplesAboutZ)
{
    const CSpinnerFunctor functor;
    EXPECT_EQ(functor.getNumSamples(), 0u);
    EXPECT_EQ(functor.getAxis(), CVector::K);
    EXPECT_TRUE(functor.getSamples().empty());
    EXPECT_EQ(functor(0.5f), CPlaneBasis());
}

TEST(BasisSpinner, TurnsOnceAboutTheAxisInEqualSteps)
{
    const CSpinnerFunctor functor = spinner(CVector::K, 4);
    // Quarter turns about z: X goes from y to -x, -y, x and back to y. The fifth entry equals the
    // first.
    const CPlaneBasis expected[] = {
        {{0, 1, 0}, {-1, 0, 0}}, {{-1, 0, 0}, {0, -1, 0}}, {{0, -1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 1, 0}},  {{0, 1, 0}, {-1, 0, 0}},
    };
    ASSERT_EQ(functor.getSamples().size(), 5u);
    for (size_t index = 0; index < 5; ++index)
        expectNear(functor.getSamples()[index], expected[index], 1e-6f);

    // The ratio times 4 is cut to a whole number: 0.2499 gives 0.9996 and so entry 0, while 0.25
    // gives entry 1. Ratios outside 0 to 1 take the nearest end of the table.
    const struct
    {
        float Ratio;
        size_t Sample;
    } lookups[] = {{0, 0}, {0.2499f, 0}, {0.25f, 1}, {0.999f, 3}, {1, 4}, {-0.5f, 0}, {1.5f, 4}};
    for (const auto &[ratio, sample] : lookups)
        EXPECT_EQ(functor(ratio), functor.getSamples()[sample]) << ratio;

    const CSpinnerFunctor eighths = spinner(CVector::K, 8);
    // Entry 4 of 8 is half a turn, so X points to -y instead of y.
    expectNear(eighths(0.5f), {{0, -1, 0}, {1, 0, 0}}, 1e-6f);
}

TEST(BasisSpinner, OneSampleNeverTurns)
{
    const CSpinnerFunctor functor = spinner(CVector::K, 1);
    ASSERT_EQ(functor.getSamples().size(), 2u);
    // Each ratio below 1 falls on entry 0; the second entry is reached only at 1.
    for (const float ratio : {0.f, 0.5f, 0.999f})
        EXPECT_EQ(functor(ratio), CPlaneBasis(CVector::K));
}

TEST(BasisSpinner, TurnsPositivelyAboutTheAxisWhateverItsLength)
{
    const CVector axes[] = {{0, 0, 5}, {0, 0, -1}, {1, 2, -3}};
    for (const CVector &axis : axes)
    {
        const CSpinnerFunctor functor = spinner(axis, 16);
        const CVector direction = axis.normalized();
        const auto samples = functor.getSamples();
        for (size_t index = 0; index + 1 < samples.size(); ++index)
        {
            expectNear(samples[index].X.cross(samples[index].Y), direction, 1e-6f);
            // Sixteen steps turn by 22.5° each, whose sine is about 0.38. A turn the other way
            // would give -0.38, so the bound of 0.3 checks the sense as well as the step.
            EXPECT_GT(samples[index].X.cross(samples[index + 1].X).dot(direction), 0.3f) << index;
        }
    }
    EXPECT_EQ(samplesOf(spinner({0, 0, 5}, 16)), samplesOf(spinner(CVector::K, 16)));
}

TEST(BasisSpinner, RebuildsTheWholeTableForANewCount)
{
    // Going down to 4 and up again to 8 shows that no entry of a former table is kept: each result
    // must equal a table built from scratch.
    CSpinnerFunctor functor = spinner(CVector::K, 8);
    functor.setNumSamples(4);
    EXPECT_EQ(samplesOf(functor), samplesOf(spinner(CVector::K, 4)));
    functor.setNumSamples(8);
    EXPECT_EQ(samplesOf(functor), samplesOf(spinner(CVector::K, 8)));
}

// What a spinner shows after a count of 0 is what it shows once written and read back: a record of count 0 holds no
// table.
TEST(BasisSpinner, ACountOfZeroShowsWhatItsRecordReadsBackAs)
{
    CSpinnerFunctor functor = spinner(CVector::K, 4);
    const std::vector<CPlaneBasis> before = samplesOf(functor);
    {
        CExpectedAssertion expected("nbSamples > 0");
        functor.setNumSamples(0);
    }
    EXPECT_EQ(functor.getNumSamples(), 4u);
    EXPECT_EQ(samplesOf(functor), before);
    const auto read = readStored<CSpinnerFunctor>(storedBytes(functor));
    EXPECT_EQ(read(0.75f), functor(0.75f));
    EXPECT_EQ(read(0.75f), before[3]);

    // A record of count 0 read over a filled spinner has to clear its table. Were the old one
    // kept, 0.75 would still give entry 3.
    CSpinnerFunctor stale = spinner(CVector::K, 4);
    loadFromBytes(stale, CBytes().u8(1).f32(1, 0, 0).u32(0));
    EXPECT_EQ(samplesOf(stale), samplesOf(readStored<CSpinnerFunctor>(CBytes().u8(1).f32(1, 0, 0).u32(0))));
    EXPECT_EQ(stale(0.75f), CPlaneBasis());
}

TEST(BasisSpinner, IsStoredAsItsAxisAndCount)
{
    // The axis is not of unit length and must come back as given, since it is the stored form that
    // is compared.
    const CSpinnerFunctor functor = spinner({0, 0.5f, 2}, 12);
    const Bytes stored = CBytes().u8(1).f32(0, 0.5f, 2).u32(12);
    EXPECT_EQ(storedBytes(functor), stored);

    const auto read = readStored<CSpinnerFunctor>(stored);
    EXPECT_EQ(read.getAxis(), functor.getAxis());
    EXPECT_EQ(samplesOf(read), samplesOf(functor));
}

TEST(BasisSpinner, RefusesACountBeyondWhatARatioAddresses)
{
    CSpinnerFunctor functor = spinner(CVector::K, 4);
    for (const uint32 count : {(1u << 24) + 1, 0xFFFFFFFFu})
    {
        const Bytes stored = CBytes().u8(1).f32(1, 0, 0).u32(count);
        CMemStream stream{std::span(stored)};
        EXPECT_THROW(stream.serial(functor), EInvalidDataStream) << count;
    }
    // The axis precedes the count in the record, yet the refused read leaves it at z instead of
    // (1, 0, 0). The reader must therefore check the count before it changes the functor.
    EXPECT_EQ(functor.getAxis(), CVector::K);
    EXPECT_EQ(samplesOf(functor), samplesOf(spinner(CVector::K, 4)));
}

// The most samples a spinner takes read back from their record of 17 bytes; beyond, the setter refuses them as the
// reader does, and the tables of a stream's records together stay within what it lets them unfold to.
TEST(BasisSpinner, TakesAsManySamplesAsAnyRecordReadsBack)
{
    constexpr uint32 most = CSpinnerFunctor::MaxSamples;
    // The cast comes before the multiplication so that the size in bytes is computed in 64 bits.
    // The one added is the closing entry.
    ASSERT_LE((uint64(most) + 1) * sizeof(CPlaneBasis), MaxTableBytes);
    CSpinnerFunctor functor = spinner(CVector::K, 4);
    {
        CExpectedAssertion expected("nbSamples <= MaxSamples");
        functor.setNumSamples(most + 1);
    }
    EXPECT_EQ(functor.getNumSamples(), 4u);
    EXPECT_EQ(samplesOf(functor), samplesOf(spinner(CVector::K, 4)));

    functor.setNumSamples(most);
    const Bytes stored = storedBytes(functor);
    EXPECT_EQ(stored, CBytes().u8(1).f32(0, 0, 1).u32(most).bytes());
    const auto read = readStored<CSpinnerFunctor>(stored);
    EXPECT_EQ(read.getNumSamples(), most);
    EXPECT_EQ(read.getSamples().size(), size_t(most) + 1);

    const Bytes beyond = CBytes().u8(1).f32(0, 0, 1).u32(most + 1);
    CMemStream refused{std::span(beyond)};
    CSpinnerFunctor untouched = spinner(CVector::K, 4);
    EXPECT_THROW(refused.serial(untouched), EInvalidDataStream);

    // Seventeen such tables from a few hundred bytes are more than a stream grants: the seventeenth is refused before
    // it is built.
    constexpr uint64 fitting = IStream::UnstoredBytesGranted / MaxTableBytes;
    CBytes records;
    // The loop runs one time more than fits. The bytes themselves are all there, 17 for each
    // record, so the last read fails for the size of its table and not for want of data.
    for (uint64 k = 0; k <= fitting; ++k)
        records.append(stored);
    const Bytes all = records.bytes();
    CMemStream stream{std::span(all)};
    // The second functor starts with a table of its own, so that the refused read can be seen to
    // leave it alone.
    CSpinnerFunctor first, second = spinner(CVector::K, 4);
    for (uint64 k = 0; k < fitting; ++k)
        stream.serial(first);
    EXPECT_EQ(first.getNumSamples(), most);
    EXPECT_THROW(stream.serial(second), EStreamOverflow);
    EXPECT_EQ(samplesOf(second), samplesOf(spinner(CVector::K, 4)));
    EXPECT_EQ(untouched.getNumSamples(), 4u);
}

} // namespace
