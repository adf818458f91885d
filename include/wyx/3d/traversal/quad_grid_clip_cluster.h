#pragma once

#include "wyx/3d/container/fast_ptr_list.h"
#include "wyx/3d/types.h"
#include "wyx/misc/math/axis_box.h"

#include <vector>

namespace KV3D
{

class CClipTrav;
class CTransform;
class CTransformShape;

/// The instances of one square of the world, in a quad tree of sixteen leaves. Whole branches are rejected or accepted
/// by their boxes, and a leaf keeps its models in steps of how far they can be seen, to skip those out of range.
class CQuadGridClipCluster
{
public:
    /// `distMax` is divided into `stepCount` steps; one more list holds the models that are seen from further.
    CQuadGridClipCluster(uint32 stepCount, float distMax, const KVMISC::CAxisBox &cellBox);
    CQuadGridClipCluster(const CQuadGridClipCluster &) = delete;
    CQuadGridClipCluster &operator=(const CQuadGridClipCluster &) = delete;
    /// Call `resetSons` first.
    ~CQuadGridClipCluster();

    void addModel(const KVMISC::CAxisBox &worldBox, CTransformShape *model);
    /// The boxes do not shrink.
    static void removeModel(CTransformShape *model);
    /// Makes every model a clip child of `root` instead, or lets them go when it is null.
    void resetSons(CTransform *root);

    void clip(CClipTrav &clipTrav);

    /// Whether no model was ever added.
    bool isEmpty() const { return _Root.Empty; }
    const KVMISC::CAxisBox &getModelsBox() const { return _Root.ModelsBox; }
    /// The number of models in that list, over all leaves.
    uint32 profile(uint32 listIndex) const;

private:
    friend class CQuadGridClipManager;

    struct CQuadGridClipClusterQTreeNode
    {
        CVector CellCenter;
        KVMISC::CAxisBoxExt ModelsBox;
        bool Empty = true;
        /// Four, or none in a leaf.
        std::vector<CQuadGridClipClusterQTreeNode> Sons;
        /// In a leaf, one for each step.
        std::vector<CFastPtrList<CTransformShape>> Models;
    };
    using CNode = CQuadGridClipClusterQTreeNode;

    void init(CNode &node, uint32 depth, const CVector &center, const CVector &halfSize);
    uint32 getStep(float distance) const;
    void clipNode(CNode &node, CClipTrav &clipTrav);
    void showNode(CNode &node, const CClipTrav &clipTrav);
    void clipLeaf(CNode &leaf, const CClipTrav &clipTrav);

    uint32 _StepCount;
    float _DistMax;
    CNode _Root;
    std::vector<CNode *> _Leaves;
    CFastPtrListNode _ClipListNode;
};

} // namespace KV3D
