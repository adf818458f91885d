#pragma once

#include "wyx/3d/bake/instance_lighter.h"
#include "wyx/3d/bake/search_grid.h"

#include <vector>

namespace KV3D
{

/// Finds obstacles by their x and y in some frame. It is filled by the first query, which many groups never make.
class CObstacleGrid
{
public:
    using CObstacle = CInstanceLighter::CTriangle;

    /// The obstacles are borrowed.
    CObstacleGrid(const std::vector<CObstacle> &obstacles, uint32 size, float cellSize, const CMatrix &worldToGrid = {})
        : _Obstacles(obstacles), _Size(size), _CellSize(cellSize), _WorldToGrid(worldToGrid)
    {
    }

    /// All that may come within `reach` of the line through `position` along the frame's z, and some that do not.
    /// The result lasts until the next query.
    const std::vector<const CObstacle *> &findNear(const CVector &position, float reach = 0)
    {
        if (!_Filled)
            fill();
        const CVector center = _WorldToGrid.mulPoint(position);
        const CVector halfSize(reach, reach, reach);
        _Grid.query(center - halfSize, center + halfSize, _Found);
        return _Found;
    }

private:
    void fill()
    {
        _Grid.create(_Size, _CellSize);
        for (const CObstacle &obstacle : _Obstacles)
        {
            KVMISC::CTriangle turned;
            obstacle.Triangle.applyMatrix(_WorldToGrid, turned);
            CVector min = turned.V0;
            CVector max = turned.V0;
            for (const CVector &corner : {turned.V1, turned.V2})
            {
                min.setComponentMin(min, corner);
                max.setComponentMax(max, corner);
            }
            _Grid.insert(min, max, &obstacle);
        }
        _Filled = true;
    }

    const std::vector<CObstacle> &_Obstacles;
    uint32 _Size;
    float _CellSize;
    CMatrix _WorldToGrid;
    bool _Filled = false;
    CSearchGrid<const CObstacle *> _Grid;
    std::vector<const CObstacle *> _Found;
};

} // namespace KV3D
