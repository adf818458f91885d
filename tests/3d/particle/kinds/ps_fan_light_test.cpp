/*
 * Exercises fan lights and shock waves through their drawn geometry, their stored records and the
 * limits of their setters. The drawing tests go through CParticleFixture and read the recorded
 * triangles, while the record tests serialise an object, alter or shorten the bytes and read them
 * into a new one. For fan lights, the number of blades and the phase smoothing bound each other,
 * which both the setter test and the corrupted records rely on.
 */
#include "particle_fixture.h"
#include "support/bytes.h"
#include "support/expected_assertion.h"
#include "wyx/3d/particle/kinds/ps_shock_wave.h"
#include "wyx/3d/texture/texture_mem.h"
#include "wyx/misc/stream/mem_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace KV3D;
using KVTEST::CParticleFixture;

TEST(PSFanLight, DrawsBatchesOfFansThatStayInsideTheirBuffers)
{
    CParticleFixture fixture;
    CPSFanLight &fan = fixture.bind(new CPSFanLight(3));
    // With 3 blades a batch takes 102 fans, so 103 fans split into 306 triangles and 3.
    fixture.add(103);
    fixture.draw(fan);
    const auto &draws = fixture.Driver.Draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].VerticesEach, 3u);
    EXPECT_EQ(draws[0].getPrimitiveCount(), 102u * 3);
    EXPECT_EQ(draws[1].getPrimitiveCount(), 3u);
    // The centre of the last fan, then its rim around it.
    EXPECT_EQ(draws[1].Positions[0], CVector(102, 10, 0));
    EXPECT_EQ(draws[1].Colors[0], CRGBA::White);
    EXPECT_EQ(draws[1].Colors[1], CRGBA::Black);
    EXPECT_EQ(fan.getNumWantedTris(), 103u * 3);
}

TEST(PSFanLight, ATextureTakenAwayLeavesTheMaterial)
{
    CParticleFixture fixture;
    CPSFanLight &fan = fixture.bind(new CPSFanLight(3));
    fixture.add(1);
    // This counted reference keeps the texture alive after the fan lets go of it, so the address
    // of the first texture cannot be reused during the test.
    const CCountedPtr<ITexture> texture = new CTextureMem;
    fan.setTexture(texture);
    fixture.draw(fan);
    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    EXPECT_EQ(fixture.Driver.Draws[0].Material.getTexture(0), texture.get());

    fan.setTexture(nullptr);
    fixture.draw(fan);
    ASSERT_EQ(fixture.Driver.Draws.size(), 1u);
    // Taking the texture away must replace it with the white pixel texture; both the recorded draw
    // and the fan's own material are checked, so a stale pointer in either one shows.
    EXPECT_EQ(fixture.Driver.Draws[0].Material.getTexture(0), CTextureMem::getWhitePixelTexture());
    EXPECT_EQ(fan.getMaterial().getTexture(0), CTextureMem::getWhitePixelTexture());
}

TEST(PSFanLight, RefusesStoredBladesThatLeaveThePhaseTable)
{
    CPSFanLight fan(8);
    KVMISC::CMemStream out;
    fan.serial(out);
    const std::vector<uint8> stored(out.bytes().begin(), out.bytes().end());
    // The smoothing follows the material, before the fluctuation, the null texture and the flicker speed at the end.
    const size_t smoothing = stored.size() - 4 - 8 - 4 - 4;
    // Smoothing must stay below the blade count: with 8 blades, 7 is the highest value the setter
    // keeps, so 8 is the first one to refuse.
    for (const uint32 value : {8u, 32u})
    {
        std::vector<uint8> bad = stored;
        // Overwriting one byte sets the whole field, because the fan was stored with the default
        // smoothing of 0 and the remaining bytes are zero.
        bad[smoothing] = uint8(value);
        KVMISC::CMemStream in{std::span(bad)};
        CPSFanLight readBack;
        EXPECT_THROW(readBack.serial(in), KVMISC::EStream) << value;
    }
    // The unaltered record must still load, which ties the exceptions above to the changed byte.
    CPSFanLight readBack;
    KVMISC::CMemStream in{std::span(stored)};
    readBack.serial(in);
    EXPECT_EQ(readBack.getNbFans(), 8u);
}

TEST(PSShockWave, DrawsRingsOfTwoTrianglesASegment)
{
    CParticleFixture fixture;
    CPSShockWave &wave = fixture.bind(new CPSShockWave(9, 0.8f));
    wave.setSize(1);
    // A ring of 9 segments has 18 triangles and a batch takes 51 such rings, so the 52nd opens a
    // second draw.
    fixture.add(52, [](uint32) { return CVector::Null; });
    fixture.draw(wave);
    const auto &draws = fixture.Driver.Draws;
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].getPrimitiveCount(), 51u * 18);
    EXPECT_EQ(draws[1].getPrimitiveCount(), 18u);
    for (const CVector &point : draws[1].Positions)
    {
        // Rings are centred on the origin, so the norm is the radius: 1 on the outer edge and 1 -
        // 0.8 = 0.2 on the inner one.
        const float radius = point.norm();
        EXPECT_TRUE(std::fabs(radius - 1) < 1e-5f || std::fabs(radius - 0.2f) < 1e-5f) << radius;
        EXPECT_NEAR(point.z, 0, 1e-6f) << "in the default plane";
    }

    CParticleFixture wideFixture;
    CPSShockWave &wide = wideFixture.bind(new CPSShockWave(64, 0.8f));
    // Eight rings are one more than a batch of this width holds; each has 64 * 2 = 128 triangles.
    wideFixture.add(8);
    wideFixture.draw(wide);
    ASSERT_EQ(wideFixture.Driver.Draws.size(), 2u) << "7 rings of 64 segments a batch";
    EXPECT_EQ(wideFixture.Driver.Draws[0].getPrimitiveCount(), 7u * 128);
}

TEST(PSShockWave, AnUnboundRingTakesAUFactorAndStoredSegmentsAreBounded)
{
    CPSShockWave wave;
    wave.setUFactor(2);
    EXPECT_EQ(wave.getUFactor(), 2.f);
    KVMISC::CMemStream out;
    wave.serial(out);
    // The copy is altered in place below: three fields of 4 bytes end the record, so the segment
    // count starts 12 bytes from its end. A count of 64 is drawn in the test above, and 65 must be
    // refused.
    std::vector<uint8> stored(out.bytes().begin(), out.bytes().end());
    // The segment count, ring width and U factor end the record.
    stored[stored.size() - 12] = 65;
    KVMISC::CMemStream in{std::span(stored)};
    CPSShockWave readBack;
    EXPECT_THROW(readBack.serial(in), KVMISC::EStream);
}

TEST(PSFanLight, SettersKeepTheBladesInsideThePhaseTable)
{
    CPSFanLight fan(8);
    {
        KVTEST::CExpectedAssertion assertion;
        fan.setPhaseSmoothing(40);
    }
    // The setter reports 40 and then clamps it to one less than the 8 blades.
    EXPECT_EQ(fan.getPhaseSmoothing(), 7u);
    {
        KVTEST::CExpectedAssertion assertion;
        fan.setNbFans(1000);
    }
    // The limit on blades moves with the smoothing, still 7 from the step above: 1000 is cut to 7
    // + 128 = 135.
    EXPECT_EQ(fan.getNbFans(), 7u + 128);
}

namespace
{

/// The record of `object` as its first version stored it: the same fields without the last `newBytes`.
template <class T>
std::vector<uint8> asVersion1(T &object, size_t newBytes)
{
    KVMISC::CMemStream out;
    object.serial(out);
    std::vector<uint8> stored(out.bytes().begin(), out.bytes().end() - newBytes);
    stored[0] = 1;
    return stored;
}

} // namespace

TEST(PSFanLight, AFirstVersionKeepsTheDefaultsOfWhatItLacks)
{
    CPSFanLight fan(8);
    // Neither value is a default, so reading 0 and 1.5 back proves that the reader kept its
    // defaults and took nothing from the record for them.
    fan.setPhaseSmoothing(2);
    fan.setFluctuationFactor(3);
    const std::vector<uint8> old = asVersion1(fan, 4 + 4 + 8);
    KVMISC::CMemStream in{std::span(old)};
    CPSFanLight readBack;
    readBack.serial(in);
    EXPECT_EQ(readBack.getNbFans(), 8u);
    EXPECT_EQ(readBack.getPhaseSmoothing(), 0u);
    EXPECT_EQ(readBack.getFluctuationFactor(), 1.5f);

    CPSShockWave wave(12, 0.5f);
    wave.setUFactor(2);
    const std::vector<uint8> oldWave = asVersion1(wave, 4);
    KVMISC::CMemStream waveIn{std::span(oldWave)};
    CPSShockWave waveBack;
    waveBack.serial(waveIn);
    EXPECT_EQ(waveBack.getNbSegs(), 12u);
    EXPECT_EQ(waveBack.getUFactor(), 1.f);
}

TEST(PSFanLight, SmoothedBladesReturnToTheFirstRadius)
{
    CParticleFixture fixture;
    CPSFanLight &fan = fixture.bind(new CPSFanLight(8));
    fan.setPhaseSmoothing(2);
    fan.setSize(2);
    fixture.add(1, [](uint32) { return CVector::Null; });
    fixture.draw(fan);
    const auto &draw = fixture.Driver.Draws.at(0);
    ASSERT_EQ(draw.getPrimitiveCount(), 8u);
    // Triangle j is (centre, rim j, rim j + 1). Blade j points an eighth of a turn after the one before, on the
    // camera's right and up axes; a radius below zero puts its tip on the other side.
    std::vector<float> radii;
    for (uint32 blade = 0; blade <= 8; ++blade)
    {
        // Rim j is the second vertex of triangle j, so blade 5 is at index 16. Blade 8 has no
        // triangle of its own and is read from the last vertex of triangle 7, index 23.
        const CVector &tip = blade < 8 ? draw.Positions[3 * blade + 1] : draw.Positions[3 * 7 + 2];
        const double angle = 2 * 3.14159265358979323846 * (blade % 8) / 8;
        // Projecting the tip on the blade's direction keeps the sign of the radius, which a norm
        // would lose.
        radii.push_back(float(tip.x * std::cos(angle) + tip.z * std::sin(angle)));
    }
    EXPECT_NEAR(radii[6], radii[5], 1e-5f);
    // Smoothing 2 makes the last two blades run from blade 5 toward blade 0 in half steps,
    // starting at zero. With radii 0.4 at blade 5 and 1.0 at blade 0, blade 6 stays at 0.4 and
    // blade 7 gets 0.7.
    EXPECT_NEAR(radii[7], radii[5] + (radii[0] - radii[5]) / 2, 1e-5f);
    EXPECT_NEAR(radii[8], radii[0], 1e-5f) << "the closing vertex takes the first radius";
    for (const float radius : radii)
        EXPECT_LE(std::fabs(radius - 1), 1.5f + 1e-5f) << "half the size, give or take the fluctuation";
}
