#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/polygon_2d.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace KV3D
{

inline KVMISC::CVec2 toCellUnits(float x, float y, const CVector &origin, float cellSize)
{
    return {(x - origin.x) / cellSize, (y - origin.y) / cellSize};
}

/// The cells that a shape covers, as one span for each row.
struct CCellRaster
{
    KVMISC::CPolygon2D::TBorders Rows;
    sint32 FirstRow = -1;

    CCellRaster() = default;
    /// The polygon is in cell units.
    explicit CCellRaster(const KVMISC::CPolygon2D &polygon) { polygon.computeOuterBorders(Rows, FirstRow); }
    /// The same, with only the rows of a grid of `height` rows: a query far larger than the grid, or a grid of tiny
    /// cells, costs no more than the grid.
    CCellRaster(const KVMISC::CPolygon2D &polygon, uint32 height)
    {
        polygon.computeOuterBorders(Rows, FirstRow, 0, static_cast<sint32>(std::min<uint32>(height, INT32_MAX)));
    }

    sint32 getEndRow() const { return FirstRow + static_cast<sint32>(Rows.size()); }

    /// Calls `visit` with the row-major number of each covered cell that lies in the grid.
    template <class Visit>
    void forEachCell(uint32 width, uint32 height, Visit visit) const
    {
        for (sint64 y = std::max(FirstRow, 0); y < std::min<sint64>(getEndRow(), height); ++y)
        {
            const auto [first, last] = Rows[y - FirstRow];
            for (sint64 x = std::max(first, 0); x <= last && x < width; ++x)
                visit(static_cast<size_t>(y * width + x));
        }
    }
};

inline CCellRaster computeRastersUnion(const CCellRaster &first, const CCellRaster &second)
{
    if (first.Rows.empty() || second.Rows.empty())
        return first.Rows.empty() ? second : first;

    CCellRaster result;
    result.FirstRow = std::min(first.FirstRow, second.FirstRow);
    result.Rows.assign(std::max(first.getEndRow(), second.getEndRow()) - result.FirstRow,
                       {std::numeric_limits<sint32>::max(), std::numeric_limits<sint32>::min()});
    for (const CCellRaster *raster : {&first, &second})
    {
        auto united = result.Rows.begin() + (raster->FirstRow - result.FirstRow);
        for (const auto &[start, end] : raster->Rows)
        {
            *united = {std::min(united->first, start), std::max(united->second, end)};
            ++united;
        }
    }
    return result;
}

} // namespace KV3D
