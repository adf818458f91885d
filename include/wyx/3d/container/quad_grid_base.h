#pragma once

#include "wyx/3d/container/tess_list.h"
#include "wyx/misc/math/matrix.h"
#include "wyx/misc/math/vector.h"
#include "wyx/misc/types.h"

#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace KVMISC
{
class CPolygon2D;
}

namespace KV3D
{

/// The cells and the selection of a CQuadGrid: all that does not depend on the type of its elements.
class CQuadGridBase
{
public:
    /// Indices of cells.
    using TSelectionShape = std::vector<uint32>;

    CQuadGridBase(const CQuadGridBase &) = delete;
    CQuadGridBase &operator=(const CQuadGridBase &) = delete;

    uint32 getSize() const { return _Size; }
    float getEltSize() const { return _EltSize; }

    /// Every point goes through this matrix, and x and y of the result address the cells. Set it before inserting.
    void changeBase(const KVMISC::CMatrix &basis) { _ChangeBasis = basis; }
    const KVMISC::CMatrix &getBasis() const { return _ChangeBasis; }

    // Each query replaces the selection. Cells are read oldest element first, and the selection starts with the
    // element met last.

    /// The cells under a box, row by row. A maximum that lies on a border does not reach the next cell.
    void select(const KVMISC::CVector &corner0, const KVMISC::CVector &corner1);
    /// The cells that a segment crosses.
    void selectRay(const KVMISC::CVector &p0, const KVMISC::CVector &p1);
    void selectCells(std::span<const uint32> cells);
    void selectAll();
    void clearSelection();

    /// Lists, once each and row by row, the cells that a convex polygon touches: all of them for a polygon that reaches
    /// too far, or has a corner that is not a number.
    void buildSelectionShape(TSelectionShape &cells, const KVMISC::CPolygon2D &polygon);

protected:
    /// `Count` cells from `First`, which is below the grid's size. They may run past the border and wrap.
    struct CCellSpan
    {
        uint32 First = 0;
        uint32 Count = 0;
    };

    struct CCellRange
    {
        CCellSpan X;
        CCellSpan Y;
    };

    struct CNodeBase;

    /// The links of a cell form a ring, `Next` leading from the oldest to the newest.
    struct CCellLink
    {
        CCellLink *Next;
        CCellLink *Prev;
        CNodeBase *Node;
    };

    struct CNodeBase : CTessListNode
    {
        CCellRange Range;
        bool Selected = false;
        uint64 InsertionRank = 0;
        /// One for each cell of the range, row by row.
        std::unique_ptr<CCellLink[]> Links;
    };

    CQuadGridBase() = default;
    ~CQuadGridBase() = default;

    /// The grid must hold no node.
    void createCells(uint32 size, float eltSize);
    CCellRange getCellRange(const KVMISC::CVector &corner0, const KVMISC::CVector &corner1) const;

    void link(CNodeBase &node, const CCellRange &range);
    void unlink(CNodeBase &node);
    CNodeBase *getFirstSelected() const { return _Selected.Root; }
    std::vector<const CNodeBase *> getNodesOldestFirst() const;

    /// Calls `visit` once for each node of the cells of `range`, in the order in which `select` meets them.
    /// Writes nothing to the grid.
    template <class Visit>
    void forEachNode(const CCellRange &range, Visit visit) const
    {
        forEachCell(range,
                    [&](uint32 x, uint32 y)
                    {
                        forEachNodeOfCell(getCellIndex(x, y),
                                          [&](CNodeBase &node)
                                          {
                                              if (isFirstShared(x, range.X, node.Range.X) &&
                                                  isFirstShared(y, range.Y, node.Range.Y))
                                                  visit(node);
                                          });
                    });
    }

private:
    uint32 wrap(uint32 coordinate) const { return coordinate & (_Size - 1); }
    uint32 getCellIndex(uint32 x, uint32 y) const { return wrap(x) + wrap(y) * _Size; }
    CCellSpan getCellSpan(float min, float max) const;
    KVMISC::CVector toCellUnits(const KVMISC::CVector &point) const;

    /// Whether `coordinate`, which both spans hold, is the first such one along `query`.
    bool isFirstShared(uint32 coordinate, CCellSpan query, CCellSpan node) const
    {
        const bool sharesStart = wrap(query.First - node.First) < node.Count;
        return wrap(coordinate) == (sharesStart ? query.First : node.First);
    }

    template <class Visit>
    static void forEachCell(const CCellRange &range, Visit visit)
    {
        for (uint32 row = 0; row < range.Y.Count; ++row)
            for (uint32 column = 0; column < range.X.Count; ++column)
                visit(range.X.First + column, range.Y.First + row);
    }

    template <class Visit>
    void forEachNodeOfCell(uint32 cell, Visit visit) const
    {
        const CCellLink *const oldest = _Cells[cell];
        for (const CCellLink *link = oldest; link; link = link->Next == oldest ? nullptr : link->Next)
            visit(*link->Node);
    }

    class CUnlistedCells;

    /// The cells of rows that do not fold onto one another, each row with its first and last column.
    void listRowsOnce(TSelectionShape &cells, std::span<const std::pair<sint32, sint32>> rows, sint32 y);
    std::unique_ptr<CCellLink[]> takeLinks(size_t count);
    void keepLinks(std::unique_ptr<CCellLink[]> links, size_t count);
    void setSelected(CNodeBase &node, bool selected);
    void addQuadNodeToSelection(uint32 cell);
    void nextVisitStamp();
    bool visitOnce(uint32 cell);

    /// The oldest link of each cell, or null.
    std::vector<CCellLink *> _Cells;
    uint32 _Size = 1;
    float _EltSize = 1;
    KVMISC::CMatrix _ChangeBasis;
    CTessList<CNodeBase> _Selected;
    CTessList<CNodeBase> _Unselected;
    uint64 _NextInsertionRank = 0;
    /// By length, so that a grid which is refilled each frame allocates nothing.
    std::map<size_t, std::vector<std::unique_ptr<CCellLink[]>>> _SpareLinks;
    size_t _SpareLinkCount = 0;
    std::vector<uint32> _VisitStamps;
    uint32 _VisitStamp = 0;
};

} // namespace KV3D
