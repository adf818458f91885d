/*
 * Turns the nested grids of a build into one flat walk, in which each grid that has cells is
 * paired with the output grid of the same retriever and index. The cursor keeps pointers into
 * both, so neither may be rebuilt during the walk.
 */
#include "surface_cell_cursor.h"

namespace KV3D
{

CSurfaceCellCursor::CSurfaceCellCursor(CIGSurfaceLightBuild &build, CIGSurfaceLight::TRetrieverGridMap &output)
{
    for (auto &[id, retriever] : build.RetrieverGridMap)
    {
        for (size_t surface = 0; surface < retriever.Surfaces.size(); ++surface)
        {
            CIGSurfaceLightBuild::CSurfaceGrid &grid = retriever.Surfaces[surface];
            // Without empty grids, cell 0 exists in each surface entered, and nextCell needs no
            // search for the next one that has cells.
            if (!grid.Cells.empty())
                _Surfaces.push_back({&grid, &output.at(id).Grids[surface]});
            _TotalCellNumber += grid.Cells.size();
        }
    }
}

void CSurfaceCellCursor::beginCell()
{
    _ItSurfId = 0;
    _ItCellId = 0;
    _ItCurrentCellNumber = 0;
}

void CSurfaceCellCursor::nextCell()
{
    ++_ItCurrentCellNumber;
    if (++_ItCellId < getCurrentSurface().Build->Cells.size())
        return;
    _ItCellId = 0;
    ++_ItSurfId;
}

float CSurfaceCellCursor::getProgress() const
{
    return static_cast<float>(_ItCurrentCellNumber) / static_cast<float>(_TotalCellNumber);
}

bool CSurfaceCellCursor::isCurrentNeighborCellInSurface(sint32 xnb, sint32 ynb) const
{
    const CIGSurfaceLightBuild::CSurfaceGrid &grid = *getCurrentSurface().Build;
    // Signed and wide, so that a step left from column 0 gives -1 instead of wrapping round. At
    // width 4, cell 6 is column 2 of row 1.
    const sint64 x = sint64{_ItCellId % grid.Width} + xnb;
    const sint64 y = sint64{_ItCellId / grid.Width} + ynb;
    return x >= 0 && x < grid.Width && y >= 0 && y < grid.Height && grid.Cells.at(x + y * grid.Width).InSurface;
}

const CSurfaceCellCursor::CCellCorner &CSurfaceCellCursor::getCurrentNeighborCell(sint32 xnb, sint32 ynb) const
{
    return getCurrentSurface().Output->Cells[getNeighborId(xnb, ynb)];
}

const CSurfaceCellCursor::CCellInfo &CSurfaceCellCursor::getCurrentNeighborCellInfo(sint32 xnb, sint32 ynb) const
{
    return getCurrentSurface().Build->Cells[getNeighborId(xnb, ynb)];
}

const CSurfaceCellCursor::CSurface &CSurfaceCellCursor::getCurrentSurface() const
{
    kvassert(!isEndCell());
    return _Surfaces.at(_ItSurfId);
}

size_t CSurfaceCellCursor::getNeighborId(sint32 xnb, sint32 ynb) const
{
    kvassert(isCurrentNeighborCellInSurface(xnb, ynb));
    // At width 4, the neighbour (1, -1) of cell 6 is 6 + 1 - 4 = 3.
    return _ItCellId + sint64{xnb} + sint64{ynb} * getCurrentSurface().Build->Width;
}

} // namespace KV3D
