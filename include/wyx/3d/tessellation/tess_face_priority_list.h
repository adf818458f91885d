#pragma once

#include "wyx/3d/tessellation/list_node.h"
#include "wyx/3d/types.h"
#include "wyx/misc/math/vector.h"

#include <vector>

namespace KV3D
{

/// Holds each face until the eye has travelled far enough for it to need testing again. A face may come out early,
/// never late.
///
/// Table 0 counts all travel. Each further table counts only the travel in its own direction, so that a face filed
/// there keeps waiting while the eye moves away from it.
class CTessFacePriorityList
{
public:
    /// Tables of `numEntries` steps of `distStep` metres; longer distances share the entries beyond the fraction
    /// `distMaxMod`. Both counts are powers of two, and `numQuadrant` is 0 or at least 4.
    void init(float distStep, uint32 numEntries, float distMaxMod, uint32 numQuadrant);
    void clear();
    /// Clears without unlinking the faces: only for faces that are freed together, without their destructors.
    void discard();

    /// Takes the face out of whatever list it is in.
    void insert(uint32 quadrantId, float distance, CListNode &face);
    /// Makes `due` the list of the faces whose distance has run out with this move.
    void shift(const CVector &move, CListNode &due);
    void shiftAll(CListNode &due);

    /// A table that points roughly along `direction`, or 0.
    uint32 pickDirTable(const CVector &direction) const;
    const CVector &getDirection(uint32 quadrantId) const { return _RollingTables[quadrantId].Direction; }

private:
    struct CDistanceWheel
    {
        CVector Direction;
        /// How much of an entry the wheel has turned beyond WheelStart.
        float Fraction = 0;
        std::vector<CListNode> Entries;
        uint32 WheelStart = 0;

        CListNode &getEntry(uint32 entry) { return Entries[(entry + WheelStart) & (Entries.size() - 1)]; }
        void turn(uint32 numEntries, CListNode &due);
    };

    float _OOEntryWidth = 1;
    uint32 _NEntries = 0;
    uint32 _WrapStart = 0;
    uint32 _DirTableCount = 0;
    /// The tables worth trying for each combination of the signs of x and y.
    uint32 _DirRangeStart[4] = {};
    uint32 _DirRangeEnd[4] = {};
    std::vector<CDistanceWheel> _RollingTables;
};

} // namespace KV3D
