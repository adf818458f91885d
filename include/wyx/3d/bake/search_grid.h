#pragma once

#include "wyx/3d/container/quad_grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace KV3D
{

/// Finds the elements whose boxes may meet a box in the x-y plane, for the lighters. The grid has the size that a
/// setting asks for, up to a limit: the largest allowed would take gigabytes. An element that spans more than 32 cells
/// goes to a grid with cells 32 times larger, and so on, so that no element costs more than about a thousand cells,
/// however large a light's reach or a triangle. The grids repeat, so a query also offers some far elements.
template <class T>
class CSearchGrid
{
public:
    /// `size` cells a side, a power of two, of `cellSize`.
    void create(uint32 size, float cellSize)
    {
        _Levels.clear();
        // Filled grids are not moved.
        _Levels.reserve(MaxLevels);
        _Size = std::min(size, MaxUsefulSize);
        _CellSize = cellSize;
        _NextRank = 0;
    }

    /// The corners may come in any order.
    void insert(const KVMISC::CVector &corner0, const KVMISC::CVector &corner1, const T &element)
    {
        const float extent = std::max(std::abs(corner1.x - corner0.x), std::abs(corner1.y - corner0.y));
        size_t level = 0;
        float cellSize = _CellSize;
        while (level + 1 < MaxLevels && extent > cellSize * LevelRatio)
        {
            ++level;
            cellSize *= LevelRatio;
        }
        while (_Levels.size() <= level)
        {
            const uint32 size = _Levels.empty() ? _Size : std::min(_Size, LevelRatio);
            const float levelCellSize = _CellSize * std::pow(float{LevelRatio}, static_cast<float>(_Levels.size()));
            CLevel &added = _Levels.emplace_back();
            added.Grid.create(size, levelCellSize);
            added.Reach = static_cast<float>(size) * levelCellSize;
        }
        _Levels[level].Grid.insert(corner0, corner1, {_NextRank++, element});
        _Levels[level].All.push_back({_NextRank - 1, element});
    }

    /// Replaces `found` by the elements of the cells under the box, each once; for a point, the last inserted first.
    /// Threads may share this.
    void query(const KVMISC::CVector &corner0, const KVMISC::CVector &corner1, std::vector<T> &found) const
    {
        thread_local std::vector<CEntry> entries;
        thread_local std::vector<CEntry> ofLevel;
        entries.clear();
        size_t levelsFound = 0;
        const float extent = std::min(std::abs(corner1.x - corner0.x), std::abs(corner1.y - corner0.y));
        for (const CLevel &level : _Levels)
        {
            // Rather than visit every cell.
            if (extent >= level.Reach)
                ofLevel.assign(level.All.rbegin(), level.All.rend());
            else
                level.Grid.query(corner0, corner1, ofLevel);
            levelsFound += !ofLevel.empty();
            entries.insert(entries.end(), ofLevel.begin(), ofLevel.end());
        }
        if (levelsFound > 1)
            std::ranges::sort(entries, [](const CEntry &a, const CEntry &b) { return a.Rank > b.Rank; });
        found.clear();
        for (const CEntry &entry : entries)
            found.push_back(entry.Element);
    }

private:
    static constexpr uint32 MaxUsefulSize = 2048;
    static constexpr uint32 LevelRatio = 32;
    /// The last takes what is larger still, up to infinite, in its 32 x 32 cells.
    static constexpr size_t MaxLevels = 8;

    struct CEntry
    {
        uint64 Rank;
        T Element;
    };

    struct CLevel
    {
        CQuadGrid<CEntry> Grid;
        /// The side of the grid, in metres.
        float Reach = 0;
        std::vector<CEntry> All;
    };

    std::vector<CLevel> _Levels;
    uint32 _Size = 16;
    float _CellSize = 1;
    uint64 _NextRank = 0;
};

} // namespace KV3D
