/*
 * Times the batch operations make, make4 and makeN of several plane basis makers, and compares a
 * float blender with a loop written by hand. crowdedLocated supplies the particle attributes,
 * measuredSchemes the makers, and run sends one operation over the first particles into a common
 * output buffer. Long and short runs are compared to show that cost grows linearly, and the
 * allocations of a warm run have to be zero. Some limits compare one scheme or operation with
 * another, so the order in which they are measured matters.
 */
#include "support/goal.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/3d/particle/makers/plane_basis_schemes.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/math/random.h"

#include <memory>
#include <string>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

namespace
{

constexpr uint32 ManyParticles = 65535;
constexpr uint32 FewParticles = 6553;
// The output buffer in the goal has room for four bases a particle, which covers make4 and these
// three copies; more than four would need a larger buffer.
constexpr uint32 Replicas = 3;

/// A located of 65535 particles of a one-second life, at every age, moving every way.
std::unique_ptr<CPSLocated> crowdedLocated()
{
    auto located = std::make_unique<CPSLocated>();
    located->setInitialLife(1);
    // The fixed seed gives the same crowd in each run of the benchmark.
    KVMISC::CRandom random(3);
    // Maps 0..Max to -1..1: a draw of Max / 2 gives 0.
    const auto coordinate = [&random] { return float(random.next()) / KVMISC::CRandom::Max * 2 - 1; };
    // The tables are filled directly instead of through newElement, so they need their capacity
    // before the inserts below.
    for (CPSAttrib<float> *table : {&located->getTime(), &located->getInvMass()})
        table->resize(ManyParticles);
    for (CPSAttrib<CVector> *table : {&located->getPos(), &located->getSpeed()})
        table->resize(ManyParticles);
    for (uint32 particle = 0; particle < ManyParticles; ++particle)
    {
        // Ages run evenly from 0 to 65534/65535, just short of the one-second life. The first 6553
        // particles, which the short runs use, are therefore all younger than 0.1 s.
        located->getTime().insert(float(particle) / ManyParticles);
        located->getInvMass().insert(1);
        located->getPos().insert({coordinate(), coordinate(), coordinate()});
        located->getSpeed().insert({coordinate(), coordinate(), coordinate()});
    }
    return located;
}

std::unique_ptr<CPSAttribMaker<CPlaneBasis>> spinner()
{
    auto maker = std::make_unique<CPSBasisSpinner>();
    maker->getFunctor().setNumSamples(64);
    return maker;
}

std::unique_ptr<CPSAttribMaker<CPlaneBasis>> memory()
{
    auto maker = std::make_unique<CPSPlaneBasisMemory>();
    maker->setScheme(std::make_unique<CPSPlaneBasisBlender>());
    // The memory needs an entry for each particle of the longest run.
    maker->resize(ManyParticles, ManyParticles);
    return maker;
}

// Takes ownership of both arguments, so calls can be nested to build an operator tree that frees
// itself with its root.
std::unique_ptr<CPSAttribMaker<CPlaneBasis>> modulating(std::unique_ptr<CPSAttribMaker<CPlaneBasis>> first,
                                                        std::unique_ptr<CPSAttribMaker<CPlaneBasis>> second)
{
    auto maker = std::make_unique<CPSPlaneBasisBinOp>();
    maker->setOp(modulate);
    maker->setArg(0, std::move(first));
    maker->setArg(1, std::move(second));
    return maker;
}

struct CMeasuredScheme
{
    std::string Name;
    std::unique_ptr<CPSAttribMaker<CPlaneBasis>> Maker;
};

std::vector<CMeasuredScheme> measuredSchemes()
{
    // Filled by push_back because the unique_ptr makes the elements move-only, and an initializer
    // list would have to copy them. The blender has to stay first: the goal compares later results
    // with its time.
    std::vector<CMeasuredScheme> schemes;
    schemes.push_back({"blender", std::make_unique<CPSPlaneBasisBlender>()});
    schemes.push_back({"gradient", std::make_unique<CPSPlaneBasisGradient>()});
    schemes.push_back({"spinner", spinner()});
    schemes.push_back({"follow speed", std::make_unique<CPSPlaneBasisFollowSpeed>()});
    schemes.push_back({"memory", memory()});
    // Three nested operators over four leaves: blender * (gradient * (spinner * follow speed)).
    schemes.push_back({"three-deep operator",
                       modulating(std::make_unique<CPSPlaneBasisBlender>(),
                                  modulating(std::make_unique<CPSPlaneBasisGradient>(),
                                             modulating(spinner(), std::make_unique<CPSPlaneBasisFollowSpeed>())))});
    return schemes;
}

// The values index makeNames in the goal, so both have to keep the same order.
enum TMake
{
    makeOne,
    makeFour,
    makeMany
};

/// One batch operation over the first `numAttrib` particles, into `output`.
void run(const CPSAttribMaker<CPlaneBasis> &maker, TMake make, CPSLocated &located, uint32 numAttrib,
         std::vector<CPlaneBasis> &output)
{
    constexpr uint32 stride = sizeof(CPlaneBasis);
    switch (make)
    {
    case makeOne:
        benchmark::DoNotOptimize(maker.make(&located, 0, output.data(), stride, numAttrib, false, 0x10000, false));
        break;
    case makeFour:
        maker.make4(&located, 0, output.data(), stride, numAttrib, 0x10000);
        break;
    case makeMany:
        maker.makeN(&located, 0, output.data(), stride, numAttrib, Replicas, 0x10000);
        break;
    }
    // Makes the compiler treat the written bases as read, so that it cannot drop the work being
    // timed.
    benchmark::ClobberMemory();
}

} // namespace

WYX_GOAL(PlaneBasisSchemes)
{
    const auto located = crowdedLocated();
    std::vector<CPlaneBasis> output(size_t(ManyParticles) * 4);
    const char *const makeNames[] = {"make", "make4", "makeN"};

    // Set by the first scheme's first operation and read by the later comparisons, which would use
    // 0 if the blender or makeOne were no longer first.
    double blenderMake = 0;
    for (const auto &[name, maker] : measuredSchemes())
    {
        for (const TMake make : {makeOne, makeFour, makeMany})
        {
            // A timing makes the same 65535 values whatever the run's length, so that the clock's grain and a
            // moment's load weigh alike on the short runs and the long ones; the two lengths are timed in turns, so
            // that a busy moment of the machine does not fall on one length alone.
            const auto callsOf = [](uint32 numAttrib) { return ManyParticles / numAttrib; };
            // The returned closure copies numAttrib, a parameter that is gone once workOf returns;
            // what it holds by reference lives until the end of the loop body.
            const auto workOf = [&, &maker = maker](uint32 numAttrib)
            {
                return [&, numAttrib]
                {
                    for (uint32 call = 0; call < callsOf(numAttrib); ++call)
                        run(*maker, make, *located, numAttrib, output);
                };
            };
            // Warm: the operators' chunk buffers are made on the first run.
            run(*maker, make, *located, ManyParticles, output);
            const std::vector<double> seconds = bestSecondsInTurns({workOf(ManyParticles), workOf(FewParticles)}, 9);
            // Back to the time of a single run: the long length makes 65535 / 65535 = 1 call, the
            // short one 65535 / 6553 = 10 in whole numbers.
            const double many = seconds[0] / callsOf(ManyParticles);
            const double few = seconds[1] / callsOf(FewParticles);
            const std::string what = std::string(makeNames[make]) + " of the " + name;
            reportFigure("nanoseconds a particle for " + what, many * 1e9 / ManyParticles);
            // Linear cost gives a ratio of about 10, so a fifth is left on top.
            reportAtMost("time of " + what + " for 65535 particles over 6553", many / few, 12);
            reportAtMost("allocations of " + what,
                         double(allocationsOf([&] { run(*maker, make, *located, ManyParticles, output); })), 0);

            if (name == "blender" && make == makeOne)
                blenderMake = many;
            if (name == "blender" && make == makeFour)
                reportAtMost("time of make4 of the blender over make", many / blenderMake, 1.5);
            // The quotient is turned round here: the gradient has to be at least three times as
            // fast, as with 9 ns for the blender and 3 ns for the gradient.
            if (name == "gradient" && make == makeOne)
                reportAtLeast("time of the blender's make over the gradient's", blenderMake / many, 3);
        }
    }
}

WYX_GOAL(FloatBlenderOnAges)
{
    const auto located = crowdedLocated();
    const CPSFloatBlender blender(0.25f, 3.5f);
    std::vector<float> output(ManyParticles);
    const auto byMaker = [&]
    {
        blender.make(located.get(), 0, output.data(), sizeof(float), ManyParticles, false, 0x10000, false);
        benchmark::ClobberMemory();
    };
    // The blend of each age by hand, in double precision as the blender computes it.
    const auto byHand = [&]
    {
        const float *ages = located->getTime().data();
        for (uint32 particle = 0; particle < ManyParticles; ++particle)
        {
            // The life is one second, so the age is already the blend ratio: an age of 0.5 gives
            // 0.125 + 1.75 = 1.875.
            const double ratio = ages[particle];
            output[particle] = static_cast<float>(0.25 * (1 - ratio) + 3.5 * ratio);
        }
        benchmark::ClobberMemory();
    };
    const std::vector<double> seconds = bestSecondsInTurns({byMaker, byHand}, 20);
    const double maker = seconds[0];
    const double hand = seconds[1];
    reportFigure("nanoseconds a particle for make of a float blender on ages", maker * 1e9 / ManyParticles);
    reportAtMost("time of make of a float blender on ages over a loop by hand", maker / hand, 1.3);
}
