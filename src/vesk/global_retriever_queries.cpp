/*
 * Answers questions about a position: its material, water, heights and world coordinates, and the
 * borders around it. Each method first looks up the instance or its loaded retriever and falls
 * back to a neutral answer, such as -1, false, 0 or the stored estimate, when there is none. Those
 * that need only the instance do without loaded geometry. Retriever data is in local coordinates,
 * so boxes are moved into that frame and results moved back by the origin of the instance.
 */
#include "wyx/vesk/boxes.h"
#include "wyx/vesk/global_retriever.h"

#include <algorithm>

namespace KVVESK
{

namespace
{

constexpr CVector BorderReach(50, 50, 100);

CBorderEdge::TKind getBorderKind(const CLocalRetriever &retriever, const CChain &chain)
{
    // Has to come first: a border chain has no surface of this retriever on its right, and the
    // next test would take it for a wall.
    if (chain.isBorderChain())
        return CBorderEdge::RetrieverBorder;
    if (chain.Left < 0 || chain.Right < 0)
        return CBorderEdge::Wall;
    // Both sides wet or both dry is a plain boundary; exactly one wet side makes it the waterline.
    return retriever.getSurface(chain.Left).isUnderWater() == retriever.getSurface(chain.Right).isUnderWater()
               ? CBorderEdge::BetweenSurfaces
               : CBorderEdge::Waterline;
}

void appendChainEdges(const CLocalRetriever &retriever, const CVector &origin, const CAxisBox &localBox,
                      CCollisionScratch &scratch, std::vector<CBorderEdge> &edges)
{
    // Without heights of its own, a boundary is shown at the height of the question.
    const CVector offset = origin + CVector(0, 0, retriever.getSubChains3f().empty() ? localBox.getCenter().z : 0);

    retriever.getChainGrid().selectEdges(localBox, scratch);
    for (const CEdgeSpan &span : scratch.EdgeSpans)
    {
        // A span lies within one sub-chain, and so within one chain, which is why one kind does
        // for all its edges.
        const auto kind = getBorderKind(retriever, retriever.getChain(retriever.getSubChain(span.SubChain).Parent));
        // Edge n joins vertices n and n + 1, and EndEdge is excluded: a span from 3 to 5 gives the
        // edges 3-4 and 4-5.
        for (size_t edge = span.FirstEdge; edge < span.EndEdge; ++edge)
        {
            edges.push_back({retriever.getSubChainVertex(span.SubChain, edge) + offset,
                             retriever.getSubChainVertex(span.SubChain, edge + 1) + offset, kind});
        }
    }
}

void appendOuterEdges(const std::vector<COuterEdge> &outline, const CVector &origin, std::vector<CBorderEdge> &edges)
{
    for (size_t i = 0; i + 1 < outline.size(); ++i)
    {
        // Several loops follow one another in the list. For A, B, C, D, E with LoopEnd at C and E
        // the edges are AB, BC and DE; without this test C would be joined to D, the start of the
        // next loop.
        if (outline[i].Link == COuterEdge::LoopEnd)
            continue;
        edges.push_back({outline[i].Start + origin, outline[i + 1].Start + origin,
                         outline[i].isDoor() ? CBorderEdge::OuterDoor : CBorderEdge::OuterWall});
    }
}

} // namespace

const std::string &CGlobalRetriever::getIdentifier(const CInstancePosition &position) const
{
    // Static because a reference to it is returned and has to outlive the call.
    static const std::string None;
    const CLocalRetriever *retriever = getLoadedRetriever(position.InstanceId);
    return retriever ? retriever->getIdentifier() : None;
}

sint32 CGlobalRetriever::findRetriever(const std::string &identifier) const
{
    if (!_Bank)
        return -1;
    const std::vector<CLocalRetriever> &retrievers = _Bank->getRetrievers();
    const auto found = std::ranges::find(retrievers, identifier, &CLocalRetriever::getIdentifier);
    // The index in the bank serves as the id. When several retrievers share an identifier, the
    // first one is found.
    return found != retrievers.end() ? sint32(found - retrievers.begin()) : -1;
}

sint32 CGlobalRetriever::getRetrieverId(const CInstancePosition &position) const
{
    const CRetrieverInstance *instance = findInstance(position.InstanceId);
    return instance ? instance->getRetrieverId() : -1;
}

sint32 CGlobalRetriever::getMaterial(const CInstancePosition &position) const
{
    const CRetrieverSurface *surface = getSurfacePtr(position.getSurfaceRef());
    return surface ? surface->Material : -1;
}

bool CGlobalRetriever::isInterior(const CInstancePosition &position) const
{
    const CRetrieverInstance *instance = findInstance(position.InstanceId);
    return instance && instance->isInterior();
}

bool CGlobalRetriever::isWaterPosition(const CInstancePosition &position, float &waterHeight) const
{
    const CRetrieverSurface *surface = getSurfacePtr(position.getSurfaceRef());
    if (!surface)
        return false;
    // Written for dry surfaces too, so only the return value tells whether there is water. Without
    // a surface the caller's variable stays as it was.
    waterHeight = surface->WaterHeight;
    return surface->isUnderWater();
}

float CGlobalRetriever::getSurfaceHeight(const CInstancePosition &position) const
{
    const CLocalRetriever *retriever = getLoadedRetriever(position.InstanceId);
    // A position may have an instance but no surface; its own estimate is then the best height
    // there is.
    if (!retriever || position.Local.Surface == -1)
        return position.Local.Estimation.z;
    return retriever->getHeight(position.Local);
}

float CGlobalRetriever::getInteriorHeightNear(const CInstancePosition &position, float outsideTolerance) const
{
    const CLocalRetriever *retriever = getLoadedRetriever(position.InstanceId);
    if (!retriever || position.Local.Surface == -1)
        return position.Local.Estimation.z;
    return retriever->getInteriorHeight(position.Local, outsideTolerance);
}

bool CGlobalRetriever::testPosition(const CInstancePosition &position) const
{
    const CLocalRetriever *retriever = getLoadedRetriever(position.InstanceId);
    if (!retriever)
        return false;
    const CRetrieverInstance &instance = _Instances[position.InstanceId];
    // The box is in world coordinates, so the origin is added for this test only; the retriever
    // takes the local position. A point outside the box never reaches the retriever.
    return instance.getBox().include(instance.getOrigin() + position.Local.Estimation) &&
           retriever->testPosition(position.Local, _Scratch);
}

bool CGlobalRetriever::insurePosition(CInstancePosition &position) const
{
    const CLocalRetriever *retriever = getLoadedRetriever(position.InstanceId);
    // Makes one correction at most and reports whether there was one. The result may lie near
    // another edge, so a caller that needs certainty has to repeat the call.
    return retriever && retriever->insurePosition(position.Local);
}

float CGlobalRetriever::distanceToBorder(const CInstancePosition &position) const
{
    const CLocalRetriever *retriever = getLoadedRetriever(position.InstanceId);
    // The 0 for a missing retriever looks the same as a point right on a border.
    return retriever ? retriever->distanceToBorder(position.Local) : 0;
}

CVector CGlobalRetriever::getGlobalPosition(const CInstancePosition &position) const
{
    const CRetrieverInstance *instance = findInstance(position.InstanceId);
    return instance ? instance->getGlobalPosition(position.Local.Estimation) : position.Local.Estimation;
}

CDoubleVector CGlobalRetriever::getDoubleGlobalPosition(const CInstancePosition &position) const
{
    const CRetrieverInstance *instance = findInstance(position.InstanceId);
    return instance ? instance->getDoubleGlobalPosition(position.Local.Estimation) : position.Local.Estimation;
}

void CGlobalRetriever::getBorders(const CAxisBox &box, std::vector<CBorderEdge> &edges) const
{
    edges.clear();
    // The result is ignored on purpose: instances that are not loaded are passed over below, and
    // the borders of the others are still shown.
    selectInstances(box, _Scratch);
    for (const sint32 id : _Scratch.NearInstances)
    {
        if (const CLocalRetriever *retriever = getLoadedRetriever(id))
        {
            const CVector &origin = _Instances[id].getOrigin();
            // Shares the scratch whose NearInstances the loop is walking, so the edge selection
            // must leave that list alone.
            appendChainEdges(*retriever, origin, moveBox(box, -origin), _Scratch, edges);
            // The outer edges are added whole, not only those inside the box.
            appendOuterEdges(retriever->getOuterEdgeMesh().getEdges(), origin, edges);
        }
    }
}

void CGlobalRetriever::getBorders(const CInstancePosition &position, std::vector<CBorderEdge> &edges) const
{
    edges.clear();
    if (findInstance(position.InstanceId))
        getBorders(makeBox(getGlobalPosition(position), BorderReach), edges);
}

} // namespace KVVESK
