#pragma once

#include "zone_outlines.h"

#include <optional>
#include <string>

namespace KV3D
{

/// In metres. A distance equal to a threshold is not near.
struct CSeamThresholds
{
    /// Between two corners.
    float Weld = 0;
    /// Between a corner and the middle or a quarter of an edge.
    float MiddleEdgeWeld = 0;
};

/// Logs each free edge of the file's zone along which another patch lies, and returns how many there are; nothing when
/// the zone or a neighbour cannot be read, or when the search for the zone's name does not lead to this file.
std::optional<uint32> CheckZone(const std::string &path, const CSeamThresholds &thresholds, CZoneOutlineCache &zones);

} // namespace KV3D
