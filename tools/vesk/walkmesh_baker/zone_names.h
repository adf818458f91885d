#pragma once

#include "wyx/vesk/types.h"

#include <string>
#include <string_view>
#include <vector>

// The world is a grid of square zones. Columns run toward +x and rows toward -y, both from the origin. An identifier
// has the row in its high byte and the column in its low one; "1_AA" is the first zone and "256_JV" the last.
namespace KVVESK
{

inline constexpr float ZoneSide = 160;
inline constexpr sint32 ZonesPerSide = 256;
inline constexpr sint32 NoZoneId = -1;

constexpr uint32 getZoneIdByCoord(uint32 column, uint32 row)
{
    return row * ZonesPerSide + column;
}

constexpr sint32 getZoneColumn(uint16 zoneId)
{
    return zoneId % ZonesPerSide;
}

constexpr sint32 getZoneRow(uint16 zoneId)
{
    return zoneId / ZonesPerSide;
}

std::string getZoneNameById(uint16 zoneId);
std::string getZoneNameByPos(float x, float y);

/// In either letter case, with or without an extension.
bool isZoneName(std::string_view name);
/// Upper-cases `name`. Throws Exception unless it is a zone's name.
uint16 getZoneIdByName(std::string &name);
/// Outside the world, where an identifier would be another zone's, NoZoneId.
sint32 getZoneIdByPos(const CVector &position);

/// At height 0.
CVector getZoneCenterById(uint16 zoneId);
CAxisBox getZoneBBoxById(uint16 zoneId);

/// Row by row, both corners included; empty when they are the wrong way round. Throws as getZoneIdByName does.
std::vector<uint16> listZonesBetween(std::string upperLeft, std::string lowerRight);

/// Replaces all from the last dot on, even one in a directory's name.
std::string changeExt(const std::string &fileName, const std::string &extension);

} // namespace KVVESK
