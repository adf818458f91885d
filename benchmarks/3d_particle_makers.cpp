/*
 * Compares the speed of attribute makers with one another and with plain loops, and checks that
 * cost grows in line with the number of values and that batch calls allocate nothing. The goals
 * share one located of random ages through particles(). runsOf turns a maker into a function to
 * time, and valuesOf tells how many values that function really makes, which is needed wherever
 * two run lengths are compared.
 */
#include "support/goal.h"
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/math/random.h"

#include <functional>
#include <memory>
#include <vector>

using namespace KV3D;
using namespace KVTEST;

namespace
{

constexpr uint32 MaxParticles = 65535;

/// One located of 65535 particles spread in front of the viewer, of random ages.
struct CParticles
{
    CParticleSystem System;
    CPSLocated *Located = nullptr;

    CParticles()
    {
        auto located = std::make_unique<CPSLocated>();
        Located = located.get();
        System.attach(located.release());
        System.setViewMat(CMatrix());
        System.setMaxViewDist(100);
        Located->setInitialLife(1);
        Located->resize(MaxParticles);
        // A fixed seed keeps the ages and positions the same from run to run.
        KVMISC::CRandom random(7);
        for (uint32 index = 0; index < MaxParticles; ++index)
        {
            const auto unit = [&] { return float(random.next()) / KVMISC::CRandom::Max; };
            Located->newElement(CVector(unit(), 100 * unit(), unit()), CVector::Null, nullptr, 0, PSSystemBasis);
            // The factor keeps ages below the life of 1: a unit of 1 gives 0.999.
            Located->getTime()[index] = unit() * 0.999f;
        }
    }
};

CParticles &particles()
{
    // Built on the first call and kept until the program ends, so a change to its ages or matrices
    // would carry over into later goals.
    static CParticles shared;
    return shared;
}

/// `maker`'s `make` (or `make4`, when `copies` is 4) over `count` particles a call, in calls that make 65535 values
/// in all.
template <class T>
std::function<void()> runsOf(const CPSAttribMaker<T> &maker, uint32 count, int copies = 1)
{
    // One buffer for each T, shared by the closures of that type, which must therefore not run at
    // the same time. make4 writes four copies of each value, hence 4 x 65,535 elements.
    static std::vector<T> out(MaxParticles * 4);
    CPSLocated *located = particles().Located;
    // Whole calls only: 1,024 gives 63 calls and 64,512 values, 6,553 gives 10 calls and 65,530
    // values. A count of 0 is not allowed, and one above 65,535 would make no call at all.
    const uint32 calls = MaxParticles / count;
    return [&maker, located, count, copies, calls]
    {
        for (uint32 call = 0; call < calls; ++call)
        {
            if (copies == 4)
                maker.make4(located, 0, out.data(), sizeof(T), count, 0x10000);
            else
                maker.make(located, 0, out.data(), sizeof(T), count, false, 0x10000, false);
        }
    };
}

/// How many values `runsOf` makes over `count` particles a call.
double valuesOf(uint32 count)
{
    return double(MaxParticles / count) * count;
}

CPSColorGradient rainbow()
{
    const CRGBA keys[] = {CRGBA::Red, CRGBA::Yellow, CRGBA::Green, CRGBA::Cyan, CRGBA::Blue};
    return CPSColorGradient(keys, 5, 64, 1);
}

std::unique_ptr<CPSFloatBinOp> product(std::unique_ptr<CPSAttribMaker<float>> first,
                                       std::unique_ptr<CPSAttribMaker<float>> second)
{
    auto op = std::make_unique<CPSFloatBinOp>();
    op->setOp(modulate);
    op->setArg(0, std::move(first));
    op->setArg(1, std::move(second));
    return op;
}

} // namespace

WYX_GOAL(ColorGradientRuns)
{
    const CPSColorGradient gradient = rainbow();
    const std::vector<double> seconds =
        bestSecondsInTurns({runsOf(gradient, 1024), runsOf(gradient, MaxParticles)}, 20);
    const double few = seconds[0] / valuesOf(1024);
    reportFigure("nanoseconds for a colour of a gradient", few * 1e9);
    reportAtMost("cost of a colour in a run of 65535 over one of 1024", seconds[1] / valuesOf(MaxParticles) / few,
                 1.25);
}

WYX_GOAL(LODInputRuns)
{
    CPSColorGradient gradient = rainbow();
    gradient.setInput({inputLOD, 0});
    CPSLocated *located = particles().Located;
    std::vector<CRGBA> out(MaxParticles);
    const std::vector<double> seconds =
        bestSecondsInTurns({[&] { gradient.make(located, 0, out.data(), 4, MaxParticles, false, 0x10000, false); },
                            [&]
                            {
                                for (uint32 index = 0; index < MaxParticles; ++index)
                                    out[index] = gradient.get(located, index);
                            }},
                           20);
    // Both functions make 65,535 values, so their times are compared without dividing.
    reportAtLeast("speed of a run of LOD inputs over one particle at a time", seconds[1] / seconds[0], 3);
}

WYX_GOAL(FloatBlenderRuns)
{
    const CPSFloatBlender blender(0.25f, 4.f);
    const CPSAttrib<float> &ages = particles().Located->getTime();
    std::vector<float> out(MaxParticles);
    const auto byHand = [&]
    {
        for (uint32 index = 0; index < MaxParticles; ++index)
        {
            const double ratio = ages[index];
            // ratio is a double, so the blend is worked out in double and narrowed once: age 0.5
            // gives 0.125 + 2 = 2.125.
            out[index] = static_cast<float>(0.25f * (1 - ratio) + 4.f * ratio);
        }
    };
    const std::vector<double> seconds = bestSecondsInTurns({runsOf(blender, MaxParticles), byHand}, 20);
    reportAtMost("time of a float blender's run over a loop of its formula", seconds[0] / seconds[1], 1.3);
    const std::vector<double> copies =
        bestSecondsInTurns({runsOf(blender, MaxParticles, 4), runsOf(blender, MaxParticles)}, 20);
    // Four times as many values are written, yet the limit of 1.5 leaves no room for working each
    // of them out four times.
    reportAtMost("time of four copies of each value over one", copies[0] / copies[1], 1.5);

    const auto twoBlenders =
        product(std::make_unique<CPSFloatBlender>(0.25f, 4.f), std::make_unique<CPSFloatBlender>(1.f, 2.f));
    const std::vector<double> products =
        bestSecondsInTurns({runsOf(*twoBlenders, MaxParticles), runsOf(blender, MaxParticles)}, 20);
    reportAtMost("time of the product of two blenders over one blender", products[0] / products[1], 3);
}

WYX_GOAL(MakersGrowLinearlyAndAllocateNothing)
{
    auto memory = std::make_unique<CPSFloatMemory>();
    memory->setScheme(std::make_unique<CPSFloatBlender>());
    memory->resize(MaxParticles, MaxParticles);
    // Three products deep: ((blender x blender) x blender) x memory. The clone gives the product a
    // memory of its own, apart from the one that is measured by itself below.
    const auto deep = product(product(product(std::make_unique<CPSFloatBlender>(), std::make_unique<CPSFloatBlender>()),
                                      std::make_unique<CPSFloatBlender>()),
                              memory->clone());
    const CPSColorGradient gradient = rainbow();
    const CPSFloatBlender blender;

    const struct
    {
        const char *Name;
        const CPSAttribMakerBase *Maker;
        // A plain function pointer, to which a lambda without captures converts. Each lambda casts
        // the base back to a maker of one value type without a check, so the maker and the cast in
        // a row must match.
        std::function<void()> (*Runs)(const CPSAttribMakerBase &, uint32);
    } makers[] = {
        {"a float blender", &blender,
         [](const CPSAttribMakerBase &maker, uint32 count)
         { return runsOf(static_cast<const CPSAttribMaker<float> &>(maker), count); }},
        {"a colour gradient", &gradient,
         [](const CPSAttribMakerBase &maker, uint32 count)
         { return runsOf(static_cast<const CPSAttribMaker<CRGBA> &>(maker), count); }},
        {"a memory", memory.get(),
         [](const CPSAttribMakerBase &maker, uint32 count)
         { return runsOf(static_cast<const CPSAttribMaker<float> &>(maker), count); }},
        {"three nested products", deep.get(),
         [](const CPSAttribMakerBase &maker, uint32 count)
         { return runsOf(static_cast<const CPSAttribMaker<float> &>(maker), count); }},
    };
    for (const auto &[name, maker, runs] : makers)
    {
        const std::vector<double> seconds = bestSecondsInTurns({runs(*maker, MaxParticles), runs(*maker, 6553)}, 20);
        // The times are scaled to exactly 65,535 and 6,553 values, since the ten calls of 6,553
        // make 65,530. Growth in proportion gives about 10.
        reportAtMost(std::string("time of 65535 values over 6553 of ") + name,
                     seconds[0] / valuesOf(MaxParticles) * MaxParticles / (seconds[1] / valuesOf(6553) * 6553), 12);
    }

    CPSLocated *located = particles().Located;
    std::vector<float> floats(3 * 64);
    std::vector<CRGBA> colors(3 * 64);
    // Runs once before the count, so that whatever the nested products allocate on a first call is
    // left out.
    deep->make(located, 0, floats.data(), 4, 64, true, 0x10000, false);
    const auto million = [&]
    {
        // Four calls a round make the million. The most that a call writes is 64 floats or 21 x 3
        // = 63 colours, within the 192 elements of each buffer.
        for (int call = 0; call < 250000; ++call)
        {
            deep->make(located, 0, floats.data(), 4, 64, true, 0x8000, false);
            memory->make4(located, 0, floats.data(), 4, 16, 0x10000);
            gradient.makeN(located, 0, colors.data(), 4, 21, 3, 0x18000);
            blender.make(located, 64, floats.data(), 4, 64, false, 0x10000, true);
        }
    };
    reportAtMost("allocations of a million batch calls", double(allocationsOf(million)), 0);
}
