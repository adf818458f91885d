#pragma once

#include "wyx/3d/types.h"
#include "wyx/misc/math/polygon_2d.h"

#include <vector>

namespace KV3D
{

/// Cuts a convex polygon of the plane into triangles along the unit grid.
class CWaterGrid
{
public:
    /// The polygon may have either winding.
    void cover(const KVMISC::CPolygon2D &polygon);
    void clear();

    /// Three for each triangle.
    uint32 getVertexCount() const { return _VertexCount; }

    /// Calls `emit` with each corner of each triangle: first the fans of the cells on the border, then the whole cells.
    template <class Emit>
    void forEachVertex(Emit emit) const
    {
        const KVMISC::CVec2 *fan = _ClippedCellPoints.data();
        for (const uint32 size : _ClippedCellSizes)
        {
            for (uint32 k = 1; k + 1 < size; ++k)
                for (const uint32 corner : {0u, k, k + 1})
                    emit(fan[corner]);
            fan += size;
        }

        constexpr KVMISC::CVec2 Corners[] = {{0, 0}, {1, 1}, {1, 0}, {0, 0}, {0, 1}, {1, 1}};
        sint32 y = _MinYInside;
        for (const auto &[first, last] : _Inside)
        {
            for (sint32 x = first; x <= last; ++x)
                for (const KVMISC::CVec2 &corner : Corners)
                    emit(KVMISC::CVec2(static_cast<float>(x), static_cast<float>(y)) + corner);
            ++y;
        }
    }

private:
    void buildEdgePlanes(const KVMISC::CPolygon2D &polygon);
    void clipCells(sint32 firstX, sint32 lastX, sint32 y);

    /// The whole cells of each row.
    KVMISC::CPolygon2D::TBorders _Inside;
    sint32 _MinYInside = 0;
    std::vector<KVMISC::CVec2> _ClippedCellPoints;
    std::vector<uint32> _ClippedCellSizes;
    uint32 _VertexCount = 0;

    // Work lists, kept for their storage.
    KVMISC::CPolygon2D::TBorders _Touched;
    std::vector<CPlane> _EdgePlanes;
    KVMISC::CPolygon _Cell;
};

} // namespace KV3D
