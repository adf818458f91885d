/*
 * Turns camera values, set by hand or by animation, into a frustum and a placement. The setters
 * store a value and touch it together with CameraOwnerBit; update sees the mark, applies the
 * touched values through setPerspective and lookAt, and then lets CTransform finish. Field of view
 * and target tracking take effect only while their own flags are on, which build sets from
 * CCameraSetup.
 */
#include "wyx/3d/scene/camera.h"

#include "wyx/3d/scene/scene.h"
#include "wyx/misc/stream/stream.h"

#include <numbers>

namespace KV3D
{

namespace
{

constexpr float DefaultFov = std::numbers::pi_v<float> / 2;
constexpr float FovAspectRatio = 4.f / 3;

} // namespace

void CCameraSetup::serial(IStream &stream)
{
    stream.serialClassVersion(0);
    stream.serial(Pos, TargetPos, Roll, Fov, TargetMode, UseFov);
}

CCamera::CCamera()
{
    resize(CameraAnimValueCount);
    _Fov.Value = DefaultFov;
}

void CCamera::registerToScene()
{
    CScene::registerModel<CCamera>(CameraId, TransformId);
}

void CCamera::build(const CCameraSetup &setup)
{
    // The two flags come first, because setTargetPos, setRoll and setFov assert them. Enabling the
    // target also zeroes the roll, so setRoll must follow it.
    enableTargetAnimation(setup.TargetMode);
    _FovAnimationEnabled = setup.UseFov;
    if (setup.TargetMode)
    {
        setTargetPos(setup.TargetPos);
        _DefaultTargetTrack.setDefault(setup.TargetPos);
        setRoll(setup.Roll);
    }
    if (setup.UseFov)
        setFov(setup.Fov);
    setPos(setup.Pos);
    _DefaultPosTrack.setDefault(setup.Pos);
}

void CCamera::setFrustum(float left, float right, float bottom, float top, float znear, float zfar, bool perspective)
{
    Frustum.init(left, right, bottom, top, znear, zfar, perspective);
}

void CCamera::setFrustum(float width, float height, float znear, float zfar, bool perspective)
{
    Frustum.initCentered(width, height, znear, zfar, perspective);
}

void CCamera::setPerspective(float fov, float aspectRatio, float znear, float zfar)
{
    Frustum.initPerspective(fov, aspectRatio, znear, zfar);
}

void CCamera::getFrustum(float &left, float &right, float &bottom, float &top, float &znear, float &zfar) const
{
    Frustum.getValues(left, right, bottom, top, znear, zfar);
}

void CCamera::enableTargetAnimation(bool on)
{
    setTransformMode(RotQuat);
    _TargetAnimationEnabled = on;
    _Roll.Value = 0;
}

void CCamera::setTargetPos(const CVector &position)
{
    kvassert(_TargetAnimationEnabled);
    _Target.Value = position;
    touch(TargetValue, CameraOwnerBit);
}

void CCamera::setRoll(float roll)
{
    kvassert(_TargetAnimationEnabled);
    _Roll.Value = roll;
    touch(RollValue, CameraOwnerBit);
}

void CCamera::setFov(float fov)
{
    kvassert(_FovAnimationEnabled);
    _Fov.Value = fov;
    touch(FovValue, CameraOwnerBit);
}

void CCamera::buildCameraPyramid(std::vector<CPlane> &pyramid, bool useWorldMatrix)
{
    // A plane is carried by the inverse of the matrix that moves points: multiplying by
    // world-to-camera brings the camera's planes into world space, or into the parent's with
    // getMatrix.
    const CMatrix toCamera = (useWorldMatrix ? getWorldMatrix() : getMatrix()).inverted();
    pyramid.clear();
    for (const CPlane &plane : buildViewPyramid(Frustum))
        pyramid.push_back(plane * toCamera);
}

void CCamera::buildCameraPyramidCorners(std::vector<CVector> &corners, bool useWorldMatrix)
{
    const CMatrix &fromCamera = useWorldMatrix ? getWorldMatrix() : getMatrix();
    const auto addRectangle = [&](float depth, float scale)
    {
        for (const float x : {Frustum.Left, Frustum.Right})
            for (const float z : {Frustum.Bottom, Frustum.Top})
                corners.push_back(fromCamera.mulPoint({x * scale, depth, z * scale}));
    };
    corners.clear();
    addRectangle(Frustum.Near, 1);
    // Perspective widens the far rectangle in proportion to depth: with Near 1 and Far 100, a Left
    // of -0.5 becomes -50. Near must not be zero then. The four near corners come before the four
    // far ones.
    addRectangle(Frustum.Far, isPerspective() ? Frustum.Far / Frustum.Near : 1);
}

IAnimatedValue *CCamera::getValue(uint32 valueId)
{
    switch (valueId)
    {
    case FovValue:
        return &_Fov;
    case TargetValue:
        return &_Target;
    case RollValue:
        return &_Roll;
    default:
        return CTransform::getValue(valueId);
    }
}

const char *CCamera::getValueName(uint32 valueId) const
{
    switch (valueId)
    {
    case FovValue:
        return "fov";
    case TargetValue:
        return "target";
    case RollValue:
        return "roll";
    default:
        return CTransform::getValueName(valueId);
    }
}

ITrack *CCamera::getDefaultTrack(uint32 valueId)
{
    // These two are shared by all cameras, while the position and target defaults are members,
    // since build fills them from the camera's own setup.
    static CTrackDefaultFloat fov(DefaultFov);
    static CTrackDefaultFloat roll;

    switch (valueId)
    {
    case PosValue:
        return &_DefaultPosTrack;
    case FovValue:
        return &fov;
    case TargetValue:
        return &_DefaultTargetTrack;
    case RollValue:
        return &roll;
    default:
        return CTransform::getDefaultTrack(valueId);
    }
}

void CCamera::registerToChannelMixer(CChannelMixer *chanMixer, const std::string &prefix)
{
    // Without a mixer the camera's own values are skipped, but the call still goes on to
    // CTransform.
    if (chanMixer)
        for (const uint32 valueId : {FovValue, TargetValue, RollValue})
            addValue(chanMixer, valueId, CameraOwnerBit, prefix, false);
    CTransform::registerToChannelMixer(chanMixer, prefix);
}

void CCamera::applyAnimatedValues()
{
    if (_FovAnimationEnabled && isTouched(FovValue))
    {
        // The new frustum keeps Near and Far but takes the fixed 4/3 ratio, whatever shape
        // setFrustum gave it before.
        setPerspective(_Fov.Value, FovAspectRatio, Frustum.Near, Frustum.Far);
        clearTouch(FovValue);
    }
    // Moving the camera changes the direction to the target too. The touch on PosValue is not
    // cleared here, as the position belongs to CTransform, whose update runs next.
    if (_TargetAnimationEnabled && (isTouched(TargetValue) || isTouched(RollValue) || isTouched(PosValue)))
    {
        lookAt(getPos(), _Target.Value, -_Roll.Value);
        clearTouch(TargetValue);
        clearTouch(RollValue);
    }
}

void CCamera::update()
{
    // OwnerBit is tested too, so that a moved position alone can aim the camera again.
    if (isTouched(CameraOwnerBit) || isTouched(OwnerBit))
        applyAnimatedValues();
    CTransform::update();
    clearTouch(CameraOwnerBit);
}

} // namespace KV3D
