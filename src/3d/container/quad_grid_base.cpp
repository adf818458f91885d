#include "wyx/3d/container/quad_grid_base.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/grid_stepper.h"
#include "wyx/misc/math/polygon_2d.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <numeric>

using namespace KVMISC;

namespace KV3D
{
namespace
{

constexpr uint32 MaxSize = 32768;

/// Kept for reuse, for each length of array and in all: a grid whose elements take many sizes over its life would
/// otherwise hold on to one array of every size.
constexpr size_t MaxSpareLinksOfALength = 4096;
constexpr size_t MaxSpareLinks = 1 << 16;

/// In cells. Beyond this a float cannot tell one cell from the next.
constexpr float MaxRayLength = 1 << 24;

/// Of a polygon under the grid.
constexpr sint64 RowsAtATime = 4096;

} // namespace

/// The cells of each row of a grid not listed yet. Finding the next one takes nearly constant time, however often
/// the rows of a tall polygon fold onto the same row of the grid.
class CQuadGridBase::CUnlistedCells
{
public:
    explicit CUnlistedCells(uint32 size) : _Size(size), _Next(size_t{size} * (size + 1))
    {
        for (size_t row = 0; row < size; ++row)
            std::iota(_Next.begin() + row * (size + 1), _Next.begin() + (row + 1) * (size + 1), 0);
    }

    /// Appends to `cells`, from left to right, those of [from, to) in `row` that are not listed yet.
    void list(uint32 row, uint32 from, uint32 to, TSelectionShape &cells)
    {
        uint32 *const next = &_Next[size_t{row} * (_Size + 1)];
        for (uint32 x = find(next, from); x < to; x = find(next, x))
        {
            cells.push_back(x + row * _Size);
            next[x] = x + 1;
        }
    }

private:
    /// Each entry leads towards the first cell from it on that is not listed; the last one stands for the row's end.
    static uint32 find(uint32 *next, uint32 x)
    {
        while (next[x] != x)
            x = next[x] = next[next[x]];
        return x;
    }

    uint32 _Size;
    std::vector<uint32> _Next;
};

void CQuadGridBase::createCells(uint32 size, float eltSize)
{
    kvassert(KVMISC::isPowerOf2(size));
    kvassertAs(size <= MaxSize, "size<=32768");
    kvassertAs(eltSize > 0, "eltSize>0");

    const uint32 side = std::bit_ceil(std::min(size, MaxSize));
    _Cells = std::vector<CCellLink *>(size_t{side} * side);
    _Size = side;
    _EltSize = eltSize;
}

CVector CQuadGridBase::toCellUnits(const CVector &point) const
{
    return _ChangeBasis.mulPoint(point) * (1.0f / _EltSize);
}

CQuadGridBase::CCellSpan CQuadGridBase::getCellSpan(float min, float max) const
{
    const sint64 first = floorToInt(min);
    const sint64 count = std::max<sint64>(ceilToInt(max) - first, 1);
    if (count >= _Size)
        return {0, _Size};
    return {wrap(static_cast<uint32>(first)), static_cast<uint32>(count)};
}

CQuadGridBase::CCellRange CQuadGridBase::getCellRange(const CVector &corner0, const CVector &corner1) const
{
    const CVector a = toCellUnits(corner0);
    const CVector b = toCellUnits(corner1);
    CVector min;
    CVector max;
    min.setComponentMin(a, b);
    max.setComponentMax(a, b);
    return {getCellSpan(min.x, max.x), getCellSpan(min.y, max.y)};
}

std::unique_ptr<CQuadGridBase::CCellLink[]> CQuadGridBase::takeLinks(size_t count)
{
    const auto spare = _SpareLinks.find(count);
    if (spare == _SpareLinks.end() || spare->second.empty())
        return std::make_unique_for_overwrite<CCellLink[]>(count);
    std::unique_ptr<CCellLink[]> links = std::move(spare->second.back());
    spare->second.pop_back();
    _SpareLinkCount -= count;
    return links;
}

void CQuadGridBase::keepLinks(std::unique_ptr<CCellLink[]> links, size_t count)
{
    if (_SpareLinkCount + count > MaxSpareLinks)
        return;
    auto &spare = _SpareLinks[count];
    if ((spare.size() + 1) * count > MaxSpareLinksOfALength)
        return;
    spare.push_back(std::move(links));
    _SpareLinkCount += count;
}

void CQuadGridBase::link(CNodeBase &node, const CCellRange &range)
{
    node.Links = takeLinks(size_t{range.X.Count} * range.Y.Count);
    node.Range = range;
    node.InsertionRank = _NextInsertionRank++;
    _Unselected.append(&node);

    CCellLink *link = node.Links.get();
    forEachCell(range,
                [&](uint32 x, uint32 y)
                {
                    CCellLink *&oldest = _Cells[getCellIndex(x, y)];
                    *link = oldest ? CCellLink{oldest, oldest->Prev, &node} : CCellLink{link, link, &node};
                    link->Prev->Next = link;
                    link->Next->Prev = link;
                    if (!oldest)
                        oldest = link;
                    ++link;
                });
}

void CQuadGridBase::unlink(CNodeBase &node)
{
    CCellLink *link = node.Links.get();
    forEachCell(node.Range,
                [&](uint32 x, uint32 y)
                {
                    CCellLink *&oldest = _Cells[getCellIndex(x, y)];
                    if (oldest == link)
                        oldest = link->Next == link ? nullptr : link->Next;
                    link->Prev->Next = link->Next;
                    link->Next->Prev = link->Prev;
                    ++link;
                });
    (node.Selected ? _Selected : _Unselected).remove(&node);
    keepLinks(std::move(node.Links), size_t{node.Range.X.Count} * node.Range.Y.Count);
}

std::vector<const CQuadGridBase::CNodeBase *> CQuadGridBase::getNodesOldestFirst() const
{
    std::vector<const CNodeBase *> nodes;
    for (const CTessList<CNodeBase> *list : {&_Selected, &_Unselected})
        for (const CNodeBase *node : *list)
            nodes.push_back(node);
    std::ranges::sort(nodes, {}, &CNodeBase::InsertionRank);
    return nodes;
}

void CQuadGridBase::setSelected(CNodeBase &node, bool selected)
{
    if (node.Selected == selected)
        return;
    (selected ? _Unselected : _Selected).remove(&node);
    (selected ? _Selected : _Unselected).append(&node);
    node.Selected = selected;
}

void CQuadGridBase::clearSelection()
{
    for (CNodeBase *node : _Selected)
        setSelected(*node, false);
}

void CQuadGridBase::selectAll()
{
    for (CNodeBase *node : _Unselected)
        setSelected(*node, true);
}

void CQuadGridBase::addQuadNodeToSelection(uint32 cell)
{
    forEachNodeOfCell(cell, [this](CNodeBase &node) { setSelected(node, true); });
}

void CQuadGridBase::select(const CVector &corner0, const CVector &corner1)
{
    clearSelection();
    forEachCell(getCellRange(corner0, corner1),
                [this](uint32 x, uint32 y) { addQuadNodeToSelection(getCellIndex(x, y)); });
}

void CQuadGridBase::selectCells(std::span<const uint32> cells)
{
    clearSelection();
    for (const uint32 cell : cells)
    {
        kvassert(cell < _Cells.size());
        if (cell < _Cells.size())
            addQuadNodeToSelection(cell);
    }
}

void CQuadGridBase::selectRay(const CVector &p0, const CVector &p1)
{
    clearSelection();
    const CVec2 start(toCellUnits(p0));
    const CVec2 direction = CVec2(toCellUnits(p1)) - start;
    if (direction.norm() > MaxRayLength)
        return selectAll();

    nextVisitStamp();
    sint32 x = 0;
    sint32 y = 0;
    CGridStepper::startCell(start, x, y);
    do
    {
        if (const uint32 cell = getCellIndex(x, y); visitOnce(cell))
            addQuadNodeToSelection(cell);
    } while (CGridStepper::nextCell(start, direction, x, y));
}

void CQuadGridBase::buildSelectionShape(TSelectionShape &cells, const CPolygon2D &polygon)
{
    cells.clear();
    kvassert(_EltSize != 0.f);

    CPolygon2D inCellUnits = polygon;
    for (CVec2 &vertex : inCellUnits.Vertices)
        vertex = CVec2(toCellUnits(vertex.toVector()));
    if (inCellUnits.Vertices.empty())
        return;
    CVec2 min;
    CVec2 max;
    inCellUnits.getBoundingRect(min, max);

    // The rows are taken a window at a time, so that a polygon far taller than the grid needs no more room.
    const sint64 window = std::max<sint64>(_Size, RowsAtATime);
    CPolygon2D::TBorders rows;
    sint32 y = 0;
    const auto takeRows = [&](sint64 from)
    {
        const auto end = static_cast<sint32>(std::min<sint64>(from + window, std::numeric_limits<sint32>::max()));
        inCellUnits.computeOuterBorders(rows, y, static_cast<sint32>(from), end);
    };
    const sint64 firstRow = floorToInt(min.y);
    takeRows(firstRow);
    // A polygon that reaches beyond where a float tells cells apart, or that is not a number, has no rows: any cell
    // may lie under it.
    if (rows.empty())
    {
        cells.resize(_Cells.size());
        std::iota(cells.begin(), cells.end(), 0);
        return;
    }
    if (rows.size() < _Size)
        return listRowsOnce(cells, rows, y);

    // Rows a multiple of the size apart fold onto one row of cells.
    CUnlistedCells unlisted(_Size);
    for (sint64 from = firstRow; !rows.empty() && cells.size() < _Cells.size(); takeRows(from += window))
    {
        for (const auto &[first, last] : rows)
        {
            const sint64 count = std::min<sint64>(sint64{last} - first + 1, _Size);
            const uint32 row = wrap(static_cast<uint32>(y++));
            if (count <= 0)
                continue;
            const uint32 start = wrap(static_cast<uint32>(first));
            const uint32 end = start + static_cast<uint32>(count);
            unlisted.list(row, start, std::min(end, _Size), cells);
            if (end > _Size)
                unlisted.list(row, 0, end - _Size, cells);
        }
    }
}

void CQuadGridBase::listRowsOnce(TSelectionShape &cells, std::span<const std::pair<sint32, sint32>> rows, sint32 y)
{
    nextVisitStamp();
    for (const auto &[first, last] : rows)
    {
        const sint64 count = std::min<sint64>(sint64{last} - first + 1, _Size);
        for (sint32 column = 0; column < count; ++column)
        {
            if (const uint32 cell = getCellIndex(first + column, y); visitOnce(cell))
                cells.push_back(cell);
        }
        ++y;
    }
}

void CQuadGridBase::nextVisitStamp()
{
    // 0 marks the cells never visited, so all are wiped when the counter wraps.
    if (++_VisitStamp == 0 || _VisitStamps.size() != _Cells.size())
    {
        _VisitStamps.assign(_Cells.size(), 0);
        _VisitStamp = 1;
    }
}

bool CQuadGridBase::visitOnce(uint32 cell)
{
    const bool isNew = _VisitStamps[cell] != _VisitStamp;
    _VisitStamps[cell] = _VisitStamp;
    return isNew;
}

} // namespace KV3D
