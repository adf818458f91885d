/*
 * Compares makers filling whole arrays from particles with the same makers asked for one value at
 * a time. One fixture holds a located whose particles have set ages; a maker runs over it writing
 * a value once, four times and three times per particle, and the results must equal the single
 * lookups exactly. A second test drives the ratio out of range through the cycle count and accepts
 * just the two ends of the table.
 */
#include "colors.h"
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/3d/particle/makers/makers_int.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"
#include "wyx/misc/math/matrix.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

using namespace KV3D;
using namespace KVMISC;

namespace
{

// Below 1: runs wrap an age of exactly 1 in a located that lasts forever, where one particle's value keeps it.
const float Ages[] = {0, 0.1f, 0.25f, 0.3f, 0.5f, 0.7f, 0.75f, 0.9f, 0.99999994f};
constexpr uint32 NumAges = uint32(std::size(Ages));

/// A located whose particles have the ages above.
struct CAgedParticles
{
    CParticleSystem System;
    CPSLocated *Located = new CPSLocated;

    CAgedParticles()
    {
        System.setSysMat(&CMatrix::Identity);
        Located->resize(NumAges);
        System.attach(Located);
        for (uint32 particle = 0; particle < NumAges; ++particle)
        {
            Located->newElement(CVector(0, 0, 0), CVector(0, 0, 0), nullptr, 0, PSSystemBasis);
            // The age is written after creation, in creation order, so particle i has Ages[i] and
            // a run's result i can be matched with it.
            Located->getTime()[particle] = Ages[particle];
        }
    }
};

/// Each run of the maker over the ages, against its value at each age, once, four times and three times.
template <class T>
void expectRunsGiveTheValuesAtTheAges(const CPSAttribMaker<T> &maker, CAgedParticles &particles)
{
    std::vector<T> once(NumAges), four(4 * NumAges), three(3 * NumAges);
    // The maker must write into the buffer given, packed at sizeof(T), and return that buffer.
    EXPECT_EQ(maker.make(particles.Located, 0, once.data(), sizeof(T), NumAges, false, 0x10000, false), once.data());
    maker.make4(particles.Located, 0, four.data(), sizeof(T), NumAges, 0x10000);
    maker.makeN(particles.Located, 0, three.data(), sizeof(T), NumAges, 3, 0x10000);
    for (uint32 particle = 0; particle < NumAges; ++particle)
    {
        // The single lookup is the reference, compared without tolerance: a run that rounds
        // differently fails. Copies lie side by side, so particle 2 has entries 8 to 11 of four
        // and 6 to 8 of three.
        const T value = maker.get(Ages[particle]);
        EXPECT_EQ(maker.get(particles.Located, particle), value) << maker.getClassName() << " at " << Ages[particle];
        EXPECT_EQ(once[particle], value) << maker.getClassName() << " at " << Ages[particle];
        for (uint32 copy = 0; copy < 4; ++copy)
            EXPECT_EQ(four[4 * particle + copy], value) << maker.getClassName();
        for (uint32 copy = 0; copy < 3; ++copy)
            EXPECT_EQ(three[3 * particle + copy], value) << maker.getClassName();
    }
}

} // namespace

TEST(RegisteredMakerRuns, EveryFunctorMakerRunsItsFunctorOverTheAges)
{
    CAgedParticles particles;
    const CRGBA keys[] = {{200, 200, 200, 200}, {10, 10, 10, 10}, {40, 80, 120, 160}};
    const sint32 intKeys[] = {10, 0};
    const uint32 uintKeys[] = {0, 4000000000u, 7};
    const float floatKeys[] = {0, 10, 20};

    CPSColorBlender sampled({0, 0, 0, 0}, {255, 255, 255, 255});
    CPSColorBlenderExact exact({10, 20, 30, 40}, {200, 100, 0, 255});
    CPSColorGradient gradient(keys, 3, 4);
    for (CPSAttribMaker<CRGBA> *maker : std::initializer_list<CPSAttribMaker<CRGBA> *>{&sampled, &exact, &gradient})
    {
        expectRunsGiveTheValuesAtTheAges(*maker, particles);
        // The second pass shows that runs follow a change of byte order.
        maker->setColorFormat(CVertexBuffer::BGRA);
        expectRunsGiveTheValuesAtTheAges(*maker, particles);
    }
    // Entry 2 of 8 lies half way from 200 to 10, which blends to 105; equal channels look the same
    // in both orders.
    EXPECT_EQ(gradient.get(0.25f), inColorFormat(CRGBA(105, 105, 105, 105), CVertexBuffer::BGRA));

    CPSFloatCurve curve;
    curve.getFunctor().addCtrlPoint({0, 1});
    curve.getFunctor().addCtrlPoint({1, 3});
    curve.getFunctor().setNumSamples(10);
    expectRunsGiveTheValuesAtTheAges(curve, particles);
    // With ends this far apart the formula matters: start + ratio * (end - start) gives 0 at ratio
    // 1 instead of 3, since 3 vanishes beside 1e20.
    expectRunsGiveTheValuesAtTheAges(CPSFloatBlender(1e20f, 3), particles);
    expectRunsGiveTheValuesAtTheAges(CPSFloatGradient(floatKeys, 3, 4), particles);
    expectRunsGiveTheValuesAtTheAges(CPSIntBlender(-10, 10), particles);
    expectRunsGiveTheValuesAtTheAges(CPSIntGradient(intKeys, 2, 10), particles);
    expectRunsGiveTheValuesAtTheAges(CPSUIntBlender(0, 4000000000u), particles);
    expectRunsGiveTheValuesAtTheAges(CPSUIntGradient(uintKeys, 3, 5), particles);
    // 0.3f is slightly above 0.3, so the blend is -3.9999998 and is cut to -3. In the gradient
    // from 10 to 0 the same excess gives 6.9999999 and so 6.
    EXPECT_EQ(CPSIntBlender(-10, 10).get(0.3f), -3);
    EXPECT_EQ(CPSIntGradient(intKeys, 2, 10).get(0.3f), 6);
}

TEST(RegisteredMakerRuns, RatiosOutsideTheTablesReadTheirEnds)
{
    CAgedParticles particles;
    const CRGBA keys[] = {CRGBA::Red, CRGBA::Green, CRGBA::Blue};
    const sint32 intKeys[] = {3, 9, 5};
    const float floatKeys[] = {-1, 4};
    constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
    // Clamped, negative ratios take the first entry; wrapped, ratios too large for a fraction give 0.
    for (const float cycles : {NaN, -3.f, -1e30f, 1e30f, 3e9f})
        for (const bool clamp : {false, true})
        {
            // Wrapped, -3 * 0.1 still has a fraction and may read inside the table; clamped, it
            // ends at the first entry.
            if (cycles == -3 && !clamp)
                continue;
            CPSColorGradient colors(keys, 3, 4, cycles);
            CPSColorBlender sampled(CRGBA::White, CRGBA::Black, cycles);
            CPSIntGradient ints(intKeys, 3, 2, cycles);
            CPSFloatGradient floats(floatKeys, 2, 8, cycles);
            CPSFloatCurve curve(cycles);
            curve.getFunctor().addCtrlPoint({0, 7});
            curve.getFunctor().addCtrlPoint({1, 8});
            curve.getFunctor().setNumSamples(16);
            const auto expectEnds = [&](auto &maker)
            {
                maker.setClamping(clamp);
                using T = TPSValueOf<std::remove_reference_t<decltype(maker)>>;
                std::vector<T> values(NumAges);
                maker.make(particles.Located, 0, values.data(), sizeof(T), NumAges, false, 0x10000, false);
                // A single run may give both ends: with 1e30 cycles clamped, age 0 keeps ratio 0
                // and the other ages reach the last entry.
                for (const T &value : values)
                    EXPECT_TRUE(value == maker.get(0) || value == maker.get(1))
                        << maker.getClassName() << " with " << cycles << " cycles";
            };
            expectEnds(colors);
            expectEnds(sampled);
            expectEnds(ints);
            expectEnds(floats);
            expectEnds(curve);
        }
}
