/*
 * Builds the six planes of a frustum in camera space, and derives from the camera matrix the view
 * matrix, position and look direction. These are copies, so update must run again once CamMatrix
 * has changed.
 */
#include "wyx/3d/traversal/camera_traversal.h"

namespace KV3D
{

std::array<CPlane, NumPyramidPlanes> buildViewPyramid(const CFrustum &frustum)
{
    const auto &[left, right, bottom, top, znear, zfar, perspective] = frustum;
    // Depth runs along y and height along z.
    const CVector lbn(left, znear, bottom);
    const CVector ltn(left, znear, top);
    const CVector rbn(right, znear, bottom);
    const CVector rtn(right, znear, top);
    const CVector lbf(left, zfar, bottom);
    const CVector ltf(left, zfar, top);
    const CVector rbf(right, zfar, bottom);
    const CVector rtf(right, zfar, top);

    std::array<CPlane, NumPyramidPlanes> planes;
    planes[NearPlane].make(ltn, lbn, rtn);
    planes[FarPlane].make(lbf, ltf, rtf);
    // Perspective side planes meet at the eye, the origin of camera space. Without perspective
    // they run parallel to y, so each takes far corners too.
    if (perspective)
    {
        planes[LeftPlane].make(CVector::Null, ltn, lbn);
        planes[TopPlane].make(CVector::Null, rtn, ltn);
        planes[RightPlane].make(CVector::Null, rbn, rtn);
        planes[BottomPlane].make(CVector::Null, lbn, rbn);
    }
    else
    {
        planes[LeftPlane].make(ltn, ltf, lbf);
        planes[TopPlane].make(ltn, rtf, ltf);
        planes[RightPlane].make(rtn, rbf, rtf);
        planes[BottomPlane].make(lbn, lbf, rbf);
    }
    return planes;
}

void CCameraTraversal::update()
{
    ViewMatrix = CamMatrix.inverted();
    CamPos = CamMatrix.getPos();
    CamLook = CamMatrix.getJ();
}

} // namespace KV3D
