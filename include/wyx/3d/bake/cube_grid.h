#pragma once

#include "wyx/3d/bake/cube_faces.h"
#include "wyx/3d/container/compiled_quad_grid.h"
#include "wyx/misc/log/debug.h"

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace KV3D
{

/// Triangles sorted by the direction in which a centre sees them: one look-up gives all that may cut the segment from
/// the centre to a position. It is created, filled and compiled once, and only then read.
///
///     for (const T &element : grid.query(position)) ...
template <class T>
class CCubeGrid
{
public:
    CCubeGrid() = default;
    /// A copy starts with no selection: the one it was copied with lies in the other grid's cells.
    CCubeGrid(const CCubeGrid &other)
        : _Center(other._Center), _LastCellCenter(other._LastCellCenter), _Grids(other._Grids),
          _CompiledGrids(other._CompiledGrids), _Compiled(other._Compiled)
    {
    }
    CCubeGrid &operator=(const CCubeGrid &other)
    {
        if (this != &other)
            *this = CCubeGrid(other);
        return *this;
    }
    CCubeGrid(CCubeGrid &&) noexcept = default;
    CCubeGrid &operator=(CCubeGrid &&) noexcept = default;
    ~CCubeGrid() = default;

    /// Each face of the cube gets `size` x `size` cells, `size` being a power of two.
    void create(const CVector &center, uint32 size)
    {
        if (!checkOpen())
            return;
        _Center = center;
        _Grids.resize(CUBE::FaceCount);
        const float cellSize = 1.0f / static_cast<float>(size);
        for (uint32 face = 0; face < CUBE::FaceCount; ++face)
        {
            _Grids[face].changeBase(CUBE::getFaceBasis(face));
            _Grids[face].create(size, cellSize);
        }
        const float reach = (1 - cellSize) / 2;
        _LastCellCenter = {reach, reach, reach};
    }

    void insert(const KVMISC::CTriangle &triangle, const T &element)
    {
        if (!checkOpen())
            return;
        const KVMISC::CTriangle seen(triangle.V0 - _Center, triangle.V1 - _Center, triangle.V2 - _Center);
        for (uint32 face = 0; face < _Grids.size(); ++face)
        {
            CVector min;
            CVector max;
            if (CUBE::projectOnFace(face, seen, min, max))
                _Grids[face].insert(min, max, element);
        }
    }

    void compile()
    {
        if (!checkOpen())
            return;
        for (uint32 face = 0; face < _Grids.size(); ++face)
            _CompiledGrids[face].build(_Grids[face]);
        _Grids.clear();
        _Compiled = true;
    }

    /// The elements of the cell in the direction of `position`. Threads may share this call.
    std::span<const T> query(const CVector &position) const
    {
        kvassert(_Compiled);
        const CVector direction = position - _Center;
        const sint32 face = CUBE::findFace(direction);
        kvassertAs(face != -1, "nSelGrid!=-1");
        if (face == -1)
            return {};

        // The grids repeat, so a point on the very edge of a face would land in the opposite cell.
        CVector point = CUBE::projectOnFace(face, direction);
        point.setComponentMin(point, _LastCellCenter);
        point.setComponentMax(point, -_LastCellCenter);
        return _CompiledGrids[face].select(point);
    }

    // The same, one element at a time.

    void select(const CVector &position) { _Selection = query(position); }
    const T &getSel() const
    {
        kvassert(_Compiled);
        return _Selection.front();
    }
    void nextSel()
    {
        if (!isEndSel())
            _Selection = _Selection.subspan(1);
    }
    bool isEndSel() const
    {
        kvassert(_Compiled);
        return _Selection.empty();
    }

private:
    bool checkOpen() const
    {
        kvassert(!_Compiled);
        return !_Compiled;
    }

    CVector _Center;
    CVector _LastCellCenter;
    /// One for each face, from `create` until `compile`.
    std::vector<CQuadGrid<T>> _Grids;
    std::array<CCompiledQuadGrid<T>, CUBE::FaceCount> _CompiledGrids;
    bool _Compiled = false;
    std::span<const T> _Selection;
};

} // namespace KV3D
