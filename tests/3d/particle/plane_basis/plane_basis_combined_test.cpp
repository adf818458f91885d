/*
 * Tests plane basis memories and the binary operators that combine them, from their stored form to
 * the runs they fill. Most tests build memories from a few exact bases, join two of them under an
 * operator and compare the result of `make`, `make4` or `makeN` with bases worked out by hand.
 * Others read hand-written records through the polymorphic stream, which needs the classes
 * registered first, to see which operators, shared arguments and depths it accepts.
 */
#include "plane_basis_expect.h"
#include "plane_basis_records.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/plane_basis_schemes.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

// `Turned` is `Identity` after a quarter turn about z, and `Tilted` keeps X but points Y along z.
// All components are 0, 1 or -1, so products are exact and the tests can compare with equality.
const CPlaneBasis Identity({1, 0, 0}, {0, 1, 0});
const CPlaneBasis Turned({0, 1, 0}, {-1, 0, 0});
const CPlaneBasis Tilted({1, 0, 0}, {0, 0, 1});

/// A memory whose particles were born with these bases.
std::unique_ptr<CPSPlaneBasisMemory> memoryOf(std::initializer_list<CPlaneBasis> values)
{
    // Loads a hand-written record instead of giving birth to particles, so no emitter or scheme
    // takes part. The order is fixed by the format: the scheme pointer, here null, then the
    // array's version, maximum and count, its bases, and last the default basis.
    auto memory = std::make_unique<CPSPlaneBasisMemory>();
    CBytes stored;
    stored.u8(1, 1).f32(1).append(nullPointer()).u8(5).u32(uint32(values.size()), uint32(values.size()));
    for (const CPlaneBasis &value : values)
        stored.append(storedBasis(value));
    loadFromBytes(*memory, stored.append(storedBasis(CPlaneBasis(CVector::K))));
    return memory;
}

// Both arguments are moved into the operator, which becomes their only owner.
std::unique_ptr<CPSPlaneBasisBinOp> operatorOf(TBinOp op, std::unique_ptr<CPSAttribMaker<CPlaneBasis>> first,
                                               std::unique_ptr<CPSAttribMaker<CPlaneBasis>> second)
{
    auto binOp = std::make_unique<CPSPlaneBasisBinOp>();
    binOp->setOp(op);
    binOp->setArg(0, std::move(first));
    binOp->setArg(1, std::move(second));
    return binOp;
}

// Picks the method by the number of copies and returns the values packed, with the copies of one
// value adjacent. No located is passed, so it suits makers that find their values by index alone.
std::vector<CPlaneBasis> madeBy(const CPSAttribMaker<CPlaneBasis> &maker, uint32 numAttrib, uint32 copies = 1)
{
    std::vector<CPlaneBasis> made(size_t(numAttrib) * copies);
    if (copies == 1)
    {
        // Without leave to return its own table the maker has to fill the buffer, and the returned
        // pointer must say so.
        const void *values = maker.make(nullptr, 0, made.data(), sizeof(CPlaneBasis), numAttrib, false, 0x10000, false);
        EXPECT_EQ(values, made.data());
    }
    else if (copies == 4)
        maker.make4(nullptr, 0, made.data(), sizeof(CPlaneBasis), numAttrib, 0x10000);
    else
        maker.makeN(nullptr, 0, made.data(), sizeof(CPlaneBasis), numAttrib, copies, 0x10000);
    return made;
}

TEST(PlaneBasisMemory, StartsWithoutSchemeAndGivesTheBasisAcrossZ)
{
    // The default has the axes of `Turned`, X along y and Y along -x, and it is stored even though
    // no particle has been born.
    const CPSPlaneBasisMemory memory;
    EXPECT_TRUE(memory.hasMemory());
    EXPECT_EQ(memory.getScheme(), nullptr);
    EXPECT_EQ(memory.getDefaultValue(), CPlaneBasis({0, 1, 0}, {-1, 0, 0}));
    EXPECT_EQ(storedBytes(memory), storedMemory(CPlaneBasis({0, 1, 0}, {-1, 0, 0})));
}

TEST(PlaneBasisMemory, IsStoredWithItsSchemeValuesAndDefault)
{
    auto memory = memoryOf({Turned, Tilted});
    memory->setScheme(std::make_unique<CPSPlaneBasisFollowSpeed>());
    memory->setDefaultValue(Identity);
    // The scheme's object header and body take the place of the null pointer that `memoryOf`
    // writes; the array and the default follow as before.
    const Bytes stored = CBytes()
                             .u8(1, 1)
                             .f32(1)
                             .append(objectHeader(1, "CPSPlaneBasisFollowSpeed"))
                             .u8(2)
                             .u32(0)
                             .u8(5)
                             .u32(2, 2)
                             .append(storedBasis(Turned))
                             .append(storedBasis(Tilted))
                             .append(storedBasis(Identity));
    EXPECT_EQ(storedBytes(*memory), stored);
    // The clone must carry the scheme, the values and the default, or its record would differ.
    EXPECT_EQ(storedBytes(*memory->clone()), stored);
}

TEST(PlaneBasisMemory, HandsOutItsOwnBasesWhenTheLayoutMatches)
{
    const auto memory = memoryOf({Turned, Tilted, Identity});
    CPlaneBasis made[2];
    // The returned pointer starts at the requested index, not at the head of the table, so
    // `own[0]` is the second basis. It points into the memory and is good only as long as the
    // memory keeps its values.
    const auto *own =
        static_cast<const CPlaneBasis *>(memory->make(nullptr, 1, made, sizeof(CPlaneBasis), 2, true, 0x10000, false));
    ASSERT_NE(own, made);
    EXPECT_EQ(own[0], Tilted);
    EXPECT_EQ(own[1], Identity);
    EXPECT_EQ(memory->make(nullptr, 1, made, sizeof(CPlaneBasis), 2, false, 0x10000, false), made);
    EXPECT_EQ(made[0], Tilted);
    EXPECT_EQ(made[1], Identity);
}

TEST(PlaneBasisBinOp, StartsSelectingItsMissingFirstArgument)
{
    const CPSPlaneBasisBinOp binOp;
    EXPECT_TRUE(binOp.hasMemory());
    EXPECT_EQ(binOp.getOp(), selectArg1);
    // Missing arguments are stored as null pointers, so an operator can be saved before it is
    // given any.
    EXPECT_EQ(storedBytes(binOp), storedBinOp(0, nullPointer(), nullPointer()));
}

TEST(PlaneBasisBinOp, ModulatesValueByValueAndReplicates)
{
    const auto binOp = operatorOf(modulate, memoryOf({Turned, Identity, Turned}), memoryOf({Tilted, Tilted, Identity}));
    // The first basis is applied to the axes of the second. `Turned` takes x to y and leaves z
    // alone, so `Tilted` with axes x and z becomes y and z. The opposite order would give z and
    // -x, so this value also shows which argument comes first.
    const std::vector<CPlaneBasis> expected = {{{0, 1, 0}, {0, 0, 1}}, Tilted, Turned};
    EXPECT_EQ(madeBy(*binOp, 3), expected);
    EXPECT_EQ(binOp->get(nullptr, 0), expected[0]);

    std::vector<CPlaneBasis> fourTimes;
    std::vector<CPlaneBasis> threeTimes;
    for (const CPlaneBasis &basis : expected)
    {
        // Copies are grouped by value: the first basis four times, then the second, and not the
        // whole run repeated.
        fourTimes.insert(fourTimes.end(), 4, basis);
        threeTimes.insert(threeTimes.end(), 3, basis);
    }
    EXPECT_EQ(madeBy(*binOp, 3, 4), fourTimes);
    EXPECT_EQ(madeBy(*binOp, 3, 3), threeTimes);
}

TEST(PlaneBasisBinOp, AddAndSubtractGiveTheNullBasisForEveryValue)
{
    for (const TBinOp op : {add, subtract})
    {
        const auto binOp = operatorOf(op, memoryOf({Turned, Identity}), memoryOf({Tilted, Tilted}));
        // Must stand before the calls, since both of them are expected to raise this assertion.
        const CExpectedAssertion expected("0");
        EXPECT_EQ(madeBy(*binOp, 2), std::vector<CPlaneBasis>(2)) << op;
        EXPECT_EQ(madeBy(*binOp, 2, 4), std::vector<CPlaneBasis>(8)) << op;
    }
}

TEST(PlaneBasisBinOp, KeepsAStoredOperatorOutsideTheFiveAndGivesTheDefaultBasisWithIt)
{
    registerPlaneBasisSchemesOnce();
    const Bytes memory = CBytes().append(objectHeader(2, "CPSPlaneBasisMemory")).append(storedMemory(Identity));
    for (const sint32 op : {5, -1})
    {
        // Object 1 is the operator and object 2 the memory inside it. The second argument is null
        // in the record and is supplied after reading.
        const Bytes stored =
            CBytes().append(objectHeader(1, "CPSPlaneBasisBinOp")).append(storedBinOp(op, memory, nullPointer()));
        CMemStream stream{std::span(stored)};
        std::unique_ptr<CPSAttribMaker<CPlaneBasis>> read;
        stream.serialPolymorphicPtr(read);
        auto *binOp = dynamic_cast<CPSPlaneBasisBinOp *>(read.get());
        ASSERT_NE(binOp, nullptr) << op;
        EXPECT_EQ(sint32(binOp->getOp()), op);
        binOp->setArg(1, memoryOf({Turned, Turned}));

        {
            // The inner braces limit the expected assertion to `get`; the run calls below are made
            // outside it.
            const CExpectedAssertion stop("STOP");
            (void)binOp->get(nullptr, 0);
        }
        // A basis that no maker here gives, so a value left unwritten cannot pass for the default
        // basis.
        const CPlaneBasis untouched({9, 9, 9}, {9, 9, 9});
        std::vector<CPlaneBasis> made(2, untouched);
        EXPECT_EQ(binOp->make(nullptr, 0, made.data(), sizeof(CPlaneBasis), 2, false, 0x10000, false), made.data());
        // A run of no values must leave the buffer as `make` filled it.
        binOp->make4(nullptr, 0, made.data(), sizeof(CPlaneBasis), 0, 0x10000);
        EXPECT_EQ(made, std::vector<CPlaneBasis>(2, CPlaneBasis())) << op;
    }
}

TEST(PlaneBasisBinOp, RefusesArgumentsItWouldNotOwnAlone)
{
    registerPlaneBasisSchemesOnce();
    const Bytes memory = CBytes().append(objectHeader(2, "CPSPlaneBasisMemory")).append(storedMemory(Identity));
    // A bare 64-bit number refers back to an object already met in the stream: 2 is the first
    // argument and 1 the operator still being read. Arguments are held by `unique_ptr`, so
    // accepting either would give one object two owners.
    const struct
    {
        const char *Name;
        Bytes Stored;
    } cases[] = {
        {"one argument twice",
         CBytes().append(objectHeader(1, "CPSPlaneBasisBinOp")).append(storedBinOp(modulate, memory, CBytes().u64(2)))},
        {"itself as argument",
         CBytes().append(objectHeader(1, "CPSPlaneBasisBinOp")).append(storedBinOp(modulate, memory, CBytes().u64(1)))},
    };
    for (const auto &[name, stored] : cases)
    {
        CMemStream stream{std::span(stored)};
        std::unique_ptr<CPSAttribMaker<CPlaneBasis>> maker;
        EXPECT_THROW(stream.serialPolymorphicPtr(maker), EInvalidDataStream) << name;
    }
}

/// Operators as deep as a stream takes: each modulates the identity by the next one, and the last one gives `last`.
Bytes modulatingChain(uint32 depth, const CPlaneBasis &last)
{
    // Identities are handed out in reading order. For depth 2 the operators are 1 and 3, their
    // first arguments 2 and 4, and the last memory 5.
    uint32 id = 1;
    CBytes stored;
    for (uint32 level = 0; level < depth; ++level)
    {
        stored.append(objectHeader(id++, "CPSPlaneBasisBinOp")).u8(1).u32(uint32(modulate));
        stored.append(objectHeader(id++, "CPSPlaneBasisMemory")).append(storedMemory(Identity));
    }
    stored.append(objectHeader(id++, "CPSPlaneBasisMemory")).append(storedMemory(last));
    // The closing fields of an operator follow its second argument, which holds the whole rest of
    // the chain, so they all gather at the end.
    for (uint32 level = 0; level < depth; ++level)
        stored.u32(0, 0);
    return stored;
}

TEST(PlaneBasisBinOp, AModulatingChainAsDeepAsTheStreamTakesReadsAndMakes)
{
    registerPlaneBasisSchemesOnce();
    // The stream takes 500 objects one inside the other: 499 operators and the memory inside the last.
    const Bytes stored = modulatingChain(IStream::MaxNestingDepth - 1, Tilted);
    // Modulating by the identity changes nothing, so `Tilted` must come through every level
    // exactly.
    std::unique_ptr<CPSAttribMaker<CPlaneBasis>> maker;
    CMemStream stream{std::span(stored)};
    stream.serialPolymorphicPtr(maker);
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(madeBy(*maker, 2500), std::vector<CPlaneBasis>(2500, Tilted));

    // One more operator puts the innermost memory at depth 501, one past the limit.
    const Bytes tooDeep = modulatingChain(IStream::MaxNestingDepth, Tilted);
    CMemStream deeper{std::span(tooDeep)};
    std::unique_ptr<CPSAttribMaker<CPlaneBasis>> refused;
    EXPECT_THROW(deeper.serialPolymorphicPtr(refused), EInvalidDataStream);
}

} // namespace
