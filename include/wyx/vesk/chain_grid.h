#pragma once

#include "wyx/vesk/cell_grid.h"

#include <vector>

namespace KVVESK
{

class CCollisionScratch;
struct CSubChain;

/// Finds the edges of a retriever's sub-chains that lie near a box or a segment.
class CChainGrid : public CCellGrid
{
public:
    CChainGrid();

    void clear() { clearCells(); }
    void build(const std::vector<CSubChain> &subChains);

    CCellRange getGridBounds(const CVector &min, const CVector &max) const { return getRange(min, max, true); }

    /// These leave one span for each sub-chain in the scratch's `EdgeSpans`, and return their number.
    sint32 selectEdges(const CAxisBox &box, CCollisionScratch &scratch) const;
    sint32 selectEdges(const CVector &start, const CVector &end, CCollisionScratch &scratch) const;

    /// Whether every span names edges that `subChains` has.
    bool fits(const std::vector<CSubChain> &subChains) const;

    void serial(IStream &stream);
};

} // namespace KVVESK
