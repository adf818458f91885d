/*
 * Unloads a local retriever, derives its lookup tables, and answers geometric questions about its
 * chains. _CrossingRecords and _ChainSides repeat data of the sub-chains and chains under the same
 * ids, so they go stale when those change without a rebuild. collectCandidateChains reads the
 * sides from such a table and gathers the chains near a box into a scratch that several retrievers
 * can fill in turn.
 */
#include "wyx/vesk/local_retriever.h"

#include "wyx/vesk/collision_scratch.h"

#include <algorithm>

namespace KVVESK
{

void CLocalRetriever::clear()
{
    // Assigning a new one gives the memory back, which is what unloading is for.
    CLocalRetriever empty;
    // Box and type outlive unloading; everything else goes back to its initial state.
    empty._Box = _Box;
    empty._Type = _Type;
    *this = std::move(empty);
}

static_assert(sizeof(CCrossingRecord) == 16);

CCrossingRecord CLocalRetriever::makeCrossingRecord(const CSubChain &subChain) const
{
    CCrossingRecord record{.Min = subChain.Min, .Max = subChain.Max, .Forward = subChain.Forward};
    // A released sub-chain keeps its parent's id, and the chain of that id may have become another.
    if (!subChain.Vertices.empty() && subChain.Parent < _Chains.size())
    {
        // Every side below 0 counts alike, and a surface id fits in 17 bits.
        record.Left = std::max(_Chains[subChain.Parent].Left, NoSurface);
        record.Right = std::max(_Chains[subChain.Parent].Right, NoSurface);
    }
    return record;
}

// Serves changes that touch many chains. addChain updates just its own entries and comes here only
// when making the chain fails.
void CLocalRetriever::rebuildCrossingRecords()
{
    _CrossingRecords.resize(_SubChains.size());
    // Starts true and is cleared by the first sub-chain whose box does not hold its vertices.
    _BoxesHoldVertices = true;
    for (size_t id = 0; id < _SubChains.size(); ++id)
    {
        _CrossingRecords[id] = makeCrossingRecord(_SubChains[id]);
        _BoxesHoldVertices &= _SubChains[id].boxHoldsVertices();
    }
    _ChainSides.resize(_Chains.size());
    for (size_t id = 0; id < _Chains.size(); ++id)
        _ChainSides[id] = {_Chains[id].Left, _Chains[id].Right};
}

CVector CLocalRetriever::getSubChainVertex(uint32 subChainId, size_t vertex) const
{
    // The uncompressed vertices are preferred. They are indexed by the same ids, so they must
    // cover every sub-chain or be absent altogether.
    if (_SubChains3f.empty())
        return _SubChains[subChainId].Vertices[vertex].unpack3f();
    return _SubChains3f[subChainId].Vertices[vertex];
}

CVector CLocalRetriever::getChainStartPoint(uint32 chainId) const
{
    const std::vector<uint16> &ids = _Chains[chainId].SubChains;
    // A sub-chain may be stored against the direction of its chain, so its start is not simply
    // vertex 0.
    return ids.empty() ? CVector::Null : getSubChainVertex(ids.front(), _SubChains[ids.front()].getStartIndex());
}

CVector CLocalRetriever::getChainStopPoint(uint32 chainId) const
{
    const std::vector<uint16> &ids = _Chains[chainId].SubChains;
    return ids.empty() ? CVector::Null : getSubChainVertex(ids.back(), _SubChains[ids.back()].getStopIndex());
}

CVector CLocalRetriever::getChainStartPoint(uint32 chainId, sint32 surface) const
{
    // The left surface sees the chain in its own direction, the right one reversed. For a chain
    // from A to B with 3 on the left and 7 on the right, the start is A for 3 and B for 7.
    return _Chains[chainId].Left == surface ? getChainStartPoint(chainId) : getChainStopPoint(chainId);
}

CVector CLocalRetriever::getChainStopPoint(uint32 chainId, sint32 surface) const
{
    return _Chains[chainId].Left == surface ? getChainStopPoint(chainId) : getChainStartPoint(chainId);
}

float CLocalRetriever::distanceToBorder(const CSurfacePosition &position) const
{
    if (!_Loaded || !isIndexOf(position.Surface, _Surfaces))
        return 0;

    // Also the answer for a surface without chains, or with all of them farther away. Heights play
    // no part.
    float nearest = FarDistance;
    for (const CSurfaceChainRef &entry : _Surfaces[position.Surface].Chains)
        for (const uint16 id : _Chains[entry.Chain].SubChains)
            nearest = std::min(nearest, _SubChains[id].distance(CVec2(position.Estimation)));
    return nearest;
}

void CLocalRetriever::collectCandidateChains(CCollisionScratch &scratch, const CAxisBox &box, const CVec2 &translation,
                                             std::span<const CBorderLink> links) const
{
    if (!_Loaded)
        return;

    std::vector<CCandidateChain> &candidates = scratch.CandidateChains;
    // Candidates from earlier calls stay in front. Slots count from here: with 4 already present,
    // slot 0 is the candidate at index 4.
    const size_t first = candidates.size();
    _ChainGrid.selectEdges(box, scratch);
    for (const CEdgeSpan &span : scratch.EdgeSpans)
    {
        const CSubChain &subChain = _SubChains[span.SubChain];
        const CChainSideIds &sides = _ChainSides[subChain.Parent];
        const uint32 border = toBorderIndex(sides.Right);
        const bool leadsOn = isBorderCode(sides.Right) && border < links.size() && !links[border].isUnlinked();
        // A door of an interior that is linked to something outside is no obstacle. An unlinked
        // one still is.
        if (_Type == Interior && leadsOn && _OuterEdgeMesh.isDoorChain(subChain.Parent))
            continue;

        // Maps a chain to its candidate, so that several spans of one chain share it. The table
        // must hold NoIndex throughout on entry.
        uint16 &slot = scratch.IndexLut[subChain.Parent];
        if (slot == NoIndex)
        {
            slot = uint16(candidates.size() - first);
            CCandidateChain &added = candidates.emplace_back();
            added.ChainId = subChain.Parent;
            added.LeftSurface.SurfaceId = sides.Left;
            added.RightSurface.SurfaceId = sides.Right;
        }
        for (size_t edge = span.FirstEdge; edge < span.EndEdge; ++edge)
        {
            scratch.addEdge(candidates[first + slot], subChain.Vertices[edge].unpack() + translation,
                            subChain.Vertices[edge + 1].unpack() + translation);
        }
    }

    // Resets only the entries used above, which is cheaper than clearing the table and leaves it
    // ready for the next call.
    for (size_t i = first; i < candidates.size(); ++i)
        scratch.IndexLut[candidates[i].ChainId] = NoIndex;
}

} // namespace KVVESK
