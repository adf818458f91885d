/*
 * Follows the thinning of particles with distance from the arithmetic to the finished draws, and
 * checks two helpers for angles. One test takes the step and count that computeSrcStep() derives
 * from the LOD settings, the next walks a table with such a step, and a third draws whole systems
 * and finds out which particles appeared. For that one a colour maker writes each particle's age
 * into its vertex colours, so that a recorded colour names its particle.
 */
#include "particle_fixture.h"
#include "wyx/3d/particle/kinds/ps_angle_index.h"
#include "wyx/3d/particle/kinds/ps_dot.h"
#include "wyx/3d/particle/kinds/ps_face.h"
#include "wyx/3d/particle/kinds/ps_face_look_at.h"
#include "wyx/3d/particle/kinds/ps_fan_light.h"
#include "wyx/3d/particle/kinds/ps_particle.h"
#include "wyx/3d/particle/kinds/ps_ribbon.h"
#include "wyx/3d/particle/kinds/ps_ribbon_look_at.h"
#include "wyx/3d/particle/kinds/ps_shock_wave.h"
#include "wyx/3d/particle/kinds/ps_step_iterator.h"
#include "wyx/3d/particle/kinds/ps_tail_dot.h"
#include "wyx/3d/particle/makers/ps_attrib_maker_template_inline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <vector>

using namespace KV3D;

namespace
{

/// A colour that spells the age it was made from in ten-thousandths, red the low byte and green the high one.
struct CAgeColor
{
    CRGBA operator()(float age) const
    {
        // Rounding matters: float(k) / 10000 times 10000 can fall just below k, and a plain cast
        // would then name the particle before.
        const auto tenThousandths = uint32(std::lround(age * 10000));
        // An age of 0.2998 gives 2998, which is green 11 and red 182, as 11 * 256 + 182 = 2998.
        // The constant blue of 7 marks a vertex that this functor coloured. Two bytes hold ages up
        // to 6.5535.
        return CRGBA(uint8(tenThousandths & 255), uint8(tenThousandths >> 8), 7, 255);
    }
    void serial(KVMISC::IStream &) {}
};

class CAgeColorMaker : public CPSAttribMakerT<CRGBA, CAgeColor>
{
public:
    KVMISC_CLASS_NAME(CAgeColorMaker)

    CAgeColorMaker() : CPSAttribMakerT(1) {}
    std::unique_ptr<CPSAttribMaker<CRGBA>> clone() const override { return std::make_unique<CAgeColorMaker>(*this); }
};

} // namespace

template class KV3D::CPSAttribMakerT<CRGBA, CAgeColor>;

TEST(PSParticleLOD, DrawsFewerParticlesPastTheStartOfTheRange)
{
    const struct
    {
        bool Enabled;
        bool Skip;
        // The LOD ratio is 1 - Nearness, so 0.45 gives 0.55. The factor of 0.5 that follows is
        // raised to Exponent before it scales Size: 100 * 0.5 = 50, and 100 * 0.5 * 0.5 = 25.
        float Nearness;
        uint8 Exponent;
        uint32 Size;
        // Step is 16.16 fixed point: 0x10000 goes to the next particle, (100 << 16) / 50 = 0x20000
        // to the second next. Without skipping, the step stays at one and only Count falls.
        uint32 Step, Count;
        float Start = 0.1f;
    } cases[] = {
        {false, false, 0.f, 1, 100, 0x10000, 100}, // no draw-time LOD
        {true, false, 0.9f, 1, 100, 0x10000, 100}, // LOD ratio 0.1, not past the start
        {true, false, 0.45f, 1, 100, 0x10000, 50}, // (0.55 - 1) / (0.1 - 1) = 0.5
        {true, false, 0.45f, 2, 100, 0x10000, 25},
        {true, false, 0.45f, 0, 100, 0x10000, 50}, // an exponent of 0 is 1
        {true, false, 0.f, 1, 100, 0x10000, 1},    // at the far end one particle is left
        {true, true, 0.45f, 1, 100, (100 << 16) / 50, 50},
        {true, true, 0.f, 1, 0, 0x10000, 0},
        // A start that is not below the ratio, which one that is not a number is not either, draws every particle.
        {true, true, 0.45f, 1, 100, 0x10000, 100, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const auto &expected : cases)
    {
        CPSDrawLOD lod;
        lod.Enabled = expected.Enabled;
        lod.SkipParticles = expected.Skip;
        lod.Nearness = expected.Nearness;
        lod.Exponent = expected.Exponent;
        lod.Start = expected.Start;
        uint32 step = 0;
        uint32 count = 0;
        CPSParticle::computeSrcStep(lod, expected.Size, step, count);
        EXPECT_EQ(step, expected.Step) << expected.Nearness << " " << int(expected.Exponent);
        EXPECT_EQ(count, expected.Count) << expected.Nearness << " " << int(expected.Exponent);
    }
}

TEST(PSParticleLOD, SkippingSpreadsTheParticlesOverTheWholeArray)
{
    // 100 / 30 is 3.333 in 16.16. Entry k is table[(k * step) >> 16]: 4 * 218453 >> 16 is 13, and
    // the last, 29 * 218453 >> 16, is 96.
    const uint32 step = (100 << 16) / 30;
    EXPECT_EQ(step, 0x35555u);
    std::vector<uint32> table(100);
    for (uint32 k = 0; k < 100; ++k)
        table[k] = k;
    std::vector<uint32> drawn;
    visitParticleTable(table.data(), step,
                       [&](auto it)
                       {
                           for (uint32 k = 0; k < 30; ++k, ++it)
                               drawn.push_back(*it);
                       });
    EXPECT_EQ((std::vector<uint32>(drawn.begin(), drawn.begin() + 6)), (std::vector<uint32>{0, 3, 6, 9, 13, 16}));
    EXPECT_EQ(drawn.back(), 96u);

    std::vector<uint32> every;
    visitParticleTable(table.data(), 0x10000,
                       [&](auto it)
                       {
                           // The lambda is compiled for each iterator type it may be passed, so
                           // the pointer arithmetic has to sit in a branch that exists only for
                           // pointers.
                           if constexpr (std::is_pointer_v<decltype(it)>)
                               every.assign(it, it + 3);
                           else
                               ADD_FAILURE() << "every particle is read through a plain pointer";
                       });
    EXPECT_EQ(every, (std::vector<uint32>{0, 1, 2}));
}

// A kind that skips particles draws each one it keeps with that particle's own scheme value, over every batch.
TEST(PSParticleLOD, SkippedRunsColourEachDrawnParticleWithItsOwnAge)
{
    const struct
    {
        const char *Kind;
        std::function<CPSParticle *()> Make;
    } kinds[] = {
        {"dot", [] { return new CPSDot; }},
        {"quad", [] { return new CPSFaceLookAt; }},
        {"fan light", [] { return new CPSFanLight(4); }},
        {"shock wave", [] { return new CPSShockWave(4, 0.5f); }},
        {"tail dot", [] { return new CPSTailDot; }},
        {"ribbon", [] { return new CPSRibbon; }},
        {"look-at ribbon", [] { return new CPSRibbonLookAt; }},
    };
    constexpr uint32 count = 3000;
    for (const auto &[kind, make] : kinds)
    {
        KVTEST::CParticleFixture fixture(count);
        CPSParticle &particles = fixture.bind(make());
        dynamic_cast<CPSColoredParticle &>(particles).setColorScheme(std::make_unique<CAgeColorMaker>());
        fixture.add(count, [](uint32 k) { return CVector(float(k), 10, 0); });
        for (uint32 k = 0; k < count; ++k)
            fixture.Located->getTime()[k] = float(k) / 10000;
        // Halfway to the view distance from the start of the range at 0: every other particle.
        fixture.System.setShareInstance(true);
        fixture.System.setAutoLOD(true);
        fixture.System.setAutoLODSkipParticles(true);
        fixture.System.setupAutoLOD(0, 1);
        fixture.System.setMaxViewDist(10);
        KVMISC::CMatrix view;
        view.setPos(CVector(0, -5, 0));
        fixture.System.setViewMat(view);
        // Called after the range, the view distance and the view matrix are set, as the nearness
        // depends on them.
        fixture.System.updateNearness();
        fixture.draw(particles);

        std::set<uint32> drawn;
        for (const auto &draw : fixture.Driver.Draws)
        {
            ASSERT_EQ(draw.Colors.size(), draw.Positions.size()) << kind;
            for (size_t vertex = 0; vertex < draw.Colors.size(); ++vertex)
            {
                const CRGBA color = draw.Colors[vertex];
                // The driver may keep blue first; the rim of a fan is black, and a trail is drawn at its particle.
                if (color.B != 7 && color.R != 7)
                    continue;
                // A blue of 7 means that red is in place; otherwise red and blue have been
                // exchanged. Where the low byte is itself 7, both channels hold 7 and the two
                // readings agree.
                const uint32 particle = color.B == 7 ? color.R + 256u * color.G : color.B + 256u * color.G;
                drawn.insert(particle);
                // Vertices lie around their particle, hence the tolerance. A colour read at k with
                // a position read at 2 * k would be off by k and soon exceed it.
                ASSERT_NEAR(draw.Positions[vertex].x, float(particle), 2.f) << kind << " vertex " << vertex;
            }
        }
        // With a single batch, a wrong start of the second one would go unnoticed.
        EXPECT_GT(fixture.Driver.Draws.size(), 1u) << kind;
        EXPECT_EQ(drawn.size(), count / 2) << kind;
        // Every second of 3000 gives 1500 particles, the last of them 2 * 1499 = 2998.
        EXPECT_EQ(*drawn.rbegin(), count - 2) << kind;
    }
}

TEST(PSRotationTable, HoldsTheCornersOfAQuadTurnedByEachAngle)
{
    CPSRotated2DParticle::initRotTable();
    const float *table = CPSRotated2DParticle::getRotTable();
    EXPECT_EQ(table[0], -1.f);
    EXPECT_EQ(table[1], 1.f);
    EXPECT_EQ(table[2], 1.f);
    EXPECT_EQ(table[3], 1.f);
    // An entry has four floats, the x and y of two corners, and 256 entries make a full turn, so
    // entry 64 is a quarter. There (-1, 1) has become (-1, -1) and (1, 1) has become (-1, 1).
    const float *quarter = table + 4 * 64;
    for (const float expected : {-1.f, -1.f, -1.f, 1.f})
        EXPECT_NEAR(*quarter++, expected, 1e-6f);
    for (uint32 entry = 0; entry < 256; ++entry)
    {
        const double angle = entry * 2 * 3.14159265358979323846 / 256;
        EXPECT_NEAR(table[4 * entry + 3], std::cos(angle) + std::sin(angle), 1e-6) << entry;
    }
}

TEST(PSAngleIndex, KeepsTheLowBitsOfTheIntegerPartAndZeroForTheUnrepresentable)
{
    EXPECT_EQ(truncatedAngleIndex(300.7f), 44u);
    EXPECT_EQ(truncatedAngleIndex(-0.5f), 0u);
    // Truncation takes -0.5 to 0, while flooring takes it to -1, whose low eight bits are 255.
    EXPECT_EQ(flooredAngleIndex(-0.5f), 255u);
    EXPECT_EQ(truncatedAngleIndex(-1.f), 255u);
    EXPECT_EQ(truncatedAngleIndex(256.f), 0u);
    // NaN, infinity and 1e30 fit no integer, and converting them directly is undefined in C++, so
    // they need an index of their own.
    EXPECT_EQ(truncatedAngleIndex(std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(truncatedAngleIndex(std::numeric_limits<float>::infinity()), 0u);
    EXPECT_EQ(flooredAngleIndex(1e30f), 0u);
}
