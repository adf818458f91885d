#pragma once

#include "wyx/misc/types.h"

#include <string>
#include <vector>

// A zone's name is its row, an underscore and two letters for its column: "12_AB" is column 1 of row 12. Rows start
// at 1. What is wrong with a name goes to the warning log. Only the zones of the first 256 columns and rows have an
// identifier of their own, since it keeps the column in its low byte and the row in its high one.
namespace KV3D
{

/// Stands among a zone's neighbours for one that would have a negative row or column.
inline constexpr const char *NoZoneName = "empty";

/// Up to and including the last '/', else the last '\\'. A path is its directory, name and extension put together.
std::string getDir(const std::string &path);
std::string getName(const std::string &path);
/// With its dot.
std::string getExt(const std::string &path);

/// After a failure `x` and `y` hold what was understood so far.
bool getZoneCoordByName(const std::string &name, uint16 &x, uint16 &y);
/// Leaves `letters` alone for a column past "ZZ".
void getLettersFromNum(uint16 x, std::string &letters);
std::string getZoneNameByCoord(uint16 x, uint16 y);
/// Throws Exception for a name that is not a zone's, and as refuseZoneWithoutOwnId does.
uint16 getZoneIdByName(const std::string &name);
/// Throws Exception for a zone beyond the first 256 columns and rows, whose identifier would be another zone's.
/// A name that is not a zone's passes.
void refuseZoneWithoutOwnId(const std::string &name);

/// Appends eight names, row by row.
void getZoneNeighbours(const std::string &name, std::vector<std::string> &names);

struct CZoneCoord
{
    uint16 X = 0;
    uint16 Y = 0;

    auto operator<=>(const CZoneCoord &) const = default;
};

/// The zones of the rectangle that has these two at opposite corners, row by row.
std::vector<CZoneCoord> listZonesBetween(CZoneCoord first, CZoneCoord last);

} // namespace KV3D
