/*
 * Walks the instances of the world and logs a warning for each broken reference it meets between
 * instances, retrievers, chains, subchains and border links. It repairs nothing and returns no
 * result, so the log is the sole outcome. Control goes from an instance to its retriever's chains
 * and, for border chains, on to the link behind them. An index is tested before it is used for a
 * lookup, and a failure that makes the later tests pointless ends that branch.
 */
#include "wyx/misc/log/debug.h"
#include "wyx/vesk/global_retriever.h"

namespace KVVESK
{

namespace
{

/// Loaded or not; null when the bank has no such slot.
const CLocalRetriever *findSlot(const CGlobalRetriever &world, const CRetrieverInstance &instance)
{
    const CRetrieverBank *bank = world.getBank();
    const sint32 id = instance.getRetrieverId();
    return bank && isIndexOf(id, bank->getRetrievers()) ? &bank->getRetriever(id) : nullptr;
}

// The tests on a subchain build on each other: the id must be in range before the subchain is
// read, and its place is compared once the parent is known to be this chain. One bad reference
// thus gives one warning.
void checkChain(const CLocalRetriever &retriever, sint32 retrieverId, sint32 chainId)
{
    const CChain &chain = retriever.getChain(chainId);
    for (sint32 place = 0; isIndexOf(place, chain.SubChains); ++place)
    {
        const uint16 id = chain.SubChains[place];
        if (id >= retriever.getSubChains().size())
            kvwarning("retriever %d, chain %d: subchain %d reference is not valid", retrieverId, chainId, place);
        else if (retriever.getSubChain(id).Parent != chainId)
            kvwarning("retriever %d, ochain %d: reference on parent is not valid", retrieverId, id);
        else if (retriever.getSubChain(id).IndexInParent != place)
            kvwarning("retriever %d, ochain %d: index on parent is not valid", retrieverId, id);
    }

    if (!isIndexOf(chain.Left, retriever.getSurfaces()))
        kvwarning("retriever %d, chain %d: reference on left surface is not valid", retrieverId, chainId);
    // Only the upper end is tested, unlike for the left side, since the right side may hold a
    // border code. With 5 surfaces, 4 passes, 5 warns and -1 passes. The cast keeps a negative
    // value from being compared as unsigned.
    if (chain.Right >= sint64(retriever.getSurfaces().size()))
        kvwarning("retriever %d, chain %d: reference on right surface is not valid", retrieverId, chainId);
}

bool isLinkSound(const CGlobalRetriever &world, const CRetrieverInstance &instance, const CBorderLink &link)
{
    // A border that leads nowhere is valid; `resolveSides` makes it a wall.
    if (link.isUnlinked())
        return true;
    // The instance index is tested first, because `getInstance` is reached only for one that
    // exists.
    const CLocalRetriever *other =
        link.Instance < world.getInstances().size() ? findSlot(world, world.getInstance(link.Instance)) : nullptr;
    if (!other)
        return false;

    // The link of a door names no chain.
    return instance.isInterior() ||
           (link.Surface < other->getSurfaces().size() && link.Chain < other->getChains().size() &&
            link.BorderChain < other->getBorderChains().size());
}

void checkBorder(const CGlobalRetriever &world, const CRetrieverInstance &instance, sint32 chainId, uint32 border)
{
    const CBorderLink link = instance.getBorderLink(border);
    if (border >= instance.getBorderLinks().size())
    {
        kvwarning("retriever %d, instance %d, chain %d: reference on right link is not valid",
                  instance.getRetrieverId(), instance.getInstanceId(), chainId);
    }
    else if (!isLinkSound(world, instance, link))
    {
        kvwarning("retriever %d, instance %d, link %d: reference on instance may be not valid [Inst=%d, Surf=%d, "
                  "Chain=%d, BorderChain=%d]",
                  instance.getRetrieverId(), instance.getInstanceId(), border, link.Instance, link.Surface, link.Chain,
                  link.BorderChain);
    }
}

void checkInstance(const CGlobalRetriever &world, sint32 id)
{
    const CRetrieverInstance &instance = world.getInstance(id);
    if (instance.isFree())
        return kvwarning("Uninitialized instance %d", id);
    // A wrong id does not end the check, as the retriever can still be found through the instance.
    if (instance.getInstanceId() != id)
        kvwarning("InstanceId for instance %d is not correctly initialized", id);
    if (instance.getRetrieverId() == -1)
        return kvwarning("No retriever at instance %d", id);
    const CLocalRetriever *retriever = findSlot(world, instance);
    if (!retriever)
        return kvwarning("Instance %d has wrong retriever reference", id);

    for (sint32 chainId = 0; isIndexOf(chainId, retriever->getChains()); ++chainId)
    {
        // Retrievers are checked through their instances, so one used by three instances reports
        // the same bad chain three times.
        checkChain(*retriever, instance.getRetrieverId(), chainId);
        if (const CChain &chain = retriever->getChain(chainId); chain.isBorderChain())
            checkBorder(world, instance, chainId, toBorderIndex(chain.Right));
    }
}

} // namespace

void CGlobalRetriever::check() const
{
    for (sint32 id = 0; isIndexOf(id, _Instances); ++id)
        checkInstance(*this, id);
}

} // namespace KVVESK
