#pragma once

#include "support/temp_dir.h"
#include "wyx/3d/landscape/zone_info.h"
#include "wyx/3d/water/water_shape.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KVTEST
{

/// Every key that terrain_illuminator needs: a sun from the west at 45 degrees with hard shadows, a sky of 0.25, and
/// "props" as the search path. Append lines to override them.
extern const std::string TerrainLightingKeys;

struct CVillage
{
    std::string Zone;
    std::vector<std::string> Groups;
};

/// Writes "world/isle.continent" and its definitions, and returns the parameter keys that lead there.
std::string writeContinent(const CTempDir &dir, const std::vector<CVillage> &villages);

/// A square of water at z = 0 from (x, y) toward +x and -y. A colour map covers it, top row at y, and asks for light.
std::unique_ptr<KV3D::CWaterShape> makePond(float x, float y, float size, const std::string &colorMap = {});

/// Calls `visit` with the centre, on the Bezier surface, and the value of each lumel.
void forEachLumel(const KV3D::CZoneInfo &zone, const std::function<void(const KV3D::CVector &, uint8)> &visit);
/// The lumel whose centre is nearest in plan.
uint8 lumelAt(const KV3D::CZoneInfo &zone, float x, float y);

} // namespace KVTEST
