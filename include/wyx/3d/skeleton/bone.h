#pragma once

#include "wyx/3d/scene/transformable.h"
#include "wyx/3d/skeleton/skeleton_shape.h"
#include "wyx/misc/math/bound_sphere.h"

#include <array>
#include <span>
#include <string>

namespace KV3D
{

class CBone;
class CSkeletonModel;

/// Told of a bone each time that a frame has computed it.
class IBoneEvalHook
{
public:
    virtual ~IBoneEvalHook() = default;
    virtual void computeBone(CSkeletonModel &skeleton, CBone &bone) = 0;
};

/// One animated bone of one skeleton model.
class CBone final : public ITransformable
{
public:
    /// The description must outlive the bone.
    explicit CBone(CBoneDesc &boneBase);

    const CBoneDesc &getBoneBase() const { return *_BoneBase; }
    const std::string &getBoneName() const { return _BoneBase->Name; }
    sint32 getFatherId() const { return _BoneBase->FatherId; }

    /// From the bone's space to the skeleton's, and to the world's.
    const CMatrix &getSkeletonMatrix() const { return _SkeletonMatrix; }
    const CMatrix &getWorldMatrix() const { return _WorldMatrix; }
    /// Takes a skin's vertex from the bind pose to the present one, in the skeleton's space.
    const CMatrix &getSkinMatrix() const { return _SkinMatrix; }
    /// Around the vertices that follow the bone, in its space.
    const KVMISC::CBoundSphere &getSkinSphere() const { return _SkinSphere; }

    void setSkinMatrixScale(const CVector &scale) { _SkinMatrixScale = scale; }

    /// `father` is null for a root, and must have been computed. The hook runs only when `skeleton` is given.
    void compute(const CBone *father, const CMatrix &rootMatrix, CSkeletonModel *skeleton);
    /// Factor 1 keeps the bone's own matrix, 0 takes the other.
    void interpolateSkinMatrix(const CMatrix &other, float factor);

    ITrack *getDefaultTrack(uint32 valueId) override;
    void registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix) override;
    void lodEnableChannels(CChannelMixer &chanMixer, bool enable) const;

private:
    friend class CSkeletonModel;

    CBoneDesc *_BoneBase;
    IBoneEvalHook *_EvalHook = nullptr;
    KVMISC::CBoundSphere _SkinSphere;
    CMatrix _SkeletonMatrix;
    CMatrix _WorldMatrix;
    CMatrix _SkinMatrix;
    CVector _SkinMatrixScale;
    /// For the values from PosValue on; -1 where the mixer has no such channel.
    std::array<sint32, AnimValueCount - PosValue> _ChannelIds{-1, -1, -1, -1, -1};
};

} // namespace KV3D
