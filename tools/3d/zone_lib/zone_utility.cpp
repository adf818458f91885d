/*
 * Converts between zone names, column and row coordinates, and 16-bit identifiers, and splits
 * paths into directory, name and extension. Parsing goes through getZoneCoordByName, on which the
 * identifier, the range check and the neighbour list rely, while getZoneNameByCoord does the
 * reverse. Columns count from 0 and rows from 1, so the identifier arithmetic subtracts one from
 * the row only.
 */
#include "zone_utility.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/runtime/exception.h"
#include "wyx/misc/text/ascii.h"
#include "wyx/misc/text/string_utils.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constexpr uint32 NumLetters = 26;
constexpr uint32 ZonesPerRow = 256;

void refuseCoordWithoutOwnId(const std::string &name, CZoneCoord zone)
{
    // Row 0 has to be refused as well, since getZoneIdByName subtracts one from the row. Row 256
    // is still accepted because it is stored as 255.
    if (zone.X >= ZonesPerRow || zone.Y < 1 || zone.Y > ZonesPerRow)
        throw Exception("zone %s lies beyond the %u columns and rows that a zone identifier tells apart: its "
                        "identifier would be another zone's",
                        name.c_str(), ZonesPerRow);
}

} // namespace

std::string getDir(const std::string &path)
{
    const size_t slash = path.rfind('/');
    // A backslash counts only in a path without any '/', so "a/b\\c" has the directory "a/".
    const size_t separator = slash != std::string::npos ? slash : path.rfind('\\');
    return separator != std::string::npos ? path.substr(0, separator + 1) : std::string();
}

std::string getName(const std::string &path)
{
    const std::string fileName = path.substr(getDir(path).size());
    // Cuts at the last dot: "a/b.tar.gz" gives "b.tar". Without a dot, rfind returns npos and the
    // whole file name is kept.
    return fileName.substr(0, fileName.rfind('.'));
}

std::string getExt(const std::string &path)
{
    // Whatever follows the directory and the name, so it is empty for a file name without a dot.
    return path.substr(getDir(path).size() + getName(path).size());
}

bool getZoneCoordByName(const std::string &name, uint16 &x, uint16 &y)
{
    const size_t underscore = name.find('_');
    if (underscore == std::string::npos)
    {
        kvwarning("bad file name");
        return false;
    }

    const std::string row = name.substr(0, underscore);
    // A row past 65535 would otherwise be read as row 0.
    if (!std::ranges::all_of(row, isAsciiDigit) || (!fromString(row, y) && !row.empty()))
    {
        kvwarning("y code size is not a 2 characters code");
        return false;
    }

    x = 0;
    const std::string letters = name.substr(underscore + 1);
    if (letters.size() != 2)
    {
        kvwarning("x code size is not a 2 characters code");
        return false;
    }
    for (const char letter : letters)
    {
        if (!isAsciiLetter(letter))
        {
            kvwarning("invalid");
            return false;
        }
        // The letters are digits in base 26, in either case: "AB" is 0 * 26 + 1 = 1, "BA" is 26
        // and "ZZ" is 675.
        x = static_cast<uint16>(x * NumLetters + (toAsciiLower(letter) - 'a'));
    }
    return true;
}

void getLettersFromNum(uint16 x, std::string &letters)
{
    if (x >= NumLetters * NumLetters)
        kvwarning("zone index too high");
    else
        letters = {static_cast<char>('A' + x / NumLetters), static_cast<char>('A' + x % NumLetters)};
}

std::string getZoneNameByCoord(uint16 x, uint16 y)
{
    std::string letters;
    // For a column above 675 the letters stay empty, so the name ends at the underscore.
    getLettersFromNum(x, letters);
    return toString(y) + '_' + letters;
}

uint16 getZoneIdByName(const std::string &name)
{
    CZoneCoord zone;
    if (!getZoneCoordByName(name, zone.X, zone.Y))
        throw Exception("'%s' is not the name of a zone", name.c_str());
    refuseCoordWithoutOwnId(name, zone);
    // "12_AB" gives 1 + 11 * 256 = 2817. The largest accepted zone, column 255 of row 256, gives
    // 65535, which just fits.
    return static_cast<uint16>(zone.X + (zone.Y - 1u) * ZonesPerRow);
}

void refuseZoneWithoutOwnId(const std::string &name)
{
    CZoneCoord zone;
    if (getZoneCoordByName(name, zone.X, zone.Y))
        refuseCoordWithoutOwnId(name, zone);
}

void getZoneNeighbours(const std::string &name, std::vector<std::string> &names)
{
    CZoneCoord zone;
    getZoneCoordByName(name, zone.X, zone.Y);
    // Signed and wider than the coordinates, so that column 0 or row 0 can step down to -1 and be
    // noticed instead of wrapping to 65535.
    for (sint32 y = zone.Y - 1; y <= zone.Y + 1; ++y)
    {
        for (sint32 x = zone.X - 1; x <= zone.X + 1; ++x)
        {
            // Placeholders keep the positions of the list fixed: "1_AA" gives empty, 0_AA, 0_AB,
            // empty, 1_AB, empty, 2_AA, 2_AB.
            if (x < 0 || y < 0)
                names.emplace_back(NoZoneName);
            else if (x != zone.X || y != zone.Y)
                names.push_back(getZoneNameByCoord(static_cast<uint16>(x), static_cast<uint16>(y)));
        }
    }
}

std::vector<CZoneCoord> listZonesBetween(CZoneCoord first, CZoneCoord last)
{
    std::vector<CZoneCoord> zones;
    // The counters are wider than the coordinates, since a 16-bit one could never pass a bound of
    // 65535 and the loop would not end. Both corners are included: (3,2) and (1,1) give six zones.
    for (uint32 y = std::min(first.Y, last.Y); y <= std::max(first.Y, last.Y); ++y)
        for (uint32 x = std::min(first.X, last.X); x <= std::max(first.X, last.X); ++x)
            zones.push_back({static_cast<uint16>(x), static_cast<uint16>(y)});
    return zones;
}

} // namespace KV3D
