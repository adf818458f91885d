/*
 * Queues faces by the distance the eye may travel before they have to be asked again. Each table
 * is a wheel of linked lists: insertion files a face some entries ahead, and a shift turns the
 * wheels by the eye's move and hands over the faces that came due. Table 0 counts the whole length
 * of a move, the others just the part along their own direction. The tables must be set up before
 * faces are inserted or shifted.
 */
#include "wyx/3d/tessellation/tess_face_priority_list.h"

#include "wyx/misc/log/debug.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/common.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

using namespace KVMISC;

namespace KV3D
{

void CTessFacePriorityList::init(float distStep, uint32 numEntries, float distMaxMod, uint32 numQuadrant)
{
    kvassertAs(distStep > 0, "distStep>0");
    kvassertAs(numEntries > 0 && isPowerOf2(numEntries), "numEntries>0 && isPowerOf2(numEntries)");
    kvassertAs(distMaxMod < 1, "distMaxMod<1");
    kvassertAs(numQuadrant == 0 || (numQuadrant >= 4 && isPowerOf2(numQuadrant)),
               "numQuadrant==0 || (numQuadrant>=4 && isPowerOf2(numQuadrant))");
    clear();

    _OOEntryWidth = 1 / distStep;
    _NEntries = numEntries;
    // Kept below the number of entries, so that the modulus taken on insertion is at least 1.
    _WrapStart = std::min<uint32>(ceilToInt(numEntries * distMaxMod), numEntries - 1);
    _DirTableCount = numQuadrant;

    _RollingTables.resize(numQuadrant + 1);
    for (CDistanceWheel &table : _RollingTables)
        table.Entries = std::vector<CListNode>(numEntries);
    for (uint32 table = 1; table <= numQuadrant; ++table)
    {
        const double angle = (table - 1) * 2 * std::numbers::pi / numQuadrant;
        _RollingTables[table].Direction = {float(-std::sin(angle)), float(std::cos(angle)), 0};
    }

    // The directions start at +y and go counter-clockwise.
    constexpr uint32 signsOfQuarter[] = {1, 3, 2, 0};
    for (uint32 quarter = 0; quarter < 4; ++quarter)
    {
        _DirRangeStart[signsOfQuarter[quarter]] = quarter * numQuadrant / 4;
        _DirRangeEnd[signsOfQuarter[quarter]] = (quarter + 1) * numQuadrant / 4 + 1;
    }
}

void CTessFacePriorityList::clear()
{
    for (CDistanceWheel &table : _RollingTables)
        for (CListNode &entry : table.Entries)
            entry.unlinkAll();
    _RollingTables.clear();
    _NEntries = _DirTableCount = 0;
}

void CTessFacePriorityList::discard()
{
    for (CDistanceWheel &table : _RollingTables)
        for (CListNode &entry : table.Entries)
            entry.abandonAll();
    clear();
}

uint32 CTessFacePriorityList::pickDirTable(const CVector &direction) const
{
    if (_DirTableCount == 0)
        return 0;
    // Index of the sign pair: (-3,2) gives 1, (3,-2) gives 2.
    const uint32 signs = 2 * std::signbit(direction.y) + std::signbit(direction.x);
    uint32 best = 0;
    float bestProduct = std::numeric_limits<float>::lowest();
    for (uint32 table = _DirRangeStart[signs]; table < _DirRangeEnd[signs]; ++table)
    {
        const float product = direction.dot(_RollingTables[table].Direction);
        if (product > bestProduct)
        {
            best = table;
            bestProduct = product;
        }
    }
    return best;
}

void CTessFacePriorityList::insert(uint32 quadrantId, float distance, CListNode &face)
{
    const bool tableExists = _NEntries > 0 && quadrantId < _RollingTables.size();
    kvassertAs(tableExists, "_NEntries>0 && quadrantId<_RollingTables.size()");
    if (!tableExists)
        return;

    CDistanceWheel &table = _RollingTables[quadrantId];
    // The wheel already stands a fraction into entry 0, so that part is added: with entries 2
    // wide, distance 5 and fraction 0.5 give entry 3.
    uint32 entry = distance > 0 ? truncateToInt(distance * _OOEntryWidth + table.Fraction) : 0;
    // Distances past the end fold back into the last part, where the face is merely asked early.
    // With 1024 entries and a wrap start of 768, entry 1030 becomes 768 + 7 = 775.
    if (const uint32 lastEntry = _NEntries - 1; entry > lastEntry)
        entry = _WrapStart + (entry - lastEntry) % (_NEntries - _WrapStart);
    face.linkBefore(table.getEntry(entry));
}

void CTessFacePriorityList::CDistanceWheel::turn(uint32 numEntries, CListNode &due)
{
    for (uint32 entry = 0; entry < numEntries; ++entry)
        due.appendList(getEntry(entry));
    // The mask works as a modulo because the entry count is a power of two: start 6 of 8, turned
    // by 3, becomes 1.
    WheelStart = (WheelStart + numEntries) & (Entries.size() - 1);
}

void CTessFacePriorityList::shift(const CVector &move, CListNode &due)
{
    kvassertAs(_NEntries > 0, "_NEntries>0");
    due.unlinkAll();
    for (CDistanceWheel &table : _RollingTables)
    {
        const bool plain = &table == &_RollingTables.front();
        // A move away from a direction counts as zero, since a wheel never turns back.
        const float travel = plain ? move.norm() : std::max(0.0f, move.dot(table.Direction));

        due.appendList(table.getEntry(0));
        const float advance = table.Fraction + travel * _OOEntryWidth;
        // Negated so that a move that is not a number also empties the plain wheel. An advance of
        // 2.7 turns 2 entries and keeps 0.7 for the next shift.
        const bool fullTurn = !(advance < _NEntries);
        const uint32 numEntries = fullTurn ? _NEntries : static_cast<uint32>(advance);
        table.Fraction = fullTurn ? 0 : advance - numEntries;
        table.turn(numEntries, due);
    }
}

void CTessFacePriorityList::shiftAll(CListNode &due)
{
    kvassertAs(_NEntries > 0, "_NEntries>0");
    due.unlinkAll();
    for (CDistanceWheel &table : _RollingTables)
    {
        table.Fraction = 0;
        table.turn(_NEntries, due);
    }
}

} // namespace KV3D
