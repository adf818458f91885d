// The splitter's tables.

#include "vesk/walkmesh_baker/surface_splitter.h"

#include "wyx/misc/log/log.h"
#include "wyx/vesk/local_retriever.h"

#include <utility>

using KVMISC::InfoLog;

namespace KVVESK
{

namespace
{

constexpr uint32 GridSize = 256;
constexpr float GridCellSize = 2;
constexpr const char *Rule = "------------------------------------------";

// A negative side means that no surface lies there and gives the default id. Otherwise side 5
// becomes 0:5:0. Numbers must fit in 16 bits. build uses this for chain sides and for the keys of
// _Surfaces alike, which is what lets replaceInLoops find a surface from its chain.
CSurfaceSplitter::CSurfaceId toSurfaceId(sint32 side)
{
    return side < 0 ? CSurfaceSplitter::CSurfaceId() : CSurfaceSplitter::CSurfaceId{0, uint16(side), 0};
}

// Joins the sub-chains of a chain into one line of points. Sub-chains A B C and C D give A B C D.
// One stored against the chain's direction is read from its last vertex back.
std::vector<CFixedVector> listVertices(const CLocalRetriever &retriever, const CChain &chain)
{
    std::vector<CFixedVector> vertices;
    for (const uint16 id : chain.SubChains)
    {
        // Each sub-chain starts where the one before it stops.
        if (!vertices.empty())
            vertices.pop_back();
        const CSubChain &subChain = retriever.getSubChain(id);
        const size_t count = subChain.Vertices.size();
        for (size_t i = 0; i < count; ++i)
            vertices.push_back(CFixedVector::from(subChain.Vertices[subChain.Forward ? i : count - 1 - i]));
    }
    return vertices;
}

// A loop's entries are places in the surface's own chain list, not chain numbers: entry 2 stands
// for whatever number source.Chains[2].Chain holds. That number serves as a splitter id unchanged,
// because build adds the retriever's chains in order, starting from 0.
CSurfaceSplitter::CSurface convertSurface(const CRetrieverSurface &source, const CSurfaceSplitter::CSurfaceId &id)
{
    CSurfaceSplitter::CSurface surface{id};
    for (const CSurfaceLoop &loop : source.Loops)
    {
        surface.Loops.push_back({id});
        for (const uint16 entry : loop.Entries)
            surface.Loops.back().Chains.push_back(source.Chains[entry].Chain);
    }
    return surface;
}

} // namespace

void CSurfaceSplitter::build(const CLocalRetriever &retriever)
{
    kvinfo("--- Build SurfaceSplitter...");
    kvinfo("%s", Rule);

    // What the splitter held goes, so that the chains take the retriever's numbers and no chain is left with entries
    // of the grid that is made again.
    _Surfaces.clear();
    _Chains.clear();
    _NextChainId = 0;
    _Edges.create(GridSize, GridCellSize);
    // The qualified name means the retriever's chain; inside this class a plain CChain is the
    // splitter's own type.
    for (const KVVESK::CChain &chain : retriever.getChains())
        addChain(toSurfaceId(chain.Left), toSurfaceId(chain.Right), listVertices(retriever, chain), false);
    for (sint32 surface = 0; surface < std::ssize(retriever.getSurfaces()); ++surface)
        _Surfaces[toSurfaceId(surface)] = convertSurface(retriever.getSurface(surface), toSurfaceId(surface));

    kvinfo("converted %d chains & %d surfaces", int(retriever.getChains().size()), int(retriever.getSurfaces().size()));
    // Comes after both conversions, since it finds chains through the loops of the surfaces.
    dump();
    kvinfo("%s", Rule);
}

// Stores the chain under the next free id and enters its edges in the grid. No loop is changed: a
// chain that takes another's place gets into the loops through replaceChain.
uint32 CSurfaceSplitter::addChain(const CSurfaceId &left, const CSurfaceId &right, std::vector<CFixedVector> vertices,
                                  bool dontSplit)
{
    const uint32 id = _NextChainId++;
    CChain &chain = _Chains[id] = {id, left, right, std::move(vertices), {}, dontSplit};
    // A chain of n points has n - 1 edges. Adding 1 to the left side, rather than subtracting from
    // the size, keeps an empty chain from wrapping around to a huge count.
    for (uint32 edge = 0; edge + 1 < chain.Vertices.size(); ++edge)
    {
        const CFixedVector &start = chain.Vertices[edge];
        const CFixedVector &end = chain.Vertices[edge + 1];
        // Source points that differ slightly can become equal in fixed point, which would make an
        // edge of no length.
        if (start == end)
        {
            kvwarning("--- !! points are together !! ---");
            kvstop();
        }
        // What insert returns is kept so that replaceChain can erase the edge later. The entry
        // itself leads back to the chain and the edge's place in it.
        chain.Edges.push_back(_Edges.insert(start.toVector(), end.toVector(), {id, edge}));
    }
    return id;
}

// newIds must name chains already added, in the order they follow from the old chain's start to
// its end. An unknown chainId changes nothing.
void CSurfaceSplitter::replaceChain(uint32 chainId, const std::vector<uint32> &newIds)
{
    const auto found = _Chains.find(chainId);
    if (found == _Chains.end())
        return;

    kvinfo("-- Replace --");
    dumpChain(chainId);
    kvinfo("-- By --");
    for (const uint32 id : newIds)
        dumpChain(id);
    kvinfo("-- End Replace --");

    const CChain &chain = found->second;
    replaceInLoops(chain.Left, chainId, newIds);
    // The right surface walks the chain the other way, so it gets the new ones in reverse.
    // Replacing 7 by 8 and 9 turns a left loop 3 7 4 into 3 8 9 4, and a right loop 5 7 6 into 5 9
    // 8 6.
    replaceInLoops(chain.Right, chainId, {newIds.rbegin(), newIds.rend()});
    for (const auto &edge : chain.Edges)
        _Edges.erase(edge);
    // Must stay last: `chain` refers into this entry, and its sides and grid entries are needed
    // above.
    _Chains.erase(found);
}

// Takes the chain out of the loops on both sides by replacing it with nothing. The chain itself
// and its edges in the grid remain.
void CSurfaceSplitter::unlinkChain(uint32 chainId)
{
    if (const auto found = _Chains.find(chainId); found != _Chains.end())
    {
        replaceInLoops(found->second.Left, chainId, {});
        replaceInLoops(found->second.Right, chainId, {});
    }
}

// Does nothing for a surface that is not in the table, such as the missing side of a border chain.
// With an empty newIds, the chain is just dropped.
void CSurfaceSplitter::replaceInLoops(const CSurfaceId &surface, uint32 chainId, const std::vector<uint32> &newIds)
{
    const auto found = _Surfaces.find(surface);
    if (found == _Surfaces.end())
        return;
    for (CLoop &loop : found->second.Loops)
    {
        // exchange empties the loop and hands over its old list, so the loop can be refilled while
        // the old ids are gone through. The order of the other chains is kept.
        for (const uint32 id : std::exchange(loop.Chains, {}))
        {
            if (id == chainId)
                loop.Chains.insert(loop.Chains.end(), newIds.begin(), newIds.end());
            else
                loop.Chains.push_back(id);
        }
    }
}

void CSurfaceSplitter::dump() const
{
    for (const auto &[id, surface] : _Surfaces)
    {
        InfoLog->displayRawLine("---Surface:%d:%d:%d", id.Instance, id.Surface, id.SubSurface);
        for (size_t i = 0; i < surface.Loops.size(); ++i)
        {
            InfoLog->displayRawLine("Loop:%d", int(i));
            for (const uint32 chainId : surface.Loops[i].Chains)
                dumpChain(chainId, surface.Loops[i].Surface);
        }
    }
}

// Prints the points in the order met when walking from the given surface, or from the left one if
// none is given. An unknown chain prints nothing.
void CSurfaceSplitter::dumpChain(uint32 chainId, std::optional<CSurfaceId> walkedFrom) const
{
    const auto found = _Chains.find(chainId);
    if (found == _Chains.end())
        return;

    const CChain &chain = found->second;
    InfoLog->displayRawLine("Chain:%d[Left=%d:%d:%d,Right=%d:%d:%d]", chain.Id, chain.Left.Instance, chain.Left.Surface,
                            chain.Left.SubSurface, chain.Right.Instance, chain.Right.Surface, chain.Right.SubSurface);
    const bool forward = walkedFrom.value_or(chain.Left) == chain.Left;
    const size_t count = chain.Vertices.size();
    for (size_t i = 0; i < count; ++i)
    {
        const CFixedVector &vertex = chain.Vertices[forward ? i : count - 1 - i];
        InfoLog->displayRawLine("%d;%.3f;%.3f", int(i), vertex.x.toDouble(), vertex.y.toDouble());
    }
}

} // namespace KVVESK
