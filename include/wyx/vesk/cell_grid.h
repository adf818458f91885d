#pragma once

#include "wyx/vesk/types.h"

#include <span>
#include <vector>

namespace KVVESK
{

/// The cells from (X0, Y0) up to, but without, (X1, Y1).
struct CCellRange
{
    sint32 X0 = 0;
    sint32 Y0 = 0;
    sint32 X1 = 0;
    sint32 Y1 = 0;

    bool operator==(const CCellRange &) const = default;
};

/// Square cells over a retriever's frame, each with a list of records of a few 16-bit words. All the lists lie in one
/// block, which files hold as it is. The base of CChainGrid and CEdgeQuad.
class CCellGrid
{
public:
    static constexpr float CellSize = 4;

    uint32 getCellsX() const { return _CellsX; }
    uint32 getCellsY() const { return _CellsY; }
    sint32 getOriginX() const { return _OriginX; }
    sint32 getOriginY() const { return _OriginY; }

protected:
    /// The words of each cell's records, row by row.
    using TCellLists = std::vector<std::vector<uint16>>;

    explicit CCellGrid(uint32 wordsPerRecord) : _WordsPerRecord(wordsPerRecord) {}

    void clearCells() { *this = CCellGrid(_WordsPerRecord); }

    /// Lays the grid over `box` and returns empty lists to fill and pack. Throws Exception for an absurd size.
    TCellLists cover(const CAxisBox &box);
    void pack(const TCellLists &lists);

    /// The cells under a box. When `widen` is set, a box that lies on a cell border takes the cells on both sides.
    CCellRange getRange(const CVector &min, const CVector &max, bool widen) const;

    /// The cells under the box of an edge; one along an axis counts as a little thick.
    CCellRange getEdgeRange(const CVector &start, const CVector &end, bool widen) const;

    std::span<const uint16> getRecords(size_t cell) const
    {
        if (_Cells[cell] == EmptyCell)
            return {};
        const uint16 *list = &_CellData[_Cells[cell] / sizeof(uint16)];
        return {list + 1, size_t(*list) * _WordsPerRecord};
    }

    size_t getCellCount() const { return _Cells.size(); }

    /// Calls `visit` with the index of each cell, row by row.
    void forEachCell(const CCellRange &range, auto &&visit) const
    {
        for (sint32 y = range.Y0; y < range.Y1; ++y)
            for (sint32 x = range.X0; x < range.X1; ++x)
                visit(size_t(y) * _CellsX + size_t(x));
    }

    /// The same for every cell that the segment touches, column by column.
    void forEachCellOnSegment(const CVector &start, const CVector &end, auto &&visit) const
    {
        const CCellRange columns = getTouchedColumns(start, end);
        for (sint32 column = columns.X0; column < columns.X1; ++column)
            forEachCell(getTouchedCells(start, end, column), visit);
    }

    /// Calls `visit` with the records of each cell, in the order of forEachCell.
    void forEachRecordList(const CCellRange &range, auto &&visit) const
    {
        if (_WideCellStarts.empty())
            forEachRecordList<true>(range, visit);
        else
            forEachRecordList<false>(range, visit);
    }

    /// The same in the order of forEachCellOnSegment.
    void forEachRecordListOnSegment(const CVector &start, const CVector &end, auto &&visit) const
    {
        const CCellRange columns = getTouchedColumns(start, end);
        for (sint32 column = columns.X0; column < columns.X1; ++column)
            forEachRecordList(getTouchedCells(start, end, column), visit);
    }

    // A stored grid is its frame, then anything that the derived class adds, then its cells.
    void serialFrame(IStream &stream);
    void serialCells(IStream &stream);

private:
    static constexpr uint32 EmptyCell = 0xFFFFFFFF;

    CCellRange getTouchedColumns(const CVector &start, const CVector &end) const;
    CCellRange getTouchedCells(const CVector &start, const CVector &end, sint32 column) const;
    void checkCells(const IStream &stream) const;
    void buildColumns();
    void putStartsBeforeRecords();

    template <bool StartsBeforeRecords>
    void forEachRecordList(const CCellRange &range, auto &&visit) const
    {
        // In locals, so that what `visit` stores cannot make them be read again for every cell.
        const uint16 *data = _ColumnData.data();
        const uint32 *columnStarts = _ColumnStarts.data();
        const uint32 *wideStarts = _WideCellStarts.data();
        const size_t startCount = size_t(_CellsY) + 1;
        for (sint32 y = range.Y0; y < range.Y1; ++y)
            for (sint32 x = range.X0; x < range.X1; ++x)
            {
                const uint16 *column = data + columnStarts[x];
                if constexpr (StartsBeforeRecords)
                {
                    const uint16 *records = column + startCount;
                    visit(std::span<const uint16>(records + column[y], records + column[y + 1]));
                }
                else
                {
                    const uint32 *cell = wideStarts + size_t(x) * startCount + size_t(y);
                    visit(std::span<const uint16>(column + cell[0], column + cell[1]));
                }
            }
    }

    uint32 _WordsPerRecord;
    /// Offsets into _CellData, in bytes.
    std::vector<uint32> _Cells;
    uint32 _CellsX = 0;
    uint32 _CellsY = 0;
    sint32 _OriginX = 0;
    sint32 _OriginY = 0;
    /// For each cell that is not empty, the number of its records and then the records.
    std::vector<uint16> _CellData;
    uint32 _CellDataBytes = 0;

    // The records again, column by column, without their counts. A position query walks a strip down a column of
    // the whole grid: row by row, each of its cells would be in another cache line. Files keep the block above.
    /// Where each column starts in _ColumnData, in words.
    std::vector<uint32> _ColumnStarts;
    /// Where a column holds more words than 16 bits count: for each column, the start of each of its cells' records
    /// counted from the column's start, then the column's end. Empty for other grids, whose columns each begin with
    /// those offsets in 16 bits, before their records: a query into a zone it has not read lately then waits for
    /// fewer lines than for offsets kept apart in 32 bits.
    std::vector<uint32> _WideCellStarts;
    std::vector<uint16> _ColumnData;
};

} // namespace KVVESK
