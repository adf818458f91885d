#pragma once

#include "wyx/3d/animation/track_default.h"
#include "wyx/3d/driver/frustum.h"
#include "wyx/3d/scene/transform.h"

#include <vector>

namespace KV3D
{

/// A camera as an exporter describes it. Angles are in radians.
struct CCameraSetup
{
    CVector Pos;
    CVector TargetPos;
    float Roll = 0;
    float Fov = 0;
    bool TargetMode = false;
    bool UseFov = false;

    void serial(IStream &stream);
};

/// The model through which a scene is seen. It looks along its y axis, z being up.
class CCamera : public CTransform
{
public:
    enum TCameraAnimValues : uint32
    {
        CameraOwnerBit = ITransformable::AnimValueCount,
        FovValue,
        TargetValue,
        RollValue,
        CameraAnimValueCount
    };

    CFrustum Frustum;

    CCamera();

    static void registerToScene();

    void build(const CCameraSetup &setup);

    void setFrustum(float left, float right, float bottom, float top, float znear, float zfar, bool perspective = true);
    void setFrustum(float width, float height, float znear, float zfar, bool perspective = true);
    void setPerspective(float fov, float aspectRatio, float znear, float zfar);
    void getFrustum(float &left, float &right, float &bottom, float &top, float &znear, float &zfar) const;
    bool isPerspective() const { return Frustum.Perspective; }
    bool isOrtho() const { return !Frustum.Perspective; }

    /// While on, the camera keeps looking at its target. Resets the roll.
    void enableTargetAnimation(bool on);
    void setTargetPos(const CVector &position);
    void setRoll(float roll);
    /// For a camera that was built with `UseFov`.
    void setFov(float fov);

    /// Near, far, left, top, right and bottom, facing outwards; in world space or in that of the camera's father.
    void buildCameraPyramid(std::vector<CPlane> &pyramid, bool useWorldMatrix);
    /// Left bottom, left top, right bottom and right top of the near plane, then of the far one.
    void buildCameraPyramidCorners(std::vector<CVector> &corners, bool useWorldMatrix);

    IAnimatedValue *getValue(uint32 valueId) override;
    const char *getValueName(uint32 valueId) const override;
    ITrack *getDefaultTrack(uint32 valueId) override;
    void registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix) override;
    void update() override;

private:
    void applyAnimatedValues();

    bool _FovAnimationEnabled = false;
    bool _TargetAnimationEnabled = false;
    CAnimatedValueBlendable<float> _Fov;
    CAnimatedValueBlendable<CVector> _Target;
    CAnimatedValueBlendable<float> _Roll;
    CTrackDefaultVector _DefaultPosTrack;
    CTrackDefaultVector _DefaultTargetTrack;
};

} // namespace KV3D
