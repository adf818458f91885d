/*
 * Builds axis-aligned boxes around a skeleton, either from bone positions or from the spheres that
 * the skins have around the bones. Both kinds of input go through one CBoxBuilder, and inWorld
 * picks the matrices they are placed with. The position methods walk Bones and filter them, while
 * the sphere methods walk _BonesToEvaluate.
 */
#include "wyx/3d/animation/channel_mixer.h"
#include "wyx/3d/skeleton/skeleton_model.h"

#include <optional>

using KVMISC::CAxisBox;
using KVMISC::CBoundSphere;

namespace KV3D
{
namespace
{

class CBoxBuilder
{
public:
    void add(const CVector &point)
    {
        // The first point becomes the centre before extend runs, so the box starts there and does
        // not reach back to wherever a new CAxisBox lies.
        if (!_Box)
            _Box.emplace().setCenter(point);
        _Box->extend(point);
    }

    void add(const CBoundSphere &sphere)
    {
        // Two opposite corners cover the whole cube around the sphere: centre (1, 2, 3) with
        // radius 2 adds (-1, 0, 1) and (3, 4, 5).
        const CVector reach(sphere.Radius, sphere.Radius, sphere.Radius);
        add(sphere.Center - reach);
        add(sphere.Center + reach);
    }

    /// False, leaving `box` alone, when nothing was added.
    bool get(CAxisBox &box) const
    {
        box = _Box.value_or(box);
        return _Box.has_value();
    }

private:
    std::optional<CAxisBox> _Box;
};

const CMatrix &frameOf(const CBone &bone, bool inWorld)
{
    return inWorld ? bone.getWorldMatrix() : bone.getSkeletonMatrix();
}

CBoundSphere placeSkinSphere(const CBone &bone, bool inWorld)
{
    CBoundSphere placed;
    bone.getSkinSphere().applyTransform(frameOf(bone, inWorld), placed);
    return placed;
}

} // namespace

bool CSkeletonModel::computeRenderedBBox(CAxisBox &box, bool inWorld) const
{
    CBoxBuilder builder;
    for (uint32 boneId = 0; boneId < Bones.size(); ++boneId)
        if (isBoneComputed(boneId))
            builder.add(frameOf(Bones[boneId], inWorld).getPos());
    return builder.get(box);
}

bool CSkeletonModel::computeRenderedBBoxWithSkinSpheres(CAxisBox &box, bool inWorld)
{
    if (!isClipVisible() || _BonesToEvaluate.empty() || _BoundSkins.empty())
        return false;
    // Brings the skin spheres of the bones up to date before the box is computed from them, which
    // is why this method is not const.
    updateSkinRenderLists();
    box = computeSkinSpheresBox(inWorld);
    return true;
}

CAxisBox CSkeletonModel::computeSkinSpheresBox(bool inWorld) const
{
    CBoxBuilder builder;
    for (const CBoneEvalEntry &entry : _BonesToEvaluate)
        builder.add(placeSkinSphere(*entry.Bone, inWorld));
    CAxisBox box;
    builder.get(box);
    return box;
}

void CSkeletonModel::getWorldSkinSpheres(std::vector<CBoundSphere> &spheres) const
{
    spheres.clear();
    if (isClipVisible())
        for (const CBoneEvalEntry &entry : _BonesToEvaluate)
            spheres.push_back(placeSkinSphere(*entry.Bone, true));
}

bool CSkeletonModel::computeCurrentBBox(CAxisBox &box, bool allBones)
{
    if (CChannelMixer *mixer = getChannelMixer())
    {
        mixer->resetEvalDetailDate();
        mixer->eval(true, 0);
        mixer->resetEvalDetailDate();
    }
    computeAllBones(CMatrix::Identity);

    CBoxBuilder builder;
    // Without allBones, a bone counts only if it is forced or has at least one normal user. The
    // box is in skeleton space.
    for (uint32 boneId = 0; boneId < Bones.size(); ++boneId)
        if (allBones || _BoneUsage[boneId].isForced() || _BoneUsage[boneId].Users[UsageNormal] != 0)
            builder.add(Bones[boneId].getSkeletonMatrix().getPos());
    return builder.get(box);
}

} // namespace KV3D
