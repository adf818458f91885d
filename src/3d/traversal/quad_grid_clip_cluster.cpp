/*
 * Clips the models of one square cell through a small quadtree, whose leaves sort them into lists
 * by the distance up to which they are seen. Adding a model widens the boxes from the root down to
 * its leaf, and clipping drops whole branches by testing these boxes against the pyramid. Removing
 * models does not shrink the boxes, so they may be larger than needed. The lists link the models
 * through a node inside each model, and must be empty before the cluster is destroyed.
 */
#include "wyx/3d/traversal/quad_grid_clip_cluster.h"

#include "wyx/3d/scene/transform_shape.h"
#include "wyx/3d/traversal/clip_trav.h"
#include "wyx/misc/math/rounding.h"
#include "wyx/misc/runtime/h_timer.h"

#include <algorithm>

using namespace KVMISC;

namespace KV3D
{

namespace
{

constexpr uint32 TreeDepth = 2;

enum class TOverlap
{
    None,
    Partial,
    Whole
};

// The inside of the pyramid is behind its planes. A box with nothing behind one plane is outside,
// and one that also reaches in front of a plane is partly inside.
TOverlap testBox(const CAxisBoxExt &box, const std::vector<CPlane> &pyramid)
{
    KV_TIMED_SCOPE("KV3D_QuadClip_NodeClip");
    TOverlap overlap = TOverlap::Whole;
    for (const CPlane &plane : pyramid)
    {
        if (!box.clipBack(plane))
            return TOverlap::None;
        if (box.clipFront(plane))
            overlap = TOverlap::Partial;
    }
    return overlap;
}

} // namespace

CQuadGridClipCluster::CQuadGridClipCluster(uint32 stepCount, float distMax, const CAxisBox &cellBox)
    : _StepCount(stepCount), _DistMax(distMax)
{
    init(_Root, TreeDepth, cellBox.getCenter(), cellBox.getHalfSize());
}

CQuadGridClipCluster::~CQuadGridClipCluster()
{
    for (const CNode *leaf : _Leaves)
        for (const auto &models : leaf->Models)
            kvassertAs(models.empty(), "ListNode.Models[i].empty()");
}

void CQuadGridClipCluster::init(CNode &node, uint32 depth, const CVector &center, const CVector &halfSize)
{
    node.CellCenter = center;
    if (depth == 0)
    {
        // The extra list, at index _StepCount, is for models without a distance limit.
        node.Models.resize(_StepCount + 1);
        _Leaves.push_back(&node);
        return;
    }

    const CVector quarter = halfSize / 2;
    // Sized in full before going deeper, because _Leaves keeps pointers to the nodes and later
    // growth would move them.
    node.Sons.resize(4);
    for (uint32 son = 0; son < 4; ++son)
    {
        // Bit 0 of the index picks the half in x and bit 1 the half in y, which addModel relies
        // on. A cell from 0 to 40 has sons centred at 10 and 30.
        const CVector offset(son & 1 ? quarter.x : -quarter.x, son & 2 ? quarter.y : -quarter.y, 0);
        init(node.Sons[son], depth - 1, center + offset, quarter);
    }
}

uint32 CQuadGridClipCluster::getStep(float distance) const
{
    // With 4 steps over 100 m, 60 m gives step 2 and anything from 100 m on gives 4. A negative
    // distance gives 0.
    return std::clamp<sint32>(floorToInt(distance * static_cast<float>(_StepCount) / _DistMax), 0, _StepCount);
}

void CQuadGridClipCluster::addModel(const CAxisBox &worldBox, CTransformShape *model)
{
    kvassert(!model->_QuadClusterListNode.isLinked());

    const CVector &center = worldBox.getCenter();
    CNode *node = &_Root;
    while (true)
    {
        // The centre alone picks the leaf, so the box of a node may reach outside its square.
        node->ModelsBox = node->Empty ? worldBox : CAxisBox::computeAxisBoxUnion(node->ModelsBox, worldBox);
        node->Empty = false;
        if (node->Sons.empty())
            break;
        node = &node->Sons[(center.x < node->CellCenter.x ? 0 : 1) + (center.y < node->CellCenter.y ? 0 : 2)];
    }

    const uint32 step = model->getDistMax() < 0 ? _StepCount : getStep(model->getDistMax());
    node->Models[step].insert(model, &model->_QuadClusterListNode);
}

void CQuadGridClipCluster::removeModel(CTransformShape *model)
{
    model->_QuadClusterListNode.unlink();
}

void CQuadGridClipCluster::resetSons(CTransform *root)
{
    for (CNode *leaf : _Leaves)
    {
        for (auto &models : leaf->Models)
        {
            for (CTransformShape *model : models.elements())
                if (root)
                    root->clipAddChild(model);
            models.clear();
        }
    }
}

void CQuadGridClipCluster::clip(CClipTrav &clipTrav)
{
    KV_TIMED_SCOPE("KV3D_QuadClip_ClusterClip");
    clipNode(_Root, clipTrav);
}

void CQuadGridClipCluster::clipNode(CNode &node, CClipTrav &clipTrav)
{
    const TOverlap overlap = node.Empty ? TOverlap::None : testBox(node.ModelsBox, clipTrav.WorldPyramid);
    if (overlap == TOverlap::None)
        return;

    if (overlap == TOverlap::Whole)
    {
        // Nothing below a node that is wholly inside needs a frustum test. The flag is shared
        // through clipTrav, so it must be cleared before the next node.
        clipTrav.ForceNoFrustumClip = true;
        showNode(node, clipTrav);
        clipTrav.ForceNoFrustumClip = false;
    }
    else if (node.Sons.empty())
    {
        KV_TIMED_SCOPE("KV3D_QuadClip_SonsClip");
        clipLeaf(node, clipTrav);
    }
    else
    {
        for (CNode &son : node.Sons)
            clipNode(son, clipTrav);
    }
}

void CQuadGridClipCluster::showNode(CNode &node, const CClipTrav &clipTrav)
{
    if (node.Empty)
        return;
    for (CNode &son : node.Sons)
        showNode(son, clipTrav);
    if (node.Sons.empty())
    {
        KV_TIMED_SCOPE("KV3D_QuadClip_SonsShowNoClip");
        clipLeaf(node, clipTrav);
    }
}

void CQuadGridClipCluster::clipLeaf(CNode &leaf, const CClipTrav &clipTrav)
{
    // Measured to the near side of a sphere around the box, so that no model is skipped too early.
    // With 4 steps over 100 m and a leaf 60 m away, lists 2 to 4 are walked, and lists 0 and 1
    // hold models not seen beyond 50 m.
    const float distance = (leaf.ModelsBox.getCenter() - clipTrav.CamPos).norm() - leaf.ModelsBox.getMaxRadius();
    for (uint32 step = getStep(distance); step <= _StepCount; ++step)
        leaf.Models[step].forEach([](CTransformShape &model) { model.traverseClip(); });
}

uint32 CQuadGridClipCluster::profile(uint32 listIndex) const
{
    uint32 count = 0;
    for (const CNode *leaf : _Leaves)
        count += leaf->Models.at(listIndex).size();
    return count;
}

} // namespace KV3D
