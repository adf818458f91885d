/*
 * Records for each tile of a zone whether it lies above, under or across water, in the tile's
 * vegetable state. Water shapes become flat outlines with one height, kept in a grid over the
 * zone; the tessellation leaves are merged into one box per tile, raised by the vegetable height,
 * and each box is then looked up in the grid. The boxes come from the leaves as they stand, so the
 * landscape must already be refined to the tiles. Tiles in the VegetableDisabled state keep it
 * throughout.
 */
#include "tile_water_flags.h"

#include "wyx/3d/bake/terrain/worker_team.h"
#include "wyx/3d/landscape/landscape.h"
#include "wyx/3d/water/water_shape.h"

#include <algorithm>
#include <optional>
#include <vector>

using namespace KVMISC;

namespace KV3D
{

namespace
{

using TShapes = std::span<const CTerrainIlluminator::CShapeInfo>;

struct CWaterSurface
{
    CPolygon2D Outline;
    float Height = 0;
};

using TWaterGrid = CQuadGrid<CWaterSurface>;

/// Water over the zone matters at any height: a zone may lie wholly under it.
bool overlapsInPlan(const CAxisBox &water, const CAxisBox &zone)
{
    const CVector waterMin = water.getMin();
    const CVector waterMax = water.getMax();
    const CVector zoneMin = zone.getMin();
    const CVector zoneMax = zone.getMax();
    return waterMax.x >= zoneMin.x && waterMin.x <= zoneMax.x && waterMax.y >= zoneMin.y && waterMin.y <= zoneMax.y;
}

// `Tile` points into the patch's own tiles, so these must not be reallocated while the list is in
// use.
struct CTileBox
{
    CTileElement *Tile;
    CAxisBox Box;
};

void buildWaterShapeGrid(TWaterGrid &grid, TShapes shapes, const CAxisBox &zoneBox, const CWorkerTeam &team)
{
    constexpr uint32 numCells = 16;
    // The larger side of the zone is split into 16 cells: a zone of 160 by 80 gets cells of 10.
    // The floor of 1 keeps the cell size above zero for a zone without extent.
    grid.create(numCells, std::max({zoneBox.getSize().x, zoneBox.getSize().y, 1.f}) / numCells);

    for (size_t index = 0; index < shapes.size(); ++index)
    {
        // The cast relies on `registerWaterShape`, which keeps only shapes that are a CWaterShape.
        const auto &water = static_cast<const CWaterShape &>(*shapes[index].Shape);
        CAxisBox box;
        water.getAxisBox(box);
        box = CAxisBox::transformAxisBox(shapes[index].WorldMatrix, box);

        CPolygon outline;
        water.getShapeInWorldSpace(outline.Vertices, shapes[index].WorldMatrix);
        // The surface is taken as level, at the height of its first vertex, hence the test for an
        // empty outline.
        if (overlapsInPlan(box, zoneBox) && !outline.Vertices.empty())
            grid.insert(box.getMin(), box.getMax(), {CPolygon2D(outline), outline.Vertices[0].z});
        team.report("Building quadtree from water surfaces", index, shapes.size());
    }
}

void appendTileBoxes(std::vector<CTileBox> &tiles, CPatch &patch, float vegetableHeight)
{
    std::vector<const CTessFace *> leaves;
    patch.appendTessellationLeaves(leaves);

    // Indexed by tile; an entry left empty means that no leaf belongs to that tile, which is then
    // skipped below.
    std::vector<std::optional<CAxisBox>> boxes(patch.Tiles.size());
    for (const CTessFace *face : leaves)
    {
        std::optional<CAxisBox> &box = boxes[face->TileId];
        const bool isFirstFace = !box;
        if (isFirstFace)
            box.emplace().setCenter(face->VBase->EndPos);
        for (const CTessVertex *vertex : {face->VBase, face->VLeft, face->VRight})
            box->extend(vertex->EndPos);
        // Added once per tile: with a height of 2 and a top at 5 the box reaches 7, and adding it
        // again for the second face would stack it to 9.
        if (isFirstFace)
            box->extend(box->getMax() + CVector::K * vegetableHeight);
    }

    for (size_t tile = 0; tile < boxes.size(); ++tile)
        if (boxes[tile] && patch.Tiles[tile].getVegetableState() != CTileElement::VegetableDisabled)
            tiles.push_back({&patch.Tiles[tile], *boxes[tile]});
}

// The first surface whose outline meets the tile decides. For a box from 10 to 12, water at 13
// gives UnderWater, at 9 AboveWater, and at 10, 11 or 12 IntersectWater, since equal heights count
// as touching.
CTileElement::TVegetableState findWaterState(TWaterGrid &grid, const CAxisBox &tileBox)
{
    const CVector min = tileBox.getMin();
    const CVector max = tileBox.getMax();
    CPolygon2D rectangle;
    rectangle.Vertices = {{min.x, min.y}, {max.x, min.y}, {max.x, max.y}, {min.x, max.y}};

    grid.select(min, max);
    for (const CWaterSurface &water : grid)
    {
        if (!water.Outline.intersect(rectangle))
            continue;
        if (water.Height > max.z)
            return CTileElement::UnderWater;
        return water.Height < min.z ? CTileElement::AboveWater : CTileElement::IntersectWater;
    }
    return CTileElement::AboveWater;
}

std::vector<CTileBox> buildTileBoxes(CZone &zone, float vegetableHeight, const CWorkerTeam &team)
{
    std::vector<CTileBox> tiles;
    for (CPatch &patch : zone.Patchs)
    {
        appendTileBoxes(tiles, patch, vegetableHeight);
        team.report("Building bbox from tiles", patch.PatchId + 1, zone.Patchs.size());
    }
    return tiles;
}

void computeTileFlagsForPositionTowardWater(CZone &zone, TWaterGrid &grid, float vegetableHeight,
                                            const CWorkerTeam &team)
{
    // These leaves serve only the count in the log; the boxes are built from each patch's own.
    std::vector<const CTessFace *> leaves;
    zone.Landscape->collectTessellationLeaves(leaves);
    kvinfo("Dealing with %d tessFaces", int(leaves.size()));

    const char *const step = "Computing tile position towards water";
    constexpr size_t tilesPerReport = 50;
    const std::vector<CTileBox> tiles = buildTileBoxes(zone, vegetableHeight, team);
    int counts[CTileElement::VegetInfoLast] = {};
    for (size_t index = 0; index < tiles.size(); ++index)
    {
        const CTileElement::TVegetableState state = findWaterState(grid, tiles[index].Box);
        tiles[index].Tile->setVegetableState(state);
        ++counts[state];
        if (index % tilesPerReport == 0)
            team.report(step, index, tiles.size());
    }
    // The loop reports at tiles 0, 50, 100 and so on, so the end is reported apart, even when
    // there are no tiles.
    team.report(step, 1);

    kvinfo(" %d tiles are above water.", counts[CTileElement::AboveWater]);
    kvinfo(" %d tiles are below water.", counts[CTileElement::UnderWater]);
    kvinfo(" %d tiles intersect water.", counts[CTileElement::IntersectWater]);
}

void resetTileWaterFlags(CZone &zone)
{
    for (CPatch &patch : zone.Patchs)
        for (CTileElement &tile : patch.Tiles)
            if (tile.getVegetableState() != CTileElement::VegetableDisabled)
                tile.setVegetableState(CTileElement::AboveWater);
}

} // namespace

void computeTileWaterFlags(CZone &zone, TShapes waterShapes, float vegetableHeight, const CWorkerTeam &team)
{
    // Without water the tessellation is not read, but states left by an earlier run must still be
    // overwritten.
    if (waterShapes.empty())
        return resetTileWaterFlags(zone);

    TWaterGrid grid;
    buildWaterShapeGrid(grid, waterShapes, zone.ZoneBB, team);
    computeTileFlagsForPositionTowardWater(zone, grid, vegetableHeight, team);
}

} // namespace KV3D
