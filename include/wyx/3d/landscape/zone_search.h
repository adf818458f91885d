#pragma once

#include "wyx/misc/types.h"

#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace KV3D
{

/// "1_AA" for column 0 of row 0.
std::string formatZoneName(uint32 column, uint32 row);

/// Finds zones by position. Here x is the world's x and y is minus the world's y, both in whole metres.
///
/// An identifier holds the row in its high byte and the column in its low one, so only the first 256 columns and rows
/// have one. A zone beyond them would take another zone's identifier and file, and is never listed.
class CZoneSearch
{
public:
    /// A zone's file name, and its squared distance from another, in zones.
    using TNamedZone = std::pair<std::string, uint32>;

    /// Nothing beyond the 256th column or row.
    std::optional<uint16> getZoneId(uint32 x, uint32 y) const;
    /// Where the zone starts.
    void getZonePos(uint16 zoneId, uint32 &x, uint32 &y) const;
    /// The name of the lit zone's file.
    std::string getZoneName(uint16 zoneId) const;
    TNamedZone getZoneName(uint32 x, uint32 y, uint32 centerX, uint32 centerY) const;

    /// The zones met by stepping a zone at a time across the square that reaches `area` metres from the position.
    /// The last step may fall short of the square's far side. With a `filter`, only the zones that are in it. The
    /// zones without an identifier are left out, with a warning.
    void getListZoneId(uint32 x, uint32 y, uint32 area, std::vector<uint16> &zoneIds,
                       const std::vector<uint16> *filter = nullptr) const;
    /// The same zones, by name.
    void getListZoneName(uint32 x, uint32 y, uint32 area, std::list<TNamedZone> &zones) const;

private:
    static constexpr uint32 NbZoneX = 675;
    static constexpr uint32 NbZoneY = 297;
    static constexpr uint32 SizeZoneX = 160;
    static constexpr uint32 SizeZoneY = 160;
    static constexpr uint32 ZonesWithId = 256;

    /// Visits the samples of the zones that have an identifier.
    template <class Visit>
    void forEachSample(uint32 x, uint32 y, uint32 area, Visit visit) const;
};

} // namespace KV3D
