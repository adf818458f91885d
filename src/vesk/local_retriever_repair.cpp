/*
 * Swaps one chain of a retriever for others and keeps the tables that refer to it in step.
 * replaceChain checks the replacements, frees the old sub-chains, builds the new chains with the
 * freed slots on offer, rebuilds the crossing records, then rewrites the chain list and loops of
 * the surfaces that held the chain. Loops store positions in a surface's chain list, not chain
 * ids, so removing one entry renumbers those behind it. The border functions change or reread the
 * link between chains and border indices.
 */
#include "wyx/misc/log/debug.h"
#include "wyx/vesk/local_retriever.h"

#include <algorithm>
#include <numeric>

namespace KVVESK
{

namespace
{

/// Follows the removal of one position from a surface's list of chains, putting `added` where the loop had it.
void spliceLoop(CSurfaceLoop &loop, uint16 removed, const std::vector<uint16> &added)
{
    std::vector<uint16> entries;
    for (const uint16 entry : loop.Entries)
    {
        // With `removed` 1 and `added` {4, 5}, the loop {0, 1, 2} becomes {0, 4, 5, 1}. Positions
        // behind the removed one drop by one, while `added` is already counted without it.
        if (entry == removed)
            entries.insert(entries.end(), added.begin(), added.end());
        else
            entries.push_back(entry < removed ? entry : uint16(entry - 1));
    }
    loop.Entries = std::move(entries);
}

} // namespace

void CLocalRetriever::replaceChain(uint32 chainId, const std::vector<CChainReplacement> &replacements)
{
    const auto accepts = [this](const CChainReplacement &replacement) { return acceptsReplacement(replacement); };
    kvassert(chainId < _Chains.size());
    // The checks come before the first change, so a refused replacement leaves the retriever as it
    // was.
    if (chainId >= _Chains.size() || !std::ranges::all_of(replacements, accepts))
        return;

    // Read now, because a replacement may reuse this chain id and overwrite its sides.
    const sint32 formerLeft = _Chains[chainId].Left;
    // Must precede the release, which indexes both lists of sub-chains with the same ids and
    // clears their vertices.
    restoreSubChains3f();
    releaseSubChains(_Chains[chainId]);
    try
    {
        for (const CChainReplacement &replacement : replacements)
        {
            if (isBorderCode(replacement.Right))
                registerBorder(chainId, replacement);

            _Chains.resize(std::max(_Chains.size(), size_t(replacement.Chain) + 1));
            // Taken after the resize, which may move the chains in memory.
            CChain &chain = _Chains[replacement.Chain];
            chain.StartTip = chain.StopTip = NoIndex;
            chain.make(mergeCoincidentPoints(replacement.Vertices), replacement.Left, replacement.Right, _SubChains,
                       uint16(replacement.Chain), _SubChains3f, _FreeSubChains);
        }
    }
    catch (...)
    {
        // The released sub-chains have lost their vertices by now, so the records must follow even
        // if a chain could not be made.
        rebuildCrossingRecords();
        throw;
    }
    rebuildCrossingRecords();

    for (sint32 surface = 0; surface < sint32(_Surfaces.size()); ++surface)
        replaceInSurface(surface, chainId, surface != formerLeft, replacements);
}

bool CLocalRetriever::acceptsReplacement(const CChainReplacement &replacement) const
{
    // Counted after merging, since replaceChain builds the chain from the merged points too.
    const std::vector<CVector> vertices = mergeCoincidentPoints(replacement.Vertices);
    kvassert(vertices.size() >= 2);
    const bool borderFits = !isBorderCode(replacement.Right) || toBorderIndex(replacement.Right) < MaxIdCount;
    kvassert(borderFits);
    return vertices.size() >= 2 && borderFits && acceptsChain(replacement.Chain, replacement.Left, replacement.Right);
}

/// New sub-chains come at both precisions, so a retriever that was stored with one needs the other back.
void CLocalRetriever::restoreSubChains3f()
{
    if (!_SubChains3f.empty())
        return;
    for (const CSubChain &subChain : _SubChains)
    {
        // One entry per sub-chain in the same order, so that an id fits both lists.
        _SubChains3f.push_back({{}, subChain.Forward, subChain.Parent, subChain.IndexInParent});
        for (const CCompressedPoint vertex : subChain.Vertices)
            _SubChains3f.back().Vertices.push_back(vertex.unpack3f());
    }
}

// The slots stay in place, empty, and their ids join the free list, so the ids of other sub-chains
// remain valid.
void CLocalRetriever::releaseSubChains(CChain &chain)
{
    for (const uint16 id : chain.SubChains)
    {
        _FreeSubChains.push_back(id);
        _SubChains[id].Vertices.clear();
        _SubChains3f[id].Vertices.clear();
    }
    chain.SubChains.clear();
}

void CLocalRetriever::registerBorder(uint32 replacedId, const CChainReplacement &replacement)
{
    const size_t border = toBorderIndex(replacement.Right);
    // With 3 borders known, index 3 appends quietly, while index 5 warns and leaves slots 3 and 4
    // at NoIndex.
    if (border > _BorderChains.size())
        kvwarning("replaceChain(): _BorderChains size increased of more than 1 step, holes may result!");
    if (border >= _BorderChains.size())
        _BorderChains.resize(border + 1, NoIndex);
    else if (_BorderChains[border] != replacedId || replacement.Chain != sint32(replacedId))
        kvwarning("replaceChain(): replacement of a border is forced whereas this border is already used and not "
                  "replaced!");
    // The slot is taken over even after a warning.
    _BorderChains[border] = uint16(replacement.Chain);
}

void CLocalRetriever::replaceInSurface(sint32 surface, uint32 chainId, bool backward,
                                       const std::vector<CChainReplacement> &replacements)
{
    std::vector<CSurfaceChainRef> &entries = _Surfaces[surface].Chains;
    const auto replaced = std::ranges::find(entries, sint32(chainId), &CSurfaceChainRef::Chain);
    if (replaced == entries.end())
        return;
    const uint16 removed = uint16(replaced - entries.begin());
    entries.erase(replaced);

    // New entries go to the end of the list. If it held 5, the erase leaves 4 and two replacements
    // give {4, 5}, or {5, 4} for a surface that was not on the chain's left and so meets them in
    // reverse.
    std::vector<uint16> added(replacements.size());
    std::iota(added.begin(), added.end(), uint16(entries.size()));
    if (backward)
        std::ranges::reverse(added);
    for (const CChainReplacement &replacement : replacements)
        entries.push_back({replacement.Chain, _Chains[replacement.Chain].getOtherSide(surface)});

    for (CSurfaceLoop &loop : _Surfaces[surface].Loops)
        spliceLoop(loop, removed, added);
    indexLoops(surface);
}

void CLocalRetriever::forceBorderChainId(uint32 chainId, sint32 borderId)
{
    if (chainId < _Chains.size())
    {
        // The crossing records carry the right side too, hence the rebuild. _BorderChains keeps
        // its content until refreshBorderTables.
        _Chains[chainId].Right = toBorderCode(borderId);
        rebuildCrossingRecords();
    }
    else
        kvwarning("forceBorderChainId(): couldn't force border id %d for chain %d, doesn't exist", borderId, chainId);
}

void CLocalRetriever::refreshBorderTables()
{
    // Where two chains name the same border, the one with the higher id stays.
    for (size_t id = 0; id < _Chains.size(); ++id)
    {
        const size_t border = toBorderIndex(_Chains[id].Right);
        if (!_Chains[id].isBorderChain() || border >= MaxIdCount)
            continue;
        _BorderChains.resize(std::max(_BorderChains.size(), border + 1), NoIndex);
        _BorderChains[border] = uint16(id);
    }
    updateChainIds();
}

} // namespace KVVESK
