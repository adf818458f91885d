/*
 * Sorts elements by their boxes into a square grid over x and y, with the contents of all cells
 * packed in one array. The order of calls is create, add for each element, compile, then select:
 * add only counts, and compile turns the counts into offsets and fills the array. select writes
 * query stamps into shared state, so two queries must not run at once on the same grid.
 */
#include "wyx/3d/visual_collision/visual_collision_mesh.h"
#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <span>
#include <utility>

using namespace KVMISC;

namespace KV3D
{

void CVisualCollisionMesh::CStaticGrid::create(uint32 nbQuads, uint32 elementCount, const CAxisBox &box)
{
    // Rows are addressed by a shift, hence the power of two.
    kvassertAs(nbQuads > 0 && isPowerOf2(nbQuads), "nbQuads>0 && isPowerOf2(nbQuads)");
    _Shift = getPowerOf2(nbQuads);
    _Size = 1u << _Shift;
    _Cells.assign(size_t{_Size} * _Size, {});
    _EltBuild.assign(elementCount, {});
    _GridDataSize = 0;
    _QueryId = 0;

    // Along an axis without extent, all falls into the first cell.
    const auto cellsPerUnit = [this](float extent) { return extent > 0 ? static_cast<float>(_Size) / extent : 0; };
    _Origin = box.getMin();
    _InvCellSize = {cellsPerUnit(box.getSize().x), cellsPerUnit(box.getSize().y), 0};
}

CVisualCollisionMesh::CStaticGrid::CRange CVisualCollisionMesh::CStaticGrid::getRange(const CAxisBox &box) const
{
    const auto size = static_cast<sint32>(_Size);
    const auto first = [size](float cell) { return static_cast<uint32>(std::clamp(floorToInt(cell), 0, size - 1)); };
    // The end is at least one past the begin, so even a flat box covers a cell. With 8 cells, 2.4
    // to 5.1 gives cells 2 to 5, while 9 to 10, beyond the grid, gives the border cell 7.
    const auto end = [size](float cell, uint32 begin)
    { return static_cast<uint32>(std::clamp(ceilToInt(cell), static_cast<sint32>(begin) + 1, size)); };

    const CVector low = box.getMin() - _Origin;
    const CVector high = box.getMax() - _Origin;
    const uint32 x0 = first(low.x * _InvCellSize.x);
    const uint32 y0 = first(low.y * _InvCellSize.y);
    return {x0, y0, end(high.x * _InvCellSize.x, x0), end(high.y * _InvCellSize.y, y0)};
}

template <class Visit>
void CVisualCollisionMesh::CStaticGrid::forEachCell(const CRange &range, Visit visit)
{
    for (uint32 y = range.Y0; y < range.Y1; ++y)
        for (uint32 x = range.X0; x < range.X1; ++x)
            visit(_Cells[x + (y << _Shift)]);
}

void CVisualCollisionMesh::CStaticGrid::add(uint16 element, const CAxisBox &box)
{
    // Add an element only once: a second call would raise the counts again but replace the range
    // that compile fills from.
    _EltBuild.at(element) = getRange(box);
    forEachCell(_EltBuild[element],
                [this](CCell &cell)
                {
                    ++cell.Count;
                    ++_GridDataSize;
                });
}

void CVisualCollisionMesh::CStaticGrid::compile()
{
    uint32 start = 0;
    // Counts of 2, 0 and 3 become starts 0, 2 and 2, with a total of 5. Count drops to zero
    // because the next pass uses it as the write position and so restores it.
    for (CCell &cell : _Cells)
    {
        cell.Start = start;
        start += std::exchange(cell.Count, 0);
    }
    kvassertAs(_GridDataSize == start, "_GridDataSize==idx");

    _GridData.resize(start);
    for (size_t element = 0; element < _EltBuild.size(); ++element)
        forEachCell(_EltBuild[element],
                    [&](CCell &cell) { _GridData[cell.Start + cell.Count++] = static_cast<uint16>(element); });

    _EltQueryId.assign(_EltBuild.size(), 0);
    // Assigning a new vector releases the memory, and add will throw from here until the next
    // create.
    _EltBuild = std::vector<CRange>();
}

uint32 CVisualCollisionMesh::CStaticGrid::select(const CAxisBox &box, std::vector<uint16> &selection)
{
    if (_EltQueryId.empty())
        return 0;
    // Room for every element is enough, as each is written at most once. The vector is never
    // shrunk, so only the first `count` entries returned are valid.
    if (selection.size() < _EltQueryId.size())
        selection.resize(_EltQueryId.size());

    // Stamps start at 0 and the first query is 1, so no element looks already seen.
    ++_QueryId;
    uint32 count = 0;
    forEachCell(getRange(box),
                [&](const CCell &cell)
                {
                    // An element lying in several cells is taken at the first and skipped at the
                    // others, as it then bears this query's stamp.
                    for (const uint16 element : std::span(_GridData).subspan(cell.Start, cell.Count))
                        if (std::exchange(_EltQueryId[element], _QueryId) != _QueryId)
                            selection[count++] = element;
                });
    return count;
}

} // namespace KV3D
