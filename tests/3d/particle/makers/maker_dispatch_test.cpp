/*
 * Checks how attribute makers turn a run of particles into output values: which particle each
 * value reads, how the input is limited or wrapped, and what is reported when a call is refused.
 * CParticles builds a small system with chosen positions, ages and depths, and made() sends one
 * run through make, make4 or makeN into a buffer prefilled with -9. CRatioMaker gives back the
 * ratio it receives, so outputs can be compared directly with the inputs. The later tests compare
 * runs with the single value from get, feed extreme ratios to table makers, and count random
 * draws.
 */
#include "ratio_maker.h"
// The loops are called here directly, so their bodies must be seen here: an optimised build inlines them elsewhere.
#include "support/expected_assertion.h"
#include "wyx/3d/particle/makers/functors_gradient.h"
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/3d/particle/makers/makers_int.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_bin_op.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_iterators.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_template_inline.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/log/report.h"

#include <gmock/gmock.h>

#include <functional>
#include <limits>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

namespace
{

using V = std::vector<float>;

/// One located of a system whose LOD depth is a position's y, with the particles given.
struct CParticles
{
    CParticleSystem System;
    // Points at the located handed to System in the constructor. The unique_ptr has given up
    // ownership by then, and nothing in this struct deletes it.
    CPSLocated *Located = nullptr;

    explicit CParticles(const std::vector<CVector> &positions, bool lastForever = false)
    {
        auto located = std::make_unique<CPSLocated>();
        Located = located.get();
        System.attach(located.release());
        System.setViewMat(CMatrix());
        // With a view distance of 1 a depth is already a ratio: a particle at y = 0.5 has an LOD
        // of 0.5.
        System.setMaxViewDist(1);
        // A life of 1 bounds the ages. Particles that last forever skip it, and this changes
        // results: a run maps an age of exactly 1 to 1 with a life set, but to 0 without one.
        if (!lastForever)
            Located->setInitialLife(1);
        // Leaves room for one particle more than is created. With 4 particles, a run reaching
        // index 4 is within that room and must still be refused, so the limit under test is the
        // number of live particles.
        Located->resize(uint32(positions.size()) + 1);
        for (const CVector &position : positions)
            Located->newElement(position, CVector::Null, nullptr, 0, PSSystemBasis);
    }

    /// Particles at (0, y, 0) for each y.
    static CParticles atDepths(const V &depths, bool lastForever = false)
    {
        std::vector<CVector> positions;
        for (float depth : depths)
            positions.emplace_back(0, depth, 0);
        // The object is built directly in the caller's variable, so System and the pointer into it
        // are neither copied nor moved.
        return CParticles(positions, lastForever);
    }

    // Overwrites the ages in place from the first particle on. Nothing checks the length, so pass
    // at most one age per particle.
    void setAges(const V &ages)
    {
        for (uint32 index = 0; index < ages.size(); ++index)
            Located->getTime()[index] = ages[index];
    }
};

// Runs the operation that `copies` selects: 1 is make, 4 is make4, and other counts go to makeN.
// `forceClamp` reaches make alone. The strides are 4 bytes, the size of one float, so the output
// is packed.
V made(const CRatioMaker &maker, CPSLocated *located, uint32 startIndex, uint32 numAttrib, uint32 srcStep,
       uint32 copies = 1, bool forceClamp = false)
{
    // No test expects -9 as a made value, so an element that still holds it was not written. Tests
    // of refused runs rely on this.
    V out(numAttrib * copies, -9);
    // make returns the address of the values. Comparing it with the buffer proves that they were
    // written there and not handed back from some other table.
    if (copies == 1)
        EXPECT_EQ(maker.make(located, startIndex, out.data(), 4, numAttrib, true, srcStep, forceClamp), out.data());
    else if (copies == 4)
        maker.make4(located, startIndex, out.data(), 4, numAttrib, srcStep);
    else
        maker.makeN(located, startIndex, out.data(), 4, numAttrib, copies, srcStep);
    return out;
}

} // namespace

TEST(MakerDispatch, StepsThroughTheParticlesBySixteenSixteenPositions)
{
    CParticles particles(std::vector<CVector>(12, CVector::Null));
    // Sixteenths are exact in a float and the last, 11/16, stays below 1. Each output therefore
    // identifies the particle it was read from, and exact comparison is sound.
    V ages;
    for (int index = 0; index < 12; ++index)
        ages.push_back(index / 16.f);
    particles.setAges(ages);
    const CRatioMaker maker;
    CPSLocated *located = particles.Located;

    const struct
    {
        // StartIndex counts values of the run, not particles: value n reads particle ((StartIndex
        // + n) * SrcStep) >> 16. Start 3 with step 0x8000 gives positions 1.5, 2, 2.5 and 3, so
        // particles 1, 2, 2 and 3.
        uint32 StartIndex, NumAttrib, SrcStep;
        // Particle indexes the run must read, in order. Fractions are dropped, not rounded: with
        // step 0x15555 the fourth position is 0x3FFFF, just under 4, and reads particle 3.
        V Read;
    } cases[] = {{5, 3, 0x10000, {5, 6, 7}},    {3, 3, 0x20000, {6, 8, 10}}, {0, 5, 0x8000, {0, 0, 1, 1, 2}},
                 {3, 4, 0x8000, {1, 2, 2, 3}},  {2, 2, 0x30000, {6, 9}},     {0, 6, 0x18000, {0, 1, 3, 4, 6, 7}},
                 {0, 4, 0x15555, {0, 1, 2, 3}}, {7, 3, 0, {0, 0, 0}}};
    for (const auto &[startIndex, numAttrib, srcStep, read] : cases)
    {
        V once, four, three;
        for (float index : read)
        {
            once.push_back(index / 16);
            // Copies of one value lie next to each other, before the next value starts.
            four.insert(four.end(), 4, index / 16);
            three.insert(three.end(), 3, index / 16);
        }
        EXPECT_EQ(made(maker, located, startIndex, numAttrib, srcStep), once) << startIndex << " " << srcStep;
        EXPECT_EQ(made(maker, located, startIndex, numAttrib, srcStep, 4), four) << startIndex << " " << srcStep;
        EXPECT_EQ(made(maker, located, startIndex, numAttrib, srcStep, 3), three) << startIndex << " " << srcStep;
    }
}

TEST(MakerDispatch, RefusesARunOutsideTheTablesAndAnUnknownInput)
{
    CParticles particles(std::vector<CVector>(4, CVector::Null));
    const CRatioMaker maker;
    {
        // A refused run is reported and writes nothing, so each buffer must come back with -9 in
        // every element.
        CExpectedAssertion expected("runInsideTable");
        EXPECT_EQ(made(maker, particles.Located, 2, 3, 0x10000), V(3, -9));
        // The positions are 1.5, 3 and 4.5. The first two are valid, yet the whole run is refused
        // because the last one reads particle 4 of 4.
        EXPECT_EQ(made(maker, particles.Located, 1, 3, 0x18000), V(3, -9));
        // Positions that would wrap past 2^32.
        EXPECT_EQ(made(maker, particles.Located, 0x10000, 1, 0x10001), V(1, -9));
        // Value indexes past 2^32, whose last position is 0x2FFFE modulo 2^64 but which read element 65535.
        EXPECT_EQ(made(maker, particles.Located, 0xFFFFFFFF, 65537, 0xFFFF0002), V(65537, -9));
        // One report for each of the four runs, including those whose arithmetic wraps. In 32 bits
        // 0x10000 * 0x10001 becomes 0x10000, which would pass for particle 1.
        EXPECT_EQ(expected.count(), 4);
    }
    // An empty run reads nothing, so a start past the last particle is accepted without a report.
    EXPECT_EQ(made(maker, particles.Located, 4, 0, 0x10000), V{});
    // The last position is 3 * 0x15555 = 0x3FFFF, still inside particle 3, so the run is valid.
    // The ages were never set and read as 0.
    EXPECT_EQ(made(maker, particles.Located, 1, 3, 0x15555), V(3, 0));

    // As one particle's value, an input that no kind names gives 0: callers read every entry, such as an emitter its
    // counts from a table on its stack.
    CPSFloatBlender unknown(5, 7);
    // The blender runs from 5 to 7, so a result of 0 cannot come from blending and must have been
    // written for the unknown kind.
    unknown.setInput({TInputKind(12), 0});
    const auto unknownMade = [&](uint32 startIndex, uint32 numAttrib, uint32 srcStep, uint32 copies)
    {
        V out(numAttrib * copies, -9);
        if (copies == 1)
            EXPECT_EQ(unknown.make(particles.Located, startIndex, out.data(), 4, numAttrib, false, srcStep, false),
                      out.data());
        else if (copies == 4)
            unknown.make4(particles.Located, startIndex, out.data(), 4, numAttrib, srcStep);
        else
            unknown.makeN(particles.Located, startIndex, out.data(), 4, numAttrib, copies, srcStep);
        return out;
    };
    EXPECT_EQ(unknownMade(0, 2, 0x10000, 1), V(2, 0));
    EXPECT_EQ(unknownMade(1, 3, 0x8000, 4), V(12, 0));
    EXPECT_EQ(unknownMade(0, 2, 0x10000, 3), V(6, 0));
    EXPECT_EQ(unknown.get(particles.Located, 0), 0.f);

    // A null located is refused like a bad run: reported, with the buffer left untouched.
    CExpectedAssertion expected("loc");
    EXPECT_EQ(made(maker, nullptr, 0, 2, 0x10000), V(2, -9));
}

// The checks are shared by every kind of maker, but a report names the operation of the instance that met the fault,
// whichever compiler named it, as a check of its own would.
TEST(MakerDispatch, ReportsAFaultUnderTheOperationThatMetIt)
{
    using testing::EndsWith;
    CParticles particles(std::vector<CVector>(4, CVector::Null));
    CPSLocated *const located = particles.Located;
    const CRatioMaker maker;
    const std::string ratioMaker = "KV3D::CPSAttribMakerT<float, KVTEST::CRatioFunctor>::";
    const std::string gradient = "KV3D::CPSValueGradientFunc<float>::";
    const std::string binOp = "KV3D::CPSAttribMakerBinOp<float>::";
    const std::string makers = "ps_attrib_maker_template_inline.h";
    const float keys[] = {0, 1};
    const CPSFloatBinOp missingArgument;
    // Each entry must break exactly one check. The located and the run are valid wherever a
    // different condition is the one under test.
    const struct
    {
        const char *Check;
        std::function<void()> Fail;
        std::string Function, File;
    } cases[] = {
        {"loc", [&] { made(maker, nullptr, 0, 2, 0x10000); }, ratioMaker + "make", makers},
        {"loc", [&] { made(maker, nullptr, 0, 2, 0x10000, 4); }, ratioMaker + "make4", makers},
        {"runInsideTable", [&] { made(maker, located, 2, 3, 0x10000, 3); }, ratioMaker + "makeN", makers},
        {"nbReplicate > 1",
         [&]
         {
             // makeN accepts the call and passes it on, so a copy count of 1 is met, and reported,
             // one level down in makeNByIterator.
             V out(2);
             maker.makeN(located, 0, out.data(), 4, 2, 1, 0x10000);
         },
         ratioMaker + "makeNByIterator", makers},
        {"loc", [&] { maker.get(nullptr, 0); }, ratioMaker + "get", makers},
        {"particleExists", [&] { maker.get(located, 5); }, ratioMaker + "get", makers},
        {"input >= 0.f && input <= 1.f", [&] { maker.get(2.f); }, ratioMaker + "get", makers},
        {"located", [&] { CRatioMaker(1, false, inputUserParam).get(CPSEmitterSnapshot{}); }, ratioMaker + "get",
         makers},
        {"nbStages > 0", [&] { CPSValueGradientFunc<float>().setValues(keys, 2, 0); }, gradient + "setValues",
         "functors_gradient.h"},
        {"nbStages > 0", [&] { CPSValueGradientFunc<float>().setSampledValues(keys, 2, 0); },
         gradient + "setSampledValues", "functors_gradient.h"},
        {"_Arg[0] && _Arg[1]",
         [&]
         {
             float out = 0;
             missingArgument.make(located, 0, &out, 4, 1, false, 0x10000, false);
         },
         binOp + "make", "ps_attrib_maker_bin_op_inline.h"},
        {"_Arg[0] && _Arg[1]", [&] { missingArgument.getMaxValue(); }, binOp + "getMaxValue",
         "ps_attrib_maker_bin_op_inline.h"},
    };
    for (const auto &[check, fail, function, file] : cases)
    {
        const CExpectedAssertion expected(check);
        // Must exist before fail() runs, since it gathers the function and file of the reports
        // made during its life.
        const CAssertionSites sites;
        fail();
        // Has to stop the test on a mismatch, because the next lines read element 0. It also shows
        // that a fault is not reported a second time by an outer operation.
        ASSERT_EQ(sites.Functions.size(), 1u) << check;
        EXPECT_EQ(sites.Functions[0], function) << check;
        // Compares only the end of the path, since the leading directories depend on how the build
        // names its sources.
        EXPECT_THAT(sites.Files[0], EndsWith(file)) << check;
    }
}

/// A ratio maker of its own for each `Id`, whose reports no other test meets: once silenced, they stay silenced.
template <int Id>
struct CQuietRatio
{
    float operator()(float ratio) const { return ratio; }
    void serial(KVMISC::IStream &) {}
};

template <int Id>
class CQuietMaker : public CPSAttribMakerT<float, CQuietRatio<Id>>
{
public:
    KVMISC_CLASS_NAME(CQuietMaker)

    explicit CQuietMaker(TInputKind kind = inputAge) : CPSAttribMakerT<float, CQuietRatio<Id>>(1.f)
    {
        // The base class depends on the template parameter, so setInput is found only through
        // `this`.
        this->setInput({kind, 0});
    }

    std::unique_ptr<CPSAttribMaker<float>> clone() const override { return std::make_unique<CQuietMaker>(*this); }
};

/// Answers every report with "do not display this report again".
class SilencedReports : public testing::Test
{
protected:
    SilencedReports()
    {
        KVMISC::setReportShown(false);
        KVMISC::setReportWindow([](const KVMISC::CReport &, bool)
                                { return KVMISC::CReportAnswer{.DontShowAgain = true}; });
    }
    // Removes the answering window, so that tests running later do not have their reports silenced
    // too.
    ~SilencedReports() override { KVMISC::setReportWindow(nullptr); }
};

// A report silenced in one operation of one maker or input kind leaves every other one reporting.
TEST_F(SilencedReports, SilenceOneOperationOfOneInstanceAlone)
{
    CParticles particles(std::vector<CVector>(4, CVector::Null));
    const CQuietMaker<0> maker;
    const CQuietMaker<0> randomInput(inputRandom);
    const CQuietMaker<1> other;
    // Fails two times in a row: the first failure is reported and silenced, and the second must
    // add nothing to the count.
    const auto twice = [](const std::function<void()> &fail)
    {
        fail();
        fail();
    };
    const auto oneCopy = [&particles](const CPSAttribMaker<float> &source, uint32 srcStep)
    {
        // Holds the maker and the particles by reference, so both must outlive the returned
        // function. Here it is called within the same statement.
        return [&source, &particles, srcStep]
        {
            float out[2] = {};
            source.makeN(particles.Located, 0, out, 4, 2, 1, srcStep);
        };
    };
    const auto noLocated = [](const CPSAttribMaker<float> &source, uint32 copies)
    {
        return [&source, copies]
        {
            // Large enough for either operation: two values of four copies each for make4.
            float out[8] = {};
            if (copies == 1)
                source.make(nullptr, 0, out, 4, 2, false, 0x10000, false);
            else
                source.make4(nullptr, 0, out, 4, 2, 0x10000);
        };
    };
    {
        CExpectedAssertion expected("nbReplicate > 1");
        twice(oneCopy(maker, 0x10000));
        EXPECT_EQ(expected.count(), 1);
        // Another input kind, another source step and another maker each run another instance of the loop.
        twice(oneCopy(randomInput, 0x10000));
        twice(oneCopy(maker, 0x8000));
        twice(oneCopy(other, 0x10000));
        // The count is cumulative: one from the first maker and one from each of the three new
        // instances, although each failed twice.
        EXPECT_EQ(expected.count(), 4);
    }
    {
        CExpectedAssertion expected("loc");
        twice(noLocated(maker, 1));
        twice(noLocated(maker, 4));
        twice(noLocated(other, 1));
        // make and make4 of the same maker are silenced separately, and the other maker's make
        // separately again, which gives three reports from six failures.
        EXPECT_EQ(expected.count(), 3);
    }
}

TEST(MakerDispatch, ReadsEachInputKindAsItsIteratorDefinesIt)
{
    // Vectors with whole lengths: (3, 4, 0) is 5, (3, 4, 12) is 13, (-2, 0, 0) is 2, and the last
    // is 0. Position and speed inputs are read as lengths, so the sign of -2 disappears.
    CParticles particles({{3, 4, 0}, {3, 4, 12}, {-2, 0, 0}, {0, 0, 0}});
    for (uint32 index = 0; index < 4; ++index)
    {
        particles.Located->getSpeed()[index] = particles.Located->getPos()[index];
        particles.Located->getInvMass()[index] = float(index) / 8;
    }
    // An eighth of a cycle shows lengths up to 8 unwrapped.
    const struct
    {
        TInputKind Kind;
        V Values;
    } cases[] = {
        {inputPosition, {5, 13, 2, 0}}, {inputSpeed, {5, 13, 2, 0}}, {inputInvMass, {0, 0.125f, 0.25f, 0.375f}}};
    for (const auto &[kind, values] : cases)
    {
        // With 1/64 of a cycle per unit, the longest length, 13, becomes 13/64 and no value wraps.
        const CRatioMaker maker(1.f / 64, false, kind);
        V expected;
        for (float value : values)
            expected.push_back(absFractionalPart(value / 64));
        EXPECT_EQ(made(maker, particles.Located, 0, 4, 0x10000), expected) << kind;
        // With half a step, value 2 is at position 1 and must equal the second particle's value
        // from the full-step run.
        EXPECT_EQ(made(maker, particles.Located, 0, 4, 0x8000)[2], expected[1]) << kind;
    }

    particles.System.setUserParam(2, 0.7f);
    CRatioMaker user(1, true, inputUserParam);
    // Selects user parameter 2, the one set above. The constructor names only the kind of input.
    user.setInput({inputUserParam, 2});
    // The positions are 0, 2, 4 and 6, beyond the four particles, yet the run is accepted: a user
    // parameter is one value for the whole system and no particle table is read.
    EXPECT_EQ(made(user, particles.Located, 0, 4, 0x20000), V(4, 0.7f));
    EXPECT_EQ(user.get(particles.Located, 3), 0.7f);
}

TEST(MakerDispatch, LimitsTheFourLODDepthsToOne)
{
    // Covers both sides of 0 and both limits. The plain kinds use the distance from 0, so -0.5
    // gives 0.5, while the clamped kinds turn each negative depth into 1.
    const V depths = {-1.5f, -0.5f, 0, 0.5f, 1, 1.5f, -0.25f, -3};
    CParticles particles = CParticles::atDepths(depths);
    const struct
    {
        TInputKind Kind;
        V Values;
    } cases[] = {{inputLOD, {1, 0.5f, 0, 0.5f, 1, 1, 0.25f, 1}},
                 {inputSquareLOD, {1, 0.25f, 0, 0.25f, 1, 1, 0.0625f, 1}},
                 {inputClampedLOD, {1, 1, 0, 0.5f, 1, 1, 1, 1}},
                 {inputClampedSquareLOD, {1, 1, 0, 0.25f, 1, 1, 1, 1}}};
    for (const auto &[kind, values] : cases)
    {
        // With a single cycle and no clamping, a depth limited to 1 stays 1 and does not wrap to
        // 0.
        const CRatioMaker maker(1, false, kind);
        EXPECT_EQ(made(maker, particles.Located, 0, 8, 0x10000), values) << kind;
        V stepped(8);
        // A step slightly above one particle still reads particle 7 for value 7, as 7 * 0x10001 =
        // 0x70007, but it is not the plain step of 0x10000. The limits must hold for such a run
        // too.
        maker.make(particles.Located, 0, stepped.data(), 4, 8, false, 0x10001, false);
        EXPECT_EQ(stepped[7], values[7]) << kind;
    }
}

// One particle's value and a run's value differ where stored particle systems rely on it: `get` keeps an exact 1 at
// the value at 1, draws its random input without cycles, and lets a squared depth below −1 pass 1; the batch wraps an
// exact 1 to 0, cycles the draw and limits the squared depth.
TEST(MakerDispatch, OneParticleAndARunMapTheirInputsByTheirOwnRules)
{
    const struct
    {
        TInputKind Kind;
        float CycleCount;
        bool Clamp;
        bool LastForever;
        // Only a run takes this flag. An inverse mass of 2.5 then gives 1 by make, while get still
        // wraps it to 0.5.
        bool ForceClamp;
        // Used as age, as inverse mass and, for the LOD kinds, as depth, so one number drives
        // whichever input the case selects.
        float Input;
        float ByGet;
        float ByMake;
    } cases[] = {
        {inputAge, 1, false, false, false, 1, 1, 1},
        {inputAge, 1, false, true, false, 1, 1, 0},
        {inputAge, 2, false, false, false, 1, 0, 0},
        {inputAge, 1, false, false, false, 0.75f, 0.75f, 0.75f},
        {inputAge, 1, false, true, false, 1.25f, 0.25f, 0.25f},
        {inputAge, 1, true, true, false, 1.25f, 1, 1},
        {inputAge, 3, false, false, false, 0.5f, 0.5f, 0.5f},
        {inputAge, 3, true, false, false, 0.5f, 1, 1},
        {inputInvMass, 1, false, false, true, 2.5f, 0.5f, 1},
        {inputInvMass, 1, false, false, false, 2.5f, 0.5f, 0.5f},
        {inputLOD, 2, false, false, false, -0.3f, 0.6f, 0.6f},
        {inputLOD, 1, false, false, false, 4, 1, 1},
        {inputSquareLOD, 1, false, false, false, -2, 0, 1},
        {inputSquareLOD, 1, true, false, false, -2, 1, 1},
        {inputClampedLOD, 3, false, false, false, -0.5f, 1, 0},
        {inputClampedSquareLOD, 1, true, false, false, -0.5f, 1, 1},
        {inputClampedSquareLOD, 1, false, false, false, 0.5f, 0.25f, 0.25f},
    };
    for (const auto &c : cases)
    {
        // Relies on the order of the enumeration: the four depth kinds must not compare below
        // inputLOD, or their particle would stay at depth 0.
        const bool lod = c.Kind >= inputLOD;
        CParticles particles = CParticles::atDepths({lod ? c.Input : 0}, c.LastForever);
        particles.Located->getTime()[0] = c.Input;
        particles.Located->getInvMass()[0] = c.Input;
        const CRatioMaker maker(c.CycleCount, c.Clamp, c.Kind);
        // Holds the same inputs as the particle, so get must give the same result from a snapshot
        // as from the tables.
        CPSEmitterSnapshot emitter{particles.Located, {0, lod ? c.Input : 0, 0}, CVector::Null, c.Input, c.Input};
        EXPECT_FLOAT_EQ(maker.get(particles.Located, 0), c.ByGet) << c.Kind << " " << c.Input;
        EXPECT_FLOAT_EQ(maker.get(emitter), c.ByGet) << c.Kind << " " << c.Input;
        EXPECT_FLOAT_EQ(made(maker, particles.Located, 0, 1, 0x10000, 1, c.ForceClamp)[0], c.ByMake)
            << c.Kind << " " << c.Input;
    }
}

// The integer makers' own value of one particle saturates an absolute depth only when the cycled depth passes 1, and
// otherwise finishes the depth itself, not the depth times the cycle count.
TEST(MakerDispatch, IntegerMakersFinishAnAbsoluteDepthUncycledBelowSaturation)
{
    const struct
    {
        // With 2 cycles, depth 0.4 cycles to 0.8, below 1, so 0.4 itself is finished and gives 4,
        // not 8. Depth 0.6 cycles to 1.2 and saturates at 10. With 0.5 cycles, depth 1.5 cycles to
        // 0.75, so 1.5 is finished: wrapped to 0.5 it gives 5, clamped it gives 10.
        float CycleCount;
        bool Clamp;
        float Depth;
        sint32 Expected;
    } cases[] = {
        {2, false, 0.4f, 4}, {2, false, -0.4f, 4}, {2, true, 0.4f, 4},     {2, false, 0.6f, 10},
        {1, false, 1, 10},   {1, false, 4, 10},    {0.5f, false, 1.5f, 5}, {0.5f, true, 1.5f, 10},
    };
    const sint32 signedKeys[] = {0, 10};
    const uint32 unsignedKeys[] = {0, 10};
    for (const auto &[cycleCount, clamp, depth, expected] : cases)
    {
        CParticles particles = CParticles::atDepths({depth});
        const CPSEmitterSnapshot emitter{particles.Located, {0, depth, 0}, CVector::Null, 1, 0};
        // Takes the maker by value, so the input and clamping set here change a copy. The
        // conversion to sint32 lets signed and unsigned makers share one expected value.
        const auto expectFinished = [&](auto maker, const char *name)
        {
            maker.setInput({inputLOD, 0});
            maker.setClamping(clamp);
            EXPECT_EQ(sint32(maker.get(particles.Located, 0)), expected)
                << name << " " << cycleCount << " " << clamp << " " << depth;
            EXPECT_EQ(sint32(maker.get(emitter)), expected)
                << name << " " << cycleCount << " " << clamp << " " << depth;
        };
        expectFinished(CPSIntBlender(0, 10, cycleCount), "CPSIntBlender");
        expectFinished(CPSUIntBlender(0, 10, cycleCount), "CPSUIntBlender");
        // Ten stages between the keys 0 and 10 put the value 4 at ratio 0.4, so the gradients can
        // share the blenders' expected results.
        expectFinished(CPSIntGradient(signedKeys, 2, 10, cycleCount), "CPSIntGradient");
        expectFinished(CPSUIntGradient(unsignedKeys, 2, 10, cycleCount), "CPSUIntGradient");
    }
}

// A user parameter bound to a global value can lie outside [0, 1], and a record can hold any cycle count.
TEST(MakerDispatch, HandsRatiosOutsideTheRangeToTheTablesOfRealMakersSafely)
{
    const float keys[] = {0, 10, 20};
    const CRGBA colors[] = {CRGBA::Red, CRGBA::Blue};
    const CPSFloatGradient floats(keys, 3, 8);
    // A cycle count that is not a number spoils the ratio for every input, and the result must
    // still be the first key, 0.
    const CPSFloatGradient noCycles(keys, 3, 8, std::numeric_limits<float>::quiet_NaN());
    const CPSColorGradient gradient(colors, 2, 4);
    const CPSIntGradient integers;
    const CPSFloatCurve curve;
    // The finite inputs are whole numbers, so wrapping or clamping them leads to an end of the
    // table and not between keys. 3e9 is also too large for a signed 32-bit integer.
    for (const float input : {5.f, -1.f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 3e9f})
    {
        const CPSUserParamIterator it(input);
        float values[3];
        floats.makeByIterator(it, values, 4, 1, false, false);
        noCycles.makeByIterator(it, values + 1, 4, 1, true, false);
        curve.makeByIterator(it, values + 2, 4, 1, false, false);
        // Either end of the gradient is accepted. What matters is that the value comes from the
        // table and not from memory beyond it.
        EXPECT_TRUE(values[0] == 0 || values[0] == 20) << input;
        EXPECT_EQ(values[1], 0) << input;
        EXPECT_EQ(values[2], 0) << input;
        CRGBA color;
        gradient.makeByIterator(it, &color, 4, 1, false, false);
        EXPECT_TRUE(color == CRGBA::Red || color == CRGBA::Blue) << input;
        // Starts at a value the check below rejects, so an output left unwritten would fail.
        sint32 integer = -1;
        integers.makeByIterator(it, &integer, 4, 1, false, false);
        EXPECT_TRUE(integer == 0 || integer == 10) << input;
    }
}

TEST(MakerDispatch, DrawsOneRandomNumberForEachValueOfARun)
{
    CParticles particles(std::vector<CVector>(2, CVector::Null));
    const CRatioMaker maker(1, true, inputRandom);
    // Must be taken before the run. Reserving no numbers leaves the shared sequence where it is,
    // and the twin then yields the same draws the run will use.
    KVMISC::CRandom twin = KVMISC::reserveRandom(0);
    // Starts at value 7 with only two particles. The random input reads no particle table, so the
    // run is not refused.
    const V out = made(maker, particles.Located, 7, 5, 0x8000, 3);
    for (uint32 value = 0; value < 5; ++value)
    {
        // Scaled in double and then narrowed to float, so that it matches the maker's value
        // exactly.
        const float draw = float(twin.next() * (1.0 / 32767));
        // The three copies of a value share one draw, so the run uses 5 numbers and not 15.
        EXPECT_EQ(V(out.begin() + 3 * value, out.begin() + 3 * value + 3), V(3, draw)) << value;
    }
    // Both generators must still be in step, which proves that the run took exactly five numbers
    // from the shared sequence.
    EXPECT_EQ(KVMISC::nextRandom(), twin.next());
}
