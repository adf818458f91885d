/*
 * Finds a route from surface to surface, also across instances, and turns it into legs of points.
 * findAStarPath makes one search object per call and returns its nodes; findWorldPath walks those
 * nodes and has the local retriever of each instance fill in the points between entry and exit.
 * Position, cost and parent of a node lie in the instances and outlast a search, so the open and
 * closed lists decide which of them count in the present run. An empty path means a missing
 * surface at either end or no route.
 */
#include "wyx/misc/log/debug.h"
#include "wyx/vesk/global_retriever.h"

#include <algorithm>
#include <map>
#include <optional>

namespace KVVESK
{

namespace
{

/// An A* search whose nodes are surfaces and whose arcs are the chains between them.
class CRouteSearch
{
public:
    CRouteSearch(CGlobalRetriever &world, const CInstancePosition &begin, const CInstancePosition &end,
                 uint32 forbiddenFlags)
        : _World(world), _Begin{begin.InstanceId, uint16(begin.Local.Surface)},
          _End{end.InstanceId, uint16(end.Local.Surface)}, _Goal(world.getGlobalPosition(end)),
          _ForbiddenFlags(forbiddenFlags)
    {
    }

    std::vector<CPathNode> run()
    {
        CPathNodeInfo &first = getInfo(_Begin);
        // Clears the parent and cost that an earlier search may have left and keeps only the
        // position. traceBack relies on the start having no parent.
        first = {.Position = first.Position, .Estimate = (getInfo(_End).Position - first.Position).norm()};
        _Open.emplace(first.Estimate, _Begin);

        while (!_Open.empty())
        {
            const CPathNode node = _Open.extract(_Open.begin()).mapped();
            if (node == _End)
                return traceBack();
            expand(node);
            _Closed.push_back(node);
        }
        return {};
    }

private:
    const CLocalRetriever &getRetriever(const CPathNode &node) const
    {
        return *_World.getLoadedRetriever(node.Instance);
    }

    CPathNodeInfo &getInfo(const CPathNode &node)
    {
        return _World.getInstance(node.Instance).getNodeInfo(node.Node, getRetriever(node));
    }

    CBorderLink getLink(const CPathNode &node, sint32 borderCode) const
    {
        return _World.getInstance(node.Instance).getBorderLink(toBorderIndex(borderCode));
    }

    /// The surface on that side of a chain, if it may be entered.
    std::optional<CPathNode> findNext(const CPathNode &node, sint32 side) const
    {
        CSurfaceRef next{node.Instance, side};
        if (isBorderCode(side))
        {
            const CBorderLink link = getLink(node, side);
            next = link.Instance == NoIndex ? CSurfaceRef() : CSurfaceRef{link.Instance, link.Surface};
        }
        const CRetrieverSurface *surface = _World.getSurfacePtr(next);
        // One forbidden flag is enough to bar a surface. Only surfaces about to be entered are
        // tested, so a route may start on a forbidden one.
        if (!surface || (surface->Flags & _ForbiddenFlags) != 0)
            return std::nullopt;
        return CPathNode{next.RetrieverInstanceId, uint16(next.SurfaceId)};
    }

    void expand(const CPathNode &node)
    {
        const CPathNodeInfo info = getInfo(node);
        kvinfo("examine node (instance=%d,surf=%d,cost=%g)", node.Instance, node.Node, info.Cost);

        const std::vector<CSurfaceChainRef> &chains = getRetriever(node).getSurface(node.Node).Chains;
        for (size_t i = 0; i < chains.size(); ++i)
        {
            const std::optional<CPathNode> next = findNext(node, chains[i].Surface);
            // A chain may have the same surface on both sides. The node being expanded is in
            // neither list, so reopen would accept it as its own parent and traceBack would never
            // end.
            if (!next || *next == node)
                continue;

            CPathNodeInfo &nextInfo = getInfo(*next);
            // Costs are summed straight distances between node positions: 10 so far and 5 to the
            // next give 15, which replaces 18 but not 15.
            const float cost = info.Cost + (nextInfo.Position - info.Position).norm();
            // The old cost may stem from an earlier search; reopen ignores the comparison for a
            // node that is in neither list.
            if (!reopen(*next, cost < nextInfo.Cost))
                continue;

            // Through is a chain of the parent's retriever, the one by which the route leaves the
            // parent.
            nextInfo.Parent = {node.Instance, node.Node, uint16(chains[i].Chain)};
            nextInfo.Cost = cost;
            nextInfo.Estimate = cost + (nextInfo.Position - _Goal).norm();
            kvinfo("  adding node (instance=%d,surf=%d) f=%g, through=%d", next->Instance, next->Node,
                   nextInfo.Estimate, int(i));
            _Open.emplace(nextInfo.Estimate, *next);
        }
    }

    /// Whether the node is to be opened. One that this search has met is, only for a route that is strictly cheaper:
    /// that keeps the parents free of cycles, and the start without one.
    bool reopen(const CPathNode &node, bool isCheaper)
    {
        const auto inOpen = std::ranges::find(_Open, node, &decltype(_Open)::value_type::second);
        const auto inClosed = std::ranges::find(_Closed, node);
        if (inOpen == _Open.end() && inClosed == _Closed.end())
            return true;
        // The estimate is the key of the map and cannot be changed in place, so the old entry goes
        // before expand adds the new one.
        if (isCheaper && inOpen != _Open.end())
            _Open.erase(inOpen);
        if (isCheaper && inClosed != _Closed.end())
            _Closed.erase(inClosed);
        return isCheaper;
    }

    std::vector<CPathNode> traceBack()
    {
        std::vector<CPathNode> path;
        // Each parent brings along the chain that leads on to the next node, so in the finished
        // path only the last node has no Through.
        for (CPathNode node = _End; node.Instance != -1; node = getInfo(node).Parent)
            path.push_back(node);
        std::ranges::reverse(path);
        logRoute(path);
        return path;
    }

    void logRoute(const std::vector<CPathNode> &path) const
    {
        kvinfo("found a path");
        for (size_t i = 0; i < path.size(); ++i)
        {
            const CPathNode &node = path[i];
            kvinfo("pathNode %d = (Inst=%d, Node=%d, Through=%d)", int(i), node.Instance, node.Node, node.Through);
            if (node.Through == NoIndex)
                continue;
            const CChain &chain = getRetriever(node).getChain(node.Through);
            kvinfo("   chain: left=%d right=%d", chain.Left, chain.Right);
            if (chain.isBorderChain())
            {
                const CBorderLink link = getLink(node, chain.Right);
                kvinfo("      right: instance=%d surf=%d", link.Instance, link.Surface);
            }
        }
        kvinfo("open.size()=%d", int(_Open.size()));
        kvinfo("close.size()=%d", int(_Closed.size()));
    }

    CGlobalRetriever &_World;
    CPathNode _Begin;
    CPathNode _End;
    CVec2 _Goal;
    uint32 _ForbiddenFlags;
    /// By estimate; equal ones in order of arrival.
    std::multimap<float, CPathNode> _Open;
    std::vector<CPathNode> _Closed;
};

/// The middle vertex of the sub-chain that holds the chain's halfway point.
CVector getChainMiddle(const CLocalRetriever &retriever, const CChain &chain)
{
    const CSubChain *middle = nullptr;
    float length = 0;
    for (const uint16 id : chain.SubChains)
    {
        middle = &retriever.getSubChain(id);
        // With sub-chains of 4, 10 and 6 in a chain of 20, the sum passes 10 at the second, which
        // is taken. If rounding keeps the sum from passing half, the last one stays.
        length += middle->Length;
        if (length > chain.Length * 0.5f)
            break;
    }
    if (!middle)
        return CVector::Null;
    const std::vector<CCompressedPoint> &vertices = middle->Vertices;
    // Five vertices give index 2 twice, so the middle one itself; four give 1 and 2, so the point
    // halfway between them.
    return (vertices[(vertices.size() - 1) / 2].unpack3f() + vertices[vertices.size() / 2].unpack3f()) * 0.5f;
}

} // namespace

void CGlobalRetriever::findAStarPath(const CInstancePosition &begin, const CInstancePosition &end,
                                     std::vector<CPathNode> &path, uint32 forbiddenFlags)
{
    path.clear();
    if (getSurfacePtr(begin.getSurfaceRef()) && getSurfacePtr(end.getSurfaceRef()))
        path = CRouteSearch(*this, begin, end, forbiddenFlags).run();
}

void CGlobalRetriever::findWorldPath(const CInstancePosition &begin, const CInstancePosition &end,
                                     std::vector<CPathLeg> &path, uint32 forbiddenFlags)
{
    std::vector<CPathNode> nodes;
    findAStarPath(begin, end, nodes, forbiddenFlags);

    path.clear();
    CVector gate;
    for (const CPathNode &node : nodes)
    {
        const CRetrieverInstance &instance = _Instances[node.Instance];
        const CLocalRetriever &retriever = *getLoadedRetriever(node.Instance);

        // Starts out with the asked ends. A route of one node keeps both; otherwise the first leg
        // keeps its start and the last its end.
        CPathLeg leg{uint32(node.Instance), begin.Local, end.Local};
        // The previous leg ended in the frame of its own instance, so the gate is carried in world
        // coordinates and converted here.
        if (&node != &nodes.front())
            leg.Start = {node.Node, instance.getLocalPosition(gate)};
        if (&node != &nodes.back())
            leg.End = {node.Node, getChainMiddle(retriever, retriever.getChain(node.Through))};
        retriever.findPath(leg.Start, leg.End, leg.Points, _Scratch);

        gate = instance.getGlobalPosition(leg.End.Estimation);
        path.push_back(std::move(leg));
    }
}

} // namespace KVVESK
