#pragma once

#include "wyx/3d/container/quad_grid.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/rounding.h"

#include <span>
#include <vector>

namespace KV3D
{

/// A read-only copy of a CQuadGrid for point queries. Each cell is one run of a flat array, so a query allocates
/// nothing and threads may share the grid. Like its source it repeats without end.
template <class T>
class CCompiledQuadGrid
{
public:
    /// Each cell keeps the order in which `grid` selects its elements.
    void build(const CQuadGrid<T> &grid)
    {
        _Size = grid.getSize();
        _EltSize = grid.getEltSize();
        _ChangeBasis = grid.getBasis();
        _Elements.clear();
        _Cells.clear();

        const KVMISC::CMatrix fromGrid = _ChangeBasis.inverted();
        std::vector<T> found;
        for (uint32 y = 0; y < _Size; ++y)
        {
            for (uint32 x = 0; x < _Size; ++x)
            {
                const KVMISC::CVector center = fromGrid.mulPoint({middleOf(x), middleOf(y), 0});
                grid.query(center, center, found);
                _Cells.push_back({static_cast<uint32>(_Elements.size()), static_cast<uint32>(found.size())});
                _Elements.insert(_Elements.end(), found.begin(), found.end());
            }
        }
    }

    /// Leaves 16 x 16 empty unit cells.
    void clear() { *this = CCompiledQuadGrid(); }

    /// The elements of the cell under `position`.
    std::span<const T> select(const KVMISC::CVector &position) const
    {
        if (_Elements.empty())
            return {};
        const KVMISC::CVector point = _ChangeBasis.mulPoint(position);
        const CCell &cell = _Cells[cellOf(point.x) + cellOf(point.y) * _Size];
        return std::span(_Elements).subspan(cell.First, cell.Count);
    }

private:
    struct CCell
    {
        uint32 First = 0;
        uint32 Count = 0;
    };

    float middleOf(uint32 cell) const { return (static_cast<float>(cell) + 0.5f) * _EltSize; }
    uint32 cellOf(float coordinate) const
    {
        return static_cast<uint32>(KVMISC::floorToInt(coordinate / _EltSize)) & (_Size - 1);
    }

    std::vector<T> _Elements;
    std::vector<CCell> _Cells;
    uint32 _Size = 16;
    float _EltSize = 1;
    KVMISC::CMatrix _ChangeBasis;
};

} // namespace KV3D
