/*
 * Checks the makers of plane bases that the class registry creates by name: their state when new,
 * the values they give for a ratio, and the bytes they are stored as. The cases that go through
 * the registry use createdAs, which registers the classes first, so that none of them depends on
 * another having run. Stored records are composed by hand and compared with what a maker writes;
 * some are then read into a fresh spinner to check the other direction. The three functor-driven
 * makers share one record layout around different functors, and the combiners are checked only in
 * their empty state.
 */
#include "plane_basis_expect.h"
#include "plane_basis_records.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/plane_basis_schemes.h"
#include "wyx/misc/stream/class_registry.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

// The bases across x and y written out as numbers, so that the ends of new makers are compared
// with something the constructor under test did not compute. The cross product of each pair gives
// the normal: (0, 0, 1) × (0, -1, 0) = (1, 0, 0).
const CPlaneBasis AcrossX({0, 0, 1}, {0, -1, 0});
const CPlaneBasis AcrossY({0, 0, -1}, {-1, 0, 0});

// The caller owns the result. It is null when the created object is not a maker of plane bases,
// which is why the first case asserts on it before using it.
std::unique_ptr<CPSAttribMaker<CPlaneBasis>> createdAs(const char *className)
{
    registerPlaneBasisSchemesOnce();
    return std::unique_ptr<CPSAttribMaker<CPlaneBasis>>(
        dynamic_cast<CPSAttribMaker<CPlaneBasis> *>(CClassRegistry::create(className)));
}

// Narrows the maker to its own class. Ownership moves through release, so that exactly one
// unique_ptr holds the object afterwards.
template <class Maker>
std::unique_ptr<Maker> createdAs()
{
    auto maker = createdAs(Maker::ClassName);
    return std::unique_ptr<Maker>(dynamic_cast<Maker *>(maker.release()));
}

TEST(PlaneBasisSchemes, AreCreatedAndClonedByName)
{
    for (const char *className : {"CPSPlaneBasisBlender", "CPSPlaneBasisGradient", "CPSPlaneBasisMemory",
                                  "CPSPlaneBasisBinOp", "CPSPlaneBasisFollowSpeed", "CPSBasisSpinner"})
    {
        const auto maker = createdAs(className);
        ASSERT_NE(maker, nullptr) << className;
        EXPECT_EQ(maker->getClassName(), className);
        {
            // A memory without its scheme says so when it is copied.
            std::optional<CExpectedAssertion> noScheme;
            // The optional lets only the memory expect an assertion, and the enclosing braces end
            // that expectation right after the clone, before the checks below.
            if (maker->getClassName() == CPSPlaneBasisMemory::ClassName)
                noScheme.emplace("._Scheme");
            EXPECT_EQ(maker->clone()->getClassName(), className);
        }
        EXPECT_EQ(maker->getValueTypeName(), "CPlaneBasis");
        EXPECT_TRUE(CClassRegistry::checkObject(maker.get())) << className;
    }
}

TEST(PlaneBasisSchemes, FunctorMakersReadTheAgeWithOneCycleAndChooseTheirInput)
{
    for (const char *className : {"CPSPlaneBasisBlender", "CPSPlaneBasisGradient", "CPSBasisSpinner"})
    {
        const auto maker = createdAs(className);
        EXPECT_FALSE(maker->hasMemory()) << className;
        EXPECT_TRUE(maker->hasSelectableInput()) << className;
        EXPECT_TRUE(maker->supportsClamping()) << className;
        EXPECT_FALSE(maker->getClamping()) << className;
        EXPECT_EQ(maker->getInput().Kind, inputAge) << className;
    }
}

TEST(PlaneBasisSchemes, TheNewBlenderGoesFromAcrossXToAcrossY)
{
    const auto blender = createdAs<CPSPlaneBasisBlender>();
    expectNear(blender->get(0.f), AcrossX, 1e-6f);
    expectNear(blender->get(1.f), AcrossY, 1e-6f);
    // Across y is below across x in the order of bases.
    EXPECT_EQ(blender->getMinValue(), blender->get(1.f));
    // The order compares X first: (0, 0, -1) for across y against (0, 0, 1) for across x, so the
    // start of the blend is its maximum.
    EXPECT_EQ(blender->getMaxValue(), blender->get(0.f));

    // The ends given are rebuilt from their normals; so are the bounds.
    const CPSPlaneBasisBlender stretched(CPlaneBasis({2, 0, 0}, {0, 3, 0}), CPlaneBasis({0, 1, 0}, {-1, 0, 0}));
    // The first end has the normal (2, 0, 0) × (0, 3, 0) = (0, 0, 6) and the second (0, 0, 1).
    // Both lie along z, so both bounds become the same rebuilt basis.
    EXPECT_EQ(stretched.getMinValue(), CPlaneBasis(CVector::K));
    EXPECT_EQ(stretched.getMaxValue(), CPlaneBasis(CVector::K));
}

TEST(PlaneBasisSchemes, TheNewGradientHasTwoKeysAndSixteenStages)
{
    const auto gradient = createdAs<CPSPlaneBasisGradient>();
    const auto &functor = gradient->getFunctor();
    EXPECT_EQ(functor.getNumValues(), 2u);
    expectNear(functor.getValue(0), AcrossX, 1e-6f);
    expectNear(functor.getValue(1), AcrossY, 1e-6f);
    // Stage 8 of 16 lies exactly half way, where the normals (1, 0, 0) and (0, 1, 0) blend to
    // (0.5, 0.5, 0).
    EXPECT_EQ(gradient->get(0.5f), CPlaneBasis(CVector(0.5f, 0.5f, 0)));
    // A ratio between stages takes the lower one: (0.5 - 1/32) × 16 = 7.5, which gives stage 7.
    EXPECT_EQ(gradient->get(0.5f - 1.f / 32), blendPlaneBasis(AcrossX, AcrossY, 7.f / 16));
    // Unlike the blender, the new gradient reports its first key as both bounds, although its
    // second key differs.
    EXPECT_EQ(gradient->getMinValue(), functor.getValue(0));
    EXPECT_EQ(gradient->getMaxValue(), functor.getValue(0));
}

TEST(PlaneBasisSchemes, TheNewSpinnerWaitsForACount)
{
    auto spinner = createdAs<CPSBasisSpinner>();
    EXPECT_EQ(spinner->getFunctor().getNumSamples(), 0u);
    EXPECT_EQ(spinner->getFunctor().getAxis(), CVector::K);
    // With a count of 0 there is no table to look in, and the default basis is given.
    EXPECT_EQ(spinner->get(0.5f), CPlaneBasis());

    spinner->getFunctor().setNumSamples(4);
    const auto samples = spinner->getFunctor().getSamples();
    // The index is the ratio times the count, cut to a whole number: 0.25 × 4 = 1 and 0.999 × 4 =
    // 3.996, hence 3. A ratio of 1 reaches entry 4, so the table needs one entry more than the
    // count.
    EXPECT_EQ(spinner->get(0.25f), samples[1]);
    EXPECT_EQ(spinner->get(0.999f), samples[3]);
    EXPECT_EQ(spinner->get(1.f), samples[4]);
}

TEST(PlaneBasisSchemes, TheNewCombinersHoldNothing)
{
    const auto memory = createdAs<CPSPlaneBasisMemory>();
    EXPECT_EQ(memory->getScheme(), nullptr);
    EXPECT_EQ(memory->getDefaultValue(), CPlaneBasis({0, 1, 0}, {-1, 0, 0}));
    const auto binOp = createdAs<CPSPlaneBasisBinOp>();
    EXPECT_EQ(binOp->getArg(0), nullptr);
    EXPECT_EQ(binOp->getArg(1), nullptr);
    EXPECT_EQ(binOp->getOp(), selectArg1);
}

/// The functor-driven record around a functor's: versions, one cycle, the input kind, its index, the clamp flag.
Bytes storedFunctorMaker(const Bytes &functor, sint32 kind, uint32 userParamIndex = 0, bool clamp = false)
{
    CBytes stored;
    stored.u8(2, 1).f32(1).append(functor).u32(uint32(kind));
    // The index is present only for a user parameter; for other kinds the clamp flag directly
    // follows the kind.
    if (kind == inputUserParam)
        stored.u32(userParamIndex);
    return stored.u8(clamp);
}

TEST(PlaneBasisSchemes, FunctorMakersStoreTheirFunctorInsideTheMakerRecord)
{
    const Bytes blenderFunctor =
        CBytes().u8(1).append(storedBasis(CPlaneBasis(CVector::I))).append(storedBasis(CPlaneBasis(CVector::J)));
    const Bytes gradientFunctor = CBytes()
                                      .u8(1)
                                      .u32(16, 2)
                                      .append(storedBasis(CPlaneBasis(CVector::I)))
                                      .append(storedBasis(CPlaneBasis(CVector::J)));
    const Bytes spinnerFunctor = CBytes().u8(1).f32(0, 0, 1).u32(0);
    // A basis takes 24 bytes, so two of them and the version byte make 49. The gradient adds its
    // stage and key counts, 8 bytes; the spinner has 1 + 12 + 4 = 17.
    EXPECT_EQ(blenderFunctor.size(), 49u);
    EXPECT_EQ(gradientFunctor.size(), 57u);
    EXPECT_EQ(spinnerFunctor.size(), 17u);

    EXPECT_EQ(storedBytes(*createdAs("CPSPlaneBasisBlender")), storedFunctorMaker(blenderFunctor, inputAge));
    EXPECT_EQ(storedBytes(*createdAs("CPSPlaneBasisGradient")), storedFunctorMaker(gradientFunctor, inputAge));
    EXPECT_EQ(storedBytes(*createdAs("CPSBasisSpinner")), storedFunctorMaker(spinnerFunctor, inputAge));

    auto spinner = createdAs<CPSBasisSpinner>();
    spinner->setInput({inputUserParam, 3});
    spinner->setClamping(true);
    const Bytes withIndex = storedFunctorMaker(spinnerFunctor, inputUserParam, 3, true);
    EXPECT_EQ(storedBytes(*spinner), withIndex);
    CPSBasisSpinner read;
    loadFromBytes(read, withIndex);
    EXPECT_EQ(read.getInput(), (CPSMakerInput{inputUserParam, 3}));
    EXPECT_TRUE(read.getClamping());

    // A spinner read with a count builds its table.
    CPSBasisSpinner counted;
    loadFromBytes(counted, storedFunctorMaker(CBytes().u8(1).f32(0, 0, 1).u32(8), inputAge));
    EXPECT_EQ(counted.getFunctor().getSamples().size(), 9u);
}

TEST(PlaneBasisSchemes, RefusesAUserParameterBeyondTheFour)
{
    // The functor inside is well formed, with 4 samples, so the index alone causes the refusal:
    // parameters are numbered 0 to 3.
    const Bytes stored = storedFunctorMaker(CBytes().u8(1).f32(0, 0, 1).u32(4), inputUserParam, 4);
    CMemStream stream{std::span(stored)};
    CPSBasisSpinner spinner;
    EXPECT_THROW(stream.serial(spinner), EInvalidDataStream);
}

} // namespace
