/*
 * Computes the height of the ground from a formula and writes what depends on it: the landscape
 * zones with their tiles, a height picture and a land file, besides the tile textures.
 * getGroundHeight is the one source for the zones and the picture, and getGroundSlope derives from
 * it, so a change there moves them all together.
 */
#include "support/3d/tile_banks.h"
#include "support/3d/zones.h"
#include "support/pictures.h"
#include "world.h"
#include "wyx/misc/file/whole_file.h"
#include "wyx/plor/land_region.h"

#include <algorithm>
#include <cmath>

using namespace KV3D;
using namespace KVMISC;
using namespace KVTEST;

namespace SAMPLE
{

namespace
{

/// 1 up to `inner`, falling smoothly to 0 at `outer`.
float fade(float distance, float inner, float outer)
{
    // `outer` must be greater than `inner`. With 30 and 50, a distance of 40 gives t = 0.5 and a
    // result of 0.5.
    const float t = std::clamp((outer - distance) / (outer - inner), 0.f, 1.f);
    return t * t * (3 - 2 * t);
}

// Leaves out z, so a point's z may carry something else, as the height of a peak does below.
float getDistance(float x, float y, const CVector &point)
{
    return std::hypot(x - point.x, y - point.y);
}

float getHills(float x, float y)
{
    // Long and short waves make the rolling ground. Each peak then adds its z in height, over a
    // foot of about 1.2 times that, made uneven by the sine.
    float height = 5 * std::sin(x / 53) + 4 * std::cos(y / 41 + x / 90) + 1.5f * std::sin(x / 17 - y / 23);
    for (const CVector &peak : {CVector(270, -290, 34), {660, -690, 40}, {560, -610, 24}})
        height += peak.z * fade(getDistance(x, y, peak), 0, 1.2f * peak.z + 4 * std::sin(x / 9 + y / 13));
    return height;
}

/// A cliff runs all round it, but for a ramp in the south.
float getPlateauShare(float x, float y)
{
    const CVector center{610, -310, 0};
    // Zero is due south and positive is eastwards. The waves in the radius use whole multiples of
    // the bearing, so the rim closes where it jumps from pi to -pi.
    const float bearing = std::atan2(x - center.x, center.y - y);
    const float radius = 105 + 10 * std::sin(3 * bearing) + 5 * std::cos(7 * bearing);
    // The rim falls over 14 metres, but over up to 94 around a bearing of 0.6, which makes the
    // ramp.
    const float width = 14 + 80 * fade(std::abs(bearing - 0.6f), 0.15f, 0.5f);
    return fade(getDistance(x, y, center), radius - width / 2, radius + width / 2);
}

void paintTiles(CPatchInfo &patch)
{
    for (uint32 t = 0; t < patch.OrderT; ++t)
    {
        for (uint32 s = 0; s < patch.OrderS; ++s)
        {
            // The slope is taken at the tile's middle; above 0.8 metres of rise per metre it is
            // rock.
            const CVector point = patch.Patch.eval((float(s) + 0.5f) / patch.OrderS, (float(t) + 0.5f) / patch.OrderT);
            patch.Tiles[s + t * patch.OrderS].Tile[0] = getGroundSlope(point.x, point.y) > 0.8f ? RockTile : GrassTile;
        }
    }
}

/// One pixel for each metre.
CBitmap paintHeights()
{
    return paintPicture(Side, Side,
                        [](uint32 x, uint32 y)
                        {
                            const float height = getGroundHeight(West + float(x) + 0.5f, North - float(y) - 0.5f);
                            // Two levels a metre around 127, so heights from about -63 to 64 fit
                            // in a byte.
                            const auto level = static_cast<uint8>(std::lround(127 + 2 * height));
                            return CRGBA(level, level, level, level);
                        });
}

} // namespace

float getGroundHeight(float x, float y)
{
    const float fromPond = getDistance(x, y, PondCenter) + 6 * std::sin(x / 19 + y / 27);
    float height = getHills(x, y);
    // Later layers override earlier ones: the shore is levelled to 1, the bed sinks to -7, the
    // plateau rises with a quarter of the relief left, and last the house gets flat ground for 30
    // metres around.
    height = std::lerp(height, 1.f, fade(fromPond, PondRadius + 10, PondRadius + 50));
    height = std::lerp(height, -7.f, fade(fromPond, 15, PondRadius));
    height = std::lerp(height, HouseCenter.z + height / 4, getPlateauShare(x, y));
    return std::lerp(height, HouseCenter.z, fade(getDistance(x, y, HouseCenter), 30, 50));
}

float getGroundSlope(float x, float y)
{
    // Differences across one metre, so the result is rise per metre: 1 is 45 degrees.
    return std::hypot(getGroundHeight(x + 0.5f, y) - getGroundHeight(x - 0.5f, y),
                      getGroundHeight(x, y + 0.5f) - getGroundHeight(x, y - 0.5f));
}

void writeZones()
{
    for (const uint16 zoneId : zoneBlock(FirstColumn, FirstRow, ZonesPerSide, ZonesPerSide))
    {
        // Each zone was modelled on its own, and misses its neighbours by a few centimetres.
        const float error = 0.03f * float(zoneId % 3);
        CZoneInfo zone =
            describeZone(zoneId, {.Cells = 10, .Cell = {.OrderS = 8, .OrderT = 8}, .Height = [=](float x, float y) {
                                      return getGroundHeight(x, y) - error;
                                  }});
        std::ranges::for_each(zone.Patchs, paintTiles);
        writeZone(zone, "zones");
    }
}

void writeTiles()
{
    writeRecord(prepare("valley.bank"), smallTileBank());

    const auto writeSet = [](const std::string &name, uint8 red, uint8 green, uint8 blue)
    {
        writeTexture("maps/" + name + "_a.tga", 128, red, green, blue);
        writeTexture("maps/" + name + "_b.tga", 128, red, green, blue);
        writeTexture("maps/" + name + "_large.tga", 256, red, green, blue);
        writeTexture("maps/" + name + "_glow.tga", 128, 20, 20, 0);
    };
    writeSet("grass", 110, 160, 70);
    writeSet("rock", 140, 130, 120);
    writePicture("maps/fade.tga",
                 paintPicture(128, 128, [](uint32 x, uint32) { return CRGBA(0, 0, 0, uint8(2 * x)); }));
}

void writeSurveys()
{
    // The header's origin says where on the grid of zones the picture starts.
    Bytes heights = tgaFileOf(paintHeights(), 32);
    constexpr size_t OriginOffset = 8;
    // Overwrites the x and y origin of the TGA header, two bytes each.
    std::ranges::copy(CBytes().u16(West, -North).bytes(), heights.begin() + OriginOffset);
    writeWholeFile("heights.tga", heights);

    // A land file counts its rows along the world's y.
    KVPLOR::CLandRegion land;
    // Zone rows grow southwards and land rows northwards. Three zones from row 1 would give land
    // rows -4 to -2.
    land.reshape(FirstColumn, FirstColumn + ZonesPerSide - 1, -sint32(FirstRow + ZonesPerSide), -sint32(FirstRow + 1));
    writeRecord("valley.land", land);
}

} // namespace SAMPLE
