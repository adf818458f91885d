#pragma once

#include "wyx/3d/light/point_light.h"
#include "wyx/3d/scene/transform.h"

namespace KV3D
{

/// A dynamic light that follows its place in the scene. A spot shines along the model's y axis.
class CPointLightModel : public CTransform
{
public:
    /// Its position and spot direction are overwritten each frame.
    CPointLight ModelLight;
    /// Also makes it the one dynamic light of light-mapped materials.
    bool AffectsLightMaps = false;

    static void registerToScene();

    /// Bones out of sight are not animated; the light then sits here, in its skeleton's frame.
    void setOutOfSightSkeletonOffset(const CVector &offset) { _OutOfSightSkeletonOffset = offset; }
    const CVector &getOutOfSightSkeletonOffset() const { return _OutOfSightSkeletonOffset; }

    void initModel() override;
    void traverseLight() override;

private:
    friend class CLightTrav;

    void followModel();
    void followSkeleton();
    void lightLightMaps() const;

    CFastPtrListNode _LightModelNode;
    CVector _OutOfSightSkeletonOffset{0, 0, 1.5f};
    CVector _LastSpotDirection;
    /// The weight of `_LastSpotDirection`, which runs out once the model is back in sight.
    float _SpotSmoothFactor = 0;
};

} // namespace KV3D
