/*
 * Measures makers that turn a particle's age or LOD into a colour or a number, and checks that a
 * value costs about the same in long runs as in short ones and that runs allocate nothing.
 * CParticles supplies a located with known ages and positions. runsFor sets how often runsOf
 * repeats a run, and secondsForEachValue divides by the same count, so the three must agree. The
 * goals reuse their output buffers, so one run overwrites the last.
 */
#include "support/goal.h"
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/3d/particle/makers/makers_int.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/math/matrix.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace
{

constexpr uint32 MaxParticles = 65535;

/// A system whose one located holds `count` particles, their ages spread over [0, 1) and their positions along the
/// viewing axis, from the viewer to beyond the LOD distance.
struct CParticles
{
    CParticleSystem System;
    CPSLocated *Located = new CPSLocated;

    explicit CParticles(uint32 count)
    {
        System.setSysMat(&CMatrix::Identity);
        System.setViewMat(CMatrix::Identity);
        System.setMaxViewDist(100);
        Located->resize(count);
        System.attach(Located);
        for (uint32 particle = 0; particle < count; ++particle)
        {
            // Of 1,024 particles, number 512 gets age 0.5 and y 75. Those from fraction 2/3 on
            // stand at y 100 or more, at or beyond the view distance set above.
            const float fraction = float(particle) / float(count);
            Located->newElement(CVector(0, 150 * fraction, 0), CVector(0, 0, 0), nullptr, 0, PSSystemBasis);
            // Written after newElement and by the loop's own index, which relies on elements being
            // stored in the order they are added.
            Located->getTime()[particle] = fraction;
        }
    }
};

std::unique_ptr<CPSColorGradient> rainbow()
{
    const CRGBA keys[] = {CRGBA::Red, CRGBA::Yellow, CRGBA::Green, CRGBA::Cyan, CRGBA::Blue};
    return std::make_unique<CPSColorGradient>(keys, 5, 64);
}

/// How many `make`s over the whole located `runsOf` calls.
int runsFor(const CParticles &particles)
{
    // Keeps the work of a timing near 2,000,000 values: 1,024 particles give 1,953 runs and 65,535
    // give 30. The 1 covers a located of more than 2,000,000. The located must not be empty, since
    // its size is the divisor.
    return int(std::max<uint32>(1, 2000000 / particles.Located->getSize()));
}

/// `maker`'s `make` over the whole located, `runsFor` times.
std::function<void()> runsOf(const CPSAttribMaker<CRGBA> &maker, CParticles &particles, std::vector<CRGBA> &colors)
{
    // The closure holds references, so maker, particles and colors must outlive it, and colors
    // needs room for the whole located.
    return [&maker, &particles, &colors]
    {
        const uint32 count = particles.Located->getSize();
        for (int run = 0, runs = runsFor(particles); run < runs; ++run)
            maker.make(particles.Located, 0, colors.data(), sizeof(CRGBA), count, false, 0x10000, false);
    };
}

/// Seconds for each value of `runsOf` when it took `seconds`.
double secondsForEachValue(double seconds, const CParticles &particles)
{
    return seconds / (double(runsFor(particles)) * particles.Located->getSize());
}

} // namespace

WYX_GOAL(ColourGradientRuns)
{
    const auto gradient = rainbow();
    std::vector<CRGBA> colors(MaxParticles);
    CParticles few(1024);
    CParticles many(MaxParticles);
    const std::vector<double> seconds =
        bestSecondsInTurns({runsOf(*gradient, few, colors), runsOf(*gradient, many, colors)}, 5);
    const double fewCost = secondsForEachValue(seconds[0], few);
    const double manyCost = secondsForEachValue(seconds[1], many);
    reportFigure("nanoseconds for a value of a colour gradient", fewCost * 1e9);
    reportAtMost("cost of a gradient value over 65,535 particles against 1,024", manyCost / fewCost, 1.25);

    // The LOD input fetches its vector once for the run; each `get` fetches it anew.
    gradient->setInput({inputLOD, 0});
    const auto oneByOne = [&]
    {
        for (uint32 particle = 0; particle < MaxParticles; ++particle)
            colors[particle] = gradient->get(many.Located, particle);
    };
    const std::vector<double> lod = bestSecondsInTurns({runsOf(*gradient, many, colors), oneByOne}, 5);
    const double runCost = secondsForEachValue(lod[0], many);
    // oneByOne makes a single pass where runsOf makes 30, so the two times are divided by
    // different counts.
    const double getCost = lod[1] / MaxParticles;
    reportAtLeast("speed of a LOD gradient's make against get for each particle", getCost / runCost, 3);
}

WYX_GOAL(ProductOfBlenders)
{
    CParticles particles(MaxParticles);
    std::vector<float> values(MaxParticles);
    // Hides the function of the same name above, and makes 20 runs at a fixed size, or 1,310,700
    // values.
    const auto runsOf = [&](const CPSAttribMaker<float> &maker)
    {
        return [&]
        {
            for (int run = 0; run < 20; ++run)
                maker.make(particles.Located, 0, values.data(), sizeof(float), MaxParticles, false, 0x10000, false);
        };
    };

    const CPSFloatBlender blender(0.5f, 4);
    CPSFloatBinOp product;
    product.setOp(modulate);
    product.setArg(0, std::make_unique<CPSFloatBlender>(0.5f, 4));
    // The product goes from 0.5 x 2 = 1 at age 0 to 4 x -1 = -4 at age 1, and is not linear
    // between them: age 0.5 gives 2.25 x 0.5 = 1.125.
    product.setArg(1, std::make_unique<CPSFloatBlender>(2, -1));
    const std::vector<double> seconds = bestSecondsInTurns({runsOf(blender), runsOf(product)}, 5);
    const double single = seconds[0];
    reportFigure("nanoseconds for a value of a float blender", single * 1e9 / (20.0 * MaxParticles));
    reportAtMost("cost of the product of two blenders against one", seconds[1] / single, 3);
    const auto makeProduct = [&]
    {
        for (int run = 0; run < 20; ++run)
            product.make(particles.Located, 0, values.data(), sizeof(float), MaxParticles, false, 0x10000, false);
    };
    // The timed runs of the product came first, so allocations of its first run are not counted.
    reportAtMost("allocations of runs of the product, once warm", double(allocationsOf(makeProduct)), 0);
}

WYX_GOAL(RunsWithoutAllocating)
{
    CParticles particles(1024);
    const CRGBA colors[] = {CRGBA::Red, CRGBA::Blue};
    const float floats[] = {0, 2, 1};
    const sint32 ints[] = {0, 7, 3};
    const uint32 uints[] = {0, 7, 3};
    CPSColorBlender sampled;
    CPSColorBlenderExact exact;
    CPSColorGradient gradient(colors, 2, 16);
    CPSFloatBlender floatBlender;
    CPSFloatGradient floatGradient(floats, 3, 8);
    CPSFloatCurve curve;
    curve.getFunctor().addCtrlPoint({0, 1});
    curve.getFunctor().addCtrlPoint({1, 2});
    curve.getFunctor().setNumSamples(64);
    CPSIntBlender intBlender;
    CPSIntGradient intGradient(ints, 3, 4);
    CPSUIntBlender uintBlender;
    CPSUIntGradient uintGradient(uints, 3, 4);

    // 65,536 bytes. The largest writes are 1,024 values 16 bytes apart, or four copies of 1,024
    // values 4 bytes apart, and either takes 16,384 bytes.
    std::vector<uint8> buffer(16 * 1024 * sizeof(uint32));
    const auto runAll = [&](const auto &maker)
    {
        for (int run = 0; run < 1000; ++run)
        {
            // run & 1 passes false and true in turn, so each setting is counted 500 times for a
            // maker.
            maker.make(particles.Located, 0, buffer.data(), 16, 1024, true, 0x10000, run & 1);
            maker.make4(particles.Located, 0, buffer.data(), 4, 1024, 0x8000);
            maker.makeN(particles.Located, 0, buffer.data(), 4, 1024, 3, 0x8000);
        }
    };
    const auto everyMaker = [&]
    {
        runAll(sampled);
        runAll(exact);
        runAll(gradient);
        runAll(floatBlender);
        runAll(floatGradient);
        runAll(curve);
        runAll(intBlender);
        runAll(intGradient);
        runAll(uintBlender);
        runAll(uintGradient);
    };
    // Ten makers x 1,000 rounds x 3 calls.
    reportAtMost("allocations of 30,000 runs of the functor-driven makers", double(allocationsOf(everyMaker)), 0);
}
