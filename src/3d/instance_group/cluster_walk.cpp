#include "wyx/3d/instance_group/cluster.h"
#include "wyx/3d/instance_group/portal.h"
#include "wyx/3d/scene/scene.h"

#include <algorithm>

namespace KV3D
{

void CCluster::traverseHrc()
{
    CTransform::traverseHrc();
    moveInScene(getWorldMatrix());
}

void CCluster::moveInScene(const CMatrix &matrix)
{
    const KVMISC::CAxisBox formerBox = BBox;
    setWorldMatrix(matrix);
    for (CPortal *portal : Portals)
        portal->setWorldMatrix(matrix);

    // Filing allocates, so a cluster that stands still is left where it is.
    const bool isFiled = GridNode != decltype(GridNode)() && BBox == formerBox;
    if (_LocalVolume.empty() || isFiled)
        return;
    CClipTrav &clipTrav = getOwnerScene()->getClipTrav();
    clipTrav.unregisterCluster(this);
    clipTrav.registerCluster(this);
}

void CCluster::recursiveClip(CTransform *caller)
{
    if (Visited)
        return;
    Visited = true;

    const uint32 childCount = clipGetNumChildren();
    for (uint32 i = 0; i < childCount; ++i)
        clipGetChild(i)->traverseClip();
    getOwnerScene()->getClipTrav().addVisibleCluster(this);

    clipThroughPortals(caller);
    if (FatherVisible && Father && !Father->Visited && admitWalk(Portals.size()))
        Father->recursiveClip(this);
    for (size_t i = 0; i < Children.size(); ++i)
        if (Children[i]->VisibleFromFather && !Children[i]->Visited && admitWalk(Portals.size() + 1 + i))
            Children[i]->recursiveClip(this);

    Visited = false;
}

bool CCluster::admitWalk(size_t way)
{
    // Rooms that all see one another are reached along every order of them; what a further path would show through
    // its narrower view is seldom worth that. Each way out is counted apart, so that a room seen through many windows
    // is seen through all of them.
    const uint64 date = getOwnerScene()->getClipTrav().CurrentDate;
    const size_t wayCount = Portals.size() + 1 + Children.size();
    if (_WalkDate != date || _WalkCounts.size() != wayCount)
    {
        _WalkDate = date;
        _WalkCounts.assign(wayCount, 0);
    }
    if (_WalkCounts[way] == MaxWalksPerWay)
        return false;
    ++_WalkCounts[way];
    return true;
}

void CCluster::clipThroughPortals(const CTransform *caller)
{
    CClipTrav &clipTrav = getOwnerScene()->getClipTrav();
    const bool seenFromFather = Father && caller == Father && VisibleFromFather;
    _EntryPyramid = clipTrav.WorldPyramid;

    for (size_t i = 0; i < Portals.size(); ++i)
    {
        const CPortal *portal = Portals[i];
        CCluster *other = portal->getOtherCluster(this);
        // From outside, only the portals that face the camera lead in.
        if (!other || other->Visited || (seenFromFather && !portal->isInFront(clipTrav.CamPos)))
            continue;

        // A camera in the opening sees the portal edge-on, yet is in both rooms.
        if ((other->CameraIn || portal->clipPyramid(clipTrav.CamPos, clipTrav.WorldPyramid)) && admitWalk(i))
            other->recursiveClip(this);
        clipTrav.WorldPyramid = _EntryPyramid;
    }
}

void CCluster::collectAlongRay(const CVector &start, const CVector &end, std::vector<CCluster *> &result)
{
    // The ray is the same along every path, so a cluster that is listed already has been walked, or is being walked
    // further up, and leads nowhere new. A cluster listed by the caller beforehand is not walked.
    if (std::ranges::find(result, this) != result.end())
        return;
    result.push_back(this);

    for (const CPortal *portal : Portals)
        if (CCluster *other = portal->getOtherCluster(this); other && portal->clipRay(start, end))
            other->collectAlongRay(start, end, result);

    // The flags are read the other way round from recursiveClip: the camera may go to wherever it can see back from.
    if (VisibleFromFather && Father)
        Father->collectAlongRay(start, end, result);
    for (CCluster *child : Children)
        if (child->FatherVisible)
            child->collectAlongRay(start, end, result);
}

} // namespace KV3D
