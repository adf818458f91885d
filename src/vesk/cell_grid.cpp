/*
 * Divides the x-y plane into square cells and keeps a list of fixed-size records for each. A build
 * calls cover() for the frame and empty lists, fills them and passes them to pack(); loading calls
 * serialFrame(), then serialCells(), which needs the sizes just read. Both paths end in
 * buildColumns(), which derives a copy ordered by column that is not in the stream. Queries turn
 * coordinates into half-open cell ranges, relative to the origin and clamped to the grid.
 */
#include "wyx/vesk/cell_grid.h"

#include "wyx/misc/math/rounding.h"
#include "wyx/misc/stream/stream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

using namespace KVMISC;

namespace KVVESK
{

namespace
{

/// A square of 4 km, where a retriever spans 512 m at most.
constexpr sint64 MaxCellCount = 1 << 20;

/// Half the thickness given to a line, so that it touches the cells on both sides of a border.
constexpr float LineReach = 0.001f;

/// One axis of the grid.
struct CAxis
{
    sint32 Origin;
    uint32 Count;

    // With Origin 0 and in units of a cell, 2.5 to 4 gives the half-open range 2 to 4, cells 2 and
    // 3. A flat range on a border, 3 to 3, would select nothing; widen turns it into cells 2 and
    // 3.
    std::pair<sint32, sint32> getCells(double low, double high, bool widen) const
    {
        sint64 first = floorToInt(low / CCellGrid::CellSize);
        sint64 end = ceilToInt(high / CCellGrid::CellSize);
        if (widen && first == end)
        {
            --first;
            ++end;
        }
        return {clamp(first), clamp(end)};
    }

    std::pair<sint32, sint32> getTouchedCells(double a, double b) const
    {
        return getCells(std::min(a, b) - LineReach, std::max(a, b) + LineReach, false);
    }

    // A range wholly outside the grid has both ends clamped to 0 or both to Count, so it becomes
    // empty.
    sint32 clamp(sint64 cell) const { return sint32(std::clamp<sint64>(cell - Origin, 0, Count)); }
};

void thickenIfFlat(float &low, float &high)
{
    if (low == high)
    {
        low -= LineReach;
        high += LineReach;
    }
}

} // namespace

CCellGrid::TCellLists CCellGrid::cover(const CAxisBox &box)
{
    clearCells();
    const sint32 originX = floorToInt(box.getMin().x / CellSize);
    const sint32 originY = floorToInt(box.getMin().y / CellSize);
    const sint64 columns = sint64(ceilToInt(box.getMax().x / CellSize)) - originX;
    const sint64 rows = sint64(ceilToInt(box.getMax().y / CellSize)) - originY;
    // Each side is checked first, so the product is at most 2 to the power of 40 and can't
    // overflow.
    if (columns > MaxCellCount || rows > MaxCellCount || columns * rows > MaxCellCount)
        throw Exception("The collision data covers too large an area");

    _OriginX = originX;
    _OriginY = originY;
    _CellsX = uint32(columns);
    _CellsY = uint32(rows);
    _Cells.assign(columns * rows, EmptyCell);
    return TCellLists(_Cells.size());
}

// The lists must match the last cover(), which sized _Cells. A used cell gets the byte offset of
// its block, a record count followed by the words. With 3 words per record, a first list of 6
// words gives offset 0 and count 2, and the next block starts at byte 14.
void CCellGrid::pack(const TCellLists &lists)
{
    for (size_t cell = 0; cell < lists.size(); ++cell)
    {
        const std::vector<uint16> &words = lists[cell];
        if (words.empty())
            continue;
        _Cells[cell] = _CellDataBytes;
        _CellData.push_back(uint16(words.size() / _WordsPerRecord));
        _CellData.insert(_CellData.end(), words.begin(), words.end());
        _CellDataBytes = uint32(_CellData.size() * sizeof(uint16));
    }
    buildColumns();
}

// Copies the records so that the cells of a column lie one after another. Each column has _CellsY
// + 1 starts, counted from the column's own beginning; the last is the column's length and so the
// end of its last cell.
void CCellGrid::buildColumns()
{
    _ColumnStarts.clear();
    _WideCellStarts.clear();
    _WideCellStarts.reserve(_Cells.size() + _CellsX);
    _ColumnData.clear();
    bool narrow = true;
    for (size_t x = 0; x < _CellsX; ++x)
    {
        const size_t columnStart = _ColumnData.size();
        _ColumnStarts.push_back(uint32(columnStart));
        _WideCellStarts.push_back(0);
        for (size_t y = 0; y < _CellsY; ++y)
        {
            const std::span<const uint16> records = getRecords(y * _CellsX + x);
            _ColumnData.insert(_ColumnData.end(), records.begin(), records.end());
            _WideCellStarts.push_back(uint32(_ColumnData.size() - columnStart));
        }
        narrow = narrow && _WideCellStarts.back() <= std::numeric_limits<uint16>::max();
    }

    // A single column of more than 65535 words keeps the wide starts for the whole grid.
    if (narrow)
        putStartsBeforeRecords();
}

// Two rows of 3 and 6 words give the starts 0, 3 and 9, then the 9 words, so the next column
// begins at word 12.
void CCellGrid::putStartsBeforeRecords()
{
    const size_t startCount = size_t(_CellsY) + 1;
    std::vector<uint16> columns;
    columns.reserve(_ColumnData.size() + _WideCellStarts.size());
    for (size_t x = 0; x < _CellsX; ++x)
    {
        const uint32 *starts = _WideCellStarts.data() + x * startCount;
        // Read through the old column start, which the next line replaces.
        const uint16 *records = _ColumnData.data() + _ColumnStarts[x];
        _ColumnStarts[x] = uint32(columns.size());
        columns.insert(columns.end(), starts, starts + startCount);
        columns.insert(columns.end(), records, records + starts[startCount - 1]);
    }
    _ColumnData = std::move(columns);
    _WideCellStarts = {};
}

CCellRange CCellGrid::getRange(const CVector &min, const CVector &max, bool widen) const
{
    const auto [x0, x1] = CAxis{_OriginX, _CellsX}.getCells(min.x, max.x, widen);
    const auto [y0, y1] = CAxis{_OriginY, _CellsY}.getCells(min.y, max.y, widen);
    return {x0, y0, x1, y1};
}

CCellRange CCellGrid::getEdgeRange(const CVector &start, const CVector &end, bool widen) const
{
    CVector min;
    CVector max;
    min.setComponentMin(start, end);
    max.setComponentMax(start, end);
    thickenIfFlat(min.x, max.x);
    thickenIfFlat(min.y, max.y);
    return getRange(min, max, widen);
}

CCellRange CCellGrid::getTouchedColumns(const CVector &start, const CVector &end) const
{
    const auto [x0, x1] = CAxis{_OriginX, _CellsX}.getTouchedCells(start.x, end.x);
    return {x0, 0, x1, sint32(_CellsY)};
}

// Finds the rows that the segment passes in one column from its y at both column borders, each
// moved outwards by LineReach. With the origin at 0 and in units of a cell, a segment from (0, 0)
// to (2, 1) leaves column 0 halfway, near y 0.5, so only row 0 is taken.
CCellRange CCellGrid::getTouchedCells(const CVector &start, const CVector &end, sint32 column) const
{
    double low = start.y;
    double high = end.y;
    // A segment along y would divide by zero, so it keeps its whole extent.
    if (start.x != end.x)
    {
        const auto getY = [&](double x)
        {
            // Beyond an end of the segment, y stays at that end.
            const double along = std::clamp((x - start.x) / (double(end.x) - start.x), 0.0, 1.0);
            return start.y + (double(end.y) - start.y) * along;
        };
        const double left = (double(_OriginX) + column) * CellSize;
        low = getY(left - LineReach);
        high = getY(left + CellSize + LineReach);
    }
    const auto [y0, y1] = CAxis{_OriginY, _CellsY}.getTouchedCells(low, high);
    return {column, y0, column + 1, y1};
}

void CCellGrid::serialFrame(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(_OriginX, _OriginY, _CellsX, _CellsY, _CellDataBytes);
}

void CCellGrid::serialCells(IStream &stream)
{
    if (stream.isReading())
    {
        stream.checkData(_CellDataBytes % sizeof(uint16) == 0, "the cell data has an odd size");
        stream.checkCount(_CellDataBytes / sizeof(uint16), sizeof(uint16));
        _CellData.resize(_CellDataBytes / sizeof(uint16));
    }
    stream.serialArray(_CellData.data(), _CellData.size());

    _Cells.resize(stream.serialCount(_Cells.size(), sizeof(uint32)));
    stream.serialArray(_Cells.data(), _Cells.size());
    if (stream.isReading())
    {
        // Checked before buildColumns(), which follows the offsets just read.
        checkCells(stream);
        buildColumns();
    }
}

void CCellGrid::checkCells(const IStream &stream) const
{
    stream.checkData(_CellsX <= MaxCellCount && _CellsY <= MaxCellCount && _Cells.size() == uint64(_CellsX) * _CellsY,
                     "the number of cells is not that of the grid");

    // Lists that overlap could make a small file stand for a huge grid.
    size_t listedWords = 0;
    for (const uint32 offset : _Cells)
    {
        if (offset == EmptyCell)
            continue;
        const size_t word = offset / sizeof(uint16);
        stream.checkData(offset % sizeof(uint16) == 0 && word < _CellData.size(), "a cell has a bad offset");
        // The count word plus its records: 2 records of 3 words take 7. A second cell at the same
        // offset raises listedWords to 14, too many for 7 words of data.
        const size_t length = 1 + size_t(_CellData[word]) * _WordsPerRecord;
        listedWords += length;
        stream.checkData(std::max(word + length, listedWords) <= _CellData.size(), "a cell runs past the cell data");
    }
}

} // namespace KVVESK
