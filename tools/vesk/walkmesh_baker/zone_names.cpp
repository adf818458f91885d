/*
 * Translates between the three ways to refer to a zone: its identifier, its name and a position in
 * the world. Names are read in one place, parseZoneName, so the test for a name and the conversion
 * accept exactly the same spellings. Rows count from 1 in names and from 0 in identifiers, and y
 * falls as rows rise, which is where the offsets and minus signs come from.
 */
#include "vesk/walkmesh_baker/zone_names.h"

#include "wyx/3d/landscape/zone_search.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/string_utils.h"
#include "wyx/vesk/boxes.h"

#include <charconv>
#include <optional>

using namespace KVMISC;

namespace KVVESK
{

namespace
{

/// The name goes into the output's path, so what follows the column must not lead anywhere else.
bool isExtensionOrNothing(std::string_view text)
{
    // ".lr" passes, while a second dot or a separator fails, so "/../x" and ".a.b" are both
    // refused.
    return text.empty() || (text[0] == '.' && text.find_first_of("./\\@", 1) == std::string_view::npos);
}

std::optional<uint16> parseZoneName(std::string_view name)
{
    uint32 rowNumber = 0;
    // Without digits, or with a number too large for the type, rowNumber stays 0 and the range
    // test refuses it. Leading zeros are accepted.
    const char *const rowEnd = std::from_chars(name.begin(), name.end(), rowNumber).ptr;
    const std::string_view rest(rowEnd, name.end());
    if (rowNumber < 1 || rowNumber > ZonesPerSide || rest.size() < 3 || rest[0] != '_' || !isAsciiLetter(rest[1]) ||
        !isAsciiLetter(rest[2]) || !isExtensionOrNothing(rest.substr(3)))
        return std::nullopt;

    // Two letters are read as a number in base 26. "12_BC" gives column 1 * 26 + 2 = 28 and row
    // 11, so identifier 11 * 256 + 28 = 2844. JV is 255, the last column; JW is refused.
    const uint32 column = (toAsciiUpper(rest[1]) - 'A') * 26 + (toAsciiUpper(rest[2]) - 'A');
    if (column >= ZonesPerSide)
        return std::nullopt;
    return uint16(getZoneIdByCoord(column, rowNumber - 1));
}

} // namespace

std::string getZoneNameById(uint16 zoneId)
{
    return KV3D::formatZoneName(getZoneColumn(zoneId), getZoneRow(zoneId));
}

std::string getZoneNameByPos(float x, float y)
{
    // No range is checked, so the position has to be inside the world. At (200, -330) the column
    // is 1, and the row is 3 - 1 = 2, counted from 0.
    return KV3D::formatZoneName(truncateToInt(x / ZoneSide), uint32(truncateToInt(1 - y / ZoneSide)) - 1);
}

bool isZoneName(std::string_view name)
{
    return parseZoneName(name).has_value();
}

uint16 getZoneIdByName(std::string &name)
{
    const std::optional<uint16> zoneId = parseZoneName(name);
    if (!zoneId)
        throw Exception("'%s' is not the name of a zone: these run from 1_AA to 256_JV", name.c_str());
    // The extension is upper-cased too. When the name is refused, it is left as it was.
    name = toUpper(name);
    return *zoneId;
}

sint32 getZoneIdByPos(const CVector &position)
{
    const sint32 column = truncateToInt(position.x / ZoneSide);
    const sint32 row = truncateToInt(-position.y / ZoneSide);
    const auto isInWorld = [](sint32 coordinate) { return coordinate >= 0 && coordinate < ZonesPerSide; };
    // Both coordinates are tested before they are combined: column 256 of row 0 would give 256,
    // the first zone of row 1.
    return isInWorld(column) && isInWorld(row) ? sint32(getZoneIdByCoord(column, row)) : NoZoneId;
}

CVector getZoneCenterById(uint16 zoneId)
{
    // Zone 0 has its centre at (80, -80).
    return {(getZoneColumn(zoneId) + 0.5f) * ZoneSide, (getZoneRow(zoneId) + 0.5f) * -ZoneSide, 0};
}

CAxisBox getZoneBBoxById(uint16 zoneId)
{
    return makeBox(getZoneCenterById(zoneId), {ZoneSide / 2, ZoneSide / 2, AnyHeight});
}

std::vector<uint16> listZonesBetween(std::string upperLeft, std::string lowerRight)
{
    const uint16 first = getZoneIdByName(upperLeft);
    const uint16 last = getZoneIdByName(lowerRight);
    std::vector<uint16> zoneIds;
    // This is a rectangle, not a run of identifiers: 1_AB to 2_AC gives 1, 2, 257 and 258.
    for (sint32 row = getZoneRow(first); row <= getZoneRow(last); ++row)
    {
        for (sint32 column = getZoneColumn(first); column <= getZoneColumn(last); ++column)
            zoneIds.push_back(uint16(getZoneIdByCoord(column, row)));
    }
    return zoneIds;
}

std::string changeExt(const std::string &fileName, const std::string &extension)
{
    // Without a dot, rfind gives npos and the whole name is kept. `extension` comes without its
    // dot.
    return fileName.substr(0, fileName.rfind('.')) + "." + extension;
}

} // namespace KVVESK
