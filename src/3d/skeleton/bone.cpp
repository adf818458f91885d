/*
 * Computes a bone's skeleton, world and skin matrices from its animated values and its father's
 * results. compute reads the father's skeleton matrix, so fathers must be computed before their
 * sons. interpolateSkinMatrix may afterwards fade the skin matrix towards another one. The channel
 * ids stored at registration let the skeleton switch the bone's animation on and off with its
 * level of detail.
 */
#include "wyx/3d/skeleton/bone.h"

#include "wyx/3d/animation/channel_mixer.h"
#include "wyx/misc/log/debug.h"

#include <cmath>

namespace KV3D
{
namespace
{

CMatrix affineProduct(const CMatrix &first, const CMatrix &second)
{
    CMatrix product;
    product.setMulMatrixAffine(first, second);
    return product;
}

/// Undoes `scale` about the point `fixed`. Along an axis that the father scales to 0 there is nothing to undo: the
/// son is hidden with its father, as a part is hidden by scaling its bone to 0.
CMatrix makeScaleCompensation(const CVector &scale, const CVector &fixed)
{
    // A factor of 2 gives 0.5. For 0, or a factor so small that its inverse overflows, the result
    // is 1.
    const auto undo = [](float factor) { return std::isfinite(1 / factor) ? 1 / factor : 1.f; };
    const CVector inverse(undo(scale.x), undo(scale.y), undo(scale.z));
    CMatrix compensation;
    compensation.setScale(inverse);
    // Keeps `fixed` in place: with fixed.x = 4 and a scale of 2, the offset is 4 - 2 = 2, and the
    // point maps to 4 * 0.5 + 2 = 4.
    compensation.setPos(fixed - CVector(fixed.x * inverse.x, fixed.y * inverse.y, fixed.z * inverse.z));
    return compensation;
}

} // namespace

// The bone points to its description and reads it in every compute, so the description must
// outlive it.
CBone::CBone(CBoneDesc &boneBase) : _BoneBase(&boneBase), _SkinMatrixScale(boneBase.SkinMatrixScale)
{
    resize(AnimValueCount);
    setTransformMode(RotQuat);
    setPos(boneBase.DefaultPosTrack.getDefault());
    setRotQuat(boneBase.DefaultRotQuatTrack.getDefault());
    setScale(boneBase.DefaultScaleTrack.getDefault());
    setPivot(boneBase.DefaultPivotTrack.getDefault());
}

void CBone::compute(const CBone *father, const CMatrix &rootMatrix, CSkeletonModel *skeleton)
{
    const CMatrix &local = getMatrix();
    if (!father)
        _SkeletonMatrix = local;
    else if (_BoneBase->CompensateFatherScale)
    {
        // The compensation goes between father and son, about the son's own position. The son's
        // place still follows the father's scale, but its size and its own sons do not.
        const CMatrix compensation = makeScaleCompensation(father->getScale(), local.getPos());
        _SkeletonMatrix = affineProduct(affineProduct(father->_SkeletonMatrix, compensation), local);
    }
    else
        _SkeletonMatrix = affineProduct(father->_SkeletonMatrix, local);

    _WorldMatrix = affineProduct(rootMatrix, _SkeletonMatrix);

    // The extra scale goes into a copy, so it affects the skin only and is not passed on to sons
    // or to the world matrix.
    CMatrix scaled = _SkeletonMatrix;
    if (_SkinMatrixScale != CVector(1, 1, 1))
        scaled.scale(_SkinMatrixScale);
    _SkinMatrix = affineProduct(scaled, _BoneBase->InverseBindMatrix);

    // The hook runs last, when all three matrices are ready. Callers that pass no skeleton
    // suppress it.
    if (_EvalHook && skeleton)
        _EvalHook->computeBone(*skeleton, *this);
}

void CBone::interpolateSkinMatrix(const CMatrix &other, float factor)
{
    // Only the skin matrix is blended. The skeleton and world matrices keep their values, so sons
    // and stuck objects do not move with the fade.
    _SkinMatrix.setRot(blendVector(other.getI(), _SkinMatrix.getI(), factor),
                       blendVector(other.getJ(), _SkinMatrix.getJ(), factor),
                       blendVector(other.getK(), _SkinMatrix.getK(), factor));
    _SkinMatrix.setPos(blendVector(other.getPos(), _SkinMatrix.getPos(), factor));
}

ITrack *CBone::getDefaultTrack(uint32 valueId)
{
    switch (valueId)
    {
    case PosValue:
        return &_BoneBase->DefaultPosTrack;
    case RotEulerValue:
        return &_BoneBase->DefaultRotEulerTrack;
    case RotQuatValue:
        return &_BoneBase->DefaultRotQuatTrack;
    case ScaleValue:
        return &_BoneBase->DefaultScaleTrack;
    case PivotValue:
        return &_BoneBase->DefaultPivotTrack;
    }
    kvstop();
    return nullptr;
}

void CBone::registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix)
{
    // Ids are stored from index 0, whatever the value of PosValue. lodEnableChannels skips
    // negative ones.
    for (uint32 valueId = PosValue; valueId < AnimValueCount; ++valueId)
        _ChannelIds[valueId - PosValue] = addValue(chanMixer, valueId, OwnerBit, prefix, true);
}

void CBone::lodEnableChannels(CChannelMixer &chanMixer, bool enable) const
{
    for (const sint32 channelId : _ChannelIds)
        if (channelId >= 0)
            chanMixer.lodEnableChannel(channelId, enable);
}

} // namespace KV3D
