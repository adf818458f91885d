/*
 * Indexes the edges of sub-chains by grid cell, so that a query visits only the cells near a box
 * or segment. build() writes spans of edges into the cells they touch. selectEdges() merges the
 * spans of the visited cells through the scratch's IndexLut and leaves one span per sub-chain in
 * EdgeSpans. IndexLut must hold NoIndex for every sub-chain before a selection, and
 * finishSelection() restores that.
 */
#include "wyx/vesk/chain_grid.h"

#include "wyx/vesk/boxes.h"
#include "wyx/vesk/collision_scratch.h"
#include "wyx/vesk/sub_chain.h"

#include <algorithm>

namespace KVVESK
{

namespace
{

// The sub-chain, its first edge and the edge after its last.
constexpr uint32 WordsPerSpan = 3;

void forEachSpan(std::span<const uint16> words, auto &&visit)
{
    for (size_t i = 0; i < words.size(); i += WordsPerSpan)
        visit(CEdgeSpan{words[i], words[i + 1], words[i + 2]});
}

/// Edges come in order, so a span that the cell already has for the sub-chain is its last.
void addEdge(std::vector<uint16> &words, uint16 subChain, uint16 edge)
{
    // If edges 4 and 6 of sub-chain 7 touch a cell, it gets {7, 4, 5} and then {7, 4, 7}, which
    // takes in edge 5 too.
    if (words.empty() || words[words.size() - WordsPerSpan] != subChain)
        words.insert(words.end(), {subChain, edge, edge});
    words.back() = uint16(edge + 1);
}

void mergeSpans(std::span<const uint16> words, CCollisionScratch &scratch)
{
    forEachSpan(words,
                [&scratch](const CEdgeSpan &span)
                {
                    uint16 &slot = scratch.IndexLut[span.SubChain];
                    if (slot == NoIndex)
                    {
                        slot = uint16(scratch.EdgeSpans.size());
                        scratch.EdgeSpans.push_back(span);
                        return;
                    }
                    // The union also covers a gap: 2 to 4 and 5 to 6 become 2 to 6.
                    CEdgeSpan &merged = scratch.EdgeSpans[slot];
                    merged.FirstEdge = std::min(merged.FirstEdge, span.FirstEdge);
                    merged.EndEdge = std::max(merged.EndEdge, span.EndEdge);
                });
}

sint32 finishSelection(CCollisionScratch &scratch)
{
    // Resets only the entries in use, which spares clearing the whole table for each query.
    for (const CEdgeSpan &span : scratch.EdgeSpans)
        scratch.IndexLut[span.SubChain] = NoIndex;
    return sint32(scratch.EdgeSpans.size());
}

} // namespace

CChainGrid::CChainGrid() : CCellGrid(WordsPerSpan) {}

void CChainGrid::build(const std::vector<CSubChain> &subChains)
{
    CPointBounds bounds;
    for (const CSubChain &subChain : subChains)
        for (const CCompressedPoint vertex : subChain.Vertices)
            bounds.add(vertex.unpack3f());

    TCellLists lists = cover(bounds.getBox());
    // addEdge() relies on this order, sub-chain by sub-chain and edge by edge.
    for (size_t id = 0; id < subChains.size(); ++id)
    {
        const std::vector<CCompressedPoint> &vertices = subChains[id].Vertices;
        for (size_t edge = 0; edge + 1 < vertices.size(); ++edge)
        {
            // Widened, so that an edge along a cell border goes into the cells on both sides.
            forEachCell(getEdgeRange(vertices[edge].unpack3f(), vertices[edge + 1].unpack3f(), true),
                        [&](size_t cell) { addEdge(lists[cell], uint16(id), uint16(edge)); });
        }
    }
    pack(lists);
}

sint32 CChainGrid::selectEdges(const CAxisBox &box, CCollisionScratch &scratch) const
{
    scratch.EdgeSpans.clear();
    forEachRecordList(getGridBounds(box.getMin(), box.getMax()),
                      [&](std::span<const uint16> records) { mergeSpans(records, scratch); });
    return finishSelection(scratch);
}

sint32 CChainGrid::selectEdges(const CVector &start, const CVector &end, CCollisionScratch &scratch) const
{
    scratch.EdgeSpans.clear();
    forEachRecordListOnSegment(start, end, [&](std::span<const uint16> records) { mergeSpans(records, scratch); });
    return finishSelection(scratch);
}

bool CChainGrid::fits(const std::vector<CSubChain> &subChains) const
{
    bool allFit = true;
    for (size_t cell = 0; cell < getCellCount(); ++cell)
    {
        forEachSpan(getRecords(cell),
                    [&](const CEdgeSpan &span)
                    {
                        // The id is tested before it indexes subChains. Five vertices have edges 0
                        // to 3, so EndEdge can be 4 at most, less than the vertex count.
                        allFit = allFit && span.SubChain < subChains.size() && span.FirstEdge < span.EndEdge &&
                                 span.EndEdge < subChains[span.SubChain].Vertices.size();
                    });
    }
    return allFit;
}

void CChainGrid::serial(IStream &stream)
{
    serialFrame(stream);
    serialCells(stream);
}

} // namespace KVVESK
