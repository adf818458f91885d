#pragma once

#include "wyx/3d/bake/ig_surface_light_build.h"

#include <vector>

namespace KV3D
{

/// Walks the cells of a build together with the corners that their results go to: by retriever, by surface, then row
/// by row. The accessors must not be called at the end.
class CSurfaceCellCursor
{
public:
    using CCellInfo = CIGSurfaceLightBuild::CCellInfo;
    using CCellCorner = CSurfaceLightGrid::CCellCorner;

    /// `output` has a grid of the same size for each one of `build`.
    CSurfaceCellCursor(CIGSurfaceLightBuild &build, CIGSurfaceLight::TRetrieverGridMap &output);

    void beginCell();
    void nextCell();
    bool isEndCell() const { return _ItSurfId >= _Surfaces.size(); }
    /// The share of all cells that lies behind.
    float getProgress() const;

    CCellCorner &getCurrentCell() const { return getCurrentSurface().Output->Cells[_ItCellId]; }
    CCellInfo &getCurrentCellInfo() const { return getCurrentSurface().Build->Cells[_ItCellId]; }

    /// False beyond the border of the grid. The two accessors are only for a neighbour of which it is true.
    bool isCurrentNeighborCellInSurface(sint32 xnb, sint32 ynb) const;
    const CCellCorner &getCurrentNeighborCell(sint32 xnb, sint32 ynb) const;
    const CCellInfo &getCurrentNeighborCellInfo(sint32 xnb, sint32 ynb) const;

private:
    struct CSurface
    {
        CIGSurfaceLightBuild::CSurfaceGrid *Build;
        CSurfaceLightGrid *Output;
    };

    const CSurface &getCurrentSurface() const;
    size_t getNeighborId(sint32 xnb, sint32 ynb) const;

    /// Those that have cells.
    std::vector<CSurface> _Surfaces;
    size_t _ItSurfId = 0;
    uint32 _ItCellId = 0;
    size_t _ItCurrentCellNumber = 0;
    size_t _TotalCellNumber = 0;
};

} // namespace KV3D
