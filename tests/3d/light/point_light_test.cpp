/*
 * Exercises the point light both through its setters and through bytes laid out by hand as a
 * stored light, and expects the same clamped ranges and finite results either way. Tables of rows
 * feed in the limits: NaN, infinity, reversed ranges and vectors without a direction. The rest
 * covers the weights a light collects from the corners of a cell, and the array of named lights,
 * which is read, rebuilt, saved and sorted.
 */
#include "support/records.h"
#include "wyx/3d/driver/light.h"
#include "wyx/3d/light/light_influence_interpolator.h"
#include "wyx/3d/light/point_light_named_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace KV3D;
using namespace KVTEST;

namespace
{

constexpr float Pi = std::numbers::pi_v<float>;

/// What every version of a light ends with.
CBytes commonFields()
{
    // Position, then three colours of four bytes each, with ambient 1 to 4 and diffuse 5 to 8,
    // then the fade from 4 to 8.
    return CBytes().f32(1, 2, 3).u8(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12).f32(4, 8);
}

CBytes namedSpot()
{
    // Two version bytes come first, one for the named light and one for the light inside it, then
    // the sun ambient flag, the type, the direction and both cone angles.
    CBytes bytes = CBytes().u8(1, 2, 1).u32(1).f32(0, 0, -1, 0.25, 0.5).append(commonFields());
    return bytes.str("fire").u8(20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31).u32(7);
}

} // namespace

TEST(PointLight, FadesWithDistanceAndAngle)
{
    const float diagonal = std::sqrt(0.5f);
    // The fade is (End - distance) / (End - Begin), with the radius first taken off the distance:
    // 25 with radius 5 counts as 20, so (30 - 20) / 20 = 0.5. The row -5, -10 is clamped to 0, 0,
    // which means no fade, hence 1 even at 1e6. In a cone the cosine is interpolated: 60 degrees
    // off the axis gives 0.5 / 0.7071, as the cosine is 0.7071 at the begin angle and 0 at the
    // end.
    const struct
    {
        CPointLight::TType Type;
        float Begin, End;
        CVector Position;
        float Radius, Expected;
    } cases[] = {
        {CPointLight::PointLight, 10, 30, {9, 0, 0}, 0, 1},
        {CPointLight::PointLight, 10, 30, {25, 0, 0}, 0, 0.25f},
        {CPointLight::PointLight, 10, 30, {25, 0, 0}, 5, 0.5f},
        {CPointLight::PointLight, 10, 5, {10, 0, 0}, 0, 0},
        {CPointLight::PointLight, -5, -10, {1e6f, 0, 0}, 0, 1},
        {CPointLight::SpotLight, 10, 30, {0, 20, 0}, 0, 0.5f},
        {CPointLight::SpotLight, 10, 30, {std::sqrt(3.f), 1, 0}, 0, 0.5f / diagonal},
        {CPointLight::SpotLight, 10, 30, {0, -2, 0}, 0, 0},
        {CPointLight::SpotLight, 10, 30, {0, 0, 0}, 0, 1},
        {CPointLight::SpotLight, 10, 30, {0, -2, 0}, 3, 1},
        {CPointLight::SpotLight, 10, 30, {0, -4, 0}, 3, 0},
    };
    for (const auto &[type, begin, end, position, radius, expected] : cases)
    {
        CPointLight light;
        light.setType(type);
        light.setupAttenuation(begin, end);
        // A sphere of radius 3 centred 2 behind the spot contains the light itself and counts as
        // fully lit; centred 4 behind, it does not, and gets 0.
        EXPECT_NEAR(light.computeAttenuation(position, position.norm(), radius), expected, 1e-5) << position.toString();
    }
}

TEST(PointLight, TellsWhetherAnAttenuationWouldChangeItAsClamped)
{
    // An end below the begin, or a begin below 0, is stored clamped: asking again for the same is no change.
    const struct
    {
        float Begin, End, StoredBegin, StoredEnd;
    } cases[] = {{2, 5, 2, 5}, {5, 2, 5, 5}, {-1, 3, 0, 3}, {-3, -1, 0, 0}};
    for (const auto &c : cases)
    {
        CPointLight light;
        // The range a new light starts with has to differ from each row, or this fails before
        // anything is set.
        EXPECT_FALSE(light.hasAttenuation(c.Begin, c.End)) << c.Begin << " " << c.End;
        light.setupAttenuation(c.Begin, c.End);
        EXPECT_EQ(light.getAttenuationBegin(), c.StoredBegin);
        EXPECT_EQ(light.getAttenuationEnd(), c.StoredEnd);
        EXPECT_TRUE(light.hasAttenuation(c.Begin, c.End)) << c.Begin << " " << c.End;
        EXPECT_TRUE(light.hasAttenuation(c.StoredBegin, c.StoredEnd)) << c.Begin << " " << c.End;
        // One past the stored end is a real change in each row: -3, -1 is stored as 0, 0, while
        // -3, 1 would be stored as 0, 1.
        EXPECT_FALSE(light.hasAttenuation(c.Begin, c.StoredEnd + 1)) << c.Begin << " " << c.End;
        EXPECT_FALSE(light.hasAttenuation(c.StoredBegin + 0.5f, c.StoredEnd + 1)) << c.Begin << " " << c.End;
    }
}

TEST(PointLight, TakesNaNAsTheBottomOfEachRangeFromASetterOrAFile)
{
    const float nan = std::nanf("");
    const struct
    {
        float Begin, End, StoredBegin, StoredEnd;
    } cases[] = {{nan, 20, 0, 20}, {5, nan, 5, 5}, {nan, nan, 0, 0}};
    for (const auto &c : cases)
    {
        CPointLight light;
        light.setType(CPointLight::SpotLight);
        light.setupAttenuation(c.Begin, c.End);
        EXPECT_EQ(light.getAttenuationBegin(), c.StoredBegin) << c.Begin << " " << c.End;
        EXPECT_EQ(light.getAttenuationEnd(), c.StoredEnd) << c.Begin << " " << c.End;
        // NaN never compares equal, so the request has to be clamped before it is compared with
        // the stored range.
        EXPECT_TRUE(light.hasAttenuation(c.Begin, c.End)) << c.Begin << " " << c.End;

        // A tenth of each row stays below Pi (20 becomes 2 radians), so the upper limit of the
        // angles plays no part here.
        light.setupSpotAngle(c.Begin / 10, c.End / 10);
        EXPECT_EQ(light.getSpotAngleBegin(), c.StoredBegin / 10) << c.Begin << " " << c.End;
        EXPECT_EQ(light.getSpotAngleEnd(), c.StoredEnd / 10) << c.Begin << " " << c.End;

        const Bytes stored =
            CBytes().u8(2, 0).u32(1).f32(0, 1, 0, c.Begin / 10, c.End / 10, 0, 0, 0).fill(12).f32(c.Begin, c.End);
        for (const CPointLight &read : {light, readStored<CPointLight>(stored)})
        {
            CLight record;
            read.setupDriverLight(record, 255);
            EXPECT_TRUE(std::isfinite(record.getQuadraticAttenuation())) << c.Begin << " " << c.End;
            EXPECT_TRUE(std::isfinite(record.getExponent())) << c.Begin << " " << c.End;
            // When both values are NaN both angles become 0 and this point lies right on the axis,
            // where a bare ratio of cosine differences would be 0 / 0.
            EXPECT_FALSE(std::isnan(read.computeAttenuationAt({0, 1, 0}))) << c.Begin << " " << c.End;
        }
    }
}

TEST(PointLight, TakesAnInfiniteDistanceAsTheFarthestOneAndIsFullyLitUpToItsFade)
{
    const float inf = INFINITY;
    // This is about 8.5e37, so the finite 3e38 in the last row is brought down to it as well.
    const float farthest = 0x1p126f;
    const struct
    {
        float Begin, End, StoredBegin, StoredEnd, AtTwenty;
    } cases[] = {{10, inf, 10, farthest, 1},
                 {0, inf, 0, farthest, 1},
                 {inf, inf, farthest, farthest, 1},
                 {inf, 5, farthest, farthest, 1},
                 {10, 3e38f, 10, farthest, 1}};
    for (const auto &c : cases)
    {
        CPointLight light;
        light.setType(CPointLight::SpotLight);
        light.setupAttenuation(c.Begin, c.End);
        EXPECT_EQ(light.getAttenuationBegin(), c.StoredBegin) << c.Begin << " " << c.End;
        EXPECT_EQ(light.getAttenuationEnd(), c.StoredEnd) << c.Begin << " " << c.End;
        EXPECT_TRUE(light.hasAttenuation(c.Begin, c.End)) << c.Begin << " " << c.End;

        const Bytes stored = CBytes().u8(2, 0).u32(1).f32(0, 1, 0, 0.5, 1, 0, 0, 0).fill(12).f32(c.Begin, c.End);
        for (const CPointLight &read : {light, readStored<CPointLight>(stored)})
        {
            // Beside 2^126 both 10 and 20 are lost in rounding, so (End - 20) / (End - 10) is
            // exactly 1. With an infinite end it would be infinity over infinity, which is NaN.
            EXPECT_EQ(read.computeAttenuationAt({0, 20, 0}), c.AtTwenty) << c.Begin << " " << c.End;
            CLight record;
            read.setupDriverLight(record, 255);
            EXPECT_TRUE(std::isfinite(record.getQuadraticAttenuation())) << c.Begin << " " << c.End;
        }
    }
}

TEST(PointLight, KeepsItsSpotDirectionForAVectorThatNamesNone)
{
    CPointLight light;
    light.setupSpotDirection({0, 0, -4});
    for (const CVector &none : {CVector::Null, CVector(std::nanf(""), 0, 1), CVector(0, INFINITY, 0)})
    {
        light.setupSpotDirection(none);
        EXPECT_EQ(light.getSpotDirection(), CVector(0, 0, -1)) << none.toString();
    }
    // Squared as a float, 1e-30 underflows to 0, so a plain length would take this vector for a
    // null one although it has a direction.
    light.setupSpotDirection({1e-30f, 0, 0});
    EXPECT_EQ(light.getSpotDirection(), CVector::I);
}

TEST(PointLight, HoldsASpotReadFromAFileToAUnitDirectionAndAnswersNoNaN)
{
    // Begin and end angles 0.5 and 1; the places are 5 from the light, one on the axis and one 1.2 off it.
    const CVector onAxis(0, 5, 0);
    // Both places are nearer than 10, where the distance fade begins, so the cone alone decides
    // between 1 and 0.
    const CVector outside(5 * std::sin(1.2f), 5 * std::cos(1.2f), 0);
    const struct
    {
        CVector Position, Direction, StoredDirection;
        float OnAxis, Outside;
    } cases[] = {
        {CVector::Null, {0, 4, 0}, CVector::J, 1, 0},
        {CVector::Null, {std::nanf(""), 0, 0}, CVector::J, 1, 0},
        {CVector::Null, CVector::Null, CVector::J, 1, 0},
        {{std::nanf(""), 0, 0}, CVector::J, CVector::J, 0, 0},
    };
    // A null or NaN direction in the file is replaced by CVector::J. A NaN position would make
    // every distance NaN, and the answer is then 0.
    for (const auto &[position, direction, storedDirection, expectedOnAxis, expectedOutside] : cases)
    {
        const Bytes stored = CBytes()
                                 .u8(2, 0)
                                 .u32(1)
                                 .f32(direction.x, direction.y, direction.z, 0.5, 1)
                                 .f32(position.x, position.y, position.z)
                                 .fill(12)
                                 .f32(10, 30);
        const auto light = readStored<CPointLight>(stored);
        EXPECT_EQ(light.getSpotDirection(), storedDirection) << direction.toString();
        EXPECT_NEAR(light.computeAttenuationAt(onAxis), expectedOnAxis, 1e-6) << direction.toString();
        EXPECT_NEAR(light.computeAttenuationAt(outside), expectedOutside, 1e-6) << direction.toString();
    }
}

TEST(PointLight, GivesTheDriverFiniteCoefficients)
{
    CPointLight light;
    light.setType(CPointLight::SpotLight);
    CLight record;
    light.setupDriverLight(record, 128);
    EXPECT_NEAR(record.getQuadraticAttenuation(), 0.004, 1e-7);
    // The exponent makes the light half as strong at the cosine midway between the two angles:
    // (0.7071 + 0) / 2 is 2^-1.5, and raised to 2 / 3 that gives 0.5.
    EXPECT_NEAR(record.getExponent(), 2. / 3, 1e-5);
    // A factor of 128 multiplies by 129 / 256, so that 255 multiplies by 256 / 256 and leaves
    // white unchanged further down.
    EXPECT_EQ(record.getDiffuse().R, 255 * 129 >> 8);

    light.setupSpotAngle(4, 5);
    EXPECT_EQ(light.getSpotAngleEnd(), Pi);
    light.setupDriverLight(record, 255);
    EXPECT_TRUE(std::isfinite(record.getExponent()));
    EXPECT_EQ(record.getDiffuse(), CRGBA::White);

    record.setupSpotExponent(Pi / 3);
    EXPECT_NEAR(std::pow(0.5, record.getExponent()), 0.9, 1e-5);
    // The cosine of Pi / 2 is 0 or a rounding error away from it, where a logarithm gives nothing
    // usable, so the exponent is 0.
    record.setupSpotExponent(Pi / 2);
    EXPECT_EQ(record.getExponent(), 0);
}

TEST(PointLight, InterpolationListsEachLightOnceWithItsCornersWeights)
{
    CPointLightNamed first, second;
    CLightInfluenceInterpolator cell;
    // A null in a corner is skipped and does not end that corner, as `second` follows one.
    cell.Corners = {{{{&first, nullptr}}, {{nullptr, &second}}, {{&second, &first}}, {}}};
    std::vector<CPointLightInfluence> list{{&first, 5}};
    // The corner weights are 0.375, 0.125, 0.375 and 0.125. `first` sits in corners 0 and 2 and
    // gets 0.75; `second` sits in 1 and 2 and gets 0.5. The entry already in the list is neither
    // merged nor changed.
    cell.interpolate(list, 0.25f, 0.5f);

    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].Influence, 5);
    EXPECT_EQ(list[1].PointLight, &first);
    EXPECT_EQ(list[1].Influence, 0.75f);
    EXPECT_EQ(list[2].Influence, 0.5f);
}

TEST(PointLightArray, IsStoredFieldByField)
{
    // The entry after the lights repeats the name and group of the single light.
    const Bytes bytes = CBytes().u8(1).u32(1).append(namedSpot()).u32(1).u8(0).str("fire").u32(7, 0, 1);
    const auto array = readStored<CPointLightNamedArray>(bytes);
    const CPointLightNamed &light = array.getPointLights().at(0);
    EXPECT_EQ(light.getType(), CPointLight::SpotLight);
    EXPECT_EQ(light.computeLocalAmbient({254, 0, 10}), CRGBA(255, 2, 13, 4));
    EXPECT_EQ(light.getUnanimatedDiffuse(), CRGBA(5, 6, 7, 8));
    EXPECT_EQ(light.getDefaultDiffuse(), CRGBA(24, 25, 26, 27));
    // The point is 6 from the light at (1, 2, 3), straight along its axis, so (8 - 6) / (8 - 4) =
    // 0.5.
    EXPECT_FLOAT_EQ(light.computeAttenuationAt({1, 2, -3}), 0.5f);

    CPointLightNamedArray rebuilt;
    std::vector<uint32> remap;
    rebuilt.build(array.getPointLights(), remap);
    // Building from the lights just read must give back the same bytes, so no stored field may be
    // lost or altered on the way.
    EXPECT_EQ(storedBytes(rebuilt), bytes);
    expectEveryCutThrows<CPointLightNamedArray>(bytes);
}

TEST(PointLightArray, ReadsTheOldestVersionsWithTheirDefaults)
{
    const Bytes oldLight = CBytes().u8(0, 0).append(commonFields()).str("").fill(12);
    // The object first holds a spot in group 7 with the sun ambient flag set, so a field that the
    // old layout lacks shows its stale value unless loading resets it.
    auto light = readStored<CPointLightNamed>(namedSpot());
    loadFromBytes(light, oldLight);
    EXPECT_EQ(light.getType(), CPointLight::PointLight);
    EXPECT_FALSE(light.getAddSunAmbient());
    EXPECT_EQ(light.getSpotAngleBegin(), Pi / 4);
    EXPECT_EQ(light.LightGroup, 0u);

    // Compared with the newer layout, the entry after the lights has neither a leading byte nor a
    // group number.
    const Bytes oldArray = CBytes().u8(0).u32(1).append(oldLight).u32(1).str("fire").u32(0, 1);
    EXPECT_EQ(readStored<CPointLightNamedArray>(oldArray).getPointLights().size(), 1u);
}

TEST(PointLightArray, SortsByNameAsBytesThenGroupAndKeepsTies)
{
    const std::pair<const char *, uint32> keys[] = {{"\xE9", 0}, {"B", 0}, {"A", 1}, {"A", 0}, {"", 9}, {"B", 0}};
    std::vector<CPointLightNamed> lights;
    for (const auto &[name, group] : keys)
    {
        lights.emplace_back().AnimatedLight = name;
        lights.back().LightGroup = group;
    }
    std::vector<uint32> remap;
    CPointLightNamedArray().build(lights, remap);
    // `remap` gives the new place of each old index: the empty name goes first, then A with group
    // 0, A with group 1, and the two B entries in their old order. "\xE9" goes last only if bytes
    // compare as unsigned; as a negative char it would come before "A".
    EXPECT_EQ(remap, (std::vector<uint32>{5, 3, 2, 1, 0, 4}));
}
