/*
 * Checks the strips that CPSRibbonLookAt turns toward the viewer: their batches, their width,
 * their behaviour near and behind the viewer, the reading of their records and the colours of
 * their material. Most tests bind a new strip to a particle fixture, set it up, add particles,
 * sometimes feed it dated samples, then draw and inspect what the fixture's driver recorded. The
 * near-depth test calls computeLookAtPair directly, and the record test passes hand-built bytes
 * through a memory stream. Setting up has to come before sampling, and sampling before the draw
 * whose vertices are checked.
 */
#include "support/bytes.h"
#include "trail_fixture.h"
#include "wyx/3d/particle/kinds/ps_ribbon_look_at.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace KV3D;
using KVMISC::CVector;
using KVTEST::CParticleFixture;
using KVTEST::verticesOf;

TEST(PSRibbonLookAt, DrawsBatchesOf28StripsOf16Triangles)
{
    CParticleFixture fixture(64);
    CPSRibbonLookAt &strip = fixture.bind(new CPSRibbonLookAt);
    fixture.add(60);
    fixture.draw(strip);

    const auto &draws = fixture.Driver.Draws;
    ASSERT_EQ(draws.size(), 3u);
    // A strip has 9 points of 2 vertices, so a full batch holds 28 * 18 = 504 vertices, and 60
    // strips split into 28 + 28 + 4.
    const uint32 expected[] = {28, 28, 4};
    for (uint32 batch = 0; batch < 3; ++batch)
    {
        EXPECT_EQ(draws[batch].getPrimitiveCount(), 16 * expected[batch]);
        EXPECT_EQ(draws[batch].BufferName, "CPSRibbonLookAt::CVBnPB::VB");
        // Indexes count from the start of their own batch: those of the last one, with 4 strips,
        // must stay below 72.
        for (const uint32 index : draws[batch].Indexes)
            EXPECT_LT(index, 18 * expected[batch]);
    }
    // The wanted count covers all 60 strips, 960 triangles, and not a single batch.
    EXPECT_EQ(strip.getNumWantedTris(), 60u * 16);
    EXPECT_TRUE(draws[0].Material.getFlags() & IDRV_MAT_DOUBLE_SIDED);
}

TEST(PSRibbonLookAt, StripsKeepTheirWidthAcrossTheScreenAndCollapseBehindTheViewer)
{
    const struct
    {
        // The path's y, along which the viewer looks: positive is in front, negative behind.
        float Depth;
        // No size is set on the strip, so 0.3 comes from its default. Zero means that both
        // vertices of a pair fall on the trail's own point.
        float HalfWidth;
    } cases[] = {{10, 0.3f}, {-5, 0}};
    for (const auto &[depth, halfWidth] : cases)
    {
        CParticleFixture fixture(4);
        CPSRibbonLookAt &strip = fixture.bind(new CPSRibbonLookAt);
        strip.setInterpolationMode(CPSRibbonBase::Linear);
        strip.setSegDuration(0.1f);
        const auto path = [depth](uint32, float date) { return CVector(10 * date, depth, 0); };
        fixture.add(1, [&](uint32) { return path(0, 0); });
        KVTEST::sampleAlong(fixture, strip, KVTEST::datesUpTo(2, 0.05f), path);
        fixture.draw(strip);

        ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
        const std::map<uint32, CVector> vertices = verticesOf(fixture.Driver.Draws[0]);
        ASSERT_EQ(vertices.size(), 18u);
        for (uint32 k = 0; k <= 8; ++k)
        {
            // Point k owns vertices 2k and 2k + 1, which makes 18 for the 9 points of 8 segments.
            const CVector &first = vertices.at(2 * k);
            const CVector &second = vertices.at(2 * k + 1);
            // The path covers 10 units per unit of date and a segment lasts 0.1, so points lie 1
            // apart behind the head at x = 20: point 3 is at 17.
            EXPECT_NEAR(first.x, 20 - float(k), 1e-3) << depth << " point " << k;
            EXPECT_EQ(first.x, second.x);
            EXPECT_FLOAT_EQ(first.y, depth);
            EXPECT_NEAR(second.z, halfWidth, 1e-5) << depth << " point " << k;
            EXPECT_NEAR(first.z, -halfWidth, 1e-5);
        }
    }
}

TEST(PSRibbonLookAt, AStripKeptInAnotherBasisThanItsLocatedsStillFacesTheViewer)
{
    // The system is turned a quarter about z: its x is the world's y. The samples are kept in the world.
    KVMISC::CMatrix turned;
    // The arguments are the images of the local axes, so the local point (10, 0, z) lands on (0,
    // 10, z) in the world.
    turned.setRot(CVector(0, 1, 0), CVector(-1, 0, 0), CVector(0, 0, 1));
    CParticleFixture fixture(4);
    fixture.System.setSysMat(&turned);
    CPSRibbonLookAt &strip = fixture.bind(new CPSRibbonLookAt);
    strip.setInterpolationMode(CPSRibbonBase::Linear);
    strip.setSegDuration(0.1f);
    strip.setSampleMatrixMode(PSWorldBasis);
    // Straight up, 10 m in front of the viewer.
    const auto path = [](uint32, float date) { return CVector(10, 0, 10 * date); };
    fixture.add(1, [&](uint32) { return path(0, 0); });
    KVTEST::sampleAlong(fixture, strip, KVTEST::datesUpTo(2, 0.05f), path);
    fixture.draw(strip);

    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    const std::map<uint32, CVector> vertices = verticesOf(fixture.Driver.Draws[0]);
    // Vertices 2 and 3 are the pair of the second point, which has a neighbour on both sides.
    const CVector across = vertices.at(3) - vertices.at(2);
    // The width is twice the default 0.3. Only its length along x matters, whichever vertex comes
    // first, and an offset left in the system's turned basis would show up in y instead.
    EXPECT_NEAR(std::fabs(across.x), 0.6f, 1e-5) << "across the screen";
    EXPECT_NEAR(across.y, 0, 1e-5) << "not along the view";
    EXPECT_NEAR(across.z, 0, 1e-5);
}

TEST(PSRibbonLookAt, APairNextToTheNearDepthMovesOntoIt)
{
    using CViewPoint = CPSRibbonLookAt::CViewPoint;
    const CMatrix identity;
    // The previous point is in front, the next one behind: the pair goes to where the segment crosses y = 0.01.
    const CViewPoint previous{CVector(1, 1, 0), CVector(1, 1, 0)};
    const CViewPoint current{CVector(0, 0.5f, 0), CVector(0, 0.5f, 0)};
    const CViewPoint next{CVector(-1, -0.98f, 0), CVector(0, -0.98f, 0)};
    CVector pair[2];
    // The pair is written through a byte pointer and a stride; a stride of sizeof(CVector) puts
    // the two vertices in pair[0] and pair[1].
    CPSRibbonLookAt::computeLookAtPair(identity, reinterpret_cast<uint8 *>(pair), sizeof(CVector), CVector(1, 0, 0),
                                       CVector(0, 0, 1), current, previous, next, 2);
    // The weight of the previous point: -0.99 / -1.98 = 0.5, so the crossing is the midpoint (0,
    // 0.01, 0).
    const float t = (-0.98f - 0.01f) / (-0.98f - 1.f);
    const CVector crossing = t * previous.Pos + (1 - t) * next.Pos;
    EXPECT_NEAR(crossing.y, 0.01f, 1e-6);
    EXPECT_NEAR((pair[0] + pair[1]).x / 2, crossing.x, 1e-6);
    // The size of 2 reaches to either side of the centre, so the vertices are 4 apart.
    EXPECT_NEAR((pair[0] - pair[1]).norm(), 4, 1e-5);
}

TEST(PSRibbonLookAt, AVersion3RecordKeepsItsUnhalvedCountWithinBoundsAndTheTrailDefaults)
{
    // Only the segment count varies between records, so a refusal can be put down to it alone.
    const auto record = [](uint32 segments)
    {
        return KVTEST::CBytes()
            .u8(3)
            .u8(3)
            .u8(4)
            .u64(0)
            .u32(0)
            .str("old")
            .u32(0)
            .u8(0, 0)
            .u8(1, 0, 1, 2, 3, 4) // colour
            .u8(1, 0)
            .f32(0.5f) // size
            .u8(3)
            .u32(0)
            .u8(1) // material
            .f32(0.25f)
            .u32(segments, 77) // segments, then ignored
            .u8(0)             // not parametric
            .u64(0)            // no texture
            .bytes();
    };
    // The values just outside the accepted range, one on each side.
    for (const uint32 segments : {0u, CPSRibbonBase::MaxNbSegs + 1})
    {
        CPSRibbonLookAt strip;
        const KVTEST::Bytes bytes = record(segments);
        KVMISC::CMemStream in{std::span(bytes)};
        EXPECT_THROW(strip.serial(in), KVMISC::EInvalidDataStream) << segments;
    }

    const KVTEST::Bytes stored = record(6);
    CPSRibbonLookAt strip;
    KVMISC::CMemStream in{std::span(stored)};
    strip.serial(in);
    // Halving, as the oldest ribbon layout needs, would give 3 here.
    EXPECT_EQ(strip.getTailNbSeg(), 6u);
    EXPECT_FLOAT_EQ(strip.getSegDuration(), 0.25f);
    EXPECT_FLOAT_EQ(strip.getSize(), 0.5f);
    EXPECT_EQ(strip.getInterpolationMode(), CPSRibbonBase::Hermitte);
    EXPECT_EQ(strip.getTexture(), nullptr);

    // Writing and reading back shows that the count survives the layout that is written today as
    // well.
    KVMISC::CMemStream out;
    strip.serial(out);
    CPSRibbonLookAt readBack;
    KVMISC::CMemStream again{std::span(out.bytes())};
    readBack.serial(again);
    EXPECT_EQ(readBack.getTailNbSeg(), 6u);
}

TEST(PSRibbonLookAt, AStripWithoutASchemeDrawsItsOwnColourModulatedByTheSystems)
{
    const CRGBA own(200, 100, 50, 255);
    const struct
    {
        const char *Case;
        bool Lit;
        CRGBA User;
        bool Modulated;
    } cases[] = {{"plain", false, CRGBA::White, false},
                 {"user colour", false, CRGBA(128, 128, 128, 255), true},
                 {"lit", true, CRGBA::White, true}};
    for (const auto &[name, lit, user, modulated] : cases)
    {
        CParticleFixture fixture(4);
        CPSRibbonLookAt &strip = fixture.bind(new CPSRibbonLookAt);
        strip.setColor(own);
        strip.enableGlobalColorLighting(lit);
        fixture.System.setUserColor(user);
        fixture.System.setLightingColor(CRGBA(64, 64, 64, 255));
        // The colours must be in place before this update, and the update before the draw that
        // uses them.
        fixture.System.updateColor(0);
        fixture.add(1);
        fixture.draw(strip);

        ASSERT_EQ(fixture.Driver.Draws.size(), 1u) << name;
        const CMaterial &material = fixture.Driver.Draws[0].Material;
        // The strip's own colour stays in the material in every case. The system's colour goes to
        // the constant of stage 1, which is left without a texture when there is nothing to
        // modulate.
        EXPECT_EQ(material.getColor(), own) << name;
        ASSERT_EQ(material.getTexture(1) != nullptr, modulated) << name;
        if (modulated)
        {
            EXPECT_EQ(material.getTexEnv(1).ConstantColor,
                      lit ? fixture.System.getGlobalColorLighted() : fixture.System.getGlobalColor())
                << name;
        }
    }
}
