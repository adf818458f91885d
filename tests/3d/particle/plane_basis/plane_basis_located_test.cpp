/*
 * Makers of plane bases are run on small hand-made located objects, whose particles supply speeds,
 * ages and positions. One group of tests covers the follow-speed maker: its planes, its
 * replicating calls, its fixed-point source step and the runs it refuses. Another drives the
 * functor makers, and the memory that keeps a basis per particle from birth. The last group spells
 * out a tree of schemes as bytes, reads it, makes bases and writes it back, then reads it again
 * with one byte damaged at a time. Schemes are read by class name, so their registration has to
 * come first.
 */
#include "plane_basis_expect.h"
#include "plane_basis_records.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/plane_basis_schemes.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/stream/class_registry.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

/// A located whose particles have these speeds and nothing else.
std::unique_ptr<CPSLocated> locatedWithSpeeds(std::initializer_list<CVector> speeds)
{
    auto located = std::make_unique<CPSLocated>();
    // Room for one more than the speeds, so that the last insert does not fill the table: two
    // speeds ask for a maximum size of 3.
    located->getSpeed().resize(uint32(speeds.size()) + 1);
    for (const CVector &speed : speeds)
        located->getSpeed().insert(speed);
    return located;
}

TEST(PlaneBasisFollowSpeed, MakeProjectsTheSpeedIntoItsPlane)
{
    // Planes 1, 2 and 3 drop z, y and x in turn, and plane 0 takes the whole speed. In plane 1,
    // (3, 4, 12) becomes (3, 4, 0) of length 5, so X is (0.6, 0.8, 0) and Y is X turned by a right
    // angle. A speed along the dropped axis, such as (0, 0, 5) in plane 1, leaves nothing to
    // normalize and gives the null basis, as does a null speed in plane 0.
    const struct
    {
        sint32 Plane;
        CVector Speed;
        CPlaneBasis Expected;
    } cases[] = {
        {1, {3, 4, 12}, {{0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}}},
        {2, {3, 7, 4}, {{0.6f, 0, 0.8f}, {-0.8f, 0, 0.6f}}},
        {3, {9, 3, 4}, {{0, 0.6f, 0.8f}, {0, -0.8f, 0.6f}}},
        {1, {0, 0, 5}, {}},
        {0, {0, 0, 5}, {{0, 1, 0}, {-1, 0, 0}}},
        {2, {0, 0, 0}, {}},
        {0, {0, 0, 0}, {}},
    };
    for (const auto &[plane, speed, expected] : cases)
    {
        const auto located = locatedWithSpeeds({speed});
        CPlaneBasis made;
        // The step is in 16.16 fixed point, so 0x10000 advances by one whole particle for each
        // basis made. make returns the table that holds its result, here the caller's own.
        EXPECT_EQ(followSpeedIn(plane).make(located.get(), 0, &made, sizeof(made), 1, true, 0x10000, false), &made);
        expectNear(made, expected, 1e-6f);
    }
}

TEST(PlaneBasisFollowSpeed, ReplicatesTheFullSpeedBasis)
{
    // The first speed tells the calls apart: in plane 1 its projection is null, so make would give
    // the null basis, while make4, makeN and get leave the plane aside and give the basis across
    // (0, 0, 5).
    const auto located = locatedWithSpeeds({{0, 0, 5}, {1, 0, 0}});
    const CPlaneBasis first({0, 1, 0}, {-1, 0, 0});
    const CPlaneBasis second(CVector(1, 0, 0));
    const CPSPlaneBasisFollowSpeed maker = followSpeedIn(1);

    std::vector<CPlaneBasis> four(8);
    maker.make4(located.get(), 0, four.data(), sizeof(CPlaneBasis), 2, 0x10000);
    EXPECT_EQ(four, (std::vector{first, first, first, first, second, second, second, second}));

    std::vector<CPlaneBasis> three(6);
    maker.makeN(located.get(), 0, three.data(), sizeof(CPlaneBasis), 2, 3, 0x10000);
    EXPECT_EQ(three, (std::vector{first, first, first, second, second, second}));
    EXPECT_EQ(maker.get(located.get(), 0), first);
}

TEST(PlaneBasisFollowSpeed, MakesTheNullBasisInAStoredPlaneOutsideTheFourAndReplicatesAsEver)
{
    const auto located = locatedWithSpeeds({{0, 0, 5}, {1, 0, 0}});
    const CPlaneBasis untouched({9, 9, 9}, {9, 9, 9});
    const CPlaneBasis first({0, 1, 0}, {-1, 0, 0});
    // The planes known are 0 to 3, so 4 and −1 lie just outside at either end. make reports them
    // and overwrites the two bases asked for, leaving the third. The other calls do not depend on
    // the plane and give the full basis.
    for (const sint32 plane : {4, -1})
    {
        const CPSPlaneBasisFollowSpeed maker = followSpeedIn(plane);
        // The caller's table may hold the bases of other particles, which the run must not leave to these.
        std::vector<CPlaneBasis> made(3, untouched);
        {
            const CExpectedAssertion stop("STOP");
            EXPECT_EQ(maker.make(located.get(), 0, made.data(), sizeof(CPlaneBasis), 2, false, 0x10000, false),
                      made.data());
        }
        EXPECT_EQ(made, (std::vector{CPlaneBasis(), CPlaneBasis(), untouched})) << plane;

        std::vector<CPlaneBasis> four(4);
        maker.make4(located.get(), 0, four.data(), sizeof(CPlaneBasis), 1, 0x10000);
        EXPECT_EQ(four, std::vector<CPlaneBasis>(4, first)) << plane;
        EXPECT_EQ(maker.get(located.get(), 0), first) << plane;
    }
}

TEST(PlaneBasisFollowSpeed, ReadsTheParticlesOfTheSourceStep)
{
    // The speeds all point in different directions, so a basis tells which particle it was made
    // from.
    std::initializer_list<CVector> speeds = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0},
                                             {0, 1, 1}, {1, 0, 1}, {1, 1, 1}, {2, 1, 0}};
    const auto located = locatedWithSpeeds(speeds);
    const auto basisOf = [&](size_t particle) { return CPlaneBasis(speeds.begin()[particle]); };
    // The start index counts steps, not particles: value i reads particle ((start + i) × step) >>
    // 16. From 2 at a step of 0x8000 the positions are 0x10000, 0x18000, 0x20000, 0x28000 and
    // 0x30000, which are particles 1, 1, 2, 2 and 3.
    const struct
    {
        uint32 StartIndex;
        uint32 SrcStep;
        std::vector<size_t> Particles;
    } cases[] = {{5, 0x10000, {5, 6, 7}}, {2, 0x8000, {1, 1, 2, 2, 3}}, {1, 0x20000, {2, 4, 6}}};
    for (const auto &[startIndex, srcStep, particles] : cases)
    {
        std::vector<CPlaneBasis> made(particles.size());
        CPSPlaneBasisFollowSpeed().make(located.get(), startIndex, made.data(), sizeof(CPlaneBasis),
                                        uint32(particles.size()), false, srcStep, false);
        for (size_t value = 0; value < particles.size(); ++value)
            EXPECT_EQ(made[value], basisOf(particles[value])) << startIndex << " at " << srcStep << ", " << value;
    }
}

TEST(PlaneBasisFollowSpeed, WritesNothingForARunItCannotRead)
{
    const auto located = locatedWithSpeeds({{1, 0, 0}, {0, 1, 0}});
    const CPlaneBasis untouched({9, 9, 9}, {9, 9, 9});
    // Two speeds leave particles 0 and 1 to read. At a step of 0x18000 the run reads 1, then 3. In
    // the fifth case, 0x10000 × 0x10000000 is 2^44, which is 0 in 32 bits. In the last,
    // (0xFFFFFFFF + 65537) × 0xFFFF0001 is 2^64 + 0x10000, so a check of the end position in 64
    // bits would take it for particle 1.
    const struct
    {
        const char *Expression;
        CPSLocated *Located;
        uint32 StartIndex;
        uint32 NumAttrib;
        uint32 SrcStep;
    } cases[] = {
        {"numAttrib", located.get(), 0, 0, 0x10000},
        {"loc", nullptr, 0, 1, 0x10000},
        {"runInsideTable", located.get(), 1, 2, 0x10000},
        {"runInsideTable", located.get(), 1, 2, 0x18000},
        {"runInsideTable", located.get(), 0x10000, 1, 0x10000000},
        // Its last position is 0x10000 modulo 2^64, but the third value reads speed 65535.
        {"runInsideTable", located.get(), 0xFFFFFFFF, 65538, 0xFFFF0001},
    };
    for (const auto &[expression, loc, startIndex, numAttrib, srcStep] : cases)
    {
        // Each report names the operation that was asked.
        std::vector<CPlaneBasis> made(4 * size_t{numAttrib} + 8, untouched);
        {
            CExpectedAssertion expected(expression);
            const CAssertionSites sites;
            CPSPlaneBasisFollowSpeed().make(loc, startIndex, made.data(), sizeof(CPlaneBasis), numAttrib, false,
                                            srcStep, false);
            // Comparing the whole list demands exactly one report, under the name of the public
            // call and not of a helper that the calls may share.
            EXPECT_EQ(sites.Functions, std::vector<std::string>{"KV3D::CPSPlaneBasisFollowSpeed::make"});
        }
        {
            CExpectedAssertion expected(expression);
            const CAssertionSites sites;
            CPSPlaneBasisFollowSpeed().make4(loc, startIndex, made.data(), sizeof(CPlaneBasis), numAttrib, srcStep);
            EXPECT_EQ(sites.Functions, std::vector<std::string>{"KV3D::CPSPlaneBasisFollowSpeed::make4"});
        }
        {
            CExpectedAssertion expected(expression);
            const CAssertionSites sites;
            CPSPlaneBasisFollowSpeed().makeN(loc, startIndex, made.data(), sizeof(CPlaneBasis), numAttrib, 2, srcStep);
            EXPECT_EQ(sites.Functions, std::vector<std::string>{"KV3D::CPSPlaneBasisFollowSpeed::makeN"});
        }
        EXPECT_EQ(made, std::vector<CPlaneBasis>(made.size(), untouched)) << expression;
    }

    std::vector<CPlaneBasis> made(2, untouched);
    {
        CExpectedAssertion expected("nbReplicate > 1");
        // Unlike the runs above, a replication of 1 is reported but still carried out, with one
        // basis written for each particle.
        CPSPlaneBasisFollowSpeed().makeN(located.get(), 0, made.data(), sizeof(CPlaneBasis), 2, 1, 0x10000);
    }
    EXPECT_EQ(made, (std::vector{CPlaneBasis(CVector(1, 0, 0)), CPlaneBasis(CVector(0, 1, 0))}));
}

/// A located whose particles have these ages, and positions and speeds along x growing with them.
std::unique_ptr<CPSLocated> locatedWithAges(std::initializer_list<float> ages)
{
    auto located = std::make_unique<CPSLocated>();
    for (const float age : ages)
    {
        // The four arrays are filled in step, so that one index means the same particle in each.
        // The speed (1, age, 0) is never null and turns from X towards Y with age, which gives
        // particles of different ages different bases.
        located->getTime().insert(age);
        located->getInvMass().insert(1);
        located->getPos().insert({age, 0, 0});
        located->getSpeed().insert({1, age, 0});
    }
    return located;
}

TEST(PlaneBasisSchemes, FunctorMakersFillFromTheParticlesInputs)
{
    const auto located = locatedWithAges({0, 0.25f, 0.5f, 0.75f});
    const CPSPlaneBasisBlender blender;
    std::vector<CPlaneBasis> made(4);
    blender.make(located.get(), 0, made.data(), sizeof(CPlaneBasis), 4, true, 0x10000, false);
    for (uint32 particle = 0; particle < 4; ++particle)
        EXPECT_EQ(made[particle], blender.get(located->getTime()[particle])) << particle;

    // With 4 samples, the ages 0.25 and 0.5 fall on samples 0.25 × 4 = 1 and 0.5 × 4 = 2. The run
    // starts at particle 1, so sample 0 is not expected.
    CPSBasisSpinner spinner;
    spinner.getFunctor().setNumSamples(4);
    std::vector<CPlaneBasis> four(8);
    spinner.make4(located.get(), 1, four.data(), sizeof(CPlaneBasis), 2, 0x10000);
    const auto samples = spinner.getFunctor().getSamples();
    EXPECT_EQ(four, (std::vector{samples[1], samples[1], samples[1], samples[1], samples[2], samples[2], samples[2],
                                 samples[2]}));

    // Every second particle, by the length of its position.
    CPSPlaneBasisGradient gradient;
    gradient.setInput({inputPosition, 0});
    std::vector<CPlaneBasis> three(6);
    // A step of 0x20000 reads particles 0 and 2, at (0, 0, 0) and (0.5, 0, 0), whose lengths 0 and
    // 0.5 become the ratios.
    gradient.makeN(located.get(), 0, three.data(), sizeof(CPlaneBasis), 2, 3, 0x20000);
    EXPECT_EQ(three, (std::vector{gradient.get(0.f), gradient.get(0.f), gradient.get(0.f), gradient.get(0.5f),
                                  gradient.get(0.5f), gradient.get(0.5f)}));
}

TEST(PlaneBasisMemory, KeepsWhatItsSchemeGaveAtBirth)
{
    const auto emitters = locatedWithAges({0.5f});
    const auto located = locatedWithAges({0, 0});
    CPSPlaneBasisMemory memory;
    memory.setScheme(std::make_unique<CPSPlaneBasisFollowSpeed>());
    // A capacity of 4 with no value yet: each newElement below adds the basis of the next
    // particle.
    memory.resize(4, 0);

    CPSEmitterSnapshot emitter;
    emitter.EmitterLocated = emitters.get();
    emitter.Speed = {0, 0, 5};
    memory.newElement(emitter);
    // Without a located the scheme has nothing to read, so the second particle is born with the
    // default value, although the snapshot still has its speed.
    emitter.EmitterLocated = nullptr;
    memory.newElement(emitter);

    std::vector<CPlaneBasis> made(2);
    // The particles of this located have the speed (1, 0, 0). Getting the basis across K for the
    // first one shows that the memory reads what it stored by index and does not run its scheme
    // again.
    memory.make(located.get(), 0, made.data(), sizeof(CPlaneBasis), 2, false, 0x10000, false);
    EXPECT_EQ(made, (std::vector{CPlaneBasis(CVector::K), memory.getDefaultValue()}));
    EXPECT_EQ(memory.get(located.get(), 0), CPlaneBasis(CVector::K));
    EXPECT_EQ(memory.get(emitter), memory.getDefaultValue());
}

/// Operators and functor makers nested in one record, each of the six classes at least once.
Bytes nestedSchemes()
{
    const Bytes spinner = CBytes().u8(2, 1).f32(2).u8(1).f32(0, 1, 0).u32(8).u32(0).u8(1);
    const Bytes blender = CBytes()
                              .u8(2, 1)
                              .f32(1)
                              .u8(1)
                              .append(storedBasis(CPlaneBasis(CVector::I)))
                              .append(storedBasis(CPlaneBasis(CVector::J)))
                              .u32(3)
                              .u8(0);
    // After the cycle count comes the record of a value gradient: 4 stages, three keys, then the
    // keys themselves.
    const Bytes gradient = CBytes()
                               .u8(2, 1)
                               .f32(1)
                               .u8(1)
                               .u32(4, 3)
                               .append(storedBasis(CPlaneBasis(CVector::I)))
                               .append(storedBasis(CPlaneBasis(CVector::J)))
                               .append(storedBasis(CPlaneBasis(CVector::K)))
                               .u32(1)
                               .u8(0);
    // The count of 2 is for the values held. A third basis follows because the default value is
    // stored too, and is there even in a memory that holds no values.
    const Bytes memory = CBytes()
                             .u8(1, 1)
                             .f32(1)
                             .append(objectHeader(7, "CPSPlaneBasisGradient"))
                             .append(gradient)
                             .u8(5)
                             .u32(4, 2)
                             .append(storedBasis(CPlaneBasis(CVector::J)))
                             .append(storedBasis(CPlaneBasis(CVector::K)))
                             .append(storedBasis(CPlaneBasis(CVector::I)));
    // The records are assembled from the inside out, but their ids follow the order in which a
    // reader meets the objects: 1 for the outer operator, 2 for its blender, 3 for the middle
    // operator, then 4 to 8 down the nested arguments. Any other numbering would not match the
    // bytes written back.
    const Bytes inner = storedBinOp(modulate, CBytes().append(objectHeader(5, "CPSBasisSpinner")).append(spinner),
                                    CBytes().append(objectHeader(6, "CPSPlaneBasisMemory")).append(memory), 2, 4);
    const Bytes middle = storedBinOp(modulate, CBytes().append(objectHeader(4, "CPSPlaneBasisBinOp")).append(inner),
                                     CBytes().append(objectHeader(8, "CPSPlaneBasisFollowSpeed")).u8(2).u32(1), 2, 4);
    return CBytes()
        .append(objectHeader(1, "CPSPlaneBasisBinOp"))
        .append(storedBinOp(modulate, CBytes().append(objectHeader(2, "CPSPlaneBasisBlender")).append(blender),
                            CBytes().append(objectHeader(3, "CPSPlaneBasisBinOp")).append(middle), 2, 4));
}

TEST(PlaneBasisSchemes, NestedSchemesReadMakeAndWriteBack)
{
    registerPlaneBasisSchemesOnce();
    const Bytes stored = nestedSchemes();
    std::unique_ptr<CPSAttribMaker<CPlaneBasis>> maker;
    CMemStream stream{std::span(stored)};
    stream.serialPolymorphicPtr(maker);
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(size_t(stream.getPosition()), stored.size());

    // A stream of its own starts numbering objects afresh, which the comparison with the stored
    // ids needs.
    CMemStream written;
    written.serialPolymorphicPtr(maker);
    EXPECT_EQ(Bytes(written.bytes().begin(), written.bytes().end()), stored);

    const auto located = locatedWithAges({0.1f, 0.9f});
    std::vector<CPlaneBasis> made(2);
    maker->make(located.get(), 0, made.data(), sizeof(CPlaneBasis), 2, false, 0x10000, false);
    // The ages and speeds of the two particles differ, so equal bases would mean that the tree had
    // lost its inputs on the way.
    EXPECT_NE(made[0], made[1]);
}

/// Each byte of the nested record flipped by one mask. A mask is a test of its own so that the three run side by side:
/// a flipped count can leave a spinner of millions of samples, which takes seconds to build under a sanitizer.
class DamagedPlaneBasisSchemes : public testing::TestWithParam<uint8>
{
};

TEST_P(DamagedPlaneBasisSchemes, NestedRecordsThrowOrMakeWithinTheirBuffers)
{
    registerPlaneBasisSchemesOnce();
    const Bytes stored = nestedSchemes();
    const auto located = locatedWithAges({0.1f, 0.4f, 0.6f, 0.9f});
    // Damage may leave values that the makers report; the reports are not what this test is about.
    const CExpectedAssertion reports;
    const uint8 damage = GetParam();
    // One copy is damaged per round, so an outcome belongs to a single byte. An exception of any
    // type other than the two caught below would fail the test.
    for (size_t offset = 0; offset < stored.size(); ++offset)
    {
        Bytes damaged = stored;
        damaged[offset] ^= damage;
        std::unique_ptr<CPSAttribMaker<CPlaneBasis>> maker;
        try
        {
            CMemStream stream{std::span(damaged)};
            stream.serialPolymorphicPtr(maker);
        }
        catch (const EStream &)
        {
            continue;
        }
        catch (const EUnregisteredClass &)
        {
            // Damage within a class name leads here, since the name is then not in the registry.
            continue;
        }
        // The outer id is 1, and 1 ^ 0x01 is 0, the id of a null pointer: such a record reads
        // without error and gives no maker.
        if (!maker)
            continue;
        // Sized for the largest call, makeN with 4 particles of 4 copies each. A write past these
        // 16 bases is what a sanitizer would catch.
        std::vector<CPlaneBasis> made(16);
        maker->make(located.get(), 0, made.data(), sizeof(CPlaneBasis), 4, true, 0x10000, false);
        maker->make4(located.get(), 0, made.data(), sizeof(CPlaneBasis), 4, 0x10000);
        maker->makeN(located.get(), 0, made.data(), sizeof(CPlaneBasis), 4, 4, 0x10000);
        maker->get(located.get(), 3);
    }
    // So that the expectation holds whatever the damage gave.
    kvstop();
}

/// A mask as two hexadecimal digits, which name its test.
std::string maskName(const testing::TestParamInfo<uint8> &mask)
{
    constexpr std::string_view Digits = "0123456789ABCDEF";
    // The high digit comes first: 0x80 gives 8, then 0. It is made a string before the addition,
    // since adding two characters would add their codes.
    return std::string(1, Digits[mask.param >> 4]) + Digits[mask.param & 15];
}

INSTANTIATE_TEST_SUITE_P(Masks, DamagedPlaneBasisSchemes, testing::Values(uint8(0x01), uint8(0x80), uint8(0xFF)),
                         maskName);

} // namespace
