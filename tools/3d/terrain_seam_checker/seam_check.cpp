#include "seam_check.h"

#include "3d/zone_lib/patch_vertex_grid.h"
#include "3d/zone_lib/zone_utility.h"
#include "wyx/misc/file/file_exceptions.h"
#include "wyx/misc/file/file_utils.h"
#include "wyx/misc/file/path.h"
#include "wyx/misc/log/debug.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

namespace
{

/// The zone that is checked, then its neighbours; null where there is none.
using TZoneBlock = std::vector<std::shared_ptr<const CZoneOutline>>;

/// Empty when the zone itself has no file.
TZoneBlock loadBlock(const std::string &path, CZoneOutlineCache &zones)
{
    constexpr std::pair<int, int> Offsets[] = {{0, 0},  {1, 0},   {1, 1},  {0, 1}, {-1, 1},
                                               {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
    CZoneCoord center;
    if (!getZoneCoordByName(CFile::getBaseName(path), center.X, center.Y))
        return {};

    TZoneBlock block;
    for (const auto &[dx, dy] : Offsets)
    {
        block.push_back(
            zones.loadZoneAt(static_cast<uint16>(center.X + dx), static_cast<uint16>(center.Y + dy), getExt(path)));
        if (!block.front())
            return {};
    }
    return block;
}

/// A patch that lies along a free edge, and how many like it would cover that edge.
struct CMissingBind
{
    const CPatchVertexInfo *Vertex = nullptr;
    uint32 Pieces = 0;
};

class CSeamFinder
{
public:
    CSeamFinder(const TZoneBlock &block, const CSeamThresholds &thresholds)
        : _Block(block), _Thresholds(thresholds), _Grid(block.front()->Box, thresholds.Weld)
    {
        for (uint32 zone = 0; zone < block.size(); ++zone)
            for (uint32 patch = 0; block[zone] && patch < block[zone]->Patches.size(); ++patch)
                insertCorners(zone, patch);
    }

    std::optional<CMissingBind> findMissingBind(uint32 patch, uint32 edge)
    {
        const CBezierControlNet &net = getNet(0, patch);
        const TSelection atStart = _Grid.selectNearVertices(net.Vertices[edge], _Thresholds.Weld, patch);
        const TSelection atEnd = _Grid.selectNearVertices(net.Vertices[(edge + 1) % 4], _Thresholds.Weld, patch);

        for (const CPatchVertexInfo *start : atStart)
            for (const CPatchVertexInfo *end : atEnd)
                if (start->isOnPatchOf(*end))
                    return CMissingBind{start, 1};

        for (const TSelection *corners : {&atStart, &atEnd})
            if (const CPatchVertexInfo *found = findEdgeToward(*corners, evalEdgePoint(net, edge, 0.5f)))
                return CMissingBind{found, 2};

        for (const float fraction : {0.f, 0.25f, 0.5f, 0.75f})
        {
            const TSelection corners =
                _Grid.selectNearVertices(evalEdgePoint(net, edge, fraction), _Thresholds.MiddleEdgeWeld, patch);
            if (const CPatchVertexInfo *found = findEdgeToward(corners, evalEdgePoint(net, edge, fraction + 0.25f)))
                return CMissingBind{found, 4};
        }
        return std::nullopt;
    }

private:
    using TSelection = CPatchVertexGrid::TSelection;

    const CBezierControlNet &getNet(uint32 zone, uint32 patch) const { return _Block[zone]->Patches[patch].Net; }

    void insertCorners(uint32 zone, uint32 patch)
    {
        for (uint32 corner = 0; corner < 4; ++corner)
        {
            const CVector &position = getNet(zone, patch).Vertices[corner];
            if (_Block.front()->Box.intersect(CBoundSphere(position, _Thresholds.Weld)))
                _Grid.insert({zone, patch, corner, position});
        }
    }

    /// The first corner in the vertex's place, which on a collapsed edge is not its own.
    uint32 findPatchCorner(const CPatchVertexInfo &vertex) const
    {
        for (uint32 corner = 0; corner < vertex.Corner; ++corner)
            if ((getNet(vertex.Zone, vertex.Patch).Vertices[corner] - vertex.Pos).norm() < _Thresholds.Weld)
                return corner;
        return vertex.Corner;
    }

    /// The first of `corners` from which an edge of its patch leads to `point`.
    const CPatchVertexInfo *findEdgeToward(const TSelection &corners, const CVector &point) const
    {
        for (const CPatchVertexInfo *vertex : corners)
        {
            for (const uint32 step : {1, 3})
            {
                const CVector &end =
                    getNet(vertex->Zone, vertex->Patch).Vertices[(findPatchCorner(*vertex) + step) % 4];
                if ((end - point).norm() < _Thresholds.MiddleEdgeWeld)
                    return vertex;
            }
        }
        return nullptr;
    }

    const TZoneBlock &_Block;
    CSeamThresholds _Thresholds;
    CPatchVertexGrid _Grid;
};

uint32 reportSeams(const TZoneBlock &block, const std::string &zoneName, const CSeamThresholds &thresholds)
{
    CSeamFinder finder(block, thresholds);
    // A seam inside the zone is met from both its sides: these are the patch pairs that would repeat a report.
    std::set<std::pair<uint32, uint32>> reported;
    uint32 errors = 0;

    for (uint32 patch = 0; patch < block.front()->Patches.size(); ++patch)
    {
        for (uint32 edge = 0; edge < 4; ++edge)
        {
            if (!block.front()->Patches[patch].EdgeIsFree[edge])
                continue;
            const std::optional<CMissingBind> missing = finder.findMissingBind(patch, edge);
            if (!missing)
                continue;
            const CPatchVertexInfo &other = *missing->Vertex;
            if (other.Zone == 0 && reported.contains({patch, other.Patch}))
                continue;

            kvinfo("**** Patch %u of zone %s has 1 - %u connectivity error, try binding it with patch %u of zone %s",
                   patch + 1, zoneName.c_str(), missing->Pieces, other.Patch + 1, block[other.Zone]->Name.c_str());
            ++errors;
            if (other.Zone == 0)
                reported.emplace(other.Patch, patch);
        }
    }
    return errors;
}

} // namespace

std::optional<uint32> CheckZone(const std::string &path, const CSeamThresholds &thresholds, CZoneOutlineCache &zones)
{
    const std::string zoneName = CFile::getBaseName(path);
    TZoneBlock block;
    try
    {
        block = loadBlock(path, zones);
    }
    catch (const Exception &error)
    {
        kvinfo("Zones could not be loaded : %s", error.what());
        return std::nullopt;
    }
    CZoneCoord coord;
    if (block.empty() && getZoneCoordByName(zoneName, coord.X, coord.Y))
    {
        // The search passes over files that cannot be read and over folders below the top one, but this zone was
        // listed: it exists and was not checked.
        if (!CFile::fileOpensForRead(path))
            kvinfo("Zones could not be loaded : %s", EFileNotOpened(path).what());
        else
            kvwarning("Can't load zone  %s", zoneName.c_str());
        return std::nullopt;
    }
    if (block.empty())
    {
        kvwarning("Can't load zone  %s", zoneName.c_str());
        return 0;
    }
    // The top folder may hold another file of that name, which was checked in this one's place.
    if (std::error_code unlike; !std::filesystem::equivalent(block.front()->Path, path, unlike))
    {
        kvinfo("ERROR: %s is not checked, the search for its zone finds %s", path.c_str(), block.front()->Path.c_str());
        return std::nullopt;
    }

    const uint32 errors = reportSeams(block, zoneName, thresholds);
    if (errors != 0)
        kvinfo("%u errors found", errors);
    return errors;
}

} // namespace KV3D
