/*
 * Keeps the graph that the clip pass walks, in which a model can hang below several parents, and
 * runs that pass. Each link is a node owned by the son and strung into the parent's list of sons,
 * so either end can find and cut it. The pass goes down from parent to son, tests each model it
 * reaches and enters the visible ones into the lists that the light, detail animation, load
 * balancing and render passes work from.
 */
#include "wyx/3d/instance_group/instance_group.h"
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/scene/transform.h"

namespace KV3D
{

// Returns _NumClipParents when father is not among the parents, which callers must check before
// using the result as an index.
uint32 CTransform::findClipParent(const CTransform *father) const
{
    uint32 index = 0;
    while (index < _NumClipParents && _ClipParents[index]->Parent != father)
        ++index;
    return index;
}

bool CTransform::clipHasParent(const CTransform *father) const
{
    return findClipParent(father) < _NumClipParents;
}

bool CTransform::clipIsBelow(const CTransform *model) const
{
    if (this == model)
        return true;
    for (uint32 index = 0; index < _NumClipParents; ++index)
        if (_ClipParents[index]->Parent->clipIsBelow(model))
            return true;
    return false;
}

void CTransform::clipAddChild(CTransform *son)
{
    if (!son || son->clipHasParent(this))
        return;
    // The clip pass walks on below a model that it does not see, and would go round a loop for ever.
    const bool closesLoop = clipIsBelow(son);
    kvassertAs(!closesLoop, "son is not this model nor above it");
    if (closesLoop)
        return;

    // Entries from _NumClipParents on are spare nodes left by earlier removals, and a new one is
    // allocated only when none is left.
    if (son->_NumClipParents == son->_ClipParents.size())
        son->_ClipParents.push_back(std::make_unique<CClipNode>());
    CClipNode &node = *son->_ClipParents[son->_NumClipParents++];
    node.Parent = this;
    _ClipSons.insert(son, &node);
}

void CTransform::removeClipParent(uint32 index)
{
    _ClipParents[index]->unlink();
    // The last used node fills the gap, so parent order is not kept: removing index 0 of A, B, C
    // leaves C, B in use and A as a spare.
    std::swap(_ClipParents[index], _ClipParents[--_NumClipParents]);
}

void CTransform::clipDelChild(CTransform *son)
{
    if (son && son->clipHasParent(this))
        son->removeClipParent(son->findClipParent(this));
}

void CTransform::clipUnlinkFromAll()
{
    while (_NumClipParents > 0)
        removeClipParent(0);
}

CTransform *CTransform::clipGetParent(uint32 index) const
{
    kvassertAs(index < _NumClipParents, "index < _ClipParents.size()");
    return index < _NumClipParents ? _ClipParents[index]->Parent : nullptr;
}

CTransform *CTransform::clipGetChild(uint32 index) const
{
    kvassert(index < _ClipSons.size());
    return index < _ClipSons.size() ? _ClipSons[index] : nullptr;
}

void CTransform::setClusterSystem(CInstanceGroup *group)
{
    if (group)
        kvassert(!getStateFlag(ForceClipRoot));
    _ClusterSystem = group;
    setStateFlag(ClusterSystemAuto, false);
}

void CTransform::setClusterSystemAuto()
{
    kvassert(!getStateFlag(ForceClipRoot));
    _ClusterSystem.release();
    setStateFlag(ClusterSystemAuto, true);
}

void CTransform::setForceClipRoot(bool on)
{
    if (on && !getStateFlag(ForceClipRoot))
    {
        // Must come before the flag is set, because hrcUnlink asserts that ForceClipRoot is off.
        hrcUnlink();
        _OwnerScene->getRoot()->hrcLinkSon(this);
        setClusterSystem(nullptr);
    }
    setStateFlag(ForceClipRoot, on);
}

bool CTransform::testVisibility()
{
    if (!_WorldVis)
        return false;
    // Under a skeleton, neither the render filter nor the model's own clip test is consulted.
    if (_AncestorSkeletonModel)
        return isShownBySkeleton();
    return (_OwnerScene->getRenderFilterFlags() & _RenderFilterType) != 0 && (getForceClipVisible() || clip());
}

void CTransform::enterVisibleLists()
{
    _OwnerScene->getClipTrav().addVisibleModel(this);
    if (!_AncestorSkeletonModel && getStateFlag(IsFinalLightable))
        _OwnerScene->getLightTrav().addLightedModel(this);
    if (!_AncestorSkeletonModel && getStateFlag(IsAnimDetailable))
        _OwnerScene->getAnimDetailTrav().addVisibleModel(this);
    if (getStateFlag(IsLoadBalancable))
        _OwnerScene->getLoadBalancingTrav().addVisibleModel(this);
    if (getStateFlag(IsRenderable))
        _OwnerScene->getRenderTrav().addRenderModel(this);
}

void CTransform::traverseClip()
{
    // A model that one father could not see may yet be seen through another's pyramid.
    const uint64 date = _OwnerScene->getClipTrav().CurrentDate;
    // Only a model already seen on this date is skipped, so it enters the lists once however many
    // parents lead to it.
    if (_ClipDate == date && _Visible)
        return;

    _ClipDate = date;
    _Visible = testVisibility();
    if (_Visible)
        enterVisibleLists();
    _ClipSons.forEach([](CTransform &son) { son.traverseClip(); });
}

} // namespace KV3D
