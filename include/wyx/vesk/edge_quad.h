#pragma once

#include "wyx/vesk/cell_grid.h"
#include "wyx/vesk/position.h"

#include <vector>

namespace KVVESK
{

class CCollisionScratch;
class CGlobalRetriever;
class COuterEdgeMesh;

/// An outer edge of a placed interior, and one of the surfaces that it stands on.
struct COuterEdgeEntry
{
    uint16 OuterEdge = 0;
    /// These two are set for a door only.
    uint16 InteriorChain = NoIndex;
    CSurfaceRef Interior;
    CSurfaceRef Exterior;

    bool operator==(const COuterEdgeEntry &) const = default;
    void serial(IStream &stream);
};

/// Ties the outline of a placed interior to the world around it. Points are in the interior's frame.
class CEdgeQuad : public CCellGrid
{
public:
    CEdgeQuad() : CCellGrid(1) {}

    void clear();

    /// Samples every edge against `world`, whose instances around the interior must be linked and loaded.
    void build(const COuterEdgeMesh &mesh, const CGlobalRetriever &world, CCollisionScratch &scratch,
               uint32 instanceId);

    CCellRange getCellRange(const CVector &min, const CVector &max) const { return getRange(min, max, false); }

    /// These leave the indices of the entries, each once, in the scratch's `OuterEdgeHits`, and return their number.
    sint32 selectEntries(const CAxisBox &box, CCollisionScratch &scratch) const;
    sint32 selectEntriesOnSegment(const CVector &start, const CVector &end, CCollisionScratch &scratch) const;

    const std::vector<COuterEdgeEntry> &getEdgeEntries() const { return _Entries; }
    /// An entry without surfaces when the index is out of range.
    COuterEdgeEntry getEdgeEntry(uint32 index) const
    {
        return index < _Entries.size() ? _Entries[index] : COuterEdgeEntry();
    }

    /// Forget what lies outside: everywhere, or where it is that instance.
    void resetLinks();
    void removeLinks(sint32 instanceId);

    void serial(IStream &stream);

private:
    class CBuilder;

    std::vector<COuterEdgeEntry> _Entries;
};

} // namespace KVVESK
