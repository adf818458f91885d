#include "wyx/3d/traversal/anim_detail_trav.h"

#include "wyx/3d/scene/transform.h"
#include "wyx/misc/runtime/h_timer.h"

namespace KV3D
{

namespace
{

/// Fathers first, since a son's place depends on their bones.
void animateBranch(CTransform &model)
{
    model.traverseAnimDetail();
    for (uint32 index = 0; index < model.hrcGetNumChildren(); ++index)
        animateBranch(*model.hrcGetChild(index));
}

} // namespace

void CAnimDetailTrav::traverse()
{
    KV_TIMED_SCOPE("KV3D_TravAnimDetail");
    ++CurrentDate;
    // By index: a step may create a model, which moves the list.
    for (size_t index = 0; index < _VisibleList.size(); ++index)
    {
        CTransform &model = *_VisibleList[index];
        if (model.getAncestorSkeletonModel())
            continue;
        if (model.getStateFlag(CTransform::IsSkeleton))
            animateBranch(model);
        else
            model.traverseAnimDetail();
    }
}

} // namespace KV3D
