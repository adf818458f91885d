/*
 * Decides which bones to compute and computes them. Use counts, the level of detail and the
 * character LOD flag determine the list of bones; a change to them sets _BoneEvalDirty, and
 * traverseAnimDetail then rebuilds the list before it evaluates channels and bones. Bones left out
 * borrow the skin matrix of a computed ancestor. A separate path, forceComputeBone, brings one
 * bone up to date at once, with the frames above it, without touching the list. Throughout,
 * fathers come before their sons.
 */
#include "wyx/3d/scene/scene.h"
#include "wyx/3d/skeleton/skeleton_model.h"
#include "wyx/misc/log/debug.h"

#include <algorithm>

namespace KV3D
{

bool CSkeletonModel::checkBoneId(uint32 i) const
{
    kvassertAs(i < _BoneUsage.size(), "i<_BoneUsage.size()");
    return i < _BoneUsage.size();
}

const CBone *CSkeletonModel::getFatherOf(const CBone &bone) const
{
    return bone.getFatherId() >= 0 ? &Bones[bone.getFatherId()] : nullptr;
}

std::vector<uint32> CSkeletonModel::listBoneAndParents(uint32 boneId) const
{
    // Runs from the bone up to its root, whose father id is negative. A bad id gives an empty
    // list, so the callers' loops do nothing.
    std::vector<uint32> chain;
    if (checkBoneId(boneId))
        for (auto bone = static_cast<sint32>(boneId); bone >= 0; bone = Bones[bone].getFatherId())
            chain.push_back(bone);
    return chain;
}

void CSkeletonModel::incBoneUsage(uint32 boneId, TBoneUsage usage)
{
    // Only the step from 0 to 1 can change the list of bones, so further users do not cause a
    // rebuild. The id is tested first, so a bad one is never used as an index.
    if (checkBoneId(boneId) && _BoneUsage[boneId].Users[usage]++ == 0)
        _BoneEvalDirty = true;
}

void CSkeletonModel::decBoneUsage(uint32 boneId, TBoneUsage usage)
{
    if (!checkBoneId(boneId))
        return;
    uint32 &users = _BoneUsage[boneId].Users[usage];
    kvassertAs(users > 0, "*usagePtr>0");
    // The test against 0 keeps the unsigned count from wrapping round to a huge number of users.
    if (users > 0 && --users == 0)
        _BoneEvalDirty = true;
}

void CSkeletonModel::incForcedBoneAndParents(uint32 boneId, bool forceCLod)
{
    // Parents are counted too, because a bone's matrix is built on its father's. The release must
    // pass the same forceCLod, or it lowers the wrong counter.
    for (const uint32 bone : listBoneAndParents(boneId))
        incBoneUsage(bone, forceCLod ? UsageCLodForced : UsageForced);
}

void CSkeletonModel::decForcedBoneAndParents(uint32 boneId, bool forceCLod)
{
    for (const uint32 bone : listBoneAndParents(boneId))
        decBoneUsage(bone, forceCLod ? UsageCLodForced : UsageForced);
}

void CSkeletonModel::flagBoneAndParents(uint32 boneId, std::vector<bool> &boneUsage) const
{
    kvassertAs(boneUsage.size() == Bones.size(), "boneUsage.size()==Bones.size()");
    boneUsage.resize(Bones.size());
    for (const uint32 bone : listBoneAndParents(boneId))
        boneUsage[bone] = true;
}

bool CSkeletonModel::isBoneComputed(uint32 boneId) const
{
    return boneId < _BoneUsage.size() && _BoneUsage[boneId].Computed && isClipVisible();
}

const CMatrix &CSkeletonModel::getActiveSkinMatrix(uint32 boneId) const
{
    return boneId < Bones.size() ? Bones[_BoneUsage[boneId].SkinMatrixBone].getSkinMatrix() : CMatrix::Identity;
}

void CSkeletonModel::setBoneEvalHook(uint32 boneId, IBoneEvalHook *hook)
{
    if (boneId < Bones.size())
        Bones[boneId]._EvalHook = hook;
}

IBoneEvalHook *CSkeletonModel::getBoneEvalHook(uint32 boneId) const
{
    return boneId < Bones.size() ? Bones[boneId]._EvalHook : nullptr;
}

void CSkeletonModel::setLodTransitionDistance(float distance)
{
    // Stored as an inverse, so that evaluateBones can multiply: a distance of 5 gives 0.2. The
    // value 0 turns fading off.
    _LodBlendFactor = distance > 0 ? 1 / distance : 0;
    _BoneEvalDirty = true;
}

void CSkeletonModel::traverseAnimDetail()
{
    if (!Shape)
        return;

    // A shadow is cast by the skins, even while the character LOD is shown.
    const bool wakesForShadow = getTopSkeleton().getStateFlag(IsGeneratingShadowMap) && _DisplayCLod && isHrcVisible();
    if (wakesForShadow)
        setDisplayLodCharacterFlag(false);

    // Comes first because the distance below and the bones' world matrices both use this model's
    // world matrix.
    updateWorldFromSkeleton();
    const float distance = (getWorldPos() - _OwnerScene->getClipTrav().CamPos).norm();
    selectBoneLod(distance);
    if (_BoneEvalDirty)
        updateBonesToEvaluate();

    // The rebuild above switches channels on and off, so it must precede their evaluation, and
    // evaluateBones then reads the fresh values.
    evalDetailChannels();
    if (!_DisplayCLod)
        _SpawnScript.update(*this, _SpawnScriptValue.Value);
    evaluateBones(distance);
    clearTouch(SkeletonOwnerBit);

    // The flag is put back only after the bones are done, as it decides which of them are
    // computed.
    if (wakesForShadow)
        setDisplayLodCharacterFlag(true);
    // Skins come last, after the bones they follow.
    for (CTransform *skin : _AnimDetailSkinList)
        skin->traverseAnimDetail();
}

void CSkeletonModel::selectBoneLod(float distance)
{
    const uint32 lod = _BoneLodEnabled ? getSkeletonShape().findBoneLod(distance) : 0;
    // Uses |= so that a rebuild already requested for another reason is not lost.
    _BoneEvalDirty |= lod != _CurrentBoneLod;
    _CurrentBoneLod = lod;
}

const CSkeletonShape::CBoneLod *CSkeletonModel::getLodToFadeInto() const
{
    const CSkeletonShape &shape = getSkeletonShape();
    const uint32 next = _CurrentBoneLod + 1;
    // Null at the last level, or when fading is off.
    return next < shape.getBoneLodCount() && _LodBlendFactor > 0 ? &shape.getBoneLod(next) : nullptr;
}

void CSkeletonModel::updateBonesToEvaluate()
{
    const std::vector<uint8> &active = getSkeletonShape().getBoneLod(_CurrentBoneLod).ActiveMask;
    const CSkeletonShape::CBoneLod *nextLod = getLodToFadeInto();
    CChannelMixer *mixer = getChannelMixer();

    _BonesToEvaluate.clear();
    for (uint32 boneId = 0; boneId < Bones.size(); ++boneId)
    {
        CBone &bone = Bones[boneId];
        const CBone *father = getFatherOf(bone);
        CBoneUsageCount &usage = _BoneUsage[boneId];
        // In the character LOD only bones forced for it are computed. Otherwise a forced bone
        // ignores the level's mask, while a normally used one needs to be active in it.
        usage.Computed = _DisplayCLod ? usage.Users[UsageCLodForced] != 0
                                      : usage.isForced() || (usage.Users[UsageNormal] != 0 && active[boneId] != 0);
        // Takes the father's entry, which is already settled because fathers come first. If only
        // bone 0 of the chain 0, 1, 2 is computed, bone 1 borrows from 0, and bone 2 gets 0
        // through bone 1. A root stands for itself even when it is not computed.
        usage.SkinMatrixBone = usage.Computed || !father ? boneId : _BoneUsage[bone.getFatherId()].SkinMatrixBone;

        if (mixer)
            bone.lodEnableChannels(*mixer, usage.Computed);
        // Marks for fading the bones that the next level drops, so that they have closed up with
        // their father by the time it takes over. The entries point into Bones, which must not be
        // reallocated while the list is in use.
        if (usage.Computed)
            _BonesToEvaluate.push_back(
                {&bone, father, father && nextLod && nextLod->ActiveMask[boneId] == 0 && !usage.isForced()});
    }

    if (mixer && _SpawnScriptChannelId >= 0)
        mixer->lodEnableChannel(_SpawnScriptChannelId, !_DisplayCLod);
    _BoneEvalDirty = false;
}

void CSkeletonModel::evaluateBones(float distance)
{
    const CSkeletonShape::CBoneLod *nextLod = _BoneLodEnabled ? getLodToFadeInto() : nullptr;
    // With the next level at 20 and a factor of 0.2, the blend is 1 up to distance 15, 0.6 at 17
    // and 0 at 20, where the bone moves fully with its father.
    const float blend = nextLod ? std::clamp((nextLod->Distance - distance) * _LodBlendFactor, 0.0f, 1.0f) : 1;
    for (const auto &[bone, father, interpolate] : _BonesToEvaluate)
    {
        bone->compute(father, getWorldMatrix(), this);
        // The father was handled earlier in the list, so its skin matrix already includes its own
        // fade.
        if (interpolate && blend < 1)
            bone->interpolateSkinMatrix(father->getSkinMatrix(), blend);
    }
}

void CSkeletonModel::computeAllBones(const CMatrix &rootMatrix)
{
    // Takes the bones' values as they stand, evaluates no channels and runs no hooks, and ignores
    // usage and level of detail.
    for (CBone &bone : Bones)
        bone.compute(getFatherOf(bone), rootMatrix, nullptr);
}

bool CSkeletonModel::forceComputeBone(uint32 boneId)
{
    if (boneId >= Bones.size())
        return false;
    forceComputeFrames(boneId);
    return true;
}

/// Brings the world matrices of this skeleton and of all above it up to date, with the bones from which the next
/// model below hangs.
void CSkeletonModel::forceComputeFrames(uint32 boneId)
{
    // A model met twice closes a loop of fathers, which a model frozen after it was hung can leave behind: the walk
    // stops there, as at the top.
    std::vector<CTransform *> chain{this};
    for (CTransform *above = getFrameParent(); above && std::ranges::find(chain, above) == chain.end();
         above = above->getFrameParent())
        chain.push_back(above);

    // Works from the top of the chain down, as each world matrix needs the finished frame above
    // it.
    CMatrix frame = CMatrix::Identity;
    for (size_t link = chain.size(); link-- > 0;)
    {
        CTransform &model = *chain[link];
        model._WorldMatrix = frame * model.getMatrix();
        frame = model._WorldMatrix;
        // A skin follows the whole skeleton, and keeps no bone of its own.
        const CTransform *below = link > 0 ? chain[link - 1] : nullptr;
        // The last link is this skeleton. Here the call matters for the matrices it updates, since
        // the loop ends and `frame` is not read again.
        if (!below)
            frame = forceComputeBoneAndParents(boneId);
        else if (below->_FatherSkeletonModel == &model && !below->isSkinned())
            frame = below->_FatherSkeletonModel->forceComputeBoneAndParents(below->_FatherBoneId);
    }
}

const CMatrix &CSkeletonModel::forceComputeBoneAndParents(uint32 boneId)
{
    std::vector<uint32> chain = listBoneAndParents(boneId);
    if (chain.empty())
        return _WorldMatrix;
    // The list runs from the bone upwards, but compute needs the father's matrix first.
    std::ranges::reverse(chain);
    for (const uint32 link : chain)
    {
        CBone &bone = Bones[link];
        // Only this bone's channels are evaluated, just before its matrices are built from them,
        // so the result does not wait for the next traversal.
        if (CChannelMixer *mixer = getChannelMixer())
            mixer->evalChannels(bone._ChannelIds);
        bone.compute(getFatherOf(bone), _WorldMatrix, nullptr);
    }
    return Bones[boneId].getWorldMatrix();
}

} // namespace KV3D
