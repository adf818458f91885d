/*
 * Gathers the collision chains that a moving or placed body may meet, from the instances near its
 * box, into the scratch's `CandidateChains`. The side codes of a retriever are then resolved into
 * surfaces of instances, and borders already brought by an earlier instance are dropped, so the
 * order in which instances are visited decides which copy stays. The box and the gathered edges
 * are in the frame given by `origin`, not in world coordinates. The predicates at the end tell the
 * contact and move tests whether a surface or chain stops a body.
 */
#include "wyx/misc/log/debug.h"
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/global_retriever.h"

#include <algorithm>

namespace KVVESK
{

void CGlobalRetriever::findCollisionChains(CCollisionScratch &scratch, const CAxisBox &box, const CVector &origin) const
{
    std::vector<CCandidateChain> &chains = scratch.CandidateChains;
    chains.clear();
    scratch.resetEdgeNodes();

    selectInstances(moveBox(box, origin), scratch);
    for (const sint32 id : scratch.NearInstances)
    {
        const CRetrieverInstance &instance = _Instances[id];
        const CLocalRetriever *retriever = getLoadedRetriever(id);
        if (!retriever)
        {
            if (instance.getRetrieverId() >= 0 && _Bank)
                kvwarning("local retriever %d in %s not loaded, findCollisionChains in this retriever aborted",
                          instance.getRetrieverId(), _Bank->getFilePrefix().c_str());
            continue;
        }

        // Takes a point from the caller's frame to the instance's; the negated vector takes edges
        // back. With the origin at x = 10 and the instance at 30, `toLocal.x` is -20: a box at 25
        // is looked up at 5, and an edge found at 5 returns to 25.
        const CVector toLocal = origin - instance.getOrigin();
        const CAxisBox localBox = moveBox(box, toLocal);
        const size_t firstNew = chains.size();
        retriever->collectCandidateChains(scratch, localBox, -CVec2(toLocal), instance.getBorderLinks());
        // Runs before the outer chains are added, so those do not pass through `resolveSides`.
        for (size_t i = firstNew; i < chains.size(); ++i)
            resolveSides(chains[i], id);
        if (instance.isInterior())
            instance.collectOuterCandidateChains(scratch, localBox, -CVec2(toLocal), *retriever);
        removeDoubledBorders(chains, firstNew);
    }
}

/// Turns the side codes of a retriever into surfaces of instances. A border without a link becomes a wall.
void CGlobalRetriever::resolveSides(CCandidateChain &cc, sint32 instanceId) const
{
    cc.LeftSurface.RetrieverInstanceId = cc.RightSurface.RetrieverInstanceId = instanceId;
    if (isBorderCode(cc.RightSurface.SurfaceId))
    {
        const CBorderLink link = _Instances[instanceId].getBorderLink(toBorderIndex(cc.RightSurface.SurfaceId));
        // Surface 7 stays 7, but `NoIndex` must become -1: `blocksMovement` takes negative ids as
        // blocked, whereas a plain widening would give a large positive id.
        const auto widen = [](uint16 index) { return index == NoIndex ? -1 : sint32(index); };
        cc.RightSurface = link.Instance == NoIndex ? CSurfaceRef() : CSurfaceRef{link.Instance, widen(link.Surface)};
    }
    // The signed cast lets an instance id of -1 pass; compared with an unsigned size it would turn
    // into a huge number.
    kvassertAs(cc.RightSurface.RetrieverInstanceId < sint64(_Instances.size()),
               "cc.RightSurface.RetrieverInstanceId < (sint)_Instances.size()");
}

/// Both instances bring a border that they share, and a move must cross it only once.
void CGlobalRetriever::removeDoubledBorders(std::vector<CCandidateChain> &chains, size_t firstNew) const
{
    for (size_t i = firstNew; i < chains.size();)
    {
        const auto isTwin = [&](const CCandidateChain &earlier) { return isSameBorder(chains[i], earlier); };
        if (std::any_of(chains.begin(), chains.begin() + firstNew, isTwin))
        {
            // The last chain fills the gap and has not been compared yet, so `i` stays. The chains
            // before `firstNew` are never moved.
            chains[i] = chains.back();
            chains.pop_back();
        }
        else
            ++i;
    }
}

/// A gathered chain comes from a loaded retriever, and has another instance on its right only if it is a border.
bool CGlobalRetriever::isSameBorder(const CCandidateChain &first, const CCandidateChain &second) const
{
    if (first.OuterEdge || second.OuterEdge ||
        first.LeftSurface.RetrieverInstanceId == first.RightSurface.RetrieverInstanceId ||
        first.LeftSurface != second.RightSurface || first.RightSurface != second.LeftSurface)
        return false;

    const auto getChainAcross = [this](const CCandidateChain &chain)
    {
        const sint32 id = chain.LeftSurface.RetrieverInstanceId;
        // The border code is read from the retriever again, because `resolveSides` has overwritten
        // the one in the candidate.
        const sint32 code = getLoadedRetriever(id)->getChain(chain.ChainId).Right;
        return _Instances[id].getBorderLink(toBorderIndex(code)).Chain;
    };
    // Mirrored surfaces are not enough, since two surfaces can meet along several borders. The
    // links must name each other's chains.
    return getChainAcross(first) == second.ChainId && getChainAcross(second) == first.ChainId;
}

/// A surface whose retriever is not loaded gets the benefit of the doubt.
bool CGlobalRetriever::blocksMovement(const CSurfaceRef &surface) const
{
    if (surface.SurfaceId < 0 || !findInstance(surface.RetrieverInstanceId))
        return true;
    // Has to precede the record lookup, where a null record counts as blocked.
    if (!getLoadedRetriever(surface.RetrieverInstanceId))
        return false;
    const CRetrieverSurface *record = getSurfacePtr(surface);
    return !record || record->isWall();
}

bool CGlobalRetriever::isWallChain(const CCandidateChain &chain) const
{
    const auto isWalkable = [this](const CSurfaceRef &side)
    {
        const CRetrieverSurface *surface = getSurfacePtr(side);
        return surface && !surface->isWall();
    };
    // One walkable side is enough to make the chain no wall.
    return !isWalkable(chain.LeftSurface) && !isWalkable(chain.RightSurface);
}

} // namespace KVVESK
