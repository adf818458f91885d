/*
 * Joins retriever instances by pairing their open border chains, the ones that have no link yet.
 * Linking two instances sizes both link tables, lists the open borders of each in one shared
 * frame, pairs those whose end points meet and stores the match on both sides. Both also note each
 * other as neighbours, which is what lets unlinking find the other side again. Doors of an
 * interior take another path: the edge quad is built first, and its entries then fill the border
 * links.
 */
#include "wyx/misc/log/debug.h"
#include "wyx/misc/stream/stream.h"
#include "wyx/vesk/global_retriever.h"
#include "wyx/vesk/retriever_instance.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace KVVESK
{

namespace
{

/// For both ends of a border chain together.
constexpr float MaxLinkGap = 0.1f;

/// A border chain that is not linked yet.
struct COpenBorder
{
    CVector Start;
    CVector Stop;
    /// What the other side will link to.
    CBorderLink Link;
};

// Skips a border that names no chain and one that already has a link. The instance's link table
// must already be sized to the retriever's borders, since it is read here by border index.
std::vector<COpenBorder> listOpenBorders(const CRetrieverInstance &instance, const CLocalRetriever &retriever,
                                         const CVector &offset)
{
    std::vector<COpenBorder> borders;
    for (uint32 border = 0; border < retriever.getBorderChains().size(); ++border)
    {
        const uint16 chain = retriever.getBorderChain(border);
        if (!isIndexOf(chain, retriever.getChains()) || !instance.getBorderLink(border).isUnlinked())
            continue;
        borders.push_back(
            {retriever.getChainStartPoint(chain) + offset,
             retriever.getChainStopPoint(chain) + offset,
             {uint16(instance.getInstanceId()), uint16(border), chain, uint16(retriever.getChain(chain).Left)}});
    }
    return borders;
}

/// Removes and returns the border that best runs back along `border`.
std::optional<CBorderLink> takeFacingBorder(const COpenBorder &border, std::vector<COpenBorder> &others)
{
    auto best = others.end();
    float bestGap = FarDistance;
    for (auto other = others.begin(); other != others.end(); ++other)
    {
        // The other side runs the opposite way, so its stop is measured against this start. The
        // two distances are summed: 0.04 and 0.05 make 0.09 and may link, while 0.06 and 0.05 make
        // 0.11 and may not.
        const float gap = (border.Start - other->Stop).norm() + (border.Stop - other->Start).norm();
        if (gap < bestGap)
        {
            best = other;
            bestGap = gap;
        }
    }
    // With no candidates the gap is still FarDistance, so this test also keeps `best` from being
    // used while it is the end iterator.
    if (bestGap > MaxLinkGap)
        return std::nullopt;
    const CBorderLink link = best->Link;
    others.erase(best);
    return link;
}

} // namespace

void CBorderLink::serial(IStream &stream)
{
    stream.serial(Instance, BorderChain, Chain, Surface);
}

void CRetrieverInstance::initLinks(const CLocalRetriever &retriever)
{
    if (!retriever.isLoaded())
        return;
    _Kind = retriever.getType();
    _BorderLinks.resize(retriever.getBorderChains().size());
}

void CRetrieverInstance::resetLinks()
{
    _Neighbours.clear();
    _BorderLinks.clear();
    _EdgeQuad.resetLinks();
}

void CRetrieverInstance::link(CRetrieverInstance &other, const CRetrieverBank &bank)
{
    if (std::ranges::find(_Neighbours, other._InstanceId) != _Neighbours.end())
        return;

    const CLocalRetriever &retriever = bank.getRetriever(_RetrieverId);
    const CLocalRetriever &otherRetriever = bank.getRetriever(other._RetrieverId);
    initLinks(retriever);
    other.initLinks(otherRetriever);

    // Brings the other's points into this instance's frame: with origins at x 10 and 4, its local
    // x 1 becomes 7.
    std::vector<COpenBorder> facing = listOpenBorders(other, otherRetriever, other._Origin - _Origin);
    for (const COpenBorder &border : listOpenBorders(*this, retriever, CVector::Null))
    {
        if (const std::optional<CBorderLink> match = takeFacingBorder(border, facing))
        {
            _BorderLinks.at(border.Link.BorderChain) = *match;
            other._BorderLinks.at(match->BorderChain) = border.Link;
        }
    }

    // Noted even when no border matched, so a later call for the same pair returns at once.
    _Neighbours.push_back(other._InstanceId);
    other._Neighbours.push_back(_InstanceId);
}

void CRetrieverInstance::unlink(sint32 instanceId)
{
    std::erase(_Neighbours, instanceId);
    for (CBorderLink &link : _BorderLinks)
    {
        if (link.Instance == instanceId)
            link = {};
    }
    _EdgeQuad.removeLinks(instanceId);
}

void CRetrieverInstance::unlink(std::vector<CRetrieverInstance> &instances)
{
    // The member list is emptied first and the loop walks the detached one. An instance's id must
    // be its index in `instances`.
    for (const sint32 neighbour : std::exchange(_Neighbours, {}))
        instances.at(neighbour).unlink(_InstanceId);
    resetLinks();
}

void CRetrieverInstance::resetBorderChainLinks(const std::vector<uint32> &borderIndices)
{
    for (const size_t border : borderIndices)
    {
        // A size_t index keeps `border + 1` from wrapping at 32 bits. With 2 links, border 4 grows
        // the table to 5.
        _BorderLinks.resize(std::max(_BorderLinks.size(), border + 1));
        _BorderLinks[border] = {};
    }
}

void CRetrieverInstance::forceBorderChainLink(uint32 borderIndex, sint32 instance, sint32 borderChain, sint32 chain,
                                              sint32 surface)
{
    if (borderIndex >= _BorderLinks.size())
    {
        kvwarning("forceBorderChainLink(): couldn't force border %d on instance %d, doesn't exist!", borderIndex,
                  _InstanceId);
        return;
    }
    if (!_BorderLinks[borderIndex].isUnlinked())
    {
        kvwarning("forceBorderChainLink(): forces border %d on instance %d whereas link is initialised yet, "
                  "incoherences may appear!",
                  borderIndex, _InstanceId);
    }
    // Replaces even a link that is set, after the warning. Negative arguments wrap in the cast: -1
    // is stored as 65535.
    _BorderLinks[borderIndex] = {uint16(instance), uint16(borderChain), uint16(chain), uint16(surface)};
}

void CRetrieverInstance::initEdgeQuad(const CGlobalRetriever &world)
{
    const CLocalRetriever &retriever = world.getBank()->getRetriever(_RetrieverId);
    if (retriever.getType() != CLocalRetriever::Interior)
    {
        kverror("Attempt to init the edgequad of instance %d whereas local retriever %d is not interior", _InstanceId,
                _RetrieverId);
    }
    _EdgeQuad.build(retriever.getOuterEdgeMesh(), world, world.getScratch(), _InstanceId);
}

void CRetrieverInstance::linkEdgeQuad(const CGlobalRetriever &world)
{
    const COuterEdgeMesh &mesh = world.getBank()->getRetriever(_RetrieverId).getOuterEdgeMesh();
    for (const COuterEdgeEntry &entry : _EdgeQuad.getEdgeEntries())
    {
        const COuterEdgeLink door = mesh.getLink(mesh.getEdge(entry.OuterEdge).Link);
        if (door.ChainId == NoIndex || door.SurfaceId == NoIndex || door.BorderChainId >= _BorderLinks.size())
            continue;

        CBorderLink &link = _BorderLinks[door.BorderChainId];
        link.BorderChain = link.Chain = NoIndex;
        const CBorderLink outside{.Instance = uint16(entry.Exterior.RetrieverInstanceId),
                                  .Surface = uint16(entry.Exterior.SurfaceId)};
        // Several edge entries can lead to one door. The first sets the link, one that agrees is
        // silent, and one that differs warns and leaves Instance and Surface as they are.
        if (link.isUnlinked())
            link = outside;
        else if (link != outside)
            kvwarning(
                "Instance %d, borderLink %d: link already set to inst=%d, surf=%d, try to set to inst=%d, surf=%d",
                _InstanceId, door.BorderChainId, link.Instance, link.Surface, entry.Exterior.RetrieverInstanceId,
                entry.Exterior.SurfaceId);
    }
}

} // namespace KVVESK
