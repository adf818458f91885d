/*
 * Checks that makers filling a run of values agree with the same makers asked for one particle at
 * a time. A template check sets each input kind on a maker, calls `make`, `make4` and `makeN` over
 * a shared arrangement of particles, and compares every copy with what `get` returns for the
 * source particle. The test at the end feeds it blenders and gradients of five value types.
 */
#include "wyx/3d/particle/makers/makers_color.h"
#include "wyx/3d/particle/makers/makers_float.h"
#include "wyx/3d/particle/makers/makers_int.h"
#include "wyx/3d/particle/makers/plane_basis_schemes.h"
#include "wyx/3d/particle/system/particle_system.h"
#include "wyx/3d/particle/system/ps_located.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace KV3D;

namespace
{

/// Twenty particles whose inputs all lie where one particle's rule and a run's rule agree: one cycle, no input of
/// exactly 1 that a run would wrap, no squared depth above 1.
struct CAgreeingParticles
{
    CParticleSystem System;
    // Owns nothing: the constructor releases the object to `System` and keeps this pointer only to
    // reach it.
    CPSLocated *Located = nullptr;

    CAgreeingParticles()
    {
        auto located = std::make_unique<CPSLocated>();
        Located = located.get();
        System.attach(located.release());
        System.setViewMat(CMatrix());
        System.setMaxViewDist(1);
        System.setUserParam(1, 0.4f);
        Located->setInitialLife(1);
        Located->resize(20);
        for (uint32 index = 0; index < 20; ++index)
        {
            // The last particle, index 19, has time 0.76, inverse mass 0.58 and speed 0.38, all
            // short of 1.
            const float i = float(index);
            Located->newElement(CVector(0.05f * i, 0.1f * i - 0.9f, 0.02f * i), CVector(0.02f * i, 0, 0), nullptr, 0,
                                PSSystemBasis);
            // The slots written here belong to the particle just added, so these writes must
            // follow `newElement`.
            Located->getTime()[index] = 0.04f * i;
            Located->getInvMass()[index] = 0.03f * i + 0.01f;
        }
    }
};

/// Each value of a run, each copy included, is the value of the particle it reads, for every input kind and step.
template <class T>
void expectRunsMatchTheirParticles(CPSAttribMaker<T> &maker)
{
    CAgreeingParticles particles;
    CPSLocated *located = particles.Located;
    const TInputKind kinds[] = {inputAge, inputPosition,  inputInvMass,    inputSpeed,           inputUserParam,
                                inputLOD, inputSquareLOD, inputClampedLOD, inputClampedSquareLOD};
    for (const TInputKind kind : kinds)
    {
        // The 1 matches the index of the user parameter that the particles' system holds as 0.4.
        maker.setInput({kind, 1});
        for (const uint32 srcStep : {0x10000u, 0x8000u, 0x18000u})
        {
            for (const uint32 copies : {1u, 4u, 3u})
            {
                const uint32 startIndex = 2;
                const uint32 count = 10;
                // Values lie packed, the copies of one value side by side. `make` is called
                // without leave to return its own table, because the comparison reads `out` and
                // ignores the returned pointer.
                std::vector<T> out(count * copies);
                if (copies == 1)
                    maker.make(located, startIndex, out.data(), sizeof(T), count, false, srcStep, false);
                else if (copies == 4)
                    maker.make4(located, startIndex, out.data(), sizeof(T), count, srcStep);
                else
                    maker.makeN(located, startIndex, out.data(), sizeof(T), count, copies, srcStep);
                for (uint32 value = 0; value < count; ++value)
                {
                    // The step is 16.16 fixed point and scales the whole index, not just the
                    // offset from `startIndex`. At step 0x18000 value 9 reads (2 + 9) * 1.5 =
                    // 16.5, so particle 16, still within the twenty; at 0x8000 it reads particle
                    // 5.
                    const uint32 index =
                        srcStep == 0x10000 ? startIndex + value : ((startIndex + value) * srcStep) >> 16;
                    // The comparison below is by bytes, so it is exact: even 0 and -0 would count
                    // as different.
                    const T expected = maker.get(located, index);
                    for (uint32 copy = 0; copy < copies; ++copy)
                        ASSERT_EQ(std::memcmp(&out[value * copies + copy], &expected, sizeof(T)), 0)
                            << maker.getClassName() << " kind " << kind << " step " << srcStep << " value " << value;
                }
            }
        }
    }
}

} // namespace

TEST(RegisteredMakerRuns, GiveEachParticleItsOwnValueForEveryTypeKindAndStep)
{
    const float floatKeys[] = {1, -2, 5, 0.5f};
    const CRGBA colorKeys[] = {CRGBA::Red, CRGBA::Green, CRGBA(10, 20, 30, 40)};
    // The check changes the input of the maker it gets, so each maker here goes through it once.
    CPSFloatBlender floatBlender(0.25f, 4);
    CPSFloatGradient floatGradient(floatKeys, 4, 7);
    CPSIntBlender intBlender(-10, 10);
    CPSUIntGradient uintGradient;
    CPSColorBlender colorBlender;
    CPSColorGradient colorGradient(colorKeys, 3, 5);
    CPSPlaneBasisBlender planeBasisBlender;
    expectRunsMatchTheirParticles<float>(floatBlender);
    expectRunsMatchTheirParticles<float>(floatGradient);
    expectRunsMatchTheirParticles<sint32>(intBlender);
    expectRunsMatchTheirParticles<uint32>(uintGradient);
    expectRunsMatchTheirParticles<CRGBA>(colorBlender);
    expectRunsMatchTheirParticles<CRGBA>(colorGradient);
    expectRunsMatchTheirParticles<CPlaneBasis>(planeBasisBlender);
}
