/*
 * Sets up the output grids of the surfaces, walks over their cells for the lighting passes, and
 * fills the cells outside a surface from those inside. prepareSurfaceGrids comes first, since the
 * walk goes through the build grids and the output grids together. dilateSurfaceCells comes after
 * the sun and the point lights, whose results it spreads.
 */
#include "surface_cell_cursor.h"
#include "wyx/3d/bake/instance_lighter.h"

namespace KV3D
{
namespace
{

void prepareGrid(const CIGSurfaceLightBuild::CSurfaceGrid &surfSrc, CSurfaceLightGrid &surfDst)
{
    surfDst.Origin = surfSrc.Origin;
    surfDst.Width = surfSrc.Width;
    surfDst.Height = surfSrc.Height;
    surfDst.Cells.resize(surfSrc.Cells.size());
    kvassertAs(surfDst.Cells.size() == surfDst.Width * surfDst.Height,
               "surfDst.Cells.size() == surfDst.Width*surfDst.Height");
    kvassertAs(surfDst.Width >= 2, "surfDst.Width>= 2");
    kvassertAs(surfDst.Height >= 2, "surfDst.Height>= 2");
}

/// The sun is the mean of the neighbours in the surface. Lights cannot be averaged: the last neighbour gives them.
void dilateCell(const CSurfaceCellCursor &cell)
{
    CSurfaceLightGrid::CCellCorner &corner = cell.getCurrentCell();
    CIGSurfaceLightBuild::CCellInfo &info = cell.getCurrentCellInfo();
    uint32 sunSum = 0;
    uint32 count = 0;
    for (sint32 ynb = -1; ynb <= 1; ++ynb)
    {
        for (sint32 xnb = -1; xnb <= 1; ++xnb)
        {
            if (!cell.isCurrentNeighborCellInSurface(xnb, ynb))
                continue;
            // Copies the whole corner, lights included, so each neighbour overwrites the one
            // before. The sun is added up separately and replaced by its mean after the loop.
            corner = cell.getCurrentNeighborCell(xnb, ynb);
            info.Center.z = cell.getCurrentNeighborCellInfo(xnb, ynb).Center.z;
            sunSum += corner.SunContribution;
            ++count;
        }
    }

    // With no neighbour in the surface, the cell keeps what it had.
    if (count == 0)
        return;
    // Neighbours of 100, 200 and 255 give 555 / 3 = 185.
    corner.SunContribution = info.SunContribution = static_cast<uint8>(sunSum / count);
    // InSurface stays false, so the passes over cells in a surface still skip this one.
    info.Dilated = true;
}

} // namespace

void CInstanceLighter::prepareSurfaceGrids()
{
    _IGRetrieverGridMap.clear();
    if (!_IGSurfaceLightBuild)
        return;

    for (const auto &[id, retriever] : _IGSurfaceLightBuild->RetrieverGridMap)
    {
        // A retriever without surfaces gets no entry in the output map.
        if (retriever.Surfaces.empty())
            continue;
        auto &grids = _IGRetrieverGridMap[id].Grids;
        grids.resize(retriever.Surfaces.size());
        for (uint32 surface = 0; surface < grids.size(); ++surface)
            prepareGrid(retriever.Surfaces[surface], grids[surface]);
    }
}

void CInstanceLighter::forEachCell(bool inSurface, const char *message,
                                   const std::function<void(const CSurfaceCellCursor &)> &visit)
{
    if (!_IGSurfaceLightBuild)
        return;

    // There are far too many cells to report each one.
    constexpr float progressStep = 0.05f;
    float reported = 0;
    CSurfaceCellCursor cell(*_IGSurfaceLightBuild, _IGRetrieverGridMap);
    for (cell.beginCell(); !cell.isEndCell(); cell.nextCell())
    {
        // The next report needs more than a step beyond the last one: after 0.06, it comes past
        // 0.11.
        if (message && cell.getProgress() > reported + progressStep)
        {
            reported = cell.getProgress();
            progress(message, reported);
        }
        if (cell.getCurrentCellInfo().InSurface == inSurface)
            visit(cell);
    }
}

// What walks along the border of a surface interpolates with the corners just outside it.
void CInstanceLighter::dilateSurfaceCells()
{
    forEachCell(false, "Dilate Surfaces grids", dilateCell);
}

} // namespace KV3D
