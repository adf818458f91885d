/*
 * Draws camera-facing quads and faces through a recording driver and checks the vertex buffer
 * chosen, the corners, the texture stages and the stored form. Most tests follow one path: bind a
 * kind to a fixture, configure it, add particles, draw, then read Driver.Draws, which holds the
 * draws of the latest call only. Tests that draw twice look for material or buffer state left by
 * the first draw. The record tests serialize an object, alter the bytes and read them into a new
 * one.
 */
#include "fixed_maker.h"
#include "particle_fixture.h"
#include "support/expected_assertion.h"
#include "support/vector_near.h"
#include "wyx/3d/particle/kinds/ps_face.h"
#include "wyx/3d/particle/kinds/ps_face_look_at.h"
#include "wyx/3d/texture/texture_grouped.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

using namespace KV3D;
using KVTEST::CFixedMaker;
using KVTEST::CParticleFixture;
using KVTEST::expectNear;
using TOperator = CPSMultiTexturedParticle::TOperator;

TEST(PSQuad, PicksTheBufferThatTheSettingsNeed)
{
    CPSQuad::buildVertexBuffers();
    KVTEST::CRecordingDriver driver;
    const CCountedPtr<ITexture> texture = new CTextureMem;
    const CCountedPtr<ITexture> second = new CTextureMem;
    const CCountedPtr<CTextureGrouped> group = new CTextureGrouped;
    const struct
    {
        bool Texture, Group, Colors, MultiTexture, Scroll0, Scroll1;
        TOperator Operator;
        // The rows show how the flags add up: 1 for colours, 2 for a texture or group, 4 more for
        // a group, 8 for a second stage and 16 for the scrolling of that stage. A textured quad
        // whose second stage scrolls gives 2 + 8 + 16 = 26; with Decal the scrolling does not
        // count and 10 remains.
        uint32 Flags;
    } cases[] = {
        {false, false, false, false, false, false, TOperator::Modulate, 0},
        {true, false, true, false, false, false, TOperator::Modulate, 3},
        {false, true, true, false, false, false, TOperator::Modulate, 7},
        {true, false, false, true, false, false, TOperator::Modulate, 10},
        {true, false, false, true, false, true, TOperator::Modulate, 26},
        {true, false, false, true, false, true, TOperator::Decal, 10},
        // A group with a scrolling first stage keeps its own coordinates and adds the second set.
        {false, true, false, true, true, false, TOperator::Modulate, 14},
        {false, true, false, true, true, true, TOperator::Modulate, 30},
    };
    for (const auto &expected : cases)
    {
        CPSFaceLookAt quad;
        if (expected.Texture)
            quad.setTexture(texture);
        if (expected.Group)
            quad.setTextureGroup(group);
        if (expected.Colors)
            quad.setColorScheme(std::make_unique<CFixedMaker<CRGBA>>(CRGBA::Red));
        if (expected.MultiTexture)
        {
            quad.enableMultiTexture();
            quad.setMainOperation(expected.Operator);
            quad.setSecondTexture(second);
            if (expected.Scroll0)
                quad.setScrollSpeed(0, {0.5f, 0});
            if (expected.Scroll1)
                quad.setScrollSpeed(1, {0.5f, 0});
        }
        EXPECT_EQ(quad.getNeededVBFlags(driver), expected.Flags);
        EXPECT_EQ(quad.getNeededVB(driver).getName(), "CPSQuad");
    }
}

TEST(PSFaceLookAt, CornersFaceTheCameraAndBatchesHold800Quads)
{
    CParticleFixture fixture;
    CPSFaceLookAt &quad = fixture.bind(new CPSFaceLookAt);
    // The size is the distance from the centre to a side, so this quad is 4 wide.
    quad.setSize(2);
    // One more than a batch holds, so the second draw has a single quad, whose four corners are
    // easy to name.
    fixture.add(801, [](uint32) { return CVector(0, 10, 0); });
    fixture.draw(quad);

    const auto &draws = fixture.Driver.Draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].getPrimitiveCount(), 800u);
    EXPECT_EQ(draws[1].getPrimitiveCount(), 1u);
    const CVector p(0, 10, 0);
    const CVector i(1, 0, 0);
    const CVector k(0, 0, 1);
    const auto &corners = draws[1].Positions;
    ASSERT_EQ(corners.size(), 4u);
    // The order is top left, top right, bottom right, bottom left, with i to the right and k up.
    expectNear(corners[0], p + 2 * (k - i));
    expectNear(corners[1], p + 2 * (i + k));
    expectNear(corners[2], p + 2 * (i - k));
    expectNear(corners[3], p - 2 * (i + k));

    quad.activateIndependantSizes();
    // The first size keeps the half width at 2, and the second now gives the half height, 0.5.
    quad.getSecondSize().setSize(0.5f);
    fixture.draw(quad);
    const auto &narrow = fixture.Driver.Draws[1].Positions;
    expectNear(narrow[0], p - 2 * i + 0.5f * k);
    expectNear(narrow[1], p + 2 * i + 0.5f * k);
    expectNear(narrow[2], p + 2 * i - 0.5f * k);
    expectNear(narrow[3], p - 2 * i - 0.5f * k);
}

TEST(PSFaceLookAt, StretchingDrawsAKiteAlongTheMotionOnScreen)
{
    CParticleFixture fixture(4);
    CPSFaceLookAt &quad = fixture.bind(new CPSFaceLookAt);
    quad.setSize(1);
    quad.setMotionBlurCoeff(2);
    quad.setMotionBlurThreshold(10);
    // Moves by 1 a second at a depth of 10, which is 0.1 on screen.
    fixture.Located->newElement(CVector(0, 10, 0), CVector(1, 0, 0), nullptr, 0, PSSystemBasis);
    fixture.draw(quad);

    // Seen from the origin along y: now at x/y = 0, a second later at 0.1, so m = -0.1 I and n = 0.1.
    const float n = 0.1f;
    const CVector p(0, 10, 0);
    const CVector d(-1, 0, 0);
    // (0, 1, 0) x (-1, 0, 0) is (0, 0, 1), the direction of the kite's width. The corner behind
    // the motion is drawn out to 2 * 0.01 + 1 = 1.02, while the one in front stays at 1.
    const CVector w = CVector(0, 1, 0).cross(d);
    const auto &corners = fixture.Driver.Draws.at(0).Positions;
    expectNear(corners[0], p - w);
    expectNear(corners[1], p + (2 * n * n + 1) * d);
    expectNear(corners[2], p + w);
    expectNear(corners[3], p - d);
}

TEST(PSFace, CornersLieOnTheBasisAxes)
{
    CParticleFixture fixture;
    CPSFace &face = fixture.bind(new CPSFace);
    face.setSize(3);
    fixture.add(1, [](uint32) { return CVector::Null; });
    fixture.draw(face);
    const auto &corners = fixture.Driver.Draws.at(0).Positions;
    // The size of a face runs from the centre to a corner, unlike that of the look-at quad, which
    // runs to a side.
    expectNear(corners[0], {3, 0, 0});
    expectNear(corners[1], {0, 3, 0});
    expectNear(corners[2], {-3, 0, 0});
    expectNear(corners[3], {0, -3, 0});

    fixture.draw(face, PSPassOpaque);
    EXPECT_TRUE(fixture.Driver.Draws.empty());
}

TEST(PSFace, SharedOrientationsSpinAndEveryParticleHasOne)
{
    CParticleFixture fixture;
    CPSFace &face = fixture.bind(new CPSFace);
    fixture.add(10);
    face.hintRotateTheSame(1, 2, 2);
    float low = 0;
    float high = 0;
    EXPECT_EQ(face.getHintRotateTheSame(low, high), 1u);
    EXPECT_EQ(low, 2.f);
    // Particles born after the hint need an orientation just as the ten that were there when it
    // was given.
    fixture.add(5);
    fixture.draw(face);
    EXPECT_EQ(fixture.Driver.Draws.at(0).getPrimitiveCount(), 15u);

    face.disableHintRotateTheSame();
    EXPECT_EQ(face.getHintRotateTheSame(low, high), 0u);
    // Without the hint the bounds are still written: the 2 from before is replaced by pi in both.
    EXPECT_FLOAT_EQ(low, 3.14159265f);
    EXPECT_FLOAT_EQ(high, 3.14159265f);
}

TEST(PSQuad, AGroupWithASecondStageIsDrawnOnStageZero)
{
    CParticleFixture fixture;
    CPSFaceLookAt &quad = fixture.bind(new CPSFaceLookAt);
    const CCountedPtr<CTextureGrouped> group = new CTextureGrouped;
    quad.setTextureGroup(group);
    quad.enableMultiTexture();
    quad.setSecondTexture(new CTextureMem);
    fixture.add(2);
    fixture.draw(quad);
    // The group takes the place of a plain texture: it is texture 0 although setTexture() is not
    // called here.
    EXPECT_EQ(fixture.Driver.Draws.at(0).Material.getTexture(0), group.get());
}

TEST(PSQuad, KeepsItsOwnColourUnderASecondStage)
{
    const CRGBA red(255, 0, 0, 255);
    for (const CRGBA user : {CRGBA::White, CRGBA(128, 128, 128, 255)})
    {
        CParticleFixture fixture;
        CPSFaceLookAt &quad = fixture.bind(new CPSFaceLookAt(new CTextureMem));
        quad.setColor(red);
        quad.enableMultiTexture();
        quad.setSecondTexture(new CTextureMem);
        fixture.System.setUserColor(user);
        fixture.System.updateColor(0);
        fixture.add(1);
        fixture.draw(quad);
        ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
        // The buffer has no colours: the material's is the quad's, under the system's.
        EXPECT_TRUE(fixture.Driver.Draws[0].Colors.empty());
        CRGBA drawn = red;
        // Under a white system the colour must arrive unchanged. Going through modulate() could
        // lose a step to rounding, so the product is expected only for the grey system.
        if (user != CRGBA::White)
            drawn.modulate(fixture.System.getGlobalColor(), red);
        EXPECT_EQ(fixture.Driver.Draws[0].Material.getColor(), drawn) << int(user.R);
    }
}

TEST(PSFaceLookAt, TheSecondSizeFollowsTheParticles)
{
    CParticleFixture fixture;
    CPSFaceLookAt &quad = fixture.bind(new CPSFaceLookAt);
    auto scheme = std::make_unique<CFixedMaker<float>>(1.f, true);
    // Taken before the move; the maker lives on in the quad, so its counters can be read
    // afterwards.
    auto &secondSizes = *scheme;
    quad.activateIndependantSizes();
    quad.getSecondSize().setSizeScheme(std::move(scheme));
    fixture.add(3);
    // The maker of the second size must hear of births, deaths and the capacity, or its values
    // would no longer match the particles by index.
    fixture.Located->deleteElement(0);
    EXPECT_EQ(secondSizes.Births, 3);
    EXPECT_EQ(secondSizes.Deaths, 1);
    EXPECT_EQ(secondSizes.Capacity, fixture.Located->getMaxSize());
}

TEST(PSFace, RefusesAStoredCountOfOrientationsAbove65535)
{
    CPSFace face;
    face.hintRotateTheSame(2, 1, 1);
    KVMISC::CMemStream out;
    face.serial(out);
    std::vector<uint8> stored(out.bytes().begin(), out.bytes().end());
    // The count and the two bounds end the record.
    const size_t count = stored.size() - 12;
    EXPECT_EQ(stored[count], 2);
    // The count is four bytes, low byte first, so this adds 65536 to the 2. The low 16 bits are
    // still 2, and a reader that narrowed the value before checking it would accept the record.
    stored[count + 2] = 1; // 65538
    KVMISC::CMemStream in{std::span(stored)};
    CPSFace readBack;
    EXPECT_THROW(readBack.serial(in), KVMISC::EStream);
}

TEST(PSFaceLookAt, AFirstVersionHasNoSecondSizeNorAlignment)
{
    CPSFaceLookAt quad;
    // Both are switched on so that false after reading shows the defaults and not what was
    // written.
    quad.setAlignOnMotion(true);
    quad.setAlignOnZAxis(true);
    KVMISC::CMemStream out;
    quad.serial(out);
    // Version 1 ends after the stretching, here without its threshold.
    std::vector<uint8> old(out.bytes().begin(), out.bytes().end() - 13);
    old[0] = 1;
    KVMISC::CMemStream in{std::span(old)};
    CPSFaceLookAt readBack;
    readBack.serial(in);
    // The whole record is used, and nothing is asked for beyond its end.
    EXPECT_EQ(size_t(in.getPosition()), old.size());
    EXPECT_FALSE(readBack.getAlignOnMotion());
    EXPECT_FALSE(readBack.getAlignOnZAxis());
    EXPECT_FALSE(readBack.hasIndependantSizes());
}

TEST(PSQuad, LeavingMultiTexturingRebuildsStageZero)
{
    // Decal replaces the colours; the bump operator, where the driver offsets coordinates, draws the bump map first.
    for (const TOperator op : {TOperator::Decal, TOperator::EnvBumpMap})
    {
        CParticleFixture fixture;
        const CCountedPtr<ITexture> primary = new CTextureMem;
        CPSFaceLookAt &quad = fixture.bind(new CPSFaceLookAt(primary));
        quad.enableMultiTexture();
        quad.setMainOperation(op);
        quad.setSecondTexture(new CTextureMem);
        fixture.add(2);
        // This draw puts the two-stage set-up into the material; without it there would be nothing
        // to undo.
        fixture.draw(quad);
        quad.enableMultiTexture(false);
        fixture.draw(quad);
        ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
        const CMaterial &drawn = fixture.Driver.Draws[0].Material;
        EXPECT_EQ(drawn.getTexture(0), primary.get()) << int(op);
        EXPECT_EQ(drawn.getTexEnvOpRGB(0), CMaterial::TTexOperator::Modulate) << int(op);
        // Texture addressing serves the bump map and would distort the plain texture if it stayed
        // on.
        EXPECT_FALSE(drawn.texAddrEnabled()) << int(op);
        EXPECT_EQ(drawn.getTexture(1), nullptr) << int(op);
    }
}

TEST(PSQuad, ScrollsAtTheMainSpeedWhileTheAlternateIsOff)
{
    // A driver that cannot bump, and an alternate texture kept while the alternate is off: the first stage is drawn
    // alone, at the main speed, whatever the alternate speed.
    const struct
    {
        KVMISC::CVec2 Main, Alternate;
        // The wrap mode follows the main speed: moving coordinates leave the range 0 to 1 and need
        // Repeat, still ones are clamped.
        ITexture::WrapMode Wrap;
    } cases[] = {{{0, 0}, {1, 0}, ITexture::Clamp}, {{1, 0}, {0, 0}, ITexture::Repeat}};
    for (const auto &[main, alternate, wrap] : cases)
    {
        CParticleFixture fixture;
        fixture.System.setSystemDate(2);
        // A quad that scrolls its first stage, in the buffer that a scrolling quad below uses too.
        CPSFaceLookAt &other = fixture.bind(new CPSFaceLookAt(new CTextureMem));
        other.enableMultiTexture();
        other.setSecondTexture(new CTextureMem);
        // At date 2 this puts u from 5 to 6 into the shared buffer. If the next quad did not write
        // its own coordinates, those would show up in its draw.
        other.setScrollSpeed(0, {2.5f, 0});
        fixture.add(1);
        fixture.draw(other);

        const CCountedPtr<ITexture> primary = new CTextureMem;
        CPSFaceLookAt &quad = fixture.bind(new CPSFaceLookAt(primary));
        quad.enableMultiTexture();
        quad.setMainOperation(TOperator::EnvBumpMap);
        quad.setSecondTexture(new CTextureMem);
        quad.setAlternateSecondTexture(new CTextureMem);
        quad.setScrollSpeed(0, main);
        quad.setAlternateScrollSpeed(0, alternate);
        // Taken away only after the first quad is drawn. With neither capability the driver cannot
        // offset coordinates by a bump map.
        fixture.Driver.Caps.Operator8 = false;
        fixture.Driver.Caps.AddressingModes = 0;
        fixture.draw(quad);

        ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
        const auto &uvs = fixture.Driver.Draws[0].UVs;
        ASSERT_EQ(uvs.size(), 4u);
        // Speed times date: 1 * 2 = 2, so u runs from 2 to 3, and from 0 to 1 in the still case.
        const float u = main.x * 2;
        const std::array<KVMISC::CUV, 4> expected{{{u, 0}, {u + 1, 0}, {u + 1, 1}, {u, 1}}};
        for (uint32 corner = 0; corner < 4; ++corner)
        {
            EXPECT_EQ(uvs[corner].u, expected[corner].u) << main.x << " " << corner;
            EXPECT_EQ(uvs[corner].v, expected[corner].v) << main.x << " " << corner;
        }
        EXPECT_EQ(primary->getWrapS(), wrap) << main.x;
    }
}

TEST(PSQuad, BumpsWithNoStageForItFromThePrimaryTextureAlone)
{
    // The driver has the bump operation, on none of its stages: the second texture that the operator before added
    // is not drawn any more.
    CParticleFixture fixture;
    fixture.Driver.Caps.AddressingModes = 0;
    fixture.Driver.Caps.Operator8Stages = 0;
    const CCountedPtr<ITexture> primary = new CTextureMem;
    CPSFaceLookAt &quad = fixture.bind(new CPSFaceLookAt(primary));
    quad.enableMultiTexture();
    quad.setMainOperation(TOperator::Add);
    quad.setSecondTexture(new CTextureMem);
    fixture.add(1);
    // Leaves the second texture in stage 1, which the draw after the change of operator must
    // clear.
    fixture.draw(quad);
    quad.setMainOperation(TOperator::EnvBumpMap);
    fixture.draw(quad);
    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    const CMaterial &drawn = fixture.Driver.Draws[0].Material;
    EXPECT_EQ(drawn.getTexture(0), primary.get());
    EXPECT_EQ(drawn.getTexture(1), nullptr);
}

TEST(PSFace, SharedOrientationsAreChargedToWhatARecordMayUnfoldTo)
{
    CPSFace face;
    face.hintRotateTheSame(2, 1, 1);
    KVMISC::CMemStream out;
    face.serial(out);
    std::vector<uint8> stored(out.bytes().begin(), out.bytes().end());
    // The count and the two bounds end the record: 65535 orientations, 2.6 MB, from a few bytes.
    const size_t count = stored.size() - 12;
    // 0xFFFF is within the limit for a count, so only the memory it would take can make the reader
    // refuse it.
    stored[count] = 0xFF;
    stored[count + 1] = 0xFF;
    KVMISC::CMemStream in{std::span(stored)};
    // All but 1 MB of the allowance is used up beforehand, so the 2.6 MB of orientations no longer
    // fit.
    in.claimUnstoredBytes(KVMISC::IStream::UnstoredBytesGranted - (1 << 20));
    CPSFace readBack;
    EXPECT_THROW(readBack.serial(in), KVMISC::EStream);
}

TEST(PSFace, TakesNoMoreSharedOrientationsThanARecordHolds)
{
    CPSFace face;
    KVTEST::CExpectedAssertion expected("nbConfiguration <= MaxStoredConfigurations");
    face.hintRotateTheSame(CPSFace::MaxStoredConfigurations + 1, 1, 2);
    float low = 0;
    float high = 0;
    // The request is reported and cut to the limit, so that what is set can also be stored and
    // read back.
    EXPECT_EQ(face.getHintRotateTheSame(low, high), CPSFace::MaxStoredConfigurations);
}
