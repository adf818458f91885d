/*
 * Checks how dots are batched, coloured, stored and shown in the tool pass, along with the colour
 * byte order of three other particle kinds. The drawing tests share one path: a CParticleFixture
 * binds a kind, add creates particles, draw steps a single pass, and the assertions read what the
 * recording driver captured. The record test needs no fixture: it compares a dot's bytes with a
 * sequence built by hand, then reads older layouts back.
 */
#include "fixed_maker.h"
#include "particle_fixture.h"
#include "support/bytes.h"
#include "wyx/3d/particle/kinds/ps_face_look_at.h"
#include "wyx/3d/particle/kinds/ps_shock_wave.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace KV3D;
using KVTEST::CFixedMaker;
using KVTEST::CParticleFixture;

TEST(PSDot, DrawsBatchesOf1024PointsInsideTheSharedBuffer)
{
    CParticleFixture fixture;
    CPSDot &dot = fixture.bind(new CPSDot);
    dot.setColor(CRGBA(10, 20, 30, 40));
    // One particle more than a batch holds, so the draw must split into 1024 and 1. Particle k
    // sits at (k, 10, 0), which lets a position identify its particle.
    fixture.add(1025);
    fixture.draw(dot);

    const auto &draws = fixture.Driver.Draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].VerticesEach, 1u);
    EXPECT_EQ(draws[0].getPrimitiveCount(), 1024u);
    EXPECT_EQ(draws[1].getPrimitiveCount(), 1u);
    EXPECT_EQ(draws[0].BufferName, "CPSDot::_DotVb");
    // The last point of the first batch and the first of the second are neighbours, 1023 and 1024,
    // so no particle is lost or repeated at the split.
    EXPECT_EQ(draws[0].Positions[1023], CVector(1023, 10, 0));
    EXPECT_EQ(draws[1].Positions[0], CVector(1024, 10, 0));
    EXPECT_EQ(draws[1].Material.getColor(), CRGBA(10, 20, 30, 40)) << "white user colour, no attenuation";
    EXPECT_EQ(dot.getNumWantedTris(), 1025u);

    // The fixture clears the recorded draws before stepping, so an empty list here means that this
    // pass drew nothing.
    fixture.draw(dot, PSPassOpaque);
    EXPECT_TRUE(fixture.Driver.Draws.empty()) << "a blended dot draws in the transparent pass only";
}

TEST(PSDot, SchemeColoursTakeTheDriversByteOrder)
{
    CParticleFixture fixture;
    fixture.Driver.Caps.ColorFormat = CVertexBuffer::BGRA;
    CPSDot &dot = fixture.bind(new CPSDot);
    dot.setColorScheme(std::make_unique<CFixedMaker<CRGBA>>(CRGBA(200, 100, 50, 255)));
    fixture.add(3);
    fixture.draw(dot);

    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    const auto &draw = fixture.Driver.Draws[0];
    // A scheme puts a colour in each vertex, so the dot uses another buffer than the one the
    // constant colour goes through.
    EXPECT_EQ(draw.BufferName, "CPSDot::_DotVbColor");
    ASSERT_EQ(draw.Colors.size(), 3u);
    EXPECT_EQ(draw.Colors[2], CRGBA(50, 100, 200, 255)) << "stored blue first";
    EXPECT_EQ(draw.Positions[2], CVector(2, 10, 0));
    EXPECT_EQ(draw.Material.getTexEnv(0).ConstantColor, CRGBA::White) << "the system's global colour";
}

TEST(PSKinds, SchemeColoursOfEveryKindTakeTheDriversByteOrder)
{
    const struct
    {
        const char *Kind;
        // Takes a raw scheme and wraps it in a PSScheme::TPtr at once; the particle it returns is
        // handed to bind, which gives it to the located.
        std::function<CPSParticle *(CPSAttribMaker<CRGBA> *)> Make;
    } cases[] = {
        {"quad",
         [](CPSAttribMaker<CRGBA> *scheme)
         {
             auto *quad = new CPSFaceLookAt;
             quad->setColorScheme(PSScheme::TPtr<CRGBA>(scheme));
             return quad;
         }},
        {"fan light",
         [](CPSAttribMaker<CRGBA> *scheme)
         {
             auto *fan = new CPSFanLight(4);
             fan->setColorScheme(PSScheme::TPtr<CRGBA>(scheme));
             return fan;
         }},
        {"shock wave",
         [](CPSAttribMaker<CRGBA> *scheme)
         {
             auto *wave = new CPSShockWave(4, 0.5f);
             wave->setColorScheme(PSScheme::TPtr<CRGBA>(scheme));
             return wave;
         }},
    };
    for (const auto &[kind, make] : cases)
    {
        // A fresh fixture for each kind keeps the previous kind's particles and draws out of the
        // counts below.
        CParticleFixture fixture;
        fixture.Driver.Caps.ColorFormat = CVertexBuffer::BGRA;
        CPSParticle &particles = fixture.bind(make(new CFixedMaker<CRGBA>(CRGBA(200, 100, 50, 255))));
        fixture.add(2);
        fixture.draw(particles);
        ASSERT_EQ(fixture.Driver.Draws.size(), 1u) << kind;
        // Stored blue first; the rim of a fan is black.
        const auto &colors = fixture.Driver.Draws[0].Colors;
        const auto particleColored = std::ranges::count(colors, CRGBA(50, 100, 200, 255));
        // Without this check, an empty or wholly black buffer would satisfy the sum that follows.
        EXPECT_GT(particleColored, 0) << kind;
        // Together the two colours must account for each vertex, so a single one left in RGBA
        // order, (200, 100, 50, 255), makes the sum fall short.
        EXPECT_EQ(particleColored + std::ranges::count(colors, CRGBA(0, 0, 0, 255)), std::ssize(colors)) << kind;
    }
}

TEST(PSDot, RecordSpelledOut)
{
    CPSDot dot;
    dot.setColor(CRGBA(1, 2, 3, 4));
    dot.enableGlobalColorLighting(true);
    // These fields open the particle's part of the record in each layout tested here, so the
    // current and the older records share them.
    const KVTEST::Bytes bindable = KVTEST::CBytes().u8(4).u64(0).u32(0).str("point").u32(0);
    const KVTEST::Bytes stored = KVTEST::CBytes()
                                     .u8(1)            // dot
                                     .u8(3)            // particle
                                     .append(bindable) // owner, LOD, name, identifier
                                     .u8(1, 0)         // global colour lighting, then the auto-LOD opt-out
                                     .u8(1, 0)
                                     .u8(1, 2, 3, 4) // colour: no scheme, the constant
                                     .u8(3)
                                     .u32(0)
                                     .u8(1); // material: additive, depth test
    KVMISC::CMemStream out;
    dot.serial(out);
    // The whole record is compared, so a field added, dropped or reordered in serial fails here
    // even if it would still read back consistently.
    EXPECT_EQ(KVTEST::Bytes(out.bytes().begin(), out.bytes().end()), stored);

    // A particle of version 1 holds neither flag; version 2 adds the auto-LOD opt-out alone.
    const struct
    {
        uint8 Version;
        KVTEST::Bytes Flags;
        bool AutoLODDisabled;
    } olderParticles[] = {{1, {}, false}, {2, {1}, true}};
    for (const auto &[version, flags, autoLODDisabled] : olderParticles)
    {
        // The older records also carry a shorter material, a version byte of 1 and a blending mode
        // without the depth test byte. The mode 2 must come back as AlphaBlend, and the colour 9,
        // 9, 9, 9 shows that the reader did not slip by a byte over the missing flags.
        const KVTEST::Bytes old =
            KVTEST::CBytes().u8(1).u8(version).append(bindable).append(flags).u8(1, 0).u8(9, 9, 9, 9).u8(1).u32(2);
        CPSDot readBack;
        KVMISC::CMemStream in{std::span(old)};
        readBack.serial(in);
        EXPECT_FALSE(readBack.usesGlobalColorLighting()) << int(version);
        EXPECT_EQ(readBack.isAutoLODDisabled(), autoLODDisabled) << int(version);
        EXPECT_EQ(readBack.getColor(), CRGBA(9, 9, 9, 9)) << int(version);
        EXPECT_EQ(readBack.getBlendingMode(), CPSMaterial::AlphaBlend) << int(version);
    }
}

TEST(PSDot, TheToolDisplayDrawsAStarOfTenSegmentsAtEachParticle)
{
    CParticleFixture fixture;
    CPSDot &dot = fixture.bind(new CPSDot);
    // With the particle at the origin, the recorded positions are the offsets of the star's
    // corners themselves.
    fixture.add(1, [](uint32) { return CVector::Null; });
    fixture.draw(dot, PSPassTool);
    uint32 lines = 0;
    std::vector<CVector> corners;
    for (const auto &draw : fixture.Driver.Draws)
    {
        // Two vertices per primitive marks a line; whatever else the tool pass draws is left out
        // of the count.
        if (draw.VerticesEach != 2)
            continue;
        // Segments are summed over the draws, so the test does not depend on how they are split
        // into calls.
        lines += draw.getPrimitiveCount();
        corners.insert(corners.end(), draw.Positions.begin(), draw.Positions.end());
    }
    EXPECT_EQ(lines, 10u);
    ASSERT_GE(corners.size(), 2u);
    // From 2J to I + J, J being the camera's up axis here, at a tenth of the size.
    EXPECT_NEAR(corners[0].z, 0.2f, 1e-6f);
    // The camera looks along y, so its right axis is x and its up axis z: I + J scaled by 0.1
    // gives x = 0.1 and z = 0.1.
    EXPECT_NEAR(corners[1].x, 0.1f, 1e-6f);
    EXPECT_NEAR(corners[1].z, 0.1f, 1e-6f);
}
