/*
 * Checks the trails that CPSRibbon sweeps from a shape along a particle's path, with CPSTailDot
 * standing in where a plain line is enough. The drawing tests bind a trail to a particle fixture,
 * place or sample particles, draw, and compare the vertices, indexes, texture coordinates and
 * materials that the fixture's driver recorded. The stream tests build records byte by byte, read
 * them, and check the values, the number of bytes consumed and, for the newest layout, that
 * writing gives the same bytes again. Vertices are numbered slice by slice from the head, which
 * the index arithmetic throughout relies on.
 */
#include "../kinds/fixed_maker.h"
#include "../kinds/stored_systems.h"
#include "support/bytes.h"
#include "support/expected_assertion.h"
#include "trail_fixture.h"
#include "wyx/3d/particle/kinds/ps_ribbon.h"
#include "wyx/3d/particle/kinds/ps_tail_dot.h"
#include "wyx/3d/particle/system/particle_system_shape.h"
#include "wyx/3d/texture/texture_file.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/stream/mem_stream.h"
#include "wyx/misc/stream/stream_exceptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

using namespace KV3D;
using KVMISC::CVector;
using KVTEST::CParticleFixture;
using KVTEST::verticesOf;

namespace
{

// Moves 10 units along x per unit of date, so a segment duration of 0.1 puts the trail's points
// exactly 1 apart. The particle's index plays no part.
CVector alongX(uint32, float date)
{
    return CVector(10 * date, 5, 0);
}

} // namespace

TEST(PSRibbon, BatchesHold512VerticesOrOneTrail)
{
    const struct
    {
        bool Textured;
        uint32 PerBatch;
        // Nine slices of the triangle's 3 corners make 27 vertices. A texture adds a seam corner
        // to each slice, which makes 36. Within 512 vertices that leaves room for 18 trails (486)
        // or 14 (504).
        uint32 VerticesPerTrail;
    } cases[] = {{false, 18, 27}, {true, 14, 36}};
    for (const auto &[textured, perBatch, perTrail] : cases)
    {
        CParticleFixture fixture(32);
        CPSRibbon &ribbon = fixture.bind(new CPSRibbon);
        if (textured)
            ribbon.setTexture(CTextureMem::getWhitePixelTexture());
        // Two trails more than a batch holds, so a second, partly filled draw must follow.
        fixture.add(perBatch + 2);
        fixture.draw(ribbon);

        const auto &draws = fixture.Driver.Draws;
        ASSERT_EQ(draws.size(), 2u) << textured;
        // Each trail has 8 segments of 3 sides, each side made of 2 triangles: 48.
        EXPECT_EQ(draws[0].getPrimitiveCount(), 48 * perBatch);
        EXPECT_EQ(draws[1].getPrimitiveCount(), 48 * 2u);
        EXPECT_EQ(draws[0].BufferName, "CPSRibbon::CVBnPB::VB");
        // Indexes are relative to the batch, so none may reach past the vertices of the trails in
        // it.
        for (const uint32 index : draws[0].Indexes)
            EXPECT_LT(index, perTrail * perBatch);
        EXPECT_EQ(draws[0].UVs.empty(), !textured);
        EXPECT_EQ(ribbon.getNumWantedTris(), (perBatch + 2) * 8);
    }
}

TEST(PSRibbon, TheShapeShrinksFromTheHeadToTheTail)
{
    CParticleFixture fixture(4);
    CPSRibbon &ribbon = fixture.bind(new CPSRibbon);
    // With fixed axes the shape isn't turned to the path, so each corner can be predicted as point
    // + scale * corner.
    ribbon.setOrientation(CPSRibbon::FixedAxes);
    ribbon.setSegDuration(0.1f);
    ribbon.setSize(0.8f);
    fixture.add(1, [](uint32) { return alongX(0, 0); });
    KVTEST::sampleAlong(fixture, ribbon, KVTEST::datesUpTo(2, 0.05f), alongX);
    fixture.draw(ribbon);

    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    const auto vertices = verticesOf(fixture.Driver.Draws[0]);
    ASSERT_EQ(vertices.size(), 27u);
    for (uint32 k = 0; k < 8; ++k)
    {
        // The scale falls evenly from the full size at the head to zero at point 8. Point 3, for
        // example, is at x = 17 with a scale of 0.5.
        const float scale = 0.8f - float(k) * 0.1f;
        const CVector point(20 - float(k), 5, 0);
        for (uint32 q = 0; q < 3; ++q)
        {
            const CVector expected = point + scale * CPSRibbon::Triangle[q];
            EXPECT_NEAR((vertices.at(3 * k + q) - expected).norm(), 0, 1e-3) << "slice " << k << " corner " << q;
        }
    }
    // The last slice, vertices 24 to 26, has zero scale: its three corners meet at x = 20 - 8 =
    // 12.
    for (uint32 q = 0; q < 3; ++q)
        EXPECT_NEAR((vertices.at(24 + q) - CVector(12, 5, 0)).norm(), 0, 1e-3) << "the tail is a point";
}

TEST(PSRibbon, TheShapeKeepsItsSizeAndFixedAxesWhateverBasisTheSamplesAreKeptIn)
{
    // The world offsets of the head slice's corners from the head, for a unit triangle on a particle of a system
    // turned a quarter about z and scaled by 2, moving along the located's x.
    const auto headSlice = [](sint32 sampleMode, CPSRibbon::TOrientation orientation)
    {
        CParticleFixture fixture(8);
        KVMISC::CMatrix system;
        system.rotateZ(1.5707963f);
        system.scale(2.f);
        fixture.System.setSysMat(&system);
        CParticleSystemShape shape;
        // The particle has to outlive the 30 steps of 0.02, or there would be no head left to
        // measure from.
        fixture.Located->setInitialLife(1000);
        CPSRibbon &ribbon = fixture.bind(new CPSRibbon);
        ribbon.setOrientation(orientation);
        ribbon.setSize(1);
        ribbon.setSampleMatrixMode(sampleMode);
        fixture.Located->newElement(CVector(0, 10, 0), CVector(1, 0, 0), nullptr, 0, PSSystemBasis);
        for (uint32 frame = 0; frame < 30; ++frame)
            fixture.System.step(PSPassSimulate, 0.02f, shape, nullptr);
        fixture.draw(ribbon);
        const auto &draw = fixture.Driver.Draws.at(0);
        const auto vertices = verticesOf(draw);
        // The located keeps its positions in the system's basis, so the head needs the system's
        // matrix to reach the world.
        const CVector head = system.mulPoint(fixture.Located->getPos()[0]);
        std::vector<CVector> offsets;
        // The first three vertices are the head slice. The draw's model matrix differs with the
        // sample basis, and applying it brings either kind of vertex into the world.
        for (uint32 corner = 0; corner < 3; ++corner)
            offsets.push_back(draw.State.Model.mulPoint(vertices.at(corner)) - head);
        return offsets;
    };
    for (const auto orientation : {CPSRibbon::AlongPath, CPSRibbon::AlongPathUpright, CPSRibbon::FixedAxes})
    {
        // PSMatrixModeCount names no basis of its own here: it leaves the samples in the located's
        // basis, the reference for the world-basis run.
        const std::vector<CVector> own = headSlice(PSMatrixModeCount, orientation);
        const std::vector<CVector> world = headSlice(PSWorldBasis, orientation);
        for (uint32 corner = 0; corner < 3; ++corner)
        {
            // Along the path the shape's turn about the path follows the basis; its size does not.
            EXPECT_NEAR(world[corner].norm(), own[corner].norm(), 1e-3f) << orientation << " corner " << corner;
            // Only fixed axes promise the same corners in both bases; for the two path
            // orientations the lengths are all that can be compared.
            if (orientation == CPSRibbon::FixedAxes)
            {
                EXPECT_LT((world[corner] - own[corner]).norm(), 1e-3f) << "corner " << corner;
            }
        }
    }
}

// A particle that never moves gives no direction to face, so each corner must fall back exactly
// onto the particle instead of taking a direction from a zero-length segment.
TEST(PSRibbon, AlongThePathTheShapeFacesTheMotionAndAStillParticleCollapses)
{
    for (const bool moving : {true, false})
    {
        CParticleFixture fixture(4);
        CPSRibbon &ribbon = fixture.bind(new CPSRibbon);
        ribbon.setSegDuration(0.1f);
        const auto path = [moving](uint32, float date) { return moving ? alongX(0, date) : CVector(1, 2, 3); };
        // The particle starts where the path is at date 0, so the first sample does not add a jump
        // to the trail.
        fixture.add(1, [&](uint32) { return path(0, 0); });
        KVTEST::sampleAlong(fixture, ribbon, KVTEST::datesUpTo(2, 0.05f), path);
        fixture.draw(ribbon);

        ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
        const auto vertices = verticesOf(fixture.Driver.Draws[0]);
        for (uint32 k = 0; k < 8; ++k)
        {
            for (uint32 q = 0; q < 3; ++q)
            {
                const CVector &vertex = vertices.at(3 * k + q);
                // The path follows x, so a section square to it has the same x at all three
                // corners: 20 - k for slice k.
                if (moving)
                    EXPECT_NEAR(vertex.x, 20 - float(k), 1e-3) << "the section stands across the x axis";
                else
                    EXPECT_EQ(vertex, CVector(1, 2, 3));
            }
        }
    }
}

TEST(PSRibbon, ATextureRunsAlongTheTrailAndAroundTheShapeToItsSeam)
{
    CParticleFixture fixture(4);
    CPSRibbon &ribbon = fixture.bind(new CPSRibbon);
    ribbon.setTexture(CTextureMem::getWhitePixelTexture());
    fixture.add(1);
    fixture.draw(ribbon);

    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    const auto &draw = fixture.Driver.Draws[0];
    std::map<uint32, KVMISC::CUV> uvs;
    // The recorded texture coordinates run parallel to the indexes, not to the vertices. Keying
    // them by index folds the repeated uses of a vertex into one entry.
    for (size_t k = 0; k < draw.Indexes.size(); ++k)
        uvs[draw.Indexes[k]] = draw.UVs.at(k);
    // Nine slices of the triangle's three corners and the seam, which repeats the first.
    ASSERT_EQ(uvs.size(), 36u);
    for (const auto &[vertex, uv] : uvs)
    {
        // The integer division gives the slice and the remainder the corner. Vertex 6 is corner 2
        // of slice 1, so u = 1 / 8 and v = 1 - 2 / 3.
        EXPECT_FLOAT_EQ(uv.u, float(vertex / 4) / 8) << vertex;
        // The first corner has v = 1 and the seam v = 0 at the same place. A single shared vertex
        // could not hold both values, and the last side would run the texture backwards.
        EXPECT_FLOAT_EQ(uv.v, 1 - float(vertex % 4) / 3) << vertex;
    }
}

// A parametric trail is computed from the motion and the system's date, without recorded samples,
// yet it must keep the same order from head to tail.
TEST(PSRibbon, ParametricTrailsRunFromTheHeadLikeSampledOnes)
{
    CParticleFixture fixture(4);
    CPSTailDot &trail = fixture.bind(new CPSTailDot);
    trail.enableColorFading(true);
    fixture.Located->newElement(CVector(0, 10, 0), CVector(1, 0, 0), nullptr, 0, PSSystemBasis);
    fixture.Located->enableParametricMotion(true);
    // Without this check the test could pass on a sampled trail and prove nothing about the
    // parametric path.
    ASSERT_TRUE(trail.isParametric());
    fixture.System.setSystemDate(5);
    fixture.draw(trail);

    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    const auto &draw = fixture.Driver.Draws[0];
    const auto vertices = verticesOf(draw);
    // A tail dot has one vertex per point, so 0 is the head and 8 the tail. The particle moves
    // toward positive x, which makes the newest position the one with the larger x.
    EXPECT_GT(vertices.at(0).x, vertices.at(8).x) << "the head, at full grey, is the newest position";
    EXPECT_EQ(draw.Colors[0], CRGBA(255, 255, 255, 255));
}

// The constant colour is drawn first so that the material already holds it; the scheme set
// afterwards must not leave it there to tint the trail.
TEST(PSRibbon, AColourSchemeThatReplacesAConstantDrawsWithTheSystemsColour)
{
    const struct
    {
        const char *Kind;
        std::function<CPSRibbonBase *()> Make;
    } kinds[] = {{"tail dot", [] { return new CPSTailDot; }},
                 {"ribbon", [] { return new CPSRibbon; }},
                 {"textured ribbon", []
                  {
                      auto *ribbon = new CPSRibbon;
                      ribbon->setTexture(CTextureMem::getWhitePixelTexture());
                      return ribbon;
                  }}};
    for (const auto &[kind, make] : kinds)
    {
        CParticleFixture fixture(8);
        CPSRibbonBase &trail = fixture.bind(make());
        // The colour interface is not reached through CPSRibbonBase, so a cross cast is needed; on
        // a reference it throws if a kind of trail does not have that interface.
        auto &colored = dynamic_cast<CPSColoredParticle &>(trail);
        // Fading is off, so the material's colour comes down to the constant or the scheme alone.
        trail.enableColorFading(false);
        colored.setColor(CRGBA(200, 0, 0, 255));
        fixture.add(2);
        fixture.draw(trail);
        ASSERT_EQ(fixture.Driver.Draws.size(), 1u) << kind;
        EXPECT_EQ(fixture.Driver.Draws[0].Material.getColor(), CRGBA(200, 0, 0, 255)) << kind;

        colored.setColorScheme(std::make_unique<KVTEST::CFixedMaker<CRGBA>>(CRGBA(9, 8, 7, 6)));
        fixture.draw(trail);
        // Still one draw after drawing twice: the recorded list holds only the latest call, so
        // index 0 is the draw made with the scheme.
        ASSERT_EQ(fixture.Driver.Draws.size(), 1u) << kind;
        // The material takes the system's colour and not the maker's (9, 8, 7, 6).
        EXPECT_EQ(fixture.Driver.Draws[0].Material.getColor(), fixture.System.getGlobalColor()) << kind;
    }
}

// The same limits are kept in two ways: the setters assert and leave the ribbon as it was, while
// reading throws EInvalidDataStream.
TEST(PSRibbon, ShapesAreCheckedWhenSetAndRefusedWhenRead)
{
    // Nine slices of 7282 vertices pass 16-bit indexes by two; the 7281 of one point less reach them.
    const std::vector<CVector> many(7281, CVector(1, 0, 0));
    const struct
    {
        const CVector *Points;
        uint32 Count;
        bool PairMode;
        // The text of the condition expected to fail. In pair mode the count must be even and at
        // least 2, otherwise at least 3. A count of 0 is even, so it gets past the first check and
        // fails the second.
        const char *Assertion;
    } refused[] = {{CPSRibbon::Triangle, 3, true, "!(nbPointsInShape & 1)"},
                   {CPSRibbon::Triangle, 2, false, "nbPointsInShape >= 3"},
                   {CPSRibbon::Cross, 0, true, "nbPointsInShape >= 2"},
                   {many.data(), 7281, false, "fitsIndexBuffer"}};
    for (const auto &[points, count, pairMode, assertion] : refused)
    {
        CPSRibbon ribbon;
        {
            KVTEST::CExpectedAssertion expected(assertion);
            ribbon.setShape(points, count, pairMode);
        }
        // A refused call changes neither the shape nor the mode: the ribbon still has its default
        // three corners.
        EXPECT_EQ(ribbon.getNbVerticesInShape(), 3u) << assertion;
        EXPECT_FALSE(ribbon.getPairMode()) << assertion;
    }
    {
        CParticleFixture fixture(8);
        CPSRibbon &ribbon = fixture.bind(new CPSRibbon);
        // The largest shape accepted for 8 segments: with the seam, 9 * 7281 = 65529 vertices,
        // within the 65536 that 16-bit indexes reach. The seam counts even though no texture is
        // set.
        ribbon.setShape(many.data(), 7280, false);
        {
            KVTEST::CExpectedAssertion expected("fitsIndexBuffer");
            // A ninth segment needs a tenth slice, 10 * 7281 = 72810 vertices, so the setter has
            // to check the length against the current shape too.
            ribbon.setTailNbSeg(9);
        }
        EXPECT_EQ(ribbon.getTailNbSeg(), 8u);
        fixture.add(2);
        fixture.draw(ribbon);
        // One such trail is far beyond 512 vertices, but a batch always takes at least one, so two
        // particles give two draws.
        ASSERT_EQ(fixture.Driver.Draws.size(), 2u) << "one trail a batch";
        for (const uint32 index : fixture.Driver.Draws[0].Indexes)
            EXPECT_LT(index, 9u * 7280);

        // The largest shape reads back.
        KVTEST::registerRecordClasses();
        const std::vector<uint8> stored = KVTEST::storedBytes(fixture.System);
        KVMISC::CMemStream in{std::span(stored)};
        std::unique_ptr<CParticleSystem> system;
        in.serialPlainPtr(system);
        const auto &located = dynamic_cast<const CPSLocated &>(*system->getProcess(0));
        EXPECT_EQ(dynamic_cast<const CPSRibbon &>(*located.getBoundObject(0)).getNbVerticesInShape(), 7280u);
    }
    // Builds a record in the newest ribbon layout. The point count, pair mode and orientation
    // vary, and the points written always match the stored count, so a refusal is not caused by
    // the stream running out.
    const auto record = [](uint32 points, bool pairMode, uint32 orientation)
    {
        KVTEST::CBytes bytes;
        bytes.u8(4, 3, 4).u64(0).u32(0).str("").u32(0).u8(0, 0, 3).u32(0, 0, 8).f32(0.06f, 1, 1).u32(3);
        bytes.u8(1, 0, 1, 2, 3, 4).u8(1, 0).f32(0.5f).u8(3).u32(0).u8(1);
        bytes.u32(points);
        for (uint32 k = 0; k < points; ++k)
            bytes.f32(float(k), 0, 0);
        bytes.u8(1).u32(8).u64(0).f32(1, 1).u8(pairMode).u32(orientation);
        return KVTEST::Bytes(bytes);
    };
    const struct
    {
        KVTEST::Bytes Stored;
        const char *Why;
    } cases[] = {{record(2, false, 0), "an outline of two points"},
                 {record(0, true, 0), "no point at all"},
                 {record(3, true, 0), "an odd count in pair mode"},
                 {record(7281, false, 0), "more points than a trail's indexes reach"}};
    for (const auto &[stored, why] : cases)
    {
        CPSRibbon readBack;
        KVMISC::CMemStream in{std::span(stored)};
        EXPECT_THROW(readBack.serial(in), KVMISC::EInvalidDataStream) << why;
    }
    // Four points satisfy pair mode, and the stored orientation 2 reads as FixedAxes.
    const KVTEST::Bytes fine = record(4, true, 2);
    CPSRibbon readBack;
    KVMISC::CMemStream in{std::span(fine)};
    readBack.serial(in);
    EXPECT_TRUE(readBack.getPairMode());
    EXPECT_EQ(readBack.getOrientation(), CPSRibbon::FixedAxes);
    EXPECT_EQ(readBack.getNbVerticesInShape(), 4u);
    EXPECT_FLOAT_EQ(readBack.getSize(), 0.5f);

    KVMISC::CMemStream out;
    readBack.serial(out);
    // Comparing whole buffers also catches fields written in another order or with another width,
    // which the getters above would not show.
    EXPECT_EQ(KVTEST::Bytes(out.bytes().begin(), out.bytes().end()), fine);

    // An orientation that no builder knows is kept, and its trails report and collapse onto their heads.
    const KVTEST::Bytes unknownOrientation = record(4, false, 3);
    CParticleFixture fixture(4);
    auto *unknown = new CPSRibbon;
    KVMISC::CMemStream unknownIn{std::span(unknownOrientation)};
    unknown->serial(unknownIn);
    // Reading keeps the stored number instead of refusing it or replacing it with a known one.
    EXPECT_EQ(unknown->getOrientation(), 3);
    fixture.bind(unknown);
    fixture.add(1);
    // Declared before the draw, since the report comes while the trail is being built and not
    // while the record is read.
    KVTEST::CExpectedAssertion expected("0");
    fixture.draw(*unknown);
    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    for (const CVector &position : fixture.Driver.Draws[0].Positions)
        EXPECT_EQ(position, CVector(0, 10, 0));
    // One report for the single trail, not one for each of its nine slices.
    EXPECT_EQ(expected.count(), 1);
}

TEST(PSRibbon, ATextureIsFollowedByItsUFactorThenItsVFactorWhichNewerRecordsKeepWithoutIt)
{
    KVTEST::registerRecordClasses();
    KVMISC::CMemStream textureOut;
    // Written through the polymorphic pointer so that the bytes hold what a ribbon's record stores
    // for its texture.
    CCountedPtr<ITexture> texture = new CTextureFile("stripe.tga");
    textureOut.serialPolymorphicPtr(texture);

    const KVTEST::Bytes storedTexture(textureOut.bytes().begin(), textureOut.bytes().end());
    // The trail's length is stored in either mode from its version 3, and the scale without a texture from the
    // ribbon's version 4.
    const auto record = [&](uint8 version, bool textured)
    {
        KVTEST::CBytes bytes;
        // The trail part has its own version, 3 inside a ribbon of version 4 and 2 inside an older
        // one; only the newer one carries the extra length written next.
        bytes.u8(version, 3, 4).u64(0).u32(0).str("").u32(0).u8(0, 0, version >= 4 ? 3 : 2).u32(0, 0, 8).f32(0.06f);
        if (version >= 4)
            bytes.f32(1);
        bytes.f32(1).u32(3);
        bytes.u8(1, 0, 1, 2, 3, 4).u8(1, 0).f32(0.5f).u8(3).u32(0).u8(1);
        bytes.u32(4).f32(0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0);
        // A null pointer is stored as eight zero bytes, after which a version 3 record goes
        // straight on to the pair mode.
        bytes.u8(1).u32(8).append(textured ? storedTexture : KVTEST::Bytes(KVTEST::CBytes().u64(0)));
        if (version >= 4 || textured)
            bytes.f32(2, 3);
        bytes.u8(0).u32(0); // neither pair mode nor another orientation
        return KVTEST::Bytes(bytes);
    };
    const struct
    {
        uint8 Version;
        bool Textured;
        // 2 when the record holds the factors (2, 3), and 1 when it has none and both keep their
        // default. Only version 3 without a texture lacks them.
        float UFactor;
    } cases[] = {{3, true, 2}, {3, false, 1}, {4, true, 2}, {4, false, 2}};
    for (const auto &[version, textured, uFactor] : cases)
    {
        const KVTEST::Bytes stored = record(version, textured);
        CPSRibbon ribbon;
        KVMISC::CMemStream in{std::span(stored)};
        ribbon.serial(in);
        EXPECT_EQ(ribbon.getTexture() != nullptr, textured);
        EXPECT_EQ(ribbon.getUFactor(), uFactor) << int(version) << " " << textured;
        EXPECT_EQ(ribbon.getVFactor(), uFactor == 2 ? 3 : 1) << int(version) << " " << textured;
        // The stream must end exactly at the record's end. Looking for the two factors in the
        // wrong case would move the reading by 8 bytes and take the pair mode from the wrong
        // place.
        EXPECT_EQ(in.getPosition(), sint64(stored.size())) << int(version) << " " << textured;
        // Writing uses the newest layout, so a version 3 record cannot come back byte for byte.
        if (version < 4)
            continue;
        KVMISC::CMemStream out;
        ribbon.serial(out);
        EXPECT_EQ(KVTEST::Bytes(out.bytes().begin(), out.bytes().end()), stored) << textured;
    }
}

TEST(PSRibbon, TheOldestLayoutHalvesItsSegmentCountAndGivesTwoOnlyForNone)
{
    // The owner is stored in place, the first time the stream meets it.
    CPSLocated located;
    located.resize(5);
    // The owner goes through a stream of its own, and its bytes are then spliced into each record
    // where the ribbon's owner belongs.
    KVMISC::CMemStream ownerOut;
    CPSLocated *owner = &located;
    ownerOut.serialPlainPtr(owner);
    const auto old = [&](uint32 count)
    {
        KVTEST::CBytes bytes;
        bytes.u8(1).u8(2, 4).append(KVTEST::Bytes(ownerOut.bytes().begin(), ownerOut.bytes().end()));
        bytes.u32(0).str("old").u32(0).u8(0);
        bytes.u8(1, 0, 1, 2, 3, 4).u8(1, 0).f32(0.5f).u8(1, 0).f32(0); // colour, size, dropped angle
        bytes.u8(0, 0).u8(3).u32(0).u8(1).u8(0);                       // ignored, material, ignored
        bytes.u32(count).u64(0).u32(3);
        for (uint32 k = 0; k < 3; ++k)
            bytes.f32(float(k), 1, 0);
        return KVTEST::Bytes(bytes);
    };
    const struct
    {
        uint32 Stored;
        // The stored count is halved and rounded down, and a result of zero becomes 2: 1 gives 0
        // and so 2, while 2 gives 1 and stays 1, and 17 gives 8.
        uint32 NbSegs;
    } cases[] = {{0, 2}, {1, 2}, {2, 1}, {3, 1}, {4, 2}, {17, 8}};
    for (const auto &[stored, nbSegs] : cases)
    {
        CPSRibbon ribbon;
        const KVTEST::Bytes bytes = old(stored);
        KVMISC::CMemStream in{std::span(bytes)};
        ribbon.serial(in);
        EXPECT_EQ(ribbon.getTailNbSeg(), nbSegs) << stored;
        // This layout reads as Linear, unlike the version 3 look-at record, which ends up with
        // Hermitte.
        EXPECT_EQ(ribbon.getInterpolationMode(), CPSRibbonBase::Linear) << stored;
        EXPECT_FLOAT_EQ(ribbon.getSize(), 0.5f) << stored;
        EXPECT_EQ(ribbon.getNbVerticesInShape(), 3u) << stored;
        EXPECT_EQ(in.getPosition(), sint64(bytes.size())) << stored;
        // Reading the record creates a new owner, which the ribbon does not free, so each round
        // has to delete it.
        delete ribbon.getOwner();
    }
}

// Which stage holds the texture depends on how the trail is coloured, so a change of colouring
// between draws may move it. Clearing only the stage in use now would leave the old texture in
// another.
TEST(PSRibbon, NoStageKeepsATextureTakenAwayOrReplaced)
{
    // Both textures are held for the whole test. Their addresses stay distinct, so the comparison
    // by pointer at the end means something, and the plain pointer in the table stays valid.
    const CCountedPtr<ITexture> old = new CTextureFile("old.tga");
    const CCountedPtr<ITexture> replacement = new CTextureFile("new.tga");
    const auto scheme = [](CPSRibbon &ribbon)
    { ribbon.setColorScheme(std::make_unique<KVTEST::CFixedMaker<CRGBA>>(CRGBA(1, 2, 3, 4))); };
    const struct
    {
        const char *Change;
        std::function<void(CPSRibbon &)> Before;
        std::function<void(CPSRibbon &)> After;
        ITexture *Texture;
    } changes[] = {
        {"taken away, faded", [](CPSRibbon &) {}, [](CPSRibbon &) {}, nullptr},
        {"taken away, faded by a scheme", scheme, [](CPSRibbon &) {}, nullptr},
        {"replaced once the scheme went", scheme, [](CPSRibbon &ribbon) { ribbon.setColor(CRGBA::White); },
         replacement},
    };
    for (const auto &[change, before, after, texture] : changes)
    {
        CParticleFixture fixture(4);
        // A user colour other than white makes the system's colour take part in the material,
        // which brings further stages into use.
        fixture.System.setUserColor(CRGBA(10, 20, 30, 40));
        CPSRibbon &ribbon = fixture.bind(new CPSRibbon);
        before(ribbon);
        fixture.add(1);
        ribbon.setTexture(old);
        fixture.draw(ribbon);
        after(ribbon);
        // Drawing between the two changes sets up the stages for the new colouring while the old
        // texture is still in place; only then is it removed or replaced.
        fixture.draw(ribbon);
        ribbon.setTexture(texture);
        fixture.draw(ribbon);
        // Every stage is checked, since a leftover may sit in one that the last draw did not use.
        for (uint32 stage = 0; stage < IDRV_MAT_MAXTEXTURES; ++stage)
            EXPECT_NE(ribbon.getMaterial().getTexture(stage), old) << change << ", stage " << stage;
    }
}
