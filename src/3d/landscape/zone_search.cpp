/*
 * Converts between map positions, zone identifiers and zone file names, and lists the zones within
 * a square around a position. Both list methods go through forEachSample, which clamps the square
 * to the map and visits it in steps of one zone size, row by row. They differ only in what they
 * keep of each sample.
 */
#include "wyx/3d/landscape/zone_search.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

namespace KV3D
{
namespace
{

std::string litZoneFileName(uint32 column, uint32 row)
{
    return formatZoneName(column, row) + ".zonel";
}

} // namespace

// Rows count from 1 and columns are two letters in base 26. Column 28, row 4 gives 28 / 26 = 1 and
// 28 % 26 = 2, and so "5_BC".
std::string formatZoneName(uint32 column, uint32 row)
{
    return KVMISC::toString("%d_%c%c", row + 1, 'A' + column / 26, 'A' + column % 26);
}

// The row goes in the high byte and the column in the low one: column 3, row 2 gives 2 * 256 + 3 =
// 515. Positions past ZonesWithId get no identifier.
std::optional<uint16> CZoneSearch::getZoneId(uint32 x, uint32 y) const
{
    const uint32 column = x / SizeZoneX;
    const uint32 row = y / SizeZoneY;
    if (column >= ZonesWithId || row >= ZonesWithId)
        return std::nullopt;
    return static_cast<uint16>(row << 8 | column);
}

// Gives the corner of the zone with the lowest coordinates, so a position inside a zone does not
// survive the round trip through its identifier.
void CZoneSearch::getZonePos(uint16 zoneId, uint32 &x, uint32 &y) const
{
    x = (zoneId & 255) * SizeZoneX;
    y = (zoneId >> 8) * SizeZoneY;
}

std::string CZoneSearch::getZoneName(uint16 zoneId) const
{
    return litZoneFileName(zoneId & 255, zoneId >> 8);
}

CZoneSearch::TNamedZone CZoneSearch::getZoneName(uint32 x, uint32 y, uint32 centerX, uint32 centerY) const
{
    // Squaring undoes the wrap of a negative difference.
    const uint32 columns = x / SizeZoneX - centerX / SizeZoneX;
    // From a centre in row 5 to a sample in row 3 the difference wraps to 2^32 - 2, whose square
    // is 4 in 32 bits.
    const uint32 rows = y / SizeZoneY - centerY / SizeZoneY;
    return {litZoneFileName(x / SizeZoneX, y / SizeZoneY), columns * columns + rows * rows};
}

template <class Visit>
void CZoneSearch::forEachSample(uint32 x, uint32 y, uint32 area, Visit visit) const
{
    // Signed 64-bit values let x - reach fall below 0 and x + reach pass the 32-bit range before
    // they are clamped.
    const sint64 reach = area;
    const sint64 lastX = std::min<sint64>(x + reach, NbZoneX * SizeZoneX - 1);
    const sint64 lastY = std::min<sint64>(y + reach, NbZoneY * SizeZoneY - 1);
    uint32 withoutId = 0;
    for (sint64 sampleY = std::max<sint64>(y - reach, 0); sampleY <= lastY; sampleY += SizeZoneY)
        for (sint64 sampleX = std::max<sint64>(x - reach, 0); sampleX <= lastX; sampleX += SizeZoneX)
        {
            const auto zoneId = getZoneId(static_cast<uint32>(sampleX), static_cast<uint32>(sampleY));
            if (zoneId)
                visit(*zoneId, static_cast<uint32>(sampleX), static_cast<uint32>(sampleY));
            else
                ++withoutId;
        }
    if (withoutId > 0)
        kvwarning("%u zones around (%u, %u) lie beyond the %u columns and rows that a zone identifier tells apart, "
                  "and are left out",
                  withoutId, x, y, ZonesWithId);
}

// A null filter keeps every zone found, while an empty one keeps none.
void CZoneSearch::getListZoneId(uint32 x, uint32 y, uint32 area, std::vector<uint16> &zoneIds,
                                const std::vector<uint16> *filter) const
{
    zoneIds.clear();
    forEachSample(x, y, area,
                  [&](uint16 zoneId, uint32, uint32)
                  {
                      if (!filter || std::ranges::find(*filter, zoneId) != filter->end())
                          zoneIds.push_back(zoneId);
                  });
}

void CZoneSearch::getListZoneName(uint32 x, uint32 y, uint32 area, std::list<TNamedZone> &zones) const
{
    zones.clear();
    forEachSample(x, y, area,
                  [&](uint16, uint32 sampleX, uint32 sampleY)
                  { zones.push_back(getZoneName(sampleX, sampleY, x, y)); });
}

} // namespace KV3D
