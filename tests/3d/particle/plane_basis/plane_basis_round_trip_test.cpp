/*
 * Plane-basis schemes are written, read back and compared, both by their bytes and by what they
 * give. The helpers build schemes through their setters, and the main test collects named builders
 * in a table, then runs them one after another through the same steps. A behaviour is captured
 * from the scheme before its record is read, and again from the scheme read, and the two are
 * compared bit for bit. The last test covers the other side of the limits: capacities and inserts
 * that would not fit a stored array are refused, and what was held stays.
 */
#include "plane_basis_records.h"
#include "support/expected_assertion.h"
#include "support/records.h"
#include "wyx/3d/particle/makers/plane_basis_schemes.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_iterators.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

using TScheme = std::unique_ptr<CPSAttribMaker<CPlaneBasis>>;
using TCases = std::vector<std::pair<std::string, std::function<TScheme()>>>;

constexpr float Huge = std::numeric_limits<float>::max();
constexpr float Infinite = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

const CPlaneBasis AcrossX(CVector::I);
const CPlaneBasis AcrossY(CVector::J);
const CPlaneBasis AcrossZ(CVector::K);
// Values that an ordinary comparison handles badly: NaN differs from itself, and −0 equals 0, so a
// lost sign would go unseen.
const CPlaneBasis Extreme({Huge, -Huge, 0}, {Infinite, NaN, -0.f});

Bytes storedPolymorphic(TScheme &scheme)
{
    // Each call has a new stream, so object ids start over and two schemes alike give the same
    // bytes.
    CMemStream stream;
    stream.serialPolymorphicPtr(scheme);
    return {stream.bytes().begin(), stream.bytes().end()};
}

/// What a scheme gives and says of itself, compared bit for bit, so that a basis that is not a number equals itself.
struct CBehaviour
{
    std::vector<CPlaneBasis> Values;
    CPSMakerInput Input;
    bool Clamping = false;

    bool operator==(const CBehaviour &other) const
    {
        // The sizes are compared first, which keeps memcmp within both tables.
        return Values.size() == other.Values.size() &&
               std::memcmp(Values.data(), other.Values.data(), Values.size() * sizeof(CPlaneBasis)) == 0 &&
               Input == other.Input && Clamping == other.Clamping;
    }
};

CBehaviour behaviourOf(const CPSAttribMaker<CPlaneBasis> &scheme)
{
    CBehaviour behaviour;
    // Schemes with a selectable input are functions of a ratio and can be sampled without
    // particles. 0.999 is there for the last step before the end, which 1 alone would miss.
    if (scheme.hasSelectableInput())
        for (const float ratio : {0.f, 0.25f, 0.5f, 0.999f, 1.f})
            behaviour.Values.push_back(scheme.get(ratio));
    behaviour.Values.push_back(scheme.getMinValue());
    behaviour.Values.push_back(scheme.getMaxValue());
    if (const auto *memory = dynamic_cast<const CPSAttribMakerMemoryBase<CPlaneBasis> *>(&scheme))
    {
        // The first stored bases, and the default one past them.
        std::vector<CPlaneBasis> made(8);
        // A memory reads its bases by index, so no located is needed. One that holds a single
        // basis gives it first, then the default value seven times.
        scheme.make(nullptr, 0, made.data(), sizeof(CPlaneBasis), uint32(made.size()), false, PSUnitSrcStep, false);
        behaviour.Values.insert(behaviour.Values.end(), made.begin(), made.end());
        behaviour.Values.push_back(memory->getDefaultValue());
    }
    behaviour.Input = scheme.getInput();
    behaviour.Clamping = scheme.getClamping();
    return behaviour;
}

/// A functor-driven scheme of each input kind, user parameter and clamp setting that its setters take.
void addEveryInput(TCases &cases, const std::string &name, const std::function<TScheme()> &build)
{
    // The loop goes one value beyond inputClampedSquareLOD. The index matters to user parameters
    // alone, so the other kinds are built with index 0.
    for (sint32 kind = inputAge; kind <= inputClampedSquareLOD + 1; ++kind)
        for (uint32 index = 0; index < (kind == inputUserParam ? MaxPSUserParam : 1); ++index)
            for (const bool clamp : {false, true})
                cases.emplace_back(name + " kind " + std::to_string(kind) + "/" + std::to_string(index) +
                                       (clamp ? " clamped" : ""),
                                   [=]
                                   {
                                       // This runs long after addEveryInput has returned, so the
                                       // lambda holds copies of the builder, kind, index and clamp
                                       // setting.
                                       TScheme scheme = build();
                                       scheme->setInput({TInputKind(kind), index});
                                       scheme->setClamping(clamp);
                                       return scheme;
                                   });
}

TScheme gradientOf(const std::vector<CPlaneBasis> &keys, uint32 nbStages, float cycleCount = 1)
{
    return std::make_unique<CPSPlaneBasisGradient>(keys.data(), uint32(keys.size()), nbStages, cycleCount);
}

TScheme spinnerOf(const CVector &axis, uint32 nbSamples)
{
    auto spinner = std::make_unique<CPSBasisSpinner>();
    spinner->getFunctor().setAxis(axis);
    // A count of 0 means that setNumSamples is not called at all, which leaves the spinner without
    // samples.
    if (nbSamples != 0)
        spinner->getFunctor().setNumSamples(nbSamples);
    return spinner;
}

TScheme memoryOf(TScheme scheme, const CPlaneBasis &defaultValue, uint32 capacity, const std::vector<CPlaneBasis> &born)
{
    auto memory = std::make_unique<CPSPlaneBasisMemory>();
    memory->setScheme(std::move(scheme));
    memory->resize(capacity, 0);
    for (const CPlaneBasis &basis : born)
    {
        // An empty snapshot has no located to run the scheme on, so the particle is born with the
        // current default value. Changing the default before each birth thus stores the bases
        // wanted. The final default has to be set after the loop, or the last basis born would
        // take its place.
        memory->setDefaultValue(basis);
        memory->newElement({});
    }
    memory->setDefaultValue(defaultValue);
    return memory;
}

TScheme operatorOf(TBinOp op, TScheme first, TScheme second, uint32 capacity, uint32 size)
{
    auto binOp = std::make_unique<CPSPlaneBasisBinOp>();
    binOp->setOp(op);
    // The operator takes ownership of both arguments, and a null one leaves that side empty.
    binOp->setArg(0, std::move(first));
    binOp->setArg(1, std::move(second));
    binOp->resize(capacity, size);
    return binOp;
}

} // namespace

// Every plane-basis scheme, at the ends of what its setters take, is read back as it was written: written again as
// the same bytes, and giving the same bases.
TEST(PlaneBasisRoundTrip, EverySchemeReadsBackWhatItsSettersTake)
{
    registerPlaneBasisSchemesOnce();
    TCases cases;
    addEveryInput(cases, "blender", [] { return std::make_unique<CPSPlaneBasisBlender>(); });
    addEveryInput(cases, "gradient", [] { return std::make_unique<CPSPlaneBasisGradient>(); });
    addEveryInput(cases, "spinner", [] { return spinnerOf(CVector::K, 4); });
    // Cycle counts are stored as they are, including those that are negative, infinite or not a
    // number.
    for (const float cycles : {0.f, -1.f, Huge, Infinite, NaN})
    {
        const std::string suffix = " of " + std::to_string(cycles) + " cycles";
        cases.emplace_back("blender" + suffix,
                           [=] { return std::make_unique<CPSPlaneBasisBlender>(Extreme, AcrossY, cycles); });
        cases.emplace_back("gradient" + suffix, [=] { return gradientOf({AcrossX, AcrossZ, AcrossY}, 3, cycles); });
    }
    cases.emplace_back("blender of null bases",
                       [] { return std::make_unique<CPSPlaneBasisBlender>(CPlaneBasis(), CPlaneBasis()); });
    cases.emplace_back("gradient of one stage", [] { return gradientOf({AcrossY, AcrossX}, 1); });
    cases.emplace_back("gradient of 300 keys",
                       []
                       {
                           // One stage for each of 299 intervals makes 300 samples, more keys than
                           // one byte could count. Neighbours differ, so a key lost or moved
                           // changes the bytes.
                           std::vector<CPlaneBasis> keys(300, AcrossX);
                           for (size_t key = 1; key < keys.size(); key += 2)
                               keys[key] = AcrossY;
                           return gradientOf(keys, 1);
                       });
    cases.emplace_back("gradient ending at a basis of unit vectors",
                       [] {
                           // The last key has X equal to Y, so its normal is null and no basis
                           // could be rebuilt from it. It survives because a key is stored as
                           // given.
                           return gradientOf({AcrossY, AcrossX, CPlaneBasis({0, 0, 1}, {0, 0, 1})}, 1);
                       });
    // Keys whose normals are not of length 1 weigh the blends by their lengths: they are stored as given.
    cases.emplace_back(
        "gradient of keys across normals of other lengths",
        [] {
            // The normals have the lengths 6, 1 and 0.005: the last is (0, 0, −0.001) × (0, 5, 1)
            // = (0.005, 0, 0).
            return gradientOf({CPlaneBasis({2, 0, 0}, {0, 3, 0}), AcrossX, CPlaneBasis({0, 0, -1e-3f}, {0, 5, 1})}, 3);
        });
    cases.emplace_back("gradient of the most stages",
                       [] {
                           return gradientOf({AcrossX, AcrossY}, MaxTableIndexOf<CPlaneBasis>);
                       });
    cases.emplace_back("spinner without samples", [] { return spinnerOf(CVector::K, 0); });
    cases.emplace_back("spinner of one sample about nothing", [] { return spinnerOf(CVector::Null, 1); });
    cases.emplace_back("spinner about an axis not a number", [] { return spinnerOf({NaN, Huge, -Infinite}, 3); });
    cases.emplace_back("spinner of the most samples", [] { return spinnerOf({0, 1, 1}, CSpinnerFunctor::MaxSamples); });
    cases.emplace_back("follow speed", [] { return std::make_unique<CPSPlaneBasisFollowSpeed>(); });
    cases.emplace_back("memory without a scheme", [] { return memoryOf(nullptr, Extreme, 0, {}); });
    cases.emplace_back("memory of one", [] { return memoryOf(spinnerOf(CVector::I, 2), AcrossX, 1, {Extreme}); });
    cases.emplace_back("memory of the most particles",
                       []
                       {
                           // PSMaxArraySize − 1 is the largest capacity that resize takes. The
                           // test below has PSMaxArraySize itself refused.
                           return memoryOf(std::make_unique<CPSPlaneBasisBlender>(), CPlaneBasis(), PSMaxArraySize - 1,
                                           std::vector<CPlaneBasis>(3, Extreme));
                       });
    for (sint32 op = selectArg1; op <= subtract; ++op)
        cases.emplace_back("operator " + std::to_string(op),
                           [=]
                           {
                               // The second argument is a memory with a gradient as its scheme, so
                               // each operator is also read through two further levels of
                               // pointers.
                               return operatorOf(TBinOp(op), std::make_unique<CPSPlaneBasisBlender>(),
                                                 memoryOf(gradientOf({AcrossX, AcrossY}, 2), Extreme, 4, {AcrossY}), 4,
                                                 1);
                           });
    cases.emplace_back("operator without arguments",
                       [] { return operatorOf(modulate, nullptr, nullptr, PSMaxArraySize - 1, 0); });

    for (const auto &[name, build] : cases)
    {
        // Schemes are built here and not when the table is filled, so the tables of the largest
        // ones are not all in memory at once.
        TScheme scheme = build();
        const Bytes stored = storedPolymorphic(scheme);
        const CBehaviour before = behaviourOf(*scheme);

        CMemStream stream{std::span(stored)};
        TScheme read;
        ASSERT_NO_THROW(stream.serialPolymorphicPtr(read)) << name;
        ASSERT_NE(read, nullptr) << name;
        // A reader that stopped short would leave the stream out of place for whatever object came
        // next.
        EXPECT_EQ(size_t(stream.getPosition()), stored.size()) << name;
        EXPECT_EQ(read->getClassName(), scheme->getClassName()) << name;
        EXPECT_EQ(storedPolymorphic(read), stored) << name;
        EXPECT_TRUE(behaviourOf(*read) == before) << name;
    }
}

// A memory, and a particle array, keep at most the capacity and the values that an array reads back: beyond, the
// capacity is reported and the table kept as it was.
TEST(PlaneBasisRoundTrip, AMemoryRefusesACapacityThatItsArrayCouldNotReadBack)
{
    CPSPlaneBasisMemory memory;
    memory.setScheme(std::make_unique<CPSPlaneBasisBlender>());
    memory.resize(4, 2);
    const Bytes stored = storedBytes(memory);
    {
        CExpectedAssertion expected("capacity < (1 << 16)");
        // Both arguments are refused together: neither the capacity nor the size of 3 is taken, so
        // the stored bytes stay those of 4 and 2.
        memory.resize(PSMaxArraySize, 3);
    }
    EXPECT_EQ(storedBytes(memory), stored);
    EXPECT_TRUE(memory.holdsValuesFor(2));

    CPSAttrib<CPlaneBasis> array;
    array.resize(3);
    {
        CExpectedAssertion expected("nbInstances < (1 << 16)");
        array.resize(PSMaxArraySize);
    }
    EXPECT_EQ(array.getMaxSize(), 3u);
    EXPECT_EQ(readStored<CPSAttrib<CPlaneBasis>>(storedBytes(array)).getMaxSize(), 3u);

    // An array of a maximum size of 1 takes every value, but no more than its stored form holds.
    CPSAttrib<CPlaneBasis> unbounded;
    // The loop tries one insert more than fits. The last one is refused, which leaves
    // PSMaxArraySize − 1 values, and a further insert returns −1 where an index would be.
    for (uint32 insert = 0; insert < PSMaxArraySize; ++insert)
        unbounded.insert(AcrossX);
    EXPECT_EQ(unbounded.getSize(), PSMaxArraySize - 1);
    EXPECT_EQ(unbounded.insert(AcrossY), -1);
    EXPECT_EQ(readStored<CPSAttrib<CPlaneBasis>>(storedBytes(unbounded)).getSize(), PSMaxArraySize - 1);
}
