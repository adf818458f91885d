/*
 * Finds the outer-edge entries near a box or along a segment by gathering the records of the cells
 * they touch. A selection leaves its hits in the caller's scratch, with the scratch's index table
 * marking entries already listed. That table is restored after each selection, because the next
 * one relies on finding it blank.
 */
#include "wyx/vesk/edge_quad.h"

#include "wyx/misc/stream/stream.h"
#include "wyx/vesk/collision_scratch.h"

namespace KVVESK
{

namespace
{

void listEntries(std::span<const uint16> entries, CCollisionScratch &scratch)
{
    for (const uint16 entry : entries)
    {
        // An entry can be recorded in several cells, but is listed just once.
        if (scratch.IndexLut[entry] != NoIndex)
            continue;
        scratch.IndexLut[entry] = uint16(scratch.OuterEdgeHits.size());
        scratch.OuterEdgeHits.push_back(entry);
    }
}

sint32 finishSelection(CCollisionScratch &scratch)
{
    // Only the marks that were set are undone, which costs far less than refilling the table.
    for (const uint16 entry : scratch.OuterEdgeHits)
        scratch.IndexLut[entry] = NoIndex;
    return sint32(scratch.OuterEdgeHits.size());
}

} // namespace

void COuterEdgeEntry::serial(IStream &stream)
{
    stream.serial(OuterEdge, InteriorChain, Interior, Exterior);
}

void CEdgeQuad::clear()
{
    clearCells();
    _Entries.clear();
}

sint32 CEdgeQuad::selectEntries(const CAxisBox &box, CCollisionScratch &scratch) const
{
    scratch.OuterEdgeHits.clear();
    forEachRecordList(getCellRange(box.getMin(), box.getMax()),
                      [&](std::span<const uint16> records) { listEntries(records, scratch); });
    return finishSelection(scratch);
}

sint32 CEdgeQuad::selectEntriesOnSegment(const CVector &start, const CVector &end, CCollisionScratch &scratch) const
{
    scratch.OuterEdgeHits.clear();
    forEachRecordListOnSegment(start, end, [&](std::span<const uint16> records) { listEntries(records, scratch); });
    return finishSelection(scratch);
}

void CEdgeQuad::resetLinks()
{
    for (COuterEdgeEntry &entry : _Entries)
        entry.Exterior = {};
}

// Drops the exterior side of entries that lead to this instance. The entries stay in place, since
// cells refer to them by index.
void CEdgeQuad::removeLinks(sint32 instanceId)
{
    for (COuterEdgeEntry &entry : _Entries)
    {
        if (entry.Exterior.RetrieverInstanceId == instanceId)
            entry.Exterior = {};
    }
}

void CEdgeQuad::serial(IStream &stream)
{
    serialFrame(stream);
    stream.serial(_Entries);
    serialCells(stream);

    // Cells name entries by index, so a record beyond the entries would make later lookups read
    // out of range.
    for (size_t cell = 0; cell < getCellCount(); ++cell)
        for (const uint16 entry : getRecords(cell))
            stream.checkData(entry < _Entries.size(), "a cell has no such outer-edge entry");
}

} // namespace KVVESK
