/*
 * Describes terrain zones over a height function, joins them to their neighbours and turns them
 * into landscapes or files. coverZone lays out the patches, whose surfaces are fitted to the
 * heights, and bindZones then numbers the corners and links the edges by comparing positions.
 * Binding needs all the zones together, so it runs after the last one is laid out. The finished
 * descriptions pass through buildZone on their way to a landscape or to disk.
 */
#include "support/3d/zones.h"

#include "wyx/misc/file/whole_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

using namespace KV3D;
using namespace KVMISC;

namespace KVTEST
{
namespace
{

/// Turns the values of a cubic at 0, 1/3, 2/3 and 1 into its control values.
void fitCubic(double first, double &second, double &third, double last)
{
    // `second` is overwritten before `third` is computed, which needs the sample.
    const double atSecond = second;
    second = (-5 * first + 18 * atSecond - 9 * third + 2 * last) / 6;
    third = (2 * first - 9 * atSecond + 18 * third - 5 * last) / 6;
}

// Fits the rows first and then the columns of the result, so the surface meets the height function
// at all 16 samples. x and y need no fitting because they are evenly spaced. j runs toward -y.
CBezierControlNet fitNet(double x, double y, double size, const THeightFunction &height)
{
    const auto xAt = [&](int i) { return float(x + size * i / 3); };
    const auto yAt = [&](int j) { return float(y - size * j / 3); };

    double z[4][4];
    for (int j = 0; j < 4; ++j)
    {
        for (int i = 0; i < 4; ++i)
            z[j][i] = height(xAt(i), yAt(j));
        fitCubic(z[j][0], z[j][1], z[j][2], z[j][3]);
    }
    CBezierControlNet net;
    for (int i = 0; i < 4; ++i)
    {
        fitCubic(z[0][i], z[1][i], z[2][i], z[3][i]);
        for (int j = 0; j < 4; ++j)
            net.gridPoint(i, j) = {xAt(i), yAt(j), float(z[j][i])};
    }
    return net;
}

void paint(CPatchInfo &patch, const CZoneLayout &layout)
{
    for (CTileElement &tile : patch.Tiles)
        tile.Tile[0] = layout.Tile;
    std::ranges::fill(patch.Lumels, layout.Lumel);
    for (uint32 k = 0; k < 4; ++k)
    {
        patch.setSmoothFlag(k, layout.Smooth);
        patch.setCornerSmoothFlag(k, layout.Smooth);
    }
}

CZoneInfo coverZone(uint16 zoneId, const CZoneLayout &layout)
{
    CZoneInfo zone{zoneId};
    const double cellSize = double(ZoneSize) / layout.Cells;
    for (uint32 index = 0; index < layout.Cells * layout.Cells; ++index)
    {
        // The low byte of the id is the zone's column and the high byte its row. Cells are counted
        // across zones, so CellAt sees one continuous grid: with 4 cells a side, index 5 of zone
        // 0x0102 is column 2 * 4 + 1 = 9, row 1 * 4 + 1 = 5.
        const uint32 column = (zoneId & 255) * layout.Cells + index % layout.Cells;
        const uint32 row = (zoneId >> 8) * layout.Cells + index / layout.Cells;
        const CCellLayout cell = layout.CellAt ? layout.CellAt(column, row) : layout.Cell;
        const double size = cellSize / cell.Division;
        for (uint32 j = 0; j < cell.Division; ++j)
            for (uint32 i = 0; i < cell.Division; ++i)
            {
                zone.Patchs.push_back(
                    patchOver(column * cellSize + i * size, -(row * cellSize + j * size), size, layout.Height, cell));
                paint(zone.Patchs.back(), layout);
            }
    }
    return zone;
}

/// A place in plan, to the nearest 8th of a metre.
using TPlace = std::pair<long, long>;

TPlace placeOf(const CVector &point)
{
    return {std::lround(point.x * 8), std::lround(point.y * 8)};
}

// Holds a pointer into the vector of zones, so that vector must not grow while such references are
// in use.
struct CEdgeRef
{
    CZoneInfo *Zone;
    uint16 Patch;
    uint8 Edge;

    CPatchInfo::CBindInfo &bind() const { return Zone->Patchs[Patch].BindEdges[Edge]; }
    // Follows the straight line between the corners, not the curved border. The mask leads edge 3
    // back to corner 0.
    CVector pointAt(float fraction) const
    {
        const CVector *corners = Zone->Patchs[Patch].Patch.Vertices;
        return blendVector(corners[Edge], corners[(Edge + 1) & 3], fraction);
    }
    // Records this edge as neighbour number `entry` in the binding of another edge.
    void nameIn(CPatchInfo::CBindInfo &other, uint32 entry) const
    {
        other.ZoneId = Zone->ZoneId;
        other.Next[entry] = Patch;
        other.Edge[entry] = Edge;
    }
};

/// By where they start and end.
using TEdgeMap = std::map<std::pair<TPlace, TPlace>, CEdgeRef>;

/// Binds `edge` when exactly `count` edges run back along it.
void bindToParts(const CEdgeRef &edge, uint8 count, const TEdgeMap &edges)
{
    std::vector<CEdgeRef> parts;
    for (uint32 i = 0; i < count; ++i)
    {
        // Neighbours run along a shared border in opposite directions, so each part is looked up
        // from its end to its start. For count 2 on an edge from 0 to 16, these are 8 to 0 and 16
        // to 8.
        const auto found =
            edges.find({placeOf(edge.pointAt((i + 1.0f) / count)), placeOf(edge.pointAt(float(i) / count))});
        // Nothing has been written yet, so a partial match leaves the bindings alone.
        if (found == edges.end())
            return;
        parts.push_back(found->second);
    }

    edge.bind().NPatchs = count;
    for (uint32 i = 0; i < count; ++i)
    {
        parts[i].nameIn(edge.bind(), i);
        edge.nameIn(parts[i].bind(), 0);
        // A smaller edge names the large one as its only neighbour, and this mark tells it apart
        // from an equal pair.
        parts[i].bind().NPatchs = count == 1 ? 1 : CPatchInfo::CBindInfo::PartOfLargerEdge;
    }
}

void bindEdges(std::vector<CZoneInfo> &zones)
{
    TEdgeMap edges;
    for (CZoneInfo &zone : zones)
        for (uint16 patch = 0; patch < zone.Patchs.size(); ++patch)
            for (uint8 side = 0; side < 4; ++side)
            {
                const CEdgeRef edge{&zone, patch, side};
                // Drops any earlier binding. An edge that finds no partner, as on the outer
                // border, stays like this.
                edge.bind() = {};
                edges.insert({{placeOf(edge.pointAt(0)), placeOf(edge.pointAt(1))}, edge});
            }
    // Starts only when the map is complete, as a partner may be in a later zone. An equal pair is
    // bound from both sides, with the same outcome.
    for (const auto &[ends, edge] : edges)
        for (const uint8 count : {1, 2, 4})
            bindToParts(edge, count, edges);
}

void shareCorners(std::vector<CZoneInfo> &zones)
{
    std::vector<std::map<TPlace, uint16>> numbers(zones.size());
    for (size_t zone = 0; zone < zones.size(); ++zone)
        for (CPatchInfo &patch : zones[zone].Patchs)
            for (uint32 corner = 0; corner < 4; ++corner)
                patch.BaseVertices[corner] =
                    numbers[zone]
                        .try_emplace(placeOf(patch.Patch.Vertices[corner]), numbers[zone].size())
                        .first->second;

    // Needs the numbers of all zones. A corner where four zones meet gets three entries in each of
    // them.
    for (size_t zone = 0; zone < zones.size(); ++zone)
    {
        zones[zone].BorderVertices.clear();
        for (size_t other = 0; other < zones.size(); ++other)
            for (const auto &[place, number] : numbers[zone])
                if (other != zone && numbers[other].contains(place))
                    zones[zone].BorderVertices.push_back({number, zones[other].ZoneId, numbers[other][place]});
    }
}

} // namespace

float flatGround(float, float)
{
    return 0;
}

float rollingHills(float x, float y)
{
    return 3 * std::sin(x / 37) + 2 * std::cos(y / 29 + x / 71);
}

CPatchInfo patchOver(float x, float y, float size, const THeightFunction &height, const CCellLayout &cell)
{
    CPatchInfo patch;
    CBezierControlNet &net = patch.Patch = fitNet(x, y, size, height);
    const uint32 turns = cell.Turns % 4;
    // Turning moves the starting corner but leaves the surface in place. There are two tangents to
    // an edge, hence the double step.
    std::ranges::rotate(net.Vertices, net.Vertices + turns);
    std::ranges::rotate(net.Tangents, net.Tangents + 2 * turns);
    std::ranges::rotate(net.Interiors, net.Interiors + turns);
    // An odd turn swaps the sides, so the tiles keep their extent on the ground: 2 by 4 with one
    // turn is stored as 4 by 2.
    patch.OrderS = turns % 2 ? cell.OrderT : cell.OrderS;
    patch.OrderT = turns % 2 ? cell.OrderS : cell.OrderT;

    patch.Tiles.resize(patch.OrderS * patch.OrderT);
    // Colours sit on the corners of tiles, so 2 by 4 tiles need 3 * 5 = 15.
    patch.TileColors.assign((patch.OrderS + 1) * (patch.OrderT + 1), {0xFFFF});
    patch.Lumels.assign(patch.Tiles.size() * LumelsPerBlock, 255);
    return patch;
}

CZoneInfo describeZone(uint16 zoneId, const CZoneLayout &layout)
{
    // Even a lone zone goes through the binding, which links the patches inside it.
    return describeZones({zoneId}, layout).front();
}

std::vector<CZoneInfo> describeZones(const std::vector<uint16> &zoneIds, const CZoneLayout &layout)
{
    std::vector<CZoneInfo> zones;
    for (const uint16 zoneId : zoneIds)
        zones.push_back(coverZone(zoneId, layout));
    bindZones(zones);
    return zones;
}

std::vector<uint16> zoneBlock(uint32 firstColumn, uint32 firstRow, uint32 columns, uint32 rows)
{
    std::vector<uint16> zoneIds;
    for (uint32 index = 0; index < columns * rows; ++index)
        zoneIds.push_back(zoneIdAt(firstColumn + index % columns, firstRow + index / columns));
    return zoneIds;
}

// Can be run again after zones are added or changed, since both steps replace what they wrote
// before.
void bindZones(std::vector<CZoneInfo> &zones)
{
    shareCorners(zones);
    bindEdges(zones);
}

std::unique_ptr<CZone> buildZone(const CZoneInfo &info)
{
    auto zone = std::make_unique<CZone>();
    zone->build(info);
    return zone;
}

void addZones(CLandscape &landscape, const std::vector<CZoneInfo> &zones)
{
    // The built zone is a temporary that is gone once addZone returns.
    for (const CZoneInfo &zone : zones)
        landscape.addZone(*buildZone(zone));
}

std::unique_ptr<CLandscape> landscapeOf(const std::vector<CZoneInfo> &zones)
{
    auto landscape = std::make_unique<CLandscape>();
    landscape->init();
    addZones(*landscape, zones);
    return landscape;
}

std::unique_ptr<CLandscape> stepwiseLandscapeOf(const std::vector<CZoneInfo> &zones)
{
    auto landscape = std::make_unique<CLandscape>();
    // Comes before init; this call is the sole difference from landscapeOf.
    landscape->refineStepwise();
    landscape->init();
    addZones(*landscape, zones);
    return landscape;
}

std::vector<const CTessFace *> tessellate(CLandscape &landscape, uint32 subdivision)
{
    // Both limits have to be set before refineAll, which works from them.
    landscape.setTessellationThreshold(0);
    landscape.setTileMaxSubdivision(subdivision);
    landscape.refineAll(CVector::Null);
    std::vector<const CTessFace *> leaves;
    landscape.averageTesselationVertices(leaves);
    return leaves;
}

std::string writeZone(const CZoneInfo &info, const std::string &folder, const std::string &extension)
{
    std::string name;
    CLandscape::buildZoneName(info.ZoneId, name);
    std::filesystem::create_directories(folder);
    const std::string path = folder + '/' + name + extension;
    // Stores the built zone rather than the description, so readZone has to extract the patches
    // again.
    writeRecord(path, *buildZone(info));
    return path;
}

CZoneInfo readZone(const std::string &path)
{
    CZone zone;
    readRecord(path, zone);
    CZoneInfo info;
    zone.extractPatches(info);
    return info;
}

} // namespace KVTEST
