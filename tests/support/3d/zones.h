#pragma once

#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/landscape/zone_info.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace KVTEST
{

/// The side of a zone, in metres. Column c starts at x = 160 c, and row r runs from y = -160 r down to -160 (r + 1).
constexpr float ZoneSize = 160;

/// The ground's z over the world's x and y.
using THeightFunction = std::function<float(float x, float y)>;

float flatGround(float x, float y);
/// Gentle, walkable and never level: within 5 m of z = 0.
float rollingHills(float x, float y);

/// Row 0, column 0 is "1_AA".
constexpr uint16 zoneIdAt(uint32 column, uint32 row)
{
    return static_cast<uint16>(row << 8 | column);
}

/// How one cell of a zone's grid is covered.
struct CCellLayout
{
    /// Of each patch, before it is turned: s runs along +x and t along -y.
    uint8 OrderS = 4;
    uint8 OrderT = 4;
    /// Patches along each side of the cell: 1, 2 or 4.
    uint32 Division = 1;
    /// Renumbers the corners by so many quarter turns. The surface and its tile grid stay the same.
    uint32 Turns = 0;
};

struct CZoneLayout
{
    /// Cells along each side of the zone.
    uint32 Cells = 2;
    CCellLayout Cell;
    /// When set, it is asked in place of `Cell`. The cells are counted from the world's origin, rows toward -y.
    std::function<CCellLayout(uint32 column, uint32 row)> CellAt;
    THeightFunction Height = flatGround;
    /// Painted on layer 0 of every tile.
    uint16 Tile = KV3D::CTileElement::NoTile;
    uint8 Lumel = 255;
    bool Smooth = true;
};

/// An upward patch over the square that runs from (x, y) toward +x and -y. It passes through `height` at the corners
/// and at the thirds, so neighbours of one size meet exactly. Its tile colours are white and its edges free.
KV3D::CPatchInfo patchOver(float x, float y, float size, const THeightFunction &height, const CCellLayout &cell = {});

/// A zone as it is before stitching: its patches, row by row, are bound to one another and its borders are free.
KV3D::CZoneInfo describeZone(uint16 zoneId, const CZoneLayout &layout = {});
/// Zones that are stitched to one another as well, in the order given.
std::vector<KV3D::CZoneInfo> describeZones(const std::vector<uint16> &zoneIds, const CZoneLayout &layout = {});
/// The identifiers of a rectangle of zones, row by row.
std::vector<uint16> zoneBlock(uint32 firstColumn, uint32 firstRow, uint32 columns, uint32 rows);

/// Numbers the corners and sets every bind and border vertex anew, from where the patches lie in plan.
void bindZones(std::vector<KV3D::CZoneInfo> &zones);

std::unique_ptr<KV3D::CZone> buildZone(const KV3D::CZoneInfo &info);
void addZones(KV3D::CLandscape &landscape, const std::vector<KV3D::CZoneInfo> &zones);
/// An initialised landscape with the zones in it.
std::unique_ptr<KV3D::CLandscape> landscapeOf(const std::vector<KV3D::CZoneInfo> &zones);
/// The same, refined for a moving eye as a landscape that draws is.
std::unique_ptr<KV3D::CLandscape> stepwiseLandscapeOf(const std::vector<KV3D::CZoneInfo> &zones);
/// Refines as the baking programs do, and returns the leaves.
std::vector<const KV3D::CTessFace *> tessellate(KV3D::CLandscape &landscape, uint32 subdivision = 0);

/// Writes "<folder>/<zone name><extension>", such as "2_AB.zonew", making the folder, and returns that path.
std::string writeZone(const KV3D::CZoneInfo &info, const std::string &folder, const std::string &extension = ".zone");
KV3D::CZoneInfo readZone(const std::string &path);

} // namespace KVTEST
