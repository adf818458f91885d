#include "wyx/3d/container/quad_grid_base.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/grid_stepper.h"
#include "wyx/misc/math/polygon_2d.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <bit>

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

} // namespace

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
    CPolygon2D::TBorders rows;
    sint32 y = 0;
    inCellUnits.computeOuterBorders(rows, y);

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
